// Periodic timers in place of timer-queue timers. Each timer runs its
// callback on its own thread, so a callback never overlaps itself; Cancel
// waits for a running callback to finish before it returns.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qx::platform {

class PeriodicTimer {
  public:
    // First call after `first`, then every `period` (a late call does not
    // bunch up: the next one is scheduled from the planned time, skipping
    // periods that have already passed).
    PeriodicTimer(std::function<void()> callback, std::chrono::milliseconds first,
                  std::chrono::milliseconds period);
    ~PeriodicTimer();  // Cancel()

    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Stops the timer and waits for a running callback. Called from inside
    // the callback itself it stops further calls without waiting.
    void Cancel();
    bool active() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qx::platform
