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
    void Set();
    void Reset();
    // Waits without limit.
    void Wait();
    // True when the event was set within the timeout.
    bool Wait(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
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
