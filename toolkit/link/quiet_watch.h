// Whether the module a program listens to is still heard: the one quiet
// watch of every program that reaches the bus through the hub. A program
// steps it with its clock, its count of the module's frames and its word on
// the hub, and says each change in its own words; while `stale()`, no value
// the program shows from the module may read as current.
#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/link/bounded_wait.h"

namespace qx::toolkit {

// Why what a program shows from its module is not current.
enum class NotCurrent {
    kNeverHeard,  // the module has sent nothing yet
    kSilence,     // the module stopped sending
    kNoData,      // the module answers "no data" for it
    kRestart,     // the module started up again since
    kHubGone,     // nothing comes through the hub any more
};

// One value as a program knows it: never heard, current, or not current
// since a named reason. Shown only while current.
class ValueState {
  public:
    bool current() const { return !why_; }
    // Why it is not current; nothing while it is.
    std::optional<NotCurrent> why() const { return why_; }
    // The module reported it.
    void Heard() { why_.reset(); }
    void Lost(NotCurrent why) { why_ = why; }
    // The module answered for it (with a value or with "no data") at `mark`,
    // a count of its frames: what it sent is fresh since any earlier mark.
    void Answered(std::uint64_t mark) { answered_ = mark; }
    std::uint64_t answered() const { return answered_; }

  private:
    std::optional<NotCurrent> why_ = NotCurrent::kNeverHeard;
    std::uint64_t answered_ = 0;
};

class QuietWatch {
  public:
    // A module reports at least every 5 s (its slowest statuses), or answers
    // the program's polls sooner.
    static constexpr std::uint64_t kQuietMs = 5000;

    enum class Change { kNone, kQuiet, kBack, kHubGone };

    // `quiet_ms`: how long without a frame the module counts as quiet; a
    // module that reports faster than the slowest statuses may be given less.
    explicit QuietWatch(std::uint64_t quiet_ms = kQuietMs) : silence_(quiet_ms) {}

    // `heard`: every frame of the module counted so far; `hub_gone`: the hub
    // connection's word; `silence_counts`: false where nothing is asked of
    // the module, so silence says nothing. The first step starts the watch.
    // Once the hub is gone that is said, and nothing more: not the module's
    // silence that follows from it, nor its return.
    Change Step(std::uint64_t now_ms, std::uint64_t heard, bool hub_gone = false,
                bool silence_counts = true);

    bool quiet() const { return quiet_; }
    bool hub_gone() const { return hub_gone_; }
    // Whether what was shown is no longer current: the module quiet or the
    // hub gone.
    bool stale() const { return quiet_ || hub_gone_; }
    // Why, while stale.
    std::optional<NotCurrent> why() const {
        if (hub_gone_) {
            return NotCurrent::kHubGone;
        }
        if (quiet_) {
            return heard_ == 0 ? NotCurrent::kNeverHeard : NotCurrent::kSilence;
        }
        return std::nullopt;
    }

  private:
    bool started_ = false;
    bool quiet_ = false;
    bool hub_gone_ = false;
    std::uint64_t heard_ = 0;
    // Runs from the module's last frame (or the watch's start).
    BoundedWait silence_;
};

}  // namespace qx::toolkit
