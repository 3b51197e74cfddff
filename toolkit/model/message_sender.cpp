/*
 * Runs the request ring: each Tick sends the rest of the current slot's items, or first steps to
 * the next slot once that list is done. A placement appends an item to every period-th slot from a
 * start that shifts by kPlacementStep, so with period 40 the first three placements start at slots
 * 0, 19 and 38.
 */
#include "toolkit/model/message_sender.h"

#include <algorithm>
#include <set>

#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

MessageSender::MessageSender() = default;

MessageSender::MessageSender(HubConnection* hub) : QXParser(hub) {}

void MessageSender::Tick() {
    auto* list = &slots_[static_cast<std::size_t>(current_ % kSlots)];
    if (cursor_ >= list->size()) {
        ++current_;
        list = &slots_[static_cast<std::size_t>(current_ % kSlots)];
        cursor_ = 0;
    }
    // While stopped, the ring still steps past empty slots but halts at the first slot with items,
    // since its cursor stays put.
    if (!enabled_.load()) {
        return;
    }
    // The list is re-read each step: a send may place or remove items.
    while (cursor_ < list->size()) {
        Datum* item = (*list)[cursor_++];
        item->Send();
    }
}

std::vector<Datum*> MessageSender::Scheduled() const {
    std::vector<Datum*> items;
    std::set<const Datum*> seen;
    for (const auto& list : slots_) {
        for (Datum* item : list) {
            if (seen.insert(item).second) {
                items.push_back(item);
            }
        }
    }
    return items;
}

void MessageSender::PlaceEvery(Datum* item, int period) {
    auto lock = LockModel();
    const int start = placement_ % period;
    for (int s = start; s < kSlots; s += period) {
        Append(s, item);
    }
    placement_ += kPlacementStep;
}

void MessageSender::Append(int slot, Datum* item) {
    auto& list = slots_[static_cast<std::size_t>(slot)];
    // A cursor at the end of the slot being sent stays at its end.
    const bool at_end = slot == current_ % kSlots && cursor_ == list.size();
    list.push_back(item);
    // Without this, the next Tick would see an unsent item, stay on this slot to send it, and hold
    // the ring back one tick.
    if (at_end) {
        ++cursor_;
    }
}

void MessageSender::Every40(Datum* item) {
    PlaceEvery(item, 40);
}

void MessageSender::Every200(Datum* item) {
    PlaceEvery(item, 200);
}

}  // namespace qx::toolkit
