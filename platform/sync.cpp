#include "platform/sync.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qx::platform {

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

void AutoResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) {
        return false;
    }
    signalled_ = false;
    return true;
}

void SetCurrentThreadPriority(ThreadPriority priority) {
    // Linux threads of the normal policy differ only by their nice value,
    // which setpriority sets per thread when given the thread id. Five nice
    // steps stand for one priority step, so lowest (two below normal) is 10,
    // not 19: at 19 a thread that briefly takes a lock the bus threads share
    // can be kept off a busy processor for seconds, and they wait with it.
    int nice = 0;
    switch (priority) {
        case ThreadPriority::Lowest:
            nice = 10;
            break;
        case ThreadPriority::Normal:
            nice = 0;
            break;
        case ThreadPriority::AboveNormal:
            nice = -5;
            break;
        case ThreadPriority::TimeCritical:
            nice = -15;
            break;
    }
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // Raising needs privileges (EACCES/EPERM without them): keep what we have.
    (void)::setpriority(PRIO_PROCESS, tid, nice);
}

void SetCurrentThreadName(const std::string& name) {
    // The kernel keeps 15 characters and the terminating zero.
    std::string shortName = name.substr(0, 15);
    (void)pthread_setname_np(pthread_self(), shortName.c_str());
}

void SleepMs(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TimedMutex::lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !locked_; });
    locked_ = true;
}

bool TimedMutex::try_lock() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (locked_) {
        return false;
    }
    locked_ = true;
    return true;
}

bool TimedMutex::try_lock_for(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!released_.wait_for(lock, wait, [this] { return !locked_; })) {
        return false;
    }
    locked_ = true;
    return true;
}

void TimedMutex::unlock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        locked_ = false;
    }
    released_.notify_one();
}

}  // namespace qx::platform
