// Small synchronisation helpers in place of Win32 events and thread
// priorities.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qx::platform {

// An auto-reset event: Set wakes one waiter (or the next one to wait) and
// the event resets itself as that waiter leaves.
class AutoResetEvent {
  public:
    AutoResetEvent() = default;
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits without limit.
    void Wait();
    // True when the event was set within the timeout.
    bool Wait(std::chrono::milliseconds timeout);

    // Makes a descriptor a source of the event: while it is watched, the
    // event also counts as set whenever `fd` has bytes to read, and once
    // when it hangs up (the watch ends there). The waiter polls the
    // descriptor itself, so no thread wakes just to set the event for it.
    // -1 ends the watch; that returns once no wait looks at the old
    // descriptor any more, so the caller may close it then. False when the
    // event cannot watch (no descriptor left for its own wake-up). One
    // thread at a time.
    bool Watch(int fd);

  private:
    // Without a deadline: waits without limit.
    bool WaitUntil(const std::chrono::steady_clock::time_point* deadline);

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable unwatched_;
    bool signalled_ = false;
    int watched_ = -1;
    int wakeFd_ = -1;  // an eventfd: Set reaches a waiter in poll through it
    int polling_ = 0;  // waits in poll on the watched descriptor
};

enum class ThreadPriority { Lowest, Normal, AboveNormal, TimeCritical };

// Best effort: raises need privileges on Linux, so a refused change is
// ignored. Also names the thread for debuggers (at most 15 characters).
void SetCurrentThreadPriority(ThreadPriority priority);
void SetCurrentThreadName(const std::string& name);

void SleepMs(unsigned milliseconds);

// A mutex with bounded waits. std::timed_mutex waits through
// pthread_mutex_clocklock, which ThreadSanitizer does not see; this one
// waits on a condition variable instead.
class TimedMutex {
  public:
    void lock();
    bool try_lock();
    bool try_lock_for(std::chrono::milliseconds wait);
    void unlock();

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool locked_ = false;
};

}  // namespace qx::platform
