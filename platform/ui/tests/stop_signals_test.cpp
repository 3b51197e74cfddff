#include "platform/ui/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/ui/qt_rig.h"

namespace qx::platform {
namespace {

class StopSignalsTest : public qx::rig::QtTest {};

// Each signal that asks a program to end reaches every watcher, on the
// window thread, and the process goes on to close as it chooses.
TEST_F(StopSignalsTest, EveryStopSignalReachesEachWatcher) {
    int heardA = 0;
    int heardB = 0;
    auto a = WatchStopSignals([&] { ++heardA; });
    auto b = WatchStopSignals([&] { ++heardB; });
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int expected = 0;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        ++expected;
        ASSERT_EQ(std::raise(signal), 0) << signal;
        EXPECT_TRUE(qx::rig::WaitFor([&] { return heardA == expected && heardB == expected; }))
            << "signal " << signal;
    }
    // A watcher that is gone hears nothing more; the other still does.
    a.reset();
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_TRUE(qx::rig::WaitFor([&] { return heardB == expected + 1; }));
    EXPECT_EQ(heardA, expected);
    b.reset();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        std::signal(signal, SIG_DFL);  // the test program's own again
    }
}

}  // namespace
}  // namespace qx::platform
