#include "vontar/core/hub_slots.h"

#include "platform/clock.h"
#include "rvc/mailslot_protocol.h"

namespace qx::vontar {

std::unique_ptr<VontarHubSlots> VontarHubSlots::Open(const std::string& clientName,
                                                     Failure* failure) {
    auto hubSlots = std::unique_ptr<VontarHubSlots>(new VontarHubSlots);
    using qx::toolkit::ClientSlots;
    ClientSlots slots =
        qx::toolkit::OpenClientSlots(mailslot::ClientSlotName(clientName),
                                     qx::toolkit::SlotOrder::OwnFirst, hubSlots->hubWatch_);
    // The reason in words: the slot layer's code number means nothing to
    // the technician.
    if (slots.failed == ClientSlots::Failed::Own) {
        failure->text =
            "Error Initializing " + clientName + ":  " + qx::platform::SlotErrorText(slots.error);
        failure->exitCode = 1;
        return nullptr;
    }
    if (slots.failed == ClientSlots::Failed::Hub) {
        failure->text = std::string("Error Finding Executive Module.  ") +
                        qx::platform::SlotErrorText(slots.error);
        failure->exitCode = 2;
        return nullptr;
    }
    hubSlots->own_ = std::move(slots.own);
    hubSlots->hub_ = std::move(slots.hub);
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
    // Read takes in what waits itself when it has nothing queued: asking
    // first would look at every socket again for each record.
    return own_->Read();
}

bool VontarHubSlots::HubGone() const {
    return hubWatch_.LookWhenDue(qx::platform::SystemClock::Instance().MonotonicMs());
}

void VontarHubSlots::WriteToHub(std::span<const std::uint8_t> message) {
    // Unanswered by design: a lost setting is sent again by the re-send pass.
    // A closed slot is another matter: the hub has ended.
    hubWatch_.Wrote(hub_->Write(message.data(), message.size()));
}

}  // namespace qx::vontar
