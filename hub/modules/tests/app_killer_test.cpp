// The list of started programs: its "apps" report, and stopping what was
// started (with its children) only while a module is registered.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "hub/bus/console_output.h"
#include "hub/bus/debug_console.h"
#include "hub/bus/tests/text_sink.h"
#include "hub/modules/app_killer.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;
using qx::kit::ScopedEnv;
using qx::kit::ScratchDir;

// Alive means neither gone nor a zombie.
bool Alive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// A started helper program with a child in its group.
struct Helper {
    pid_t pid = -1;
    pid_t child = -1;
};

class AppKillerTest : public ::testing::Test {
  protected:
    // `termMark`: the helper notes SIGTERM in that file and goes on.
    Helper Start(bool ignoreTerm, const std::string& termMark = {}) {
        std::string record = dir / ("record" + std::to_string(count++));
        ScopedEnv out("QX_HELPER_OUT", record);
        ScopedEnv withChild("QX_HELPER_CHILD", "1");
        ScopedEnv ignore("QX_HELPER_IGNORE_TERM", ignoreTerm ? "1" : "0");
        ScopedEnv mark("QX_HELPER_TERM_MARK",
                       termMark.empty() ? std::nullopt : std::optional<std::string>(termMark));
        qx::platform::StartedProgram started = qx::platform::StartProgram(QX_PROCESS_HELPER, "");
        EXPECT_TRUE(started.ok) << started.error;
        Helper helper;
        helper.pid = started.pid;
        started_.push_back(started.pid);
        qx::kit::WaitUntil([&] { return std::filesystem::exists(record); }, 10s);
        std::ifstream in(record);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("child=", 0) == 0) {
                helper.child = std::stoi(line.substr(6));
            }
        }
        EXPECT_GT(helper.child, 0);
        return helper;
    }

    void TearDown() override {
        for (pid_t pid : started_) {
            qx::platform::StopProcessGroup(pid, 0);
        }
    }

    ScratchDir dir;
    int count = 0;
    std::vector<pid_t> started_;
    std::atomic<bool> registered{false};
    // A short grace: the helpers that ignore SIGTERM are killed soon.
    AppKiller killer{[this] { return registered.load(); }, nullptr, 200};
};

TEST_F(AppKillerTest, StopsStartedProgramsOnlyWhileAModuleIsRegistered) {
    Helper quiet = Start(false);
    Helper stubborn = Start(true);  // ignores SIGTERM, so it is killed
    killer.Add("tool.exe", quiet.pid);
    killer.Add("C:\\Mods\\other.exe", stubborn.pid);
    killer.Add("missing.exe", -1);  // its start failed

    killer.KillAll();
    for (pid_t pid : {quiet.pid, quiet.child, stubborn.pid, stubborn.child}) {
        EXPECT_TRUE(Alive(pid)) << pid;
    }

    registered = true;
    killer.KillAll();
    for (pid_t pid : {quiet.pid, quiet.child, stubborn.pid, stubborn.child}) {
        EXPECT_FALSE(Alive(pid)) << pid;
    }
    // The names stay, and a second stop of the ended groups is harmless.
    killer.KillAll();
    EXPECT_EQ(killer.ReportText(),
              "AppKiller Report\n\rtool.exe\n\rC:\\Mods\\other.exe\n\rmissing.exe\n\r");
}

TEST_F(AppKillerTest, EveryGroupIsToldAtOnceAndTheCallerNeverWaits) {
    const std::string marks[] = {dir / "termA", dir / "termB"};
    Helper stubborn[] = {Start(false, marks[0]), Start(false, marks[1])};
    Helper quiet = Start(false);
    killer.Add("a.exe", stubborn[0].pid);
    killer.Add("quiet.exe", quiet.pid);
    killer.Add("b.exe", stubborn[1].pid);
    registered = true;

    std::atomic<bool> done{false};
    killer.KillAllInBackground([&] { done = true; });
    // The helpers outlast SIGTERM, so a stop that held the caller would be
    // over by now.
    EXPECT_FALSE(done.load());

    // Both heard SIGTERM before either was killed: one grace period for all,
    // not one after another.
    bool markedBeforeAnyEnded = false;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool marked = std::filesystem::exists(marks[0]) && std::filesystem::exists(marks[1]);
        if (!Alive(stubborn[0].pid) || !Alive(stubborn[1].pid)) {
            markedBeforeAnyEnded = marked;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(markedBeforeAnyEnded);

    killer.WaitForBackground();
    EXPECT_TRUE(done.load());
    for (pid_t pid : {stubborn[0].pid, stubborn[0].child, stubborn[1].pid, stubborn[1].child,
                      quiet.pid, quiet.child}) {
        EXPECT_FALSE(Alive(pid)) << pid;
    }
}

TEST_F(AppKillerTest, BackgroundStopsFollowEachOtherAndReportWhenNothingIsRegistered) {
    Helper quiet = Start(false);
    killer.Add("quiet.exe", quiet.pid);
    std::vector<int> order;  // written by the stops' threads one after another
    killer.KillAllInBackground([&] { order.push_back(1); });  // nothing registered
    killer.WaitForBackground();
    EXPECT_TRUE(Alive(quiet.pid));

    registered = true;
    Helper stubborn = Start(true);
    killer.Add("stubborn.exe", stubborn.pid);
    killer.KillAllInBackground([&] { order.push_back(2); });
    killer.KillAllInBackground([&] { order.push_back(3); });
    killer.KillAll();  // waits for both first
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(Alive(quiet.pid));
    EXPECT_FALSE(Alive(stubborn.pid));
    EXPECT_FALSE(Alive(stubborn.child));
}

TEST_F(AppKillerTest, OnlyRecordedGroupsAreStopped) {
    // A program of the same name that the hub did not start is left alone,
    // and so is one the hub started without recording it.
    Helper recorded = Start(false);
    Helper unrecorded = Start(false);
    killer.Add("helper", recorded.pid);
    registered = true;
    killer.KillAll();
    EXPECT_FALSE(Alive(recorded.pid));
    EXPECT_TRUE(Alive(unrecorded.pid));
    EXPECT_TRUE(Alive(unrecorded.child));
}

TEST_F(AppKillerTest, AppsReport) {
    TextSink sink;
    ConsoleOutput output;
    output.Attach(&sink);
    qx::platform::SettingsStore store(dir / "registry.txt");
    DebugConsole console(store, output);  // not listening: commands only
    AppKiller withCommand([] { return false; }, &console);
    console.Dispatch("apps");
    EXPECT_EQ(sink.Take(), "AppKiller Report\n\r");

    // Started twice, named twice.
    withCommand.Add("tool.exe", -1);
    withCommand.Add("Quexkit.exe", -1);
    withCommand.Add("tool.exe", -1);
    console.Dispatch("apps");
    EXPECT_EQ(sink.Take(), "AppKiller Report\n\rtool.exe\n\rQuexkit.exe\n\rtool.exe\n\r");
    output.Attach(nullptr);
}

}  // namespace

}  // namespace qx::hub
