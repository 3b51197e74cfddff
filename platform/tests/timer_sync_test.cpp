/*
 * Tests AutoResetEvent, alone and with a watched descriptor, and the thread name, thread priority
 * and sleep helpers. A Set latches one signal that a single Wait takes, a second Set before that
 * Wait adds nothing, and Reset drops a pending Set. The WatchedPipe fixture has the event watch a
 * pipe's read end, so readable bytes or a hang-up also end a Wait, while Set still works
 * alongside. Watch(-1) ends the watch, and TearDown calls it before closing the pipe.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "tests/kit/wait.h"

namespace qx::platform {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(AutoResetEvent, OneSetReleasesOneWait) {
    AutoResetEvent event;
    EXPECT_FALSE(event.Wait(1ms));
    event.Set();
    // Two Sets before a Wait collapse into one, so the Wait after the first successful one times
    // out.
    event.Set();  // does not count twice
    EXPECT_TRUE(event.Wait(0ms));
    EXPECT_FALSE(event.Wait(1ms));

    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(1ms));

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(2s)) {
                ++woken;
            }
        });
    }
    // One Set must release just one of the two waiters; the 20 ms pause gives the other a chance
    // to wake wrongly before the second Set releases it within its 2 s bound.
    event.Set();
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return woken >= 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(woken, 1);
    event.Set();
    for (auto& w : waiters) {
        w.join();
    }
    EXPECT_EQ(woken, 2);
}

// A pipe watched by an event: its reader end is the descriptor.
class WatchedPipe : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        ASSERT_TRUE(event.Watch(fds_[0]));
    }
    void TearDown() override {
        // The watch ends before the read end is closed, so the event never polls a closed
        // descriptor.
        event.Watch(-1);
        ::close(fds_[0]);
        if (fds_[1] >= 0) {
            ::close(fds_[1]);
        }
    }
    void Put(const char* bytes) {
        ASSERT_EQ(::write(fds_[1], bytes, std::strlen(bytes)),
                  static_cast<ssize_t>(std::strlen(bytes)));
    }
    void TakeAll() {
        char buffer[64];
        ASSERT_GT(::read(fds_[0], buffer, sizeof buffer), 0);
    }
    void HangUp() {
        ::close(fds_[1]);
        fds_[1] = -1;
    }

    int fds_[2] = {-1, -1};
    AutoResetEvent event;
};

TEST_F(WatchedPipe, BytesSetTheEventWhileTheyWaitAndNoLonger) {
    EXPECT_FALSE(event.Wait(20ms));
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        Put("ab");
    });
    // A wait under way ends for the bytes, not at its bound.
    const auto start = SteadyClock::now();
    EXPECT_TRUE(event.Wait(kit::Patient(10s)));
    EXPECT_LT(SteadyClock::now() - start, kit::Patient(5s));
    writer.join();
    // The bytes stay readable until they are read, so the event keeps reporting set; only TakeAll
    // stops it.
    EXPECT_TRUE(event.Wait(0ms));  // still unread
    TakeAll();
    EXPECT_FALSE(event.Wait(20ms));
}

TEST_F(WatchedPipe, SetStillEndsAWaitThatLooksAtTheDescriptor) {
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = event.Wait(kit::Patient(20s)); });
    std::this_thread::sleep_for(20ms);  // most likely in poll by now
    event.Set();
    ASSERT_TRUE(kit::WaitUntil([&] { return woken.load(); }, kit::Patient(5s)));
    waiter.join();
    // The waiter took the Set, so nothing is left for this Wait.
    EXPECT_FALSE(event.Wait(1ms));  // the Set was taken once
}

TEST_F(WatchedPipe, AHangUpSetsTheEventOnceAndLaterWaitsLastTheirBound) {
    HangUp();
    // Closing the write end makes the read end report a hang-up; the first Wait sees it, but the
    // later Wait must still run its full 50 ms rather than return at once.
    EXPECT_TRUE(event.Wait(kit::Patient(5s)));
    // A reader that pauses after a failure still pauses.
    const auto start = SteadyClock::now();
    EXPECT_FALSE(event.Wait(50ms));
    EXPECT_GE(SteadyClock::now() - start, 45ms);
    event.Set();
    EXPECT_TRUE(event.Wait(0ms));
}

TEST_F(WatchedPipe, EndingTheWatchReleasesTheDescriptorFromAWaitUnderWay) {
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        if (event.Wait(kit::Patient(20s))) {
            ++woken;
        }
    });
    std::this_thread::sleep_for(20ms);
    event.Watch(-1);  // returns only once the waiter no longer polls it
    Put("x");
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(woken, 0);  // bytes of an unwatched descriptor do not count
    event.Set();
    waiter.join();
    // Set still wakes the waiter after its descriptor was taken away.
    EXPECT_EQ(woken, 1);
}

TEST(ThreadHelpers, NameAndPriorityApplyToTheCallingThread) {
    std::thread([] {
        SetCurrentThreadName("mailslot-poll-thread");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // Linux keeps at most 15 characters of a thread name plus the terminating NUL, so the name
        // comes back cut to its first 15.
        EXPECT_STREQ(name, "mailslot-poll-t");

        SetCurrentThreadPriority(ThreadPriority::Lowest);
        // getpriority on the kernel thread id reads this thread's own nice value, which the test
        // expects to be 10 for Lowest; errno is cleared first because -1 is also a valid result.
        auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, tid), 10);
        SetCurrentThreadPriority(ThreadPriority::TimeCritical);  // may be refused; never fails
    }).join();
    auto start = SteadyClock::now();
    SleepMs(5);
    // SleepMs must sleep for at least the given milliseconds.
    EXPECT_GE(SteadyClock::now() - start, 5ms);
}

}  // namespace
}  // namespace qx::platform
