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
#include <thread>

#include "hub/bus/console_output.h"
#include "hub/bus/debug_console.h"
#include "hub/modules/app_killer.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"

namespace {

using namespace std::chrono_literals;
using qx::platform::testing::ScopedEnv;
using qx::platform::testing::ScratchDir;

class TextSink : public ConsoleSink {
  public:
    void Send(std::string_view text) override { text_ += text; }
    std::string text_;
};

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
    Helper Start(bool ignoreTerm) {
        std::string record = dir / ("record" + std::to_string(count++));
        ScopedEnv out("QX_HELPER_OUT", record);
        ScopedEnv withChild("QX_HELPER_CHILD", "1");
        ScopedEnv ignore("QX_HELPER_IGNORE_TERM", ignoreTerm ? "1" : "0");
        qx::platform::StartedProgram started = qx::platform::StartProgram(QX_PROCESS_HELPER, "");
        EXPECT_TRUE(started.ok) << started.error;
        Helper helper;
        helper.pid = started.pid;
        started_.push_back(started.pid);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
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
    AppKiller killer{[this] { return registered.load(); }};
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
    EXPECT_EQ(sink.text_, "AppKiller Report\n\r");

    // Started twice, named twice.
    sink.text_.clear();
    withCommand.Add("tool.exe", -1);
    withCommand.Add("Quexkit.exe", -1);
    withCommand.Add("tool.exe", -1);
    console.Dispatch("apps");
    EXPECT_EQ(sink.text_, "AppKiller Report\n\rtool.exe\n\rQuexkit.exe\n\rtool.exe\n\r");
    output.Attach(nullptr);
}

}  // namespace
