// The engine on the window thread while adapter threads feed frames through
// the bus service: a script defines variables, formulas and events, reads
// them, loops (which frees them) and is closed and started again; run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/mailslot_root.h"
#include "hub/script/script_engine.h"
#include "platform/settings.h"

namespace {

const MailslotRootForTests tempDir("/tmp/qx-engine-threads-XXXXXX");

struct BusHost : ScriptEngineHost {
    explicit BusHost(RVCManager& manager) : manager(manager) {}
    void SendFromHub(std::span<const std::uint8_t>) override { ++sent; }
    void SendFromAddress(std::span<const std::uint8_t>) override { ++sent; }
    void DistributeCooked(const CookedFrameRecord& record) override {
        manager.DistributeCooked(record);
    }
    std::optional<RVCNode> FindNode(std::uint8_t) override { return std::nullopt; }
    std::string ModuleFolder() override { return {}; }
    void ResetDeviceList() override {}
    std::vector<RVCNode> Nodes() override { return {}; }
    std::vector<RVCDevice> Devices() override { return {}; }
    bool Execute(const std::string&, const std::string&, std::string*) override { return false; }
    RVCManager& manager;
    int sent = 0;
};

struct QuietUi : ScriptUi {
    void SetStatus(const std::string&) override {}
    void ShowTarget(std::uint8_t) override {}
    void ButtonsChanged() override {}
    void LogChanged(std::size_t) override {}
    void ShowMessage(const std::string&, const std::string&) override {}
    std::optional<std::string> ChooseMenu(const std::string&) override { return std::nullopt; }
    std::optional<std::string> AskForParams(const std::string&) override { return std::nullopt; }
    std::optional<std::string> ChooseLogFile() override { return std::nullopt; }
    bool PrintText(const std::string&, std::string*) override { return false; }
    void GraphStart(int, int) override {}
    bool GraphAvailable() override { return false; }
    void GraphAddItem(std::uint32_t) override {}
    void GraphSetItemValue(std::size_t, std::uint32_t) override {}
    void GraphAdvance() override {}
    void GraphEnableClose() override {}
};

TEST(ScriptEngineThreads, DefinesLoopsAndClosesWhileAdapterThreadsFeedFrames) {
    qx::platform::SettingsStore settings(tempDir.path() + "/registry.txt");
    ConsoleOutput console;
    RVCManager::Options options;
    options.startPoll = false;
    options.serverSlot = "ENGINETHREADS";
    RVCManager manager(settings, console, options);
    DatumList variables;
    manager.AddScriptSink(&variables);

    const std::string script = tempDir.path() + "/loop.scp";
    std::ofstream(script, std::ios::binary) << "DEFINE x 1FFFD:01 [B2]\n"
                                               "MONITOR v 1FFFD:02 [B2] \"Volts\"\n"
                                               "MONITOR w 1FFFD:03 [W2] $%5.1F$ \"Watts\"\n"
                                               "FORMULA f {X V +}\n"
                                               "ONEVENT seen [v == 7] {\"seven [v] [w]}\n"
                                               "SIMRX 45 1FFFD 02 07 00 00\n"
                                               "UPDATEMEAN f\n"
                                               "IF [x == 3] {\"three}\n"
                                               "LOOP\n";

    std::atomic<bool> stop{false};
    std::vector<std::thread> adapters;
    for (int t = 0; t < 3; ++t) {
        adapters.emplace_back([&, t] {
            RawFrameRecord record;
            record.dgn = 0x1FFFD;
            record.source = static_cast<std::uint8_t>(0x40 + t);
            record.length = 8;
            record.priority = 6;
            std::uint8_t value = 0;
            while (!stop.load()) {
                record.data = {static_cast<std::uint8_t>(1 + t), value, value, 0, 4, 5, 6, 7};
                value = static_cast<std::uint8_t>((value + 1) % 10);
                manager.InputFrame(record);
            }
        });
    }

    BusHost host(manager);
    QuietUi ui;
    qx::platform::FakeClock clock;
    ScriptEngine engine(variables, host, ui, clock);
    std::size_t rows = 0;
    for (int run = 0; run < 4; ++run) {
        engine.Start(script, "", 0x45);
        for (int tick = 0; tick < 150; ++tick) {
            clock.AdvanceMs(ScriptEngine::kTickMs);
            engine.Tick();
            bool rebuild = false;
            rows += engine.TakeRowUpdates(&rebuild).size();
        }
        if (run % 2 == 0) {
            engine.Abort();
            engine.Tick();
        }
        engine.Close();
    }
    stop = true;
    for (auto& thread : adapters) {
        thread.join();
    }
    manager.RemoveScriptSink(&variables);
    EXPECT_GT(rows, 0u);
    bool seven = false;
    for (const std::string& line : engine.logLines()) {
        seven = seven || line.rfind("seven", 0) == 0;
    }
    EXPECT_TRUE(seven);
    EXPECT_EQ(variables.Lock().items().size(), 0u);
}

}  // namespace
