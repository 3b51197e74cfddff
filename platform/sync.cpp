#include "platform/sync.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <limits>

namespace qx::platform {

namespace {

// A watched wait whose poll failed tries again after this long.
constexpr std::chrono::milliseconds kPollRetry{10};

}  // namespace

AutoResetEvent::~AutoResetEvent() {
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        if (polling_ > 0) {
            ::eventfd_write(wakeFd_, 1);
        }
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

void AutoResetEvent::Wait() {
    WaitUntil(nullptr);
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    return WaitUntil(&deadline);
}

bool AutoResetEvent::WaitUntil(const std::chrono::steady_clock::time_point* deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (signalled_) {
            signalled_ = false;
            return true;
        }
        if (watched_ < 0) {
            auto ready = [this] { return signalled_ || watched_ >= 0; };
            if (!deadline) {
                cv_.wait(lock, ready);
            } else if (!cv_.wait_until(lock, *deadline, ready)) {
                return false;
            }
            continue;
        }
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            timeoutMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                left.count(), 0, std::numeric_limits<int>::max()));
        }
        const int fd = watched_;
        ++polling_;
        lock.unlock();
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        const int pollError = ready < 0 ? errno : 0;
        if (ready > 0 && fds[1].revents != 0) {
            eventfd_t count = 0;
            ::eventfd_read(wakeFd_, &count);
        }
        lock.lock();
        if (--polling_ == 0) {
            unwatched_.notify_all();
        }
        if (pollError != 0 && pollError != EINTR) {
            // Out of kernel memory, say: look again shortly rather than spin
            // or stop watching for good.
            auto until = std::chrono::steady_clock::now() + kPollRetry;
            if (deadline && *deadline < until) {
                until = *deadline;
            }
            cv_.wait_until(lock, until, [this] { return signalled_; });
        }
        if (ready > 0 && fds[0].revents != 0 && watched_ == fd) {
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                watched_ = -1;  // gone: said once, not at every wait after
            }
            signalled_ = false;
            return true;
        }
        if (!signalled_ &&
            (ready == 0 || (deadline && std::chrono::steady_clock::now() >= *deadline))) {
            return false;  // the deadline passed
        }
    }
}

bool AutoResetEvent::Watch(int fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (fd >= 0 && wakeFd_ < 0) {
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) {
            return false;
        }
    }
    // The old descriptor first leaves every wait that polls it.
    watched_ = -1;
    if (polling_ > 0) {
        ::eventfd_write(wakeFd_, 1);
        unwatched_.wait(lock, [this] { return polling_ == 0; });
    }
    watched_ = fd;
    if (fd >= 0) {
        cv_.notify_all();
    }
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
