// The hub's start-up and exit through HubContext: one instance at a time,
// the update check and its hand-over, the settings with their defaults,
// the console commands, connecting on start-up, and an exit that releases
// the ZT-series adapter once and joins every thread it started.
#include "hub/core/hub_context.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hub/adapters/tests/adapter_fixture.h"
#include "hub/core/hub_startup.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "tests/kit/files.h"
#include "tests/kit/wait.h"

namespace qx::hub {

using qx::kit::ScopedEnv;
using qx::sim::test::WaitFor;

namespace {

using namespace std::chrono_literals;
using qx::kit::ScratchDir;

// The fake clock's fixed instant; kToday is the same day written as a YYYYMMDD number, the form
// the LastUpdate setting is compared against.
constexpr std::int64_t kNoonOn12March2026 = 1773316800;  // 2026-03-12 12:00 UTC
constexpr int kToday = 20260312;

// Counts the process's threads by listing /proc/self/task, one entry per thread; this only works
// on Linux.
std::size_t ThreadCount() {
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)task;
        ++count;
    }
    return count;
}

class ContextTest : public ::testing::Test {
  protected:
    ContextTest() {
        std::filesystem::create_directories(hubDir);
        std::filesystem::create_directories(moduleDir);
        store.WriteString("Quexarion", "ModuleFolder", moduleDir);
    }
    // Stops every process group whose pid UpdaterRecord found, so a helper the hub started does
    // not outlive the test.
    ~ContextTest() override {
        for (pid_t pid : started_) {
            qx::platform::StopProcessGroup(pid, 0);
        }
    }

    // Port 0 for the console keeps tests from contending for a fixed port; each start shares the
    // fixture's store, clock and notifier, so settings written by one start are seen by the next.
    HubContext::Options Options(std::string commandLine = {}) {
        HubContext::Options options;
        options.settings = &store;
        options.clock = &clock;
        options.notifier = &notifier;
        options.commandLine = std::move(commandLine);
        options.hubFolder = hubDir;
        options.console.port = 0;
        return options;
    }
    // Checks both the outcome and that a context comes back exactly when the outcome is Running.
    std::unique_ptr<HubContext> Start(HubContext::Outcome expected, std::string commandLine = {}) {
        HubContext::Outcome outcome = HubContext::Outcome::Running;
        std::unique_ptr<HubContext> context = HubContext::Start(Options(commandLine), &outcome);
        EXPECT_EQ(outcome, expected);
        EXPECT_EQ(context != nullptr, expected == HubContext::Outcome::Running);
        return context;
    }
    // An updater beside the hub that writes what it was started with.
    void InstallUpdater() {
        // The process helper is copied in under the updater's name and made executable by its
        // owner, so the hub finds and runs it as the updater.
        const std::string path = hubDir + "/QuexarionUpdater";
        std::filesystem::copy_file(QX_PROCESS_HELPER, path);
        ::chmod(path.c_str(), 0700);
    }
    // Waits up to five seconds for the helper's record; a "pid=" line in it is remembered so the
    // destructor can stop that process.
    std::string UpdaterRecord() {
        qx::kit::WaitUntil([&] { return std::filesystem::exists(updaterRecord); }, 5s);
        const std::string text = qx::kit::ReadFile(updaterRecord);
        const std::size_t pid = text.find("pid=");
        if (pid != std::string::npos) {
            started_.push_back(std::stoi(text.substr(pid + 4)));
        }
        return text;
    }
    std::int32_t Dword(const char* name) {
        // Reads an unset value as 0xDEAD, which lets a test tell "never stored" apart from a
        // stored 0.
        return static_cast<std::int32_t>(store.ReadDword("Quexarion", name).value_or(0xDEAD));
    }

    ScratchDir scratch;
    const std::string hubDir = scratch / "hub";
    const std::string moduleDir = scratch / "modules";
    const std::string updaterRecord = scratch / "updater";
    // Points the helper at the file where it writes what it was started with.
    ScopedEnv helperOut{"QX_HELPER_OUT", updaterRecord};
    qx::platform::SettingsStore store{scratch / "registry.txt"};
    qx::platform::FakeClock clock{kNoonOn12March2026};
    RecordingNotifier notifier;

  private:
    std::vector<pid_t> started_;
};

TEST_F(ContextTest, ASecondInstanceEndsAtOnce) {
    store.WriteDword("Quexarion", "AutoUpdate", 0);
    auto first = Start(HubContext::Outcome::Running);
    // The second start's result is dropped; only its AlreadyRunning outcome and null context
    // matter.
    Start(HubContext::Outcome::AlreadyRunning);
    // Ending the first instance frees the single-instance hold, so the next start runs again.
    first.reset();
    EXPECT_TRUE(Start(HubContext::Outcome::Running)) << "a new instance once the first has ended";
}

// Unlike a second instance, a mailslot folder the hub cannot use is said.
TEST_F(ContextTest, AnUnusableMailslotFolderIsShownNotSwallowed) {
    store.WriteDword("Quexarion", "AutoUpdate", 0);
    std::filesystem::create_directories(scratch / "real");
    // The mailslot root is given as a symbolic link, one of the folder states the hub refuses.
    std::filesystem::create_directory_symlink(scratch / "real", scratch / "link");
    {
        ScopedEnv root("QX_MAILSLOT_DIR", scratch / "link");
        Start(HubContext::Outcome::Failed);
    }
    const auto boxes = notifier.Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quexarion");
    EXPECT_EQ(boxes[0].text,
              "Quexarion cannot start: mailslot folder is missing, not ours, a symbolic link or "
              "open to others");
    auto first = Start(HubContext::Outcome::Running);
    Start(HubContext::Outcome::AlreadyRunning);
    EXPECT_TRUE(notifier.Take().empty()) << "a second instance ends silently";
}

// The folders below the root are held to the same rule: a hub that cannot
// make its slot says so and does not run, rather than list the bus and
// serve no module.
TEST_F(ContextTest, AMailslotSubfolderOpenToOthersIsShownAndTheHubDoesNotRun) {
    store.WriteDword("Quexarion", "AutoUpdate", 0);
    const std::string root = scratch / "slots";
    ScopedEnv slots("QX_MAILSLOT_DIR", root);
    ASSERT_TRUE(std::filesystem::create_directories(root + "/rvc"));
    ::chmod(root.c_str(), 0700);
    ::chmod((root + "/rvc").c_str(), 0777);
    Start(HubContext::Outcome::Failed);
    const auto boxes = notifier.Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quexarion");
    EXPECT_EQ(boxes[0].text,
              "Quexarion cannot start: its mailslot cannot be made: mailslot folder is missing, "
              "not ours, a symbolic link or open to others (in " +
                  root + ")");
    // Its lock is free again: made private, the hub runs.
    ::chmod((root + "/rvc").c_str(), 0700);
    EXPECT_TRUE(Start(HubContext::Outcome::Running));
}

TEST_F(ContextTest, TheUpdateCheckHandsOverToTheUpdater) {
    InstallUpdater();
    // A last check dated yesterday makes the start-up check due, with AutoUpdate left at its
    // default.
    store.WriteDword("Quexarion", "LastUpdate", kToday - 1);
    Start(HubContext::Outcome::HandedOver);
    const std::string record = UpdaterRecord();
    // Each expected line is searched for whole, trailing newline included, so a longer path or
    // extra text would not match.
    EXPECT_NE(record.find("argv=" + hubDir + "/QuexarionUpdater\n"), std::string::npos) << record;
    EXPECT_NE(record.find("env=-AUTO -KILL -RETURN\n"), std::string::npos) << record;
    // The day is stored before the hand-over, so the next start that day skips the check and runs.
    EXPECT_EQ(Dword("LastUpdate"), kToday);
    // Later that day the hub runs.
    EXPECT_TRUE(Start(HubContext::Outcome::Running));
}

TEST_F(ContextTest, WhatSkipsTheUpdateCheck) {
    InstallUpdater();
    struct Case {
        const char* name;
        std::string commandLine;
        std::int32_t autoUpdate;
        std::int32_t lastUpdate;
    };
    // The switch matches in any letter case and anywhere inside the command line; a stored day
    // later than today, as after a clock set back, also skips the check.
    const std::vector<Case> cases = {
        {"lower case", "-noupdates", 1, 0},
        {"inside a longer word", "x-NoUpDatesY", 1, 0},
        {"switched off", "", 0, 0},
        {"already today", "", 1, kToday},
        {"a clock set back", "", 1, kToday + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.WriteDword("Quexarion", "AutoUpdate", static_cast<std::uint32_t>(c.autoUpdate));
        store.WriteDword("Quexarion", "LastUpdate", static_cast<std::uint32_t>(c.lastUpdate));
        EXPECT_TRUE(Start(HubContext::Outcome::Running, c.commandLine));
        EXPECT_EQ(Dword("LastUpdate"), c.lastUpdate);
    }
    // No case may have started the updater, so no record file exists.
    EXPECT_FALSE(std::filesystem::exists(updaterRecord));
}

TEST_F(ContextTest, WithoutAnUpdaterTheHubStartsAndChecksAgainNextTime) {
    // No updater is installed here, so the check finds nothing and the hub runs on.
    auto context = Start(HubContext::Outcome::Running);
    // LastUpdate stays unstored, so the check is due again at the next start.
    EXPECT_EQ(Dword("LastUpdate"), 0xDEAD) << "nothing stored";
    EXPECT_EQ(context->modules().lastUpdate().Value(), 0);

    ConsoleOutput console;
    TextSink sink;
    console.Attach(&sink);
    // StartUpdater fails and names the updater with ".exe" and the folder it looked in.
    EXPECT_FALSE(StartUpdater(hubDir, kStartupUpdaterArguments, console).ok);
    EXPECT_EQ(sink.Take(), "The updater QuexarionUpdater.exe is not in " + hubDir + "\r\n");
    console.Attach(nullptr);
}

TEST_F(ContextTest, EverySettingWithItsOwnerAndDefault) {
    store.WriteDword("Quexarion", "AutoUpdate", 0);
    {
        auto context = Start(HubContext::Outcome::Running);
        // The window is built so that the settings it owns, such as the quick-script name, exist
        // and connect on start-up is tried.
        MainWindowCore window(*context, nullptr);
        EXPECT_EQ(context->console().enabledSetting().Value(), 0);
        EXPECT_EQ(context->adapterSettings().apoxBaudRate.Value(), AdapterSettings::kRate250k);
        EXPECT_EQ(context->adapterSettings().apoxAutoStart.Value(), 1);
        EXPECT_EQ(context->adapterSettings().adapterType.Value(), AdapterSettings::kUsbCanAdapter);
        EXPECT_EQ(context->nullConduit().echoSetting().Value(), 0);
        EXPECT_EQ(context->ztConduit().echoSetting().Value(), 0);
        EXPECT_EQ(context->modules().moduleFolder().Value(), moduleDir);
        EXPECT_EQ(context->modules().autoUpdate().Value(), 0);
        EXPECT_EQ(context->modules().lastUpdate().Value(), 0);
        EXPECT_EQ(context->manager().showPhantoms().Value(), 0);
        EXPECT_EQ(context->manager().supportLegacyDM1().Value(), 1);
        EXPECT_EQ(window.quickScriptFileName().Value(), "QuickScript.scp");
        // Nothing connected (no USB-CAN adapter here): the null conduit stays.
        EXPECT_FALSE(window.connectedOnStart());
        EXPECT_EQ(&context->currentConduit(), &context->nullConduit());
    }
    const std::vector<RecordingNotifier::Box> boxes = notifier.Take();
    // The single USB Error box comes from connecting on start-up with the defaults (auto-start on,
    // USB-CAN adapter) when no such adapter is present.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "USB Error");
    // What the main window stores when it opens: the console opens on one
    // start only.
    EXPECT_EQ(Dword("DebugPortEnabled"), 0);

    // Non-default raw values: the asserts below show ApoxBaudRate 1 read as kRate500k and
    // AdapterType 2 as kZtSeriesAdapter.
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, std::uint32_t>>{{"DebugPortEnabled", 1},
                                                            {"ApoxBaudRate", 1},
                                                            {"ApoxAutoStart", 0},
                                                            {"AdapterType", 2},
                                                            {"EchoTransmits", 1},
                                                            {"ShowPhantoms", 1},
                                                            {"SupportLegacyDM1", 0}}) {
        store.WriteDword("Quexarion", name, value);
    }
    store.WriteString("Quexarion", "QuickScriptFileName", "/srv/q.scp");
    auto context = Start(HubContext::Outcome::Running);
    EXPECT_TRUE(context->console().running());
    EXPECT_EQ(context->adapterSettings().apoxBaudRate.Value(), AdapterSettings::kRate500k);
    EXPECT_EQ(context->adapterSettings().apoxAutoStart.Value(), 0);
    EXPECT_EQ(context->adapterSettings().adapterType.Value(), AdapterSettings::kZtSeriesAdapter);
    EXPECT_EQ(context->nullConduit().echoSetting().Value(), 1);
    EXPECT_EQ(context->apoxConduit().echoSetting().Value(), 1);
    EXPECT_EQ(context->manager().showPhantoms().Value(), 1);
    EXPECT_EQ(context->manager().supportLegacyDM1().Value(), 0);
    MainWindowCore window(*context, nullptr);
    EXPECT_EQ(window.quickScriptFileName().Value(), "/srv/q.scp");
    EXPECT_EQ(window.QuickScriptPath(), "/srv/q.scp");
    // A relative name lies beside the settings, not in the current folder.
    for (const char* relative : {"QuickScript.scp", "sub/q.scp"}) {
        // A relative quick-script name, nested or not, is resolved against the folder holding the
        // settings file.
        window.quickScriptFileName().Set(relative);
        EXPECT_EQ(window.QuickScriptPath(),
                  (std::filesystem::path(store.path()).parent_path() / relative).string());
    }
    // With ApoxAutoStart at 0 there is no connect attempt and so no USB Error box.
    EXPECT_FALSE(window.connectedOnStart()) << "connect on start-up is off";
    EXPECT_TRUE(notifier.Take().empty());
}

TEST_F(ContextTest, TheConsoleKnowsEveryCommandOfTheHub) {
    store.WriteDword("Quexarion", "AutoUpdate", 0);
    auto context = Start(HubContext::Outcome::Running);
    std::vector<std::string> names = context->console().CommandNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"apps", "devs", "folder", "mods", "slots"}));
}

TEST_F(ContextTest, ConnectOnStartupAndExitReleaseTheZtAdapterOnceAndJoinEveryThread) {
    ScriptedZt adapter;
    // The scripted ZT-series adapter is offered as the only serial port, so connecting on start-up
    // finds it.
    ScopedEnv ports("QX_SERIAL_PORTS", adapter.path());
    store.WriteDword("Quexarion", "AutoUpdate", 0);
    store.WriteDword("Quexarion", "AdapterType", 2);
    store.WriteDword("Quexarion", "DebugPortEnabled", 1);
    // Counted before the hub starts, so an equal count after the block shows that every thread the
    // hub started was joined.
    const std::size_t threadsBefore = ThreadCount();
    {
        auto context = Start(HubContext::Outcome::Running);
        MainWindowCore window(*context, nullptr);
        ASSERT_TRUE(window.connectedOnStart());
        EXPECT_EQ(&context->currentConduit(), &context->ztConduit());
        EXPECT_TRUE(context->console().running());
        // The adapter's writer thread must exist, exactly once, before the window's timer ticks.
        EXPECT_TRUE(WaitFor([&] { return ThreadsNamed("qx-zt-write") == 1; }));
        window.scheduler().Tick();
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
    std::vector<std::string> lines = adapter.Units();
    ASSERT_FALSE(lines.empty());
    // The last unit the adapter received is "v.", and it appears exactly once, so exit released
    // the adapter a single time.
    EXPECT_EQ(lines.back(), "v.");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "v."), 1);
    EXPECT_TRUE(notifier.Take().empty());
}

TEST_F(ContextTest, ExitStopsStartedProgramsOnlyWhileAModuleIsRegistered) {
    store.WriteDword("Quexarion", "AutoUpdate", 0);
    auto program = [&](const std::string& record) {
        ScopedEnv out("QX_HELPER_OUT", record);
        // Starts the helper with its own record file and returns only the pid of the new process.
        return qx::platform::StartProgram(QX_PROCESS_HELPER, "").pid;
    };
    // Reads the state letter two characters after the last ')' in /proc/<pid>/stat, because the
    // name inside the parentheses may hold spaces; in "1234 (helper) S ..." that letter is 'S'. A
    // zombie ('Z') or a missing process counts as gone.
    auto alive = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(in, line);
        const std::size_t close = line.rfind(')');
        return in && close != std::string::npos && line.size() > close + 2 &&
               line[close + 2] != 'Z';
    };

    pid_t unregistered = -1;
    {
        auto context = Start(HubContext::Outcome::Running);
        unregistered = program(scratch / "a");
        context->appKiller().Add("a.exe", unregistered);
    }
    // With no module registered, exit left the recorded program running, so the test stops it
    // itself.
    EXPECT_TRUE(alive(unregistered));
    qx::platform::StopProcessGroup(unregistered, 0);

    pid_t registered = -1;
    {
        auto context = Start(HubContext::Outcome::Running);
        registered = program(scratch / "b");
        context->appKiller().Add("b.exe", registered);
        // The client registers over the mailslot; polling lets the hub handle it, and an answer
        // back confirms the registration before the context ends.
        TestClient module("EXITMOD");
        module.Send(mailslot::EncodeRegisterClient("EXITMOD"));
        context->manager().PollMailslot();
        ASSERT_TRUE(module.Next()) << "registered";
    }
    // With a module registered, exit stopped the program recorded in AppKiller.
    EXPECT_FALSE(alive(registered));
}

}  // namespace

}  // namespace qx::hub
