#include "vontar/core/hub_slots.h"

#include "rvc/mailslot_protocol.h"

std::unique_ptr<VontarHubSlots> VontarHubSlots::Open(const std::string& clientName,
                                                     Failure* failure) {
    auto hubSlots = std::unique_ptr<VontarHubSlots>(new VontarHubSlots);
    qx::platform::SlotError error = qx::platform::SlotError::None;
    hubSlots->own_ =
        qx::platform::MailslotReader::Create(mailslot::ClientSlotName(clientName), &error);
    if (!hubSlots->own_) {
        // The reason in words: the slot layer's code number means nothing to
        // the technician.
        failure->text =
            "Error Initializing " + clientName + ":  " + qx::platform::SlotErrorText(error);
        failure->exitCode = 1;
        return nullptr;
    }
    hubSlots->hub_ = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName, &error);
    if (!hubSlots->hub_) {
        failure->text =
            std::string("Error Finding Executive Module.  ") + qx::platform::SlotErrorText(error);
        failure->exitCode = 2;
        return nullptr;
    }
    // Records are taken from the hub's process alone; other local senders are refused.
    const std::optional<int> hubPid = hubSlots->hub_->ReaderProcess();
    hubSlots->hubWatch_.Follow(hubPid);
    if (hubPid) {
        hubSlots->own_->AcceptOnlyFrom(*hubPid);
    }
    return hubSlots;
}

std::unique_ptr<VontarHubSlots> VontarHubSlots::OpenOrReport(const std::string& clientName,
                                                             qx::platform::Prompter& prompts,
                                                             int* exitCode) {
    Failure failure;
    auto hubSlots = Open(clientName, &failure);
    if (hubSlots == nullptr) {
        prompts.Ask({.caption = "Vontar",
                     .text = failure.text,
                     .icon = qx::platform::BoxIcon::Information});
        *exitCode = failure.exitCode;
    }
    return hubSlots;
}

std::optional<std::vector<std::uint8_t>> VontarHubSlots::ReadRecord() {
    std::size_t waiting = 0;
    std::size_t size = 0;
    own_->Info(&waiting, &size);
    if (waiting == 0) {
        return std::nullopt;
    }
    return own_->Read();
}

bool VontarHubSlots::HubGone() const {
    return hubWatch_.LookNow();
}

void VontarHubSlots::WriteToHub(std::span<const std::uint8_t> message) {
    // Unanswered by design: a lost setting is sent again by the re-send pass.
    // A closed slot is another matter: the hub has ended.
    hubWatch_.Wrote(hub_->Write(message.data(), message.size()));
}
