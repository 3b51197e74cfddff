/*
 * Opens two mailslots: the program's own, for reading, and the hub's, for writing. Messages pass
 * through them as given. One HubWatch serves three steps: it is handed to the opening, told the
 * result of each write, and asked by HubRunning.
 */
#include "brisel/core/hub_link.h"

#include <cerrno>
#include <cstdio>

#include "rvc/mailslot_protocol.h"

namespace qx::brisel {

std::unique_ptr<MailslotHubLink> MailslotHubLink::Open(const std::string& clientName,
                                                       std::string* error, int* exitCode) {
    auto link = std::make_unique<MailslotHubLink>();
    using qx::toolkit::ClientSlots;
    ClientSlots slots = qx::toolkit::OpenClientSlots(
        mailslot::ClientSlotName(clientName), qx::toolkit::SlotOrder::OwnFirst, link->hubWatch_);
    if (slots.failed != ClientSlots::Failed::None) {
        char code[32];
        std::snprintf(code, sizeof code, "  Code %4x", static_cast<unsigned>(slots.error));
        // Failing to open the program's own slot gives exit code 1, and failing to find the hub's
        // slot gives 2. The error is shown in hex padded to four places, so error 5 reads "  Code
        // 5".
        if (slots.failed == ClientSlots::Failed::Own) {
            *error = "Error Initializing " + clientName + code;
            *exitCode = 1;
        } else {
            *error = std::string("Error Finding Executive Module.") + code;
            *exitCode = 2;
        }
        return nullptr;
    }
    link->own_ = std::move(slots.own);
    link->hub_ = std::move(slots.hub);
    return link;
}

bool MailslotHubLink::Write(std::span<const std::uint8_t> message) {
    // What Write returns is the watch's verdict on the write, not the raw result.
    return hubWatch_.Wrote(hub_->Write(message.data(), message.size()));
}

std::optional<std::vector<std::uint8_t>> MailslotHubLink::Read() {
    return own_->Read();
}

bool MailslotHubLink::HubRunning() {
    return !hubWatch_.LookNow();
}

}  // namespace qx::brisel
