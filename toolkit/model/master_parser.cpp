/*
 * QXMasterParser keeps an ordered list of receiving items and hands each frame only to the items
 * whose DGN and first data byte can match it. Matching goes through an index of groups that is
 * rebuilt lazily when it is stale. AddReceiver and Forget mark the index stale and bump a
 * generation counter, and DeliverFrame watches that counter so it never walks positions that have
 * moved. Invalidate makes items forget their values and records the mark at which that happened.
 * PollAges rotates a ring of count windows, and the recent counts sum every window except the
 * current one.
 */
#include "toolkit/model/master_parser.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "rvc/j1939.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

QXMasterParser::QXMasterParser() = default;

QXMasterParser::QXMasterParser(HubConnection* hub) : QXParser(hub) {}

Datum* QXMasterParser::AddReceiver(Datum* item) {
    auto lock = LockModel();
    receivers_.push_back(item);
    // The bump stops any delivery already under way, since the positions it holds may now point at
    // other items.
    receivers_generation_.fetch_add(1);
    index_stale_.store(true);
    item->CheckValueMaker();
    return item;
}

void QXMasterParser::Forget(const Datum* item) {
    // The index is marked stale only when something was actually removed, so forgetting an unknown
    // item costs nothing.
    if (std::erase(receivers_, item) != 0) {
        receivers_generation_.fetch_add(1);
        index_stale_.store(true);
    }
}

void QXMasterParser::RebuildIndex() {
    // The flag is cleared before the rebuild starts, so a change made during the rebuild marks the
    // index stale again.
    index_stale_.store(false);
    groups_.clear();
    for (std::size_t i = 0; i < receivers_.size(); ++i) {
        const DgnRef dgn = receivers_[i]->FrameDgn();
        auto group = std::find_if(groups_.begin(), groups_.end(),
                                  [dgn](const auto& g) { return g->dgn == dgn; });
        if (group == groups_.end()) {
            groups_.push_back(std::make_unique<DgnGroup>());
            groups_.back()->dgn = dgn;
            group = std::prev(groups_.end());
        }
        const ByteRef first = receivers_[i]->FrameFirstByte();
        // A reference into ByteConstants stands for a fixed first byte and is keyed by the byte it
        // points at. Any other reference can vary, so its item goes to any_first and is tried on
        // every frame of its DGN.
        const bool fixed = first >= ByteConstants.data() && first < ByteConstants.data() + 256;
        if (fixed) {
            (*group)->by_first[*first].push_back(i);
        } else {
            (*group)->any_first.push_back(i);
        }
    }
}

void QXMasterParser::DeliverFrame(const FrameRecord& record) {
    // The target's address claim: it has started again, perhaps with other
    // values. Nothing it reported before reads as current, and this is
    // done before what it sends after the claim is taken.
    const std::uint8_t target = Globals().target_address;
    if (target != 0xFF && record.source() == target && j1939::IsAddressClaim(record.dgn())) {
        Invalidate(false, NotCurrent::kRestart);
    }
    if (index_stale_.load()) {
        RebuildIndex();
    }
    // The references are read at each frame: a DGN that moved with the
    // target is matched on its new value without a rebuild.
    const std::uint32_t dgn = record.dgn();
    const std::uint8_t first = record.Data(0);
    matched_.clear();
    for (const auto& group : groups_) {
        // A group with a null DGN reference matches every DGN.
        if (group->dgn != nullptr && *group->dgn != dgn) {
            continue;
        }
        for (const std::vector<std::size_t>* list : {&group->any_first, &group->by_first[first]}) {
            if (!list->empty()) {
                matched_.push_back(list);
            }
        }
    }
    const std::vector<std::size_t>* positions = nullptr;
    // One list is already in ascending order because the rebuild appends positions in receiver
    // order, so it is used as it is without copying.
    if (matched_.size() == 1) {
        positions = matched_.front();
    } else if (matched_.size() > 1) {
        // In the receivers' order, as a walk of every item delivers.
        merged_.clear();
        for (const std::vector<std::size_t>* list : matched_) {
            merged_.insert(merged_.end(), list->begin(), list->end());
        }
        // For example, any_first {0,4} and by_first {2} deliver in the order 0, 2, 4.
        std::sort(merged_.begin(), merged_.end());
        positions = &merged_;
    }
    if (positions == nullptr) {
        return;
    }
    const std::uint64_t generation = receivers_generation_.load();
    for (const std::size_t i : *positions) {
        // An item that came or went during the delivery moves the positions.
        if (receivers_generation_.load() != generation || i >= receivers_.size()) {
            break;
        }
        receivers_[i]->OnFrame(record);
    }
}

void QXMasterParser::PollAges() {
    // The next window is zeroed before it becomes current, so the counts added to it start fresh.
    // With four windows and window 3 current, the next window is 0.
    const int next = (window_.load() + 1) % kWindows;
    updates_[next].store(0);
    changes_[next].store(0);
    window_.store(next);
    rotations_.fetch_add(1);
}

void QXMasterParser::InvalidateAll(NotCurrent why) {
    Invalidate(false, why);
}

void QXMasterParser::InvalidateRefreshing(NotCurrent why) {
    Invalidate(true, why);
}

void QXMasterParser::Invalidate(bool refreshing_only, NotCurrent why) {
    for (Datum* item : receivers_) {
        if (!refreshing_only || item->Refreshes()) {
            item->Forget(why);
        }
    }
    // The time of this invalidation is kept so that later checks can compare against it.
    const Mark now = Now();
    invalidated_heard_.store(now.heard);
    invalidated_rotations_.store(now.rotations);
}

std::size_t QXMasterParser::NoDataAnswers() const {
    return static_cast<std::size_t>(std::count_if(
        receivers_.begin(), receivers_.end(), [](const Datum* d) { return d->AnsweredNoData(); }));
}

std::int32_t QXMasterParser::SumOthers(
    const std::array<std::atomic<std::int32_t>, kWindows>& counts) const {
    // The current window is still filling, so only the completed windows are summed.
    const int current = window_.load();
    std::int32_t sum = 0;
    for (int i = 0; i < kWindows; ++i) {
        if (i != current) {
            sum += counts[i].load(std::memory_order_relaxed);
        }
    }
    return sum;
}

std::int32_t QXMasterParser::RecentUpdates() const {
    return SumOthers(updates_);
}

std::int32_t QXMasterParser::RecentSettingChanges() const {
    return SumOthers(changes_);
}

}  // namespace qx::toolkit
