// The log from the framework's worker: lines written off the window thread
// reach the control only through the window thread's event loop.
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "tests/support/ui/qt_rig.h"
#include "toolkit/ui/program_log.h"
#include "toolkit/ui/qt_tool_app.h"

namespace qx::toolkit {

namespace {

class ProgramLogThreadTest : public qx::rig::QtTest {
  protected:
    ProgramLogThreadTest() { SetLogLimit(&log); }
    ~ProgramLogThreadTest() override { SetLogLimit(nullptr); }
    QPlainTextEdit log;
};

TEST_F(ProgramLogThreadTest, LinesFromAnotherThreadArriveOnTheWindowThread) {
    std::thread worker([] { AppendLogLine("Mailslot read failed."); });
    worker.join();
    EXPECT_TRUE(LogLines().empty()) << "posted, not written from the worker";
    EXPECT_TRUE(qx::rig::WaitFor(
        [] { return LogLines() == std::vector<std::string>{"Mailslot read failed."}; }));
}

class PosterThreadTest : public qx::rig::QtTest {};

// What the effects capture is made on the worker and read on the window
// thread, in the order posted.
TEST_F(PosterThreadTest, EffectsFromTheWorkerRunOnTheWindowThreadInOrder) {
    QtGuiPoster poster;
    const std::thread::id window = std::this_thread::get_id();
    std::vector<int> ran;  // window thread only
    bool elsewhere = false;
    std::atomic<int> posted{0};
    std::atomic<bool> checked{false};
    // The worker stays alive until the effects have run, so nothing but the
    // poster orders its writes before the window thread's reads.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            poster.Post([&, i] {
                elsewhere = elsewhere || std::this_thread::get_id() != window;
                ran.push_back(i);
            });
            posted.fetch_add(1, std::memory_order_relaxed);
        }
        while (!checked.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(qx::rig::WaitFor([&] { return ran.size() == 200u; }));
    checked = true;
    worker.join();
    EXPECT_EQ(posted.load(), 200);
    std::vector<int> order(200);
    std::iota(order.begin(), order.end(), 0);
    EXPECT_EQ(ran, order);
    EXPECT_FALSE(elsewhere);
}

}  // namespace

}  // namespace qx::toolkit
