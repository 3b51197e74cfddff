#include "toolkit/model/master_parser.h"

#include <algorithm>

#include "rvc/j1939.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/debug_print.h"

namespace qx::toolkit {

QXMasterParser::QXMasterParser() = default;

QXMasterParser::QXMasterParser(HubConnection* hub) : QXParser(hub) {}

Datum* QXMasterParser::AddReceiver(Datum* item) {
    auto lock = LockModel();
    receivers_.push_back(item);
    item->CheckValueMaker();
    return item;
}

void QXMasterParser::AddToAgeList(Datum* item) {
    auto lock = LockModel();
    age_list_.push_back(item);
}

void QXMasterParser::Forget(const Datum* item) {
    std::erase(receivers_, item);
    std::erase(age_list_, item);
}

void QXMasterParser::DeliverFrame(const FrameRecord& record) {
    // The target's address claim: it has started again, perhaps with other
    // values. Nothing it reported before reads as current, and this is
    // done before what it sends after the claim is taken.
    const std::uint8_t target = Globals().target_address;
    if (target != 0xFF && record.source() == target && j1939::IsAddressClaim(record.dgn())) {
        Invalidate(false, NotCurrent::kRestart);
    }
    for (std::size_t i = 0; i < receivers_.size(); ++i) {
        receivers_[i]->OnFrame(record);
    }
}

void QXMasterParser::PollAges() {
    for (std::size_t i = 0; i < age_list_.size(); ++i) {
        age_list_[i]->AgeOut();
    }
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
    const Mark now = Now();
    invalidated_heard_.store(now.heard);
    invalidated_rotations_.store(now.rotations);
}

std::size_t QXMasterParser::NoDataAnswers() const {
    return static_cast<std::size_t>(std::count_if(
        receivers_.begin(), receivers_.end(), [](const Datum* d) { return d->AnsweredNoData(); }));
}

void QXMasterParser::DebugDump() {
    PrintDebugMessage("************\n\r");
    PrintDebugMessage("masterparser\n\r");
    PrintDebugMessage("************\n\r");
    for (Datum* item : receivers_) {
        item->DebugPrint();
    }
}

std::int32_t QXMasterParser::SumOthers(
    const std::array<std::atomic<std::int32_t>, kWindows>& counts) const {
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
