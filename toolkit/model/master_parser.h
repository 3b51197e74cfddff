// The master parser hands every delivered frame to the registered data
// items, ages the items that asked for it, and keeps six activity windows
// of update and setting-change counts, rotated at each OnTick40.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "toolkit/link/parser.h"

class Datum;

class QXMasterParser : public QXParser {
  public:
    static constexpr int kWindows = 6;

    QXMasterParser();
    explicit QXMasterParser(HubConnection* hub);

    // Appends the item to the receivers and checks its value maker's width.
    Datum* AddReceiver(Datum* item);
    void AddToAgeList(Datum* item);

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
    // The sums over the five windows other than the current one.
    std::int32_t RecentUpdates() const;
    std::int32_t RecentSettingChanges() const;
    int window_index() const { return window_.load(); }

    void set_pending_writes(std::int32_t count) { pending_writes_.store(count); }
    std::int32_t pending_writes() const { return pending_writes_.load(); }

    const std::vector<Datum*>& receivers() const { return receivers_; }
    const std::vector<Datum*>& age_list() const { return age_list_; }

  private:
    std::int32_t SumOthers(const std::array<std::atomic<std::int32_t>, kWindows>& counts) const;

    std::vector<Datum*> receivers_;
    std::vector<Datum*> age_list_;
    std::array<std::atomic<std::int32_t>, kWindows> updates_{};
    std::array<std::atomic<std::int32_t>, kWindows> changes_{};
    std::atomic<int> window_{0};
    std::atomic<std::int32_t> pending_writes_{0};
    std::atomic<std::uint64_t> heard_{0};
};
