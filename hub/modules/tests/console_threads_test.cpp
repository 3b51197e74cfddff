// The console's reports run on the console thread while the window's thread
// rescans the module folder and records started programs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hub/bus/console_output.h"
#include "hub/bus/debug_console.h"
#include "hub/modules/app_killer.h"
#include "hub/modules/module_manager.h"
#include "platform/tests/scratch.h"

namespace qx::hub {

namespace {

using qx::kit::ScratchDir;

// Counts only the bytes sent, since the reports' text keeps changing while the window's thread
// rescans and adds names.
class CountingSink : public ConsoleSink {
  public:
    void Send(std::string_view text) override { bytes_ += text.size(); }
    std::size_t bytes_ = 0;  // written under the ConsoleOutput's lock
};

TEST(ConsoleThreads, ReportsWhileTheWindowRescansAndRecords) {
    ScratchDir dir;
    const std::string folders[] = {dir / "a", dir / "b"};
    // Even i goes to folder a and odd i to folder b, so each folder holds three module files (a:
    // m0, m2, m4; b: m1, m3, m5).
    for (int i = 0; i < 6; ++i) {
        std::filesystem::create_directories(folders[i % 2]);
        std::ofstream(folders[i % 2] + "/m" + std::to_string(i) + ".RVC")
            << "description=Module " << i << "\nmake=Q\ndefaddress=1-9\n";
    }
    qx::platform::SettingsStore store(dir / "registry.txt");
    ASSERT_TRUE(store.WriteString("Quexarion", "ModuleFolder", folders[0]));
    CountingSink sink;
    ConsoleOutput output;
    output.Attach(&sink);
    DebugConsole console(store, output);  // not listening: commands only
    ModuleManager manager(store, &console);
    // The predicate is always false, so KillAll never stops anything, and the -1 process ids are
    // never used.
    AppKiller killer([] { return false; }, &console);

    std::atomic<bool> done{false};
    // Keeps reading the manager's entries and the killer's names until the loop below ends, so
    // every rescan and Add races with a report.
    std::thread consoleThread([&] {
        while (!done.load()) {
            console.Dispatch("mods");
            console.Dispatch("apps");
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The folder takes effect at the Rescan on the next line; alternating folders makes every
        // scan replace a list that a report may still be reading.
        manager.SetFolderCommand(folders[i % 2]);
        manager.Rescan();
        killer.Add("tool" + std::to_string(i), -1);
        killer.KillAll();
    }
    // The console thread must be joined before the checks and before the sink is detached, or it
    // could still be writing.
    done = true;
    consoleThread.join();
    output.Attach(nullptr);

    // The last round has i = 199, which is odd, so the final scan is of folder b with its three
    // files.
    EXPECT_EQ(manager.Entries()->size(), 3u);
    EXPECT_EQ(manager.Entries()->at(0).folder, folders[1]);
    EXPECT_GT(sink.bytes_, 0u);
}

}  // namespace

}  // namespace qx::hub
