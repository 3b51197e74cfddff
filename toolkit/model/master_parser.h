// The master parser hands every delivered frame to the registered data
// items, ages the items that asked for it, and keeps six activity windows
// of update and setting-change counts, rotated at each OnTick40.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "toolkit/framework/parser.h"
#include "toolkit/link/quiet_watch.h"

namespace qx::toolkit {

class Datum;

class QXMasterParser : public QXParser {
  public:
    static constexpr int kWindows = 6;

    QXMasterParser();
    explicit QXMasterParser(HubConnection* hub);

    // Appends the item to the receivers and checks its value maker's width.
    Datum* AddReceiver(Datum* item);
    void AddToAgeList(Datum* item);
    // An item that goes takes itself off both lists (its destructor calls
    // this): the worker's frames and ticks must not reach it afterwards.
    void Forget(const Datum* item);

    void OnFrame(const FrameRecord& record) override { DeliverFrame(record); }
    void OnTick40() override { PollAges(); }

    void DeliverFrame(const FrameRecord& record);
    void PollAges();
    virtual void DebugDump();

    void CountUpdate() {
        updates_[window_.load()].fetch_add(1, std::memory_order_relaxed);
        heard_.fetch_add(1, std::memory_order_relaxed);
    }
    void CountSettingChange() {
        changes_[window_.load()].fetch_add(1, std::memory_order_relaxed);
        heard_.fetch_add(1, std::memory_order_relaxed);
    }
    // Every update and setting change counted so far: a later reading that
    // is larger means the module was heard from in between.
    std::uint64_t heard() const { return heard_.load(std::memory_order_relaxed); }
    // A point in the module's activity: what was heard and how many windows
    // had rotated. Values heard after it, judged on windows that all began
    // after it, are the module's values now.
    struct Mark {
        std::uint64_t heard = 0;
        std::uint64_t rotations = 0;
    };
    Mark Now() const { return {heard(), rotations_.load()}; }
    // Something was heard since `mark` and every recent window began after it.
    bool FreshSince(const Mark& mark) const {
        return heard() > mark.heard && rotations_.load() >= mark.rotations + kWindows;
    }
    // Every receiver forgets its value; remembered as the last invalidation.
    // Call with the model lock held.
    // `why`: the reason each value is not current until heard again.
    void InvalidateAll(NotCurrent why = NotCurrent::kNeverHeard);
    // As InvalidateAll, for the receivers that refresh (Datum::Refreshes):
    // what the module answered once to a one-off request stays its value.
    void InvalidateRefreshing(NotCurrent why);
    // How many values the module answers "no data" for. Call with the model
    // lock held.
    std::size_t NoDataAnswers() const;
    Mark last_invalidation() const {
        return {invalidated_heard_.load(), invalidated_rotations_.load()};
    }
    // The sums over the five windows other than the current one.
    std::int32_t RecentUpdates() const;
    std::int32_t RecentSettingChanges() const;

    void set_pending_writes(std::int32_t count) { pending_writes_.store(count); }
    std::int32_t pending_writes() const { return pending_writes_.load(); }

    const std::vector<Datum*>& receivers() const { return receivers_; }
    const std::vector<Datum*>& age_list() const { return age_list_; }

  private:
    void Invalidate(bool refreshing_only, NotCurrent why);
    std::int32_t SumOthers(const std::array<std::atomic<std::int32_t>, kWindows>& counts) const;

    std::vector<Datum*> receivers_;
    std::vector<Datum*> age_list_;
    std::array<std::atomic<std::int32_t>, kWindows> updates_{};
    std::array<std::atomic<std::int32_t>, kWindows> changes_{};
    std::atomic<int> window_{0};
    std::atomic<std::int32_t> pending_writes_{0};
    std::atomic<std::uint64_t> heard_{0};
    std::atomic<std::uint64_t> rotations_{0};
    std::atomic<std::uint64_t> invalidated_heard_{0};
    std::atomic<std::uint64_t> invalidated_rotations_{0};
};

}  // namespace qx::toolkit
