#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/timer.h"
#include "tests/kit/wait.h"

namespace qx::platform {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(PeriodicTimer, NeverOverlapsItself) {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
    PeriodicTimer timer(
        [&] {
            int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(3ms);  // longer than the period
            --inside;
            ++calls;
        },
        0ms, 1ms);
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return calls >= 10; }));
    timer.Cancel();
    EXPECT_EQ(most, 1);
    EXPECT_FALSE(timer.active());
}

TEST(PeriodicTimer, CancelWaitsForARunningCallback) {
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    PeriodicTimer timer(
        [&] {
            ++calls;
            entered = true;
            std::this_thread::sleep_for(50ms);
            finished = true;
        },
        0ms, 1ms);
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return entered.load(); }));
    timer.Cancel();
    EXPECT_TRUE(finished);
    int after = calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls, after);  // nothing runs once Cancel has returned
}

TEST(PeriodicTimer, CancelFromInsideTheCallbackReturns) {
    std::atomic<int> calls{0};
    std::mutex made;
    PeriodicTimer* self = nullptr;  // set under `made` before the first call can use it
    std::unique_lock<std::mutex> hold(made);
    auto timer = std::make_unique<PeriodicTimer>(
        [&] {
            std::lock_guard<std::mutex> wait(made);
            ++calls;
            self->Cancel();
            EXPECT_FALSE(self->active());
        },
        0ms, 1ms);
    self = timer.get();
    hold.unlock();
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return calls >= 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls, 1);
    timer.reset();  // joins the finished thread
}

TEST(PeriodicTimer, DestroyedFromInsideItsCallback) {
    std::atomic<bool> destroyed{false};
    std::atomic<int> calls{0};
    std::mutex made;
    std::unique_ptr<PeriodicTimer> timer;
    std::unique_lock<std::mutex> hold(made);
    timer = std::make_unique<PeriodicTimer>(
        [&] {
            std::lock_guard<std::mutex> wait(made);
            ++calls;
            if (timer) {
                timer.reset();
                destroyed = true;
            }
        },
        0ms, 1ms);
    hold.unlock();
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return destroyed.load(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls, 1);
    std::lock_guard<std::mutex> wait(made);
    EXPECT_FALSE(timer);
}

TEST(PeriodicTimer, KeepsItsScheduleAndSkipsMissedPeriods) {
    std::mutex mutex;
    std::vector<SteadyClock::time_point> starts;
    SteadyClock::time_point made = SteadyClock::now();
    SteadyClock::time_point stallEnd;
    PeriodicTimer timer(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            starts.push_back(SteadyClock::now());
            if (starts.size() == 2) {
                std::this_thread::sleep_for(55ms);  // misses five periods
                stallEnd = SteadyClock::now();
            }
        },
        30ms, 10ms);
    ASSERT_TRUE(qx::kit::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return starts.size() >= 6;
    }));
    timer.Cancel();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_GE(starts[0] - made, 30ms);
    // After the stall the missed calls are not made up in a burst.
    int soon = 0;
    for (auto t : starts) {
        soon += t >= stallEnd && t < stallEnd + 15ms ? 1 : 0;
    }
    EXPECT_LE(soon, 2);
}

TEST(PeriodicTimer, PeriodZeroFiresOnce) {
    std::atomic<int> calls{0};
    PeriodicTimer timer([&] { ++calls; }, 5ms, 0ms);
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return !timer.active(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls, 1);
}

TEST(AutoResetEvent, OneSetReleasesOneWait) {
    AutoResetEvent event;
    EXPECT_FALSE(event.Wait(1ms));
    event.Set();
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

TEST(ThreadHelpers, NameAndPriorityApplyToTheCallingThread) {
    std::thread([] {
        SetCurrentThreadName("mailslot-poll-thread");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "mailslot-poll-t");

        SetCurrentThreadPriority(ThreadPriority::Lowest);
        auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, tid), 10);
        SetCurrentThreadPriority(ThreadPriority::TimeCritical);  // may be refused; never fails
    }).join();
    auto start = SteadyClock::now();
    SleepMs(5);
    EXPECT_GE(SteadyClock::now() - start, 5ms);
}

}  // namespace
}  // namespace qx::platform
