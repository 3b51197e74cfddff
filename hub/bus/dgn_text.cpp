#include "hub/bus/dgn_text.h"

#include <vector>

#include "rvc/mailslot_protocol.h"
#include "rvc/text_helpers.h"

namespace qx::hub {

bool ParseDgnText(std::string_view text, std::uint8_t target, HubTransmit& transmit) {
    constexpr std::uint8_t kPriority = 6;
    const rvc::FrameText frame = rvc::ParseFrameText(text, target);
    // A data word that is no byte would go out as some other byte.
    if (frame.result != rvc::FrameText::Result::Ok || !frame.wordsAllHex ||
        !frame.wordsWithinByte) {
        return false;
    }
    const std::vector<std::uint8_t> message =
        mailslot::EncodeSendFrame(frame.dgn, kPriority, frame.data);
    // The transmit path refuses a DGN past its limit (with its console
    // line), and its gate what it cannot send now: neither is a
    // transmission.
    return transmit.SendFromHub(message).sent;
}

}  // namespace qx::hub
