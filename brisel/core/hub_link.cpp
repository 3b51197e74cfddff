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
    link->hubPid_ = link->hub_->ReaderProcess();
    if (link->hubPid_) {
        link->own_->AcceptOnlyFrom(*link->hubPid_);
    }
    return link;
}

bool MailslotHubLink::Write(std::span<const std::uint8_t> message) {
    return hub_->Write(message.data(), message.size()) == qx::platform::SlotError::None;
}

std::optional<std::vector<std::uint8_t>> MailslotHubLink::Read() {
    return own_->Read();
}

bool MailslotHubLink::HubRunning() {
    // A slot opens for writing only while its owner listens; a new hub in
    // the old one's place neither knows this program nor sends it anything.
    qx::platform::SlotError error = qx::platform::SlotError::None;
    const auto probe = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName, &error);
    if (!probe) {
        // A hub too busy to take the connection is still there.
        return error == qx::platform::SlotError::Full;
    }
    const std::optional<int> pid = probe->ReaderProcess();
    return !hubPid_ || !pid || *pid == *hubPid_;
}
