#include "platform/timer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// What the timer thread uses. Shared with the thread so that a timer
// destroyed from inside its own callback leaves the thread something valid
// to finish with.
struct TimerState {
    std::function<void()> callback;
    std::chrono::milliseconds first;
    std::chrono::milliseconds period;
    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
    bool finished = false;
    std::thread::id threadId;
};

void RunTimer(const std::shared_ptr<TimerState>& state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    SteadyClock::time_point next = SteadyClock::now() + state->first;
    for (;;) {
        if (state->cv.wait_until(lock, next, [&] { return state->cancelled; })) {
            break;
        }
        lock.unlock();
        state->callback();
        lock.lock();
        if (state->period.count() <= 0) {
            break;  // a period of 0 fires once
        }
        // Fixed rate from the planned times; periods missed by a long
        // callback are skipped rather than run back to back.
        next += state->period;
        SteadyClock::time_point now = SteadyClock::now();
        if (next <= now) {
            next += state->period * ((now - next) / state->period + 1);
        }
    }
    state->finished = true;
}

}  // namespace

struct PeriodicTimer::Impl {
    std::shared_ptr<TimerState> state;
    std::mutex joinMutex;  // one joiner at a time
    std::thread thread;
};

PeriodicTimer::PeriodicTimer(std::function<void()> callback, std::chrono::milliseconds first,
                             std::chrono::milliseconds period)
    : impl_(std::make_unique<Impl>()) {
    auto state = std::make_shared<TimerState>();
    state->callback = std::move(callback);
    state->first = first.count() > 0 ? first : std::chrono::milliseconds(0);
    state->period = period;
    impl_->state = state;
    // The thread records its own id before the first callback, so a Cancel
    // from inside the callback always recognises itself.
    impl_->thread = std::thread([state] {
        {
            std::lock_guard<std::mutex> own(state->mutex);
            state->threadId = std::this_thread::get_id();
        }
        RunTimer(state);
    });
}

PeriodicTimer::~PeriodicTimer() {
    Cancel();
    std::lock_guard<std::mutex> lock(impl_->joinMutex);
    if (impl_->thread.joinable()) {
        // Destroyed by its own callback: the thread holds its own reference
        // to the state and ends as soon as the callback returns.
        impl_->thread.detach();
    }
}

void PeriodicTimer::Cancel() {
    TimerState& state = *impl_->state;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.cancelled = true;
        if (state.threadId == std::this_thread::get_id()) {
            return;  // inside the callback: no further calls, nothing to wait for
        }
    }
    state.cv.notify_all();
    std::lock_guard<std::mutex> lock(impl_->joinMutex);
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

bool PeriodicTimer::active() const {
    std::lock_guard<std::mutex> lock(impl_->state->mutex);
    return !impl_->state->cancelled && !impl_->state->finished;
}

}  // namespace qx::platform
