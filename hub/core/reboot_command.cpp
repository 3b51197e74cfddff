/*
 * Sends one reset frame from the hub to a single device address and reports the outcome in a
 * message box. Under any Mute Mode other than normal transmission the technician must say Yes
 * first, and the frame then goes to the transmit gate as a confirmed send instead of a plain
 * frame.
 */
#include "hub/core/reboot_command.h"

#include <array>

#include <string>
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

namespace {

constexpr std::uint32_t kDgnReboot = 0x17F00;

const char* MuteModeName(rvc::HubMute mute) {
    return mute == rvc::HubMute::kHousekeepingOnly ? "Transmit Housekeeping Messages Only"
                                                   : "Transmit Nothing";
}

}  // namespace

bool SendRebootCommand(std::uint8_t address, rvc::HubMute mute, HubTransmit& transmit,
                       const AskYesNo& ask, qx::platform::MessageNotifier& notifier) {
    const std::string device = "the module at SA " + std::to_string(address);
    SendKind kind = SendKind::kFrame;
    // Both muted modes, housekeeping-only included, need the question; a No returns false with no
    // frame sent and no box shown.
    if (mute != rvc::HubMute::kTransmitNormally) {
        // The Mute Mode keeps the hub off the bus on purpose: a reset goes
        // through it only when the technician says so.
        if (!ask(kRebootCaption, std::string("Quexarion is set to ") + MuteModeName(mute) +
                                     " (Mute Mode).\r\nSend the reboot command to " + device +
                                     " anyway?")) {
            return false;
        }
        kind = SendKind::kConfirmed;
    }
    constexpr std::array<std::uint8_t, 8> kData = {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The device address is added to the base number, so address 0x20 yields 0x17F20.
    const GateAnswer answer =
        transmit.SendFromHub(mailslot::EncodeSendFrame(kDgnReboot + address, 6, kData), kind);
    if (answer.sent) {
        notifier.ShowMessage(
            {.caption = kRebootCaption, .text = "The reboot command was sent to " + device + "."});
        return true;
    }
    // When the gate gives no reason of its own, a generic one is used so the warning still says
    // why.
    std::string why = answer.notSent ? NotSentText(*answer.notSent, answer.state)
                                     : std::string("the transmit path refused it");
    notifier.ShowMessage({.caption = kRebootCaption,
                          .text = "The reboot command was not sent to " + device + ": " + why + ".",
                          .icon = qx::platform::BoxIcon::Warning});
    return false;
}

}  // namespace qx::hub
