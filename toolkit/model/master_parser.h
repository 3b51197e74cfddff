// The master parser hands every delivered frame to the registered data
// items and keeps six activity windows of update and setting-change counts,
// rotated at each OnTick40.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/framework/parser.h"
#include "toolkit/link/quiet_watch.h"
#include "toolkit/model/packet_plan.h"

namespace qx::toolkit {

class Datum;

class QXMasterParser : public QXParser {
  public:
    static constexpr int kWindows = 6;

    QXMasterParser();
    explicit QXMasterParser(HubConnection* hub);

    // Appends the item to the receivers and checks its value maker's width.
    Datum* AddReceiver(Datum* item);
    // An item that goes takes itself off the list (its destructor calls
    // this): the worker's frames and ticks must not reach it afterwards.
    void Forget(const Datum* item);

    void OnFrame(const FrameRecord& record) override { DeliverFrame(record); }
    void OnTick40() override { PollAges(); }

    void DeliverFrame(const FrameRecord& record);
    // The tick's step: the activity windows rotate.
    void PollAges();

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
    // An item's frame DGN may have changed (its specifier replaced, the
    // item retargeted): the DGN index is made again before the next frame.
    void ItemsChanged() { index_stale_.store(true); }

  private:
    // The receivers grouped by the DGN reference their frames must have, and
    // within a group by the fixed value their data byte 0 must have, each
    // list in the receivers' order (positions in receivers_): a frame reaches
    // only the groups whose reference reads its DGN now (nullptr: any DGN).
    // A byte 0 that follows a value (or none) is checked by the item itself.
    struct DgnGroup {
        DgnRef dgn = nullptr;
        std::vector<std::size_t> any_first;
        std::array<std::vector<std::size_t>, 256> by_first;
    };
    void RebuildIndex();
    void Invalidate(bool refreshing_only, NotCurrent why);
    std::int32_t SumOthers(const std::array<std::atomic<std::int32_t>, kWindows>& counts) const;

    std::vector<Datum*> receivers_;
    std::vector<std::unique_ptr<DgnGroup>> groups_;
    std::atomic<bool> index_stale_{true};
    std::atomic<std::uint64_t> receivers_generation_{0};
    // The worker's scratch for a frame that several groups take.
    std::vector<const std::vector<std::size_t>*> matched_;
    std::vector<std::size_t> merged_;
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
