// The script language against the hub as the program builds it (without
// windows): a simulated vehicle behind a simulated ZT-series adapter on a
// pseudo-terminal, variables from a dictionary file fed on the adapter's
// reader thread, a request sent as a frame text through the real transmit
// path, and a simulated reception that reaches a module over its mailslot.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hub/adapters/adapter_settings.h"
#include "hub/adapters/tests/adapter_fixture.h"
#include "hub/core/hub_context.h"
#include "hub/script/script_engine.h"
#include "hub/script/tests/quiet_script_ui.h"
#include "platform/tests/scratch.h"
#include "rvc/j1939.h"
#include "sim/segment.h"
#include "sim/vehicle.h"
#include "sim/zt.h"

namespace qx::hub {

using qx::kit::ScopedEnv;
using qx::sim::test::WaitFor;

namespace {

using namespace std::chrono_literals;
using qx::sim::Vehicle;

// Runs the script language and the script engine against a hub started through HubContext::Start
// with no real window, where a simulated Vehicle and a ZtAdapter share a simulated Segment whose
// monitor records every frame that crosses it. The ScriptHubTest constructor fills the settings
// store, plugs the adapter and publishes its device path in QX_SERIAL_PORTS before any test calls
// StartHub, so the hub finds the adapter when it starts. Each test then binds a ScriptLanguage or
// ScriptEngine to the context's variables, host and clock. Because frames arrive on other threads,
// results are polled with WaitFor: frames seen on the segment, variable values, module mailslot
// records and script log lines.
struct RecordingLog : ScriptLog {
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

class ScriptHubTest : public ::testing::Test {
  protected:
    // The settings are written before StartHub reads them, and the adapter type picks the
    // ZtAdapter. The monitor is installed before the segment starts so that no frame is missed.
    // QX_SERIAL_PORTS is set only after Plug succeeds, because the device path is read from the
    // plugged adapter.
    ScriptHubTest() {
        std::filesystem::create_directories(scratch / "modules");
        store.WriteString("Quexarion", "ModuleFolder", scratch / "modules");
        store.WriteDword("Quexarion", "AutoUpdate", 0);
        store.WriteDword("Quexarion", "AdapterType", AdapterSettings::kZtSeriesAdapter);
        store.WriteDword("Quexarion", "ApoxAutoStart", 1);
        // Called from the segment's side for each carried frame, so it shares mutex_ with Carried,
        // which runs on the test thread.
        segment.SetMonitor([this](const qx::sim::CanFrame& frame, std::uint64_t) {
            std::lock_guard<std::mutex> lock(mutex_);
            carried_.push_back(frame);
        });
        vehicle = std::make_unique<Vehicle>(segment);
        EXPECT_TRUE(adapter.Plug());
        ports.emplace("QX_SERIAL_PORTS", adapter.devicePath());
        segment.Attach(adapter);
        segment.Start();
    }
    // Releases the window and then the context explicitly, so the hub has stopped using the
    // adapter before the segment stops and the adapter is detached.
    ~ScriptHubTest() override {
        window.reset();
        context.reset();
        segment.Stop();
        segment.Detach(adapter);
    }

    void StartHub() {
        HubContext::Options options;
        options.settings = &store;
        options.notifier = &notifier;
        options.hubFolder = scratch / "hub";
        options.console.port = 0;
        HubContext::Outcome outcome = HubContext::Outcome::Running;
        // Only the returned pointer is asserted; the outcome written through the pointer is not
        // checked.
        context = HubContext::Start(options, &outcome);
        ASSERT_TRUE(context);
        window = std::make_unique<MainWindowCore>(*context, nullptr);
        // The window core gets no parent. The test goes no further unless the hub reports the
        // adapter connected at start.
        ASSERT_TRUE(window->connectedOnStart());
    }
    // Scans every frame recorded so far. It is true once any frame with that identifier has
    // crossed the segment, and it can be polled repeatedly from WaitFor.
    bool Carried(std::uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& frame : carried_) {
            if (frame.id == id) {
                return true;
            }
        }
        return false;
    }

    qx::kit::ScratchDir scratch;
    qx::platform::SettingsStore store{scratch / "registry.txt"};
    RecordingNotifier notifier;
    qx::sim::Segment segment;
    std::unique_ptr<Vehicle> vehicle;
    qx::sim::ZtAdapter adapter;
    std::optional<ScopedEnv> ports;
    std::unique_ptr<HubContext> context;
    std::unique_ptr<MainWindowCore> window;

  private:
    std::mutex mutex_;
    std::vector<qx::sim::CanFrame> carried_;
};

TEST_F(ScriptHubTest, VariablesFollowTheVehicleAndSimulatedFramesReachAModule) {
    StartHub();
    // The dictionary uses CRLF line ends, and its last line has no terminator.
    const std::string dictionary = scratch / "vehicle.dict";
    std::ofstream(dictionary, std::ios::binary)
        << ": inverter and tank of the simulated vehicle\r\n"
           "DEFINE invdm 1FECA:42 [B1] \"Inverter DM\"\r\n"
           "DEFINE inverter 1FFD4:01 [N21] $#1=Idle#2=Invert#$\r\n"
           "DEFINE fresh 1FFB7:00 [B2] \"Fresh\"\r\n"
           "DEFINE black 1FFB7:02 [B2] \"Black\"";  // no such tank instance

    ScriptRunState state;
    // The XX in a send command is filled from state.target, which is why the expected request
    // identifier ORs kInverter into 0xEA00.
    state.target = Vehicle::kInverter;
    RecordingLog log;
    ScriptLanguage language(context->scriptVariables(), state, log, context->scriptHost(),
                            context->clock());
    language.LoadDictionary(dictionary);
    // An empty log means every DEFINE line parsed, including black, whose instance the vehicle
    // never sends.
    ASSERT_TRUE(log.lines.empty()) << log.lines[0];

    // A request for the inverter's DM-RV, sent through the transmit path.
    language.ParseSendCommand("EAXX CA FE 01");
    // Built from 6, the request DGN addressed to the inverter and the hub's own source address;
    // the request only counts once such a frame is seen on the segment.
    const std::uint32_t requestId =
        j1939::MakeId(6, 0xEA00 | Vehicle::kInverter, j1939::kHubAddress);
    EXPECT_TRUE(WaitFor([&] { return Carried(requestId); }, 5000ms));

    // The values arrive on the adapter's reader thread, so all three are polled together for up to
    // 8 s rather than read once.
    EXPECT_TRUE(WaitFor(
        [&] {
            return language.EvaluateExpression("invdm == 5").value &&
                   language.EvaluateExpression("inverter == invert").value &&
                   language.EvaluateExpression("fresh == 3").value;
        },
        8000ms));
    // Nothing ever fills black, so it still reads N/D after the other variables have arrived.
    EXPECT_TRUE(language.EvaluateExpression("black == N/D").value);
    // The same inverter value also compares equal to its number from the dictionary's #2=Invert
    // entry, as well as to its name.
    EXPECT_TRUE(language.EvaluateExpression("inverter == 2").value);
    // fresh is shown as "  3", padded with two leading spaces, and the unset black is shown as
    // N/D.
    EXPECT_EQ(language.ExpandTags("[fresh]/[black]/[inverter]"),
              "  3/N/D/INVERT");  // dictionaries are upper-cased
    EXPECT_TRUE(log.lines.empty());

    // A module that follows node 0x45 gets the simulated reception.
    TestClient module("SCRIPTE2E");
    // Registration comes first because the filter request needs the token that the hub returns in
    // its reply.
    module.Send(mailslot::EncodeRegisterClient(module.name));
    std::optional<std::uint32_t> token;
    ASSERT_TRUE(WaitFor([&] {
        if (auto record = module.Next()) {
            token = mailslot::DecodeClientRegistered(*record);
        }
        return token.has_value();
    }));
    module.Send(mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, *token, 0x45));
    // This reply is read and discarded so that the next record read is the cooked frame.
    ASSERT_TRUE(WaitFor([&] { return module.Next().has_value(); }));  // the filter's answer

    // The text gives source 45, DGN 1FFFD and data bytes 01 07, which are exactly the values the
    // decoded record is checked against.
    language.SimulateReceive("45 1FFFD 01 07");
    std::optional<rvc::CookedFrameRecord> cooked;
    ASSERT_TRUE(WaitFor([&] {
        if (auto record = module.Next()) {
            cooked = mailslot::DecodeCooked(*record);
        }
        return cooked.has_value();
    }));
    EXPECT_EQ(cooked->source, 0x45);
    EXPECT_EQ(cooked->dgn, 0x1FFFDu);
    EXPECT_EQ(DataOf(*cooked), (Bytes{0x01, 0x07}));
    // The reception and the module traffic must not have produced any user notification.
    EXPECT_TRUE(notifier.Take().empty());
}

// A module that refuses the script's write and one that says nothing: the
// script log tells them apart.
TEST_F(ScriptHubTest, AModulesRefusalReachesTheScriptLogAndSilenceDoesNot) {
    StartHub();
    const std::string script = scratch / "write.scr";
    // The script waits for PARAMS to equal DONE and sends the frame while it waits; XX is filled
    // with the target that Start is given.
    std::ofstream(script, std::ios::binary) << "MAKE [PARAMS == DONE] BYSENDING EFXX 01 02\n";
    QuietScriptUi ui;
    ScriptEngine engine(context->scriptVariables(), context->scriptHost(), ui, context->clock());
    // Ticks of the window for `ms` milliseconds; the log's lines.
    auto run = [&](std::chrono::milliseconds ms) {
        const auto end = std::chrono::steady_clock::now() + ms;
        while (std::chrono::steady_clock::now() < end) {
            engine.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(ScriptEngine::kTickMs));
        }
        std::vector<std::string> lines = engine.logLines();
        std::erase(lines, std::string());
        return lines;
    };

    // The refusal is checked for exactly one log line, even though the frame is resent within the
    // 3.5 s window.
    vehicle->device(Vehicle::kInverter).RefuseWrites();
    engine.Start(script, "", Vehicle::kInverter);
    const std::vector<std::string> refused = run(3500ms);  // the frame and resends
    // A refusal does not end the MAKE, and the script keeps waiting for its condition.
    EXPECT_TRUE(engine.waiting());
    EXPECT_EQ(refused, std::vector<std::string>{
                           "ERROR: Node 42 refused DGN 0EF42: negative acknowledgement, code 1"});

    // The same engine is restarted with a device that accepts writes but never answers. No line
    // may reach the log, and the script must still be waiting.
    vehicle->device(Vehicle::kInverter).AcceptWrites();
    vehicle->device(Vehicle::kInverter).SetSilent(true);
    engine.Start(script, "", Vehicle::kInverter);
    EXPECT_TRUE(run(2500ms).empty());
    EXPECT_TRUE(engine.waiting());
    // Abort and Close end the waiting script before the fixture tears the hub down.
    engine.Abort();
    engine.Close();
}

}  // namespace

}  // namespace qx::hub
