// The request scheduler: a ring of 1,200 slots, one per 25 ms tick (one
// turn takes 30 s). Items are placed into every 10th, 40th or 200th slot,
// or into one; each tick sends the items of the next slot. Start offsets
// advance by 379 per placement so consecutive placements fall apart.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "toolkit/framework/parser.h"

namespace qx::toolkit {

class Datum;

class MessageSender : public QXParser {
  public:
    static constexpr int kSlots = 1200;
    static constexpr int kPlacementStep = 379;

    MessageSender();
    explicit MessageSender(HubConnection* hub);

    void OnTick() override { Tick(); }
    virtual void Tick();
    // Each placement appends the item to its slots.
    virtual void Every40(Datum* item);
    virtual void Every200(Datum* item);
    virtual void Start() { enabled_.store(true); }
    virtual void Stop() { enabled_.store(false); }

    bool enabled() const { return enabled_.load(); }
    // Every item the schedule sends, once each, in slot order (model lock
    // held).
    std::vector<Datum*> Scheduled() const;
    const std::vector<Datum*>& slot(int index) const {
        return slots_[static_cast<std::size_t>(index)];
    }

  private:
    void PlaceEvery(Datum* item, int period);
    void Append(int slot, Datum* item);

    std::array<std::vector<Datum*>, kSlots> slots_;
    std::size_t cursor_ = 0;  // index into the current slot's list
    std::int32_t current_ = 0;
    std::int32_t placement_ = 0;
    std::atomic<bool> enabled_{true};
};

}  // namespace qx::toolkit
