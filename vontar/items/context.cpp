/*
 * Keeps the report items, passes each received frame to the items that listen for it, and numbers
 * frames so each item is marked with the frame it was last heard in. Status, log and box calls are
 * dropped while their sink is null, and hub writes fail while no hub is set.
 */
#include "vontar/items/context.h"

#include "vontar/items/report_item.h"

namespace qx::vontar {

VontarContext::VontarContext() = default;
VontarContext::~VontarContext() = default;

// Returns the stored item; the reference stays valid as long as the context holds it.
ReportItem& VontarContext::Add(std::unique_ptr<ReportItem> item) {
    items.push_back(std::move(item));
    return *items.back();
}

// A linear search in catalogue order, so of two items sharing a name the earlier one wins.
ReportItem* VontarContext::Find(std::string_view name) const {
    for (const auto& item : items) {
        if (item->Name() == name) {
            return item.get();
        }
    }
    return nullptr;
}

// Fails when there is no hub and also when this write found the hub gone.
bool ContextHubTransport::Write(std::span<const std::uint8_t> message) {
    if (context_.hub == nullptr) {
        return false;
    }
    context_.hub->WriteToHub(message);
    return !context_.hub->HubGone();
}

void VontarContext::Send(const qx::toolkit::HubFrame& frame) const {
    hubClient.Send(frame);
}

void VontarContext::SendFromTool(std::uint32_t dgn, std::uint8_t priority,
                                 std::span<const std::uint8_t> data) const {
    Send({.dgn = dgn, .priority = priority, .data = data, .source = toolSourceAddress});
}

void VontarContext::Status(std::string_view text) const {
    if (status != nullptr) {
        status->ShowStatus(text);
    }
}

void VontarContext::Log(std::string_view text) const {
    if (status != nullptr) {
        status->Log(text);
    }
}

void VontarContext::Box(const qx::platform::OkBox& box) const {
    if (boxes != nullptr) {
        boxes->ShowMessage(box);
    }
}

void VontarContext::ChangeSettingBox(std::string_view text) const {
    Box({.caption = std::string(kChangeSettingCaption),
         .text = std::string(text),
         .icon = qx::platform::BoxIcon::Information});
}

void DispatchFrame(VontarContext& context, std::uint32_t dgn, std::span<const std::uint8_t> data) {
    // The count rises first, so the first frame is numbered 1, and every item matched by this
    // frame is marked with the same number.
    const std::uint64_t frame = ++context.frames;
    for (const auto& item : context.items) {
        if (item->MonitorDgn() == dgn && item->MatchesInstance(data)) {
            item->DecodeFrame(data);
            item->MarkHeard(frame);
        }
    }
}

}  // namespace qx::vontar
