#include "brisel/core/hub_link.h"

#include <cerrno>
#include <cstdio>

#include "rvc/mailslot_protocol.h"

std::unique_ptr<MailslotHubLink> MailslotHubLink::Open(const std::string& clientName,
                                                       std::string* error, int* exitCode) {
    auto link = std::make_unique<MailslotHubLink>();
    char code[32];
    qx::platform::SlotError slotError = qx::platform::SlotError::None;
    link->own_ =
        qx::platform::MailslotReader::Create(mailslot::ClientSlotName(clientName), &slotError);
    if (!link->own_) {
        std::snprintf(code, sizeof code, "  Code %4x", static_cast<unsigned>(slotError));
        *error = "Error Initializing " + clientName + code;
        *exitCode = 1;
        return nullptr;
    }
    link->hub_ = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName, &slotError);
    if (!link->hub_) {
        std::snprintf(code, sizeof code, "  Code %4x", static_cast<unsigned>(slotError));
        *error = std::string("Error Finding Executive Module.") + code;
        *exitCode = 2;
        return nullptr;
    }
    // Records are taken from the hub's process alone; other local senders are refused.
    const std::optional<int> hubPid = link->hub_->ReaderProcess();
    link->hubWatch_.Follow(hubPid);
    if (hubPid) {
        link->own_->AcceptOnlyFrom(*hubPid);
    }
    return link;
}

bool MailslotHubLink::Write(std::span<const std::uint8_t> message) {
    return hubWatch_.Wrote(hub_->Write(message.data(), message.size()));
}

std::optional<std::vector<std::uint8_t>> MailslotHubLink::Read() {
    return own_->Read();
}

bool MailslotHubLink::HubRunning() {
    return !hubWatch_.LookNow();
}
