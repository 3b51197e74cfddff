// The log from the framework's worker: lines written off the window thread
// reach the control only through the window thread's event loop.
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/qt/qt_rig.h"
#include "toolkit/ui/program_log.h"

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

}  // namespace
