// Brisel end to end: the real hub on the simulated vehicle with the
// simulated KV214 at 0xFA, and the real Brisel program started from the
// hub's module list, its window driven by its window script.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <csignal>

#include "sim/devices/kv214.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
using kit::WriteLines;
namespace brisel_e2e {
namespace {

using namespace std::chrono_literals;
using sim::Kv214Device;

constexpr std::uint8_t kModule = Kv214Device::kAddress;
constexpr std::uint32_t kProprietary = 0xEF00;
constexpr std::uint32_t kAwning = 0x1FEF2;
constexpr std::uint32_t kSlide = 0x1FFE7;
constexpr const char* kNewVin = "1FTKV214SXM000777";

// The hub's environment for a Brisel run by `script`. Under the thread
// sanitizer, the windows' processes set aside what it reports inside Qt's
// own thread pool (uninstrumented painting work). They are matched by
// library name alone: looking up function names would start an external
// symbolizer the first time, which on a loaded machine can hold Brisel past
// the hub's grace at its close (the lock then never goes out). A real
// report still names its libraries and offsets.
std::vector<std::string> BriselEnv(const Bench& bench, const std::string& script) {
    const std::string qtPool = bench.Path("qt.supp");
    WriteFile(qtPool, "race:libQt6Core.so\nrace:libQt6Gui.so\n");
    return {"QX_BRISEL_SCRIPT=" + script,
            "TSAN_OPTIONS=halt_on_error=1:symbolize=0:suppressions=" + qtPool};
}

// Script steps: Generator shows once the module's flags arrived (Onan is
// on); GenStart once "+" in Features turned it on.
const std::vector<std::string> kGenStartOn = {
    "wait-enabled 20000 1010", "open 1037",    "wait-text 10000 1021 Off", "press 1022",
    "wait-text 10000 1021 On", "close-dialog", "wait-enabled 10000 1021",
};

TEST(BriselEndToEnd, ConfiguresTheModuleFromTheHubsModuleList) {
    Bench bench({.vehicle = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv214Device& module = bench.Add(std::make_unique<Kv214Device>());
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "Brisel",
                                        .description = "KV214 Configuration",
                                        .program = Program("Brisel"),
                                        .defaultAddress = kModule}));
    const std::string log = bench.Path("brisel.log");
    const std::string grab = bench.Path("vin.png");
    const std::string script = bench.Path("brisel.script");
    const std::string relocked = bench.Path("relocked");
    const std::string featuresClosed = bench.Path("features-closed");
    // Then the test locks the module again, once Features' Done has sent its
    // unlock: the VIN's "Set" is refused until the unlock.
    std::vector<std::string> lines = kGenStartOn;
    const std::vector<std::string> rest = {
        "dump-log " + featuresClosed,
        "wait-file 20000 " + relocked,
        "open 1435",
        "fill 1437 " + std::string(kNewVin),
        "wait-enabled 10000 1438",
        "press 1438",
        "answer 20000 yes",
        "answer 10000 ok",
        "wait-log 10000 Code 6 - Security Password Required.",
        "wait-enabled 10000 1438",
        "press 1438",
        "grab " + grab,
        "close-dialog",
        // Also after the prompt, what the module reports keeps coming in.
        // The black tank's size: 40.9 gal go as 154 L, which the module
        // reports back and the box shows rounded, 41.
        "open 1011",
        "fill 1165 40.9",
        "wait-enabled 10000 1166",
        "press 1166",
        "wait-text 15000 1165 41",
        "close-dialog",
        "dump-log " + log,
        "done",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    ASSERT_TRUE(WriteLines(script, lines));

    // The module's row, the vehicle's three and the hub's own.
    Hub hub(bench,
            {.windowScript = RunSelectedModuleScript(kModule, 5), .env = BriselEnv(bench, script)});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({kModule}, Patient(30s))) << hub.lastReport();

    // Unlock, then DD, before anything else Brisel sends.
    const auto unlock = bench.recorder().WaitForMessage(
        {.dgn = kProprietary, .destination = kModule}, Patient(30s));
    ASSERT_TRUE(unlock) << hub.output();
    ASSERT_EQ(unlock->message.data.size(), 8u);
    EXPECT_EQ(unlock->message.data[0], 0xD2);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return bench.recorder()
                       .messages({.dgn = kProprietary, .destination = kModule})
                       .size() >= 2;
        },
        Patient(10s)));
    EXPECT_EQ(
        bench.recorder().messages({.dgn = kProprietary, .destination = kModule})[1].message.data[0],
        0xDD);

    ASSERT_TRUE(WaitUntil([&] { return (module.flagWord(0xF0)[3] & 3) == 1; }, Patient(30s)))
        << hub.output();
    // Features is closed and its Done has handed its unlock to the hub; the
    // commands to the module have been quiet for longer than the series'
    // one-second pace, so no unlock is still on its way.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(featuresClosed); }, Patient(30s)))
        << hub.output();
    const auto commands = [&] {
        return bench.recorder().messages({.dgn = kProprietary, .destination = kModule}).size();
    };
    for (std::size_t seen = commands(), tries = 0; tries < 20; ++tries) {
        std::this_thread::sleep_for(1500ms);
        const std::size_t now = commands();
        if (now == seen) {
            break;
        }
        seen = now;
    }
    module.Relock();
    WriteFile(relocked, "");

    // The script's end: the log written, the program gone from the hub.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !ReadFile(log).empty() ||
                   hub.output().find("window script:") != std::string::npos;
        },
        Patient(60s)))
        << hub.output();
    ASSERT_FALSE(ReadFile(log).empty()) << hub.output();
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");

    // The refused VIN, then the one sent after the unlock.
    EXPECT_EQ(module.refusals(), 3u);
    EXPECT_EQ(module.vin(), kNewVin);
    // Done locked the module again.
    EXPECT_TRUE(WaitUntil([&] { return module.locked(); }, Patient(5s)));
    const std::string shown = ReadFile(log);
    EXPECT_NE(shown.find("Response Rcvd : PGN  EFFA  Code 6 - Security Password Required."),
              std::string::npos)
        << shown;
    ASSERT_TRUE(std::filesystem::exists(grab));
    EXPECT_GT(std::filesystem::file_size(grab), 0u);
    std::filesystem::copy_file(grab, ArtefactPath("brisel_e2e_vin.png"),
                               std::filesystem::copy_options::overwrite_existing);

    EXPECT_EQ(hub.Stop(), 0) << hub.output();
    for (const char* code : {"RAVINE!", "BOLTUP!"}) {
        EXPECT_EQ(shown.find(code), std::string::npos);
        EXPECT_EQ(hub.output().find(code), std::string::npos);
    }
}

// The feature dialogs against the module, watched on the bus: Brisel run
// from the hub's list by a script that ends with Done.
class BriselFeatures : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bench_.ok()) << bench_.why();
        module_ = &bench_.Add(std::make_unique<Kv214Device>());
        ASSERT_TRUE(WriteModuleFile(bench_, {.name = "Brisel",
                                             .description = "KV214 Configuration",
                                             .program = Program("Brisel"),
                                             .defaultAddress = kModule}));
    }

    void Run(std::vector<std::string> lines) {
        const std::string script = bench_.Path("brisel.script");
        lines.push_back("done");
        ASSERT_TRUE(WriteLines(script, lines));
        hub_ = std::make_unique<Hub>(bench_,
                                     HubOptions{.windowScript = RunSelectedModuleScript(kModule, 5),
                                                .env = BriselEnv(bench_, script)});
        ASSERT_TRUE(hub_->Start()) << hub_->why();
        // The hub's own words too: a hub that has gone says why there.
        ASSERT_TRUE(hub_->WaitForDevices({kModule}, Patient(30s)))
            << hub_->lastReport() << hub_->output();
    }

    // Every message on the bus so far, in order.
    std::vector<RecordedMessage> Messages() { return bench_.recorder().messages(); }

    // The index in Messages() of the first message from `from` on that
    // `is` accepts, once there is one.
    std::optional<std::size_t> WaitFor(const std::function<bool(const sim::Message&)>& is,
                                       std::chrono::milliseconds limit, std::size_t from = 0) {
        std::optional<std::size_t> found;
        WaitUntil(
            [&] {
                const auto all = Messages();
                for (std::size_t i = from; i < all.size(); ++i) {
                    if (is(all[i].message)) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

    // Done's lock frame: the script went to its end (a step that fails
    // says so on Brisel's standard error, which the hub passes on).
    std::size_t WaitForLockFrame() {
        const auto lock = WaitFor(IsToModule(0xD3), Patient(90s));
        EXPECT_EQ(hub_->output().find("window script:"), std::string::npos) << hub_->output();
        if (!lock) {
            ADD_FAILURE() << "no lock frame\n" << hub_->output();
            return 0;
        }
        return *lock;
    }

    static std::function<bool(const sim::Message&)> IsToModule(std::uint8_t code) {
        return [code](const sim::Message& m) {
            return m.dgn == kProprietary && m.destination == kModule && !m.data.empty() &&
                   m.data[0] == code;
        };
    }
    // A motion frame on `dgn` for `instance`; with `command`, only that one.
    static std::function<bool(const sim::Message&)> IsMotion(
        std::uint32_t dgn, std::uint8_t instance, std::optional<std::uint8_t> command = {}) {
        return [=](const sim::Message& m) {
            return m.dgn == dgn && m.data.size() == 8 && m.data[0] == instance &&
                   (!command || m.data[2] == *command);
        };
    }
    static std::size_t Count(const std::vector<RecordedMessage>& all, std::size_t from,
                             std::size_t to, const std::function<bool(const sim::Message&)>& is) {
        std::size_t n = 0;
        for (std::size_t i = from; i < to && i < all.size(); ++i) {
            n += is(all[i].message) ? 1 : 0;
        }
        return n;
    }

    // Brisel started as the hub starts it, with `target`, so that the test
    // can signal it; its script ends with a wait for `cue_`, never written.
    void StartDirect(std::vector<std::string> lines, std::uint8_t target = kModule) {
        const std::string script = bench_.Path("brisel.script");
        lines.push_back("wait-file 600000 " + bench_.Path("never"));
        ASSERT_TRUE(WriteLines(script, lines));
        hub_ = std::make_unique<Hub>(bench_, HubOptions{.env = BriselEnv(bench_, script)});
        ASSERT_TRUE(hub_->Start()) << hub_->why();
        ASSERT_TRUE(hub_->WaitForDevices({kModule}, Patient(30s))) << hub_->lastReport();
        brisel_ = std::make_unique<Process>(StartModule(
            {.program = "Brisel",
             .target = target,
             .targetDefault = target,
             .options = {.env = BriselEnv(bench_, script), .errFile = bench_.Path("brisel.err")}}));
        ASSERT_TRUE(brisel_->started()) << brisel_->error();
    }

    // A stop signal (SIGTERM, as the hub sends it at its close): Brisel ends
    // at once, well within the hub's grace period, and cleanly.
    void Terminate(int signal = SIGTERM) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(brisel_->Stop(signal, Patient(10s)), 0) << ReadFile(bench_.Path("brisel.err"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, Patient(4s));
    }

    // The hub's own requests for identification and diagnostics, which it
    // sends from the same address as Brisel's frames; Brisel asks for neither.
    static bool HubsOwnRequest(const sim::Message& m) {
        return m.dgn == 0xEA00 && m.data.size() >= 3 && m.data[1] == 0xFE &&
               (m.data[0] == 0xEB || m.data[0] == 0xCA);
    }

    // The index of the exit's lock, after checking that it is the last frame
    // Brisel put on the bus (nothing else from the hub's address follows it).
    std::size_t LockIsLast() {
        const auto lock = WaitFor(IsToModule(0xD3), Patient(10s));
        if (!lock) {
            ADD_FAILURE() << "no lock frame\n" << hub_->output();
            return 0;
        }
        QTest_Settle();
        const auto all = Messages();
        for (std::size_t i = *lock + 1; i < all.size(); ++i) {
            const auto& m = all[i].message;
            if (HubsOwnRequest(m)) {
                continue;
            }
            EXPECT_NE(m.source, all[*lock].message.source)
                << "after the lock: DGN " << std::hex << m.dgn << " data[0] "
                << (m.data.empty() ? -1 : m.data[0]);
        }
        return *lock;
    }

    // Long enough for a frame sent late (a paced series, a timer) to show.
    static void QTest_Settle() { std::this_thread::sleep_for(Patient(1500ms)); }

    // The four commands of "+" on DC Disconnect: it on, then the awning,
    // the water heater and the floor heat off, each after the unlock.
    // The second command keeps its second's pause, exit or not (the exit
    // bounds the wait for the later ones).
    void ExpectTheWholeDisconnectSeriesBefore(std::size_t lock) {
        const auto all = Messages();
        std::vector<std::uint8_t> codes;
        std::vector<std::uint64_t> at;
        for (std::size_t i = 0; i < lock; ++i) {
            const auto& m = all[i].message;
            if (IsToModule(0xC3)(m) || IsToModule(0xF5)(m)) {
                codes.push_back(m.data[0]);
                at.push_back(all[i].atMs);
            }
        }
        EXPECT_EQ(codes, (std::vector<std::uint8_t>{0xC3, 0xF5, 0xF5, 0xF5}));
        if (at.size() >= 2) {
            EXPECT_GE(at[1] - at[0], 900u) << "the series lost its pace";
        }
        const auto f0 = module_->flagWord(0xF0);
        EXPECT_EQ((module_->flagWord(0xC1)[3] >> 6) & 3, 1);  // DC Disconnect
        EXPECT_EQ(f0[5] & 3, 0);                              // Awning Control
        EXPECT_EQ((f0[6] >> 6) & 3, 0);                       // Water Heater
        EXPECT_EQ((f0[2] >> 6) & 3, 0);                       // Floor Heat
        EXPECT_TRUE(module_->locked());
    }

    Bench bench_{{.vehicle = true}};
    Kv214Device* module_ = nullptr;
    std::unique_ptr<Hub> hub_;
    std::unique_ptr<Process> brisel_;
};

// The script writes `path` (its log) as a cue; true once it is there.
bool Cued(const std::string& path, std::chrono::milliseconds limit) {
    return WaitUntil([&] { return std::filesystem::exists(path); }, limit);
}

// "+" on DC Disconnect in Features: a series of four commands, 1 s apart.
const std::vector<std::string> kDisconnectSeries = {
    "wait-enabled 20000 1010",
    "open 1037",
    "wait-text 10000 1097 On",
    "press 1045",
};

// Any stop signal: the series finishes, then the lock, and Brisel leaves
// the hub.
struct StopSignal {
    const char* name;
    int signal;
};
void PrintTo(const StopSignal& stop, std::ostream* out) {
    *out << stop.name;
}
const StopSignal kStopSignals[] = {{"Sigterm", SIGTERM}, {"Sighup", SIGHUP}, {"Sigquit", SIGQUIT}};
std::string StopSignalName(const ::testing::TestParamInfo<StopSignal>& info) {
    return info.param.name;
}

class BriselStopSignal : public BriselFeatures, public ::testing::WithParamInterface<StopSignal> {};

TEST_P(BriselStopSignal, DuringAFeaturesSeriesFinishesItThenLocks) {
    ASSERT_NO_FATAL_FAILURE(StartDirect(kDisconnectSeries));
    ASSERT_TRUE(WaitFor(IsToModule(0xC3), Patient(60s))) << hub_->output();
    Terminate(GetParam().signal);
    ExpectTheWholeDisconnectSeriesBefore(LockIsLast());
    EXPECT_TRUE(hub_->WaitForClients(0, Patient(10s))) << hub_->Console("slots");
}

INSTANTIATE_TEST_SUITE_P(Signals, BriselStopSignal, ::testing::ValuesIn(kStopSignals),
                         StopSignalName);

TEST_F(BriselFeatures, DoneRightAfterAFeaturesChangeFinishesTheSeriesThenLocks) {
    std::vector<std::string> lines = kDisconnectSeries;
    lines.push_back("close-dialog");
    ASSERT_NO_FATAL_FAILURE(Run(lines));
    WaitForLockFrame();
    ExpectTheWholeDisconnectSeriesBefore(LockIsLast());
    EXPECT_TRUE(hub_->WaitForClients(0, Patient(15s))) << hub_->Console("slots");
    // "close-dialog" clicked the dialog's Done, whose own unlock comes between the
    // series' first command and the second one's unlock.
    const auto all = Messages();
    const auto first = WaitFor(IsToModule(0xC3), 1s);
    const auto second = WaitFor(IsToModule(0xF5), 1s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Count(all, *first, *second, IsToModule(0xD2)), 2u);
}

// The hub is closed (by SIGTERM, by the terminal it runs in closing:
// SIGHUP, or by Ctrl+\: SIGQUIT) while Brisel, started from its list, runs
// a series: the hub signals it first and carries its last frames to the bus.
class HubStopSignal : public BriselFeatures, public ::testing::WithParamInterface<StopSignal> {};

TEST_P(HubStopSignal, TheHubClosingFirstStillLeavesTheModuleLocked) {
    std::vector<std::string> lines = kDisconnectSeries;
    lines.push_back("wait-file 600000 " + bench_.Path("never"));
    ASSERT_NO_FATAL_FAILURE(Run(lines));
    ASSERT_TRUE(WaitFor(IsToModule(0xC3), Patient(60s))) << hub_->output();
    EXPECT_EQ(hub_->process()->Stop(GetParam().signal, Patient(15s)), 0) << hub_->output();
    ExpectTheWholeDisconnectSeriesBefore(LockIsLast());
}

INSTANTIATE_TEST_SUITE_P(Signals, HubStopSignal, ::testing::ValuesIn(kStopSignals), StopSignalName);

TEST_F(BriselFeatures, SigtermWithTheLockPromptOpenStopsTheAwningAndLocks) {
    // The awning extends; the module is locked again and refuses the VIN,
    // and the prompt stays open, unanswered.
    const std::string relocked = bench_.Path("relocked");
    ASSERT_NO_FATAL_FAILURE(StartDirect({
        "wait-enabled 20000 1194",
        "open 1194",
        "wait-enabled 10000 1576",
        "press 1576",
        "wait-text 15000 1579 Extending",
        "wait-file 30000 " + relocked,
        "open 1435",
        "fill 1437 " + std::string(kNewVin),
        "wait-enabled 10000 1438",
        "press 1438",
    }));
    ASSERT_TRUE(WaitFor(IsMotion(kAwning, 1, 1), Patient(60s))) << hub_->output();
    module_->Relock();
    WriteFile(relocked, "");
    const auto refused = WaitFor(
        [](const sim::Message& m) {
            return m.dgn == 0xE800 && m.source == kModule && !m.data.empty() && m.data[0] == 6;
        },
        Patient(30s));
    ASSERT_TRUE(refused) << hub_->output();
    // The prompt halts the awning: its stop follows the refusal, and no
    // extend comes after it while the prompt is open.
    const auto stop = WaitFor(IsMotion(kAwning, 1, 0), Patient(10s), *refused);
    ASSERT_TRUE(stop);
    QTest_Settle();
    EXPECT_TRUE(brisel_->running());
    Terminate();
    const std::size_t lock = LockIsLast();
    const auto all = Messages();
    EXPECT_EQ(Count(all, *stop + 1, all.size(), IsMotion(kAwning, 1)), 0u) << "lock at " << lock;
    EXPECT_EQ(module_->awningMotion(), 0);
    EXPECT_TRUE(module_->locked());
    EXPECT_NE(module_->vin(), kNewVin);
}

TEST_F(BriselFeatures, WithNoTargetOnlyTheModulesFramesCount) {
    const std::string log = bench_.Path("brisel.log");
    const std::string injected = bench_.Path("injected");
    ASSERT_NO_FATAL_FAILURE(StartDirect(
        {"wait-enabled 20000 1010", "wait-file 30000 " + injected, "dump-log " + log, "done"},
        255));
    ASSERT_TRUE(WaitUntil([&] { return !hub_->SlotClients().empty(); }, Patient(20s)));
    ASSERT_TRUE(
        WaitUntil([&] { return hub_->Console("slots").find("Address: FA") != std::string::npos; },
                  Patient(20s)))
        << hub_->Console("slots");
    // Another node's KV214 status and its refusal with code 6 to the hub.
    constexpr std::uint8_t kOther = 0x45;
    bench_.Inject(sim::CanFrame::Make((6u << 26) | (0xEFF9u << 8) | kOther,
                                      {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    bench_.Inject(sim::CanFrame::Make((6u << 26) | (0xE8F9u << 8) | kOther,
                                      {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFA, 0xEF, 0x00}));
    std::this_thread::sleep_for(Patient(500ms));
    WriteFile(injected, "");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(log).empty(); }, Patient(30s)))
        << ReadFile(bench_.Path("brisel.err"));
    const std::string shown = ReadFile(log);
    EXPECT_NE(shown.find("Target 255 is not a KV214: listening to the KV214 at its fixed "
                         "address 250"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Response Rcvd"), std::string::npos) << shown;
    // Unlock and lock both went to the module's address.
    EXPECT_TRUE(WaitFor(IsToModule(0xD2), 1s));
    ASSERT_TRUE(WaitFor(IsToModule(0xD3), Patient(30s)));
    EXPECT_EQ(brisel_->Wait(Patient(15s)), 0);
    EXPECT_TRUE(module_->locked());
}

TEST_F(BriselFeatures, ArmingACriterionTicksItsArmedBoxFromTheModulesStatus) {
    // "AutoCharger #1" "+": its "Armed" box follows the module's status.
    std::vector<std::string> lines = kGenStartOn;
    lines.insert(lines.end(), {"open 1021", "press 1325", "wait-checked 20000 1326"});
    ASSERT_NO_FATAL_FAILURE(Run(lines));
    WaitForLockFrame();
    const auto arm = WaitFor([](const sim::Message& m) { return m.dgn == 0x1FEFD; }, 1s);
    ASSERT_TRUE(arm);
    EXPECT_TRUE(
        SameBytes(Messages()[*arm].message.data, {0x01, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Unarmed in every status before the command, armed in each after it.
    const auto all = Messages();
    std::size_t before = 0, armedBefore = 0, after = 0, unarmedAfter = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& m = all[i].message;
        if (m.dgn == 0x1FEFE && m.source == kModule && m.data.size() == 8 && m.data[0] == 1) {
            const bool armed = ((m.data[1] >> 2) & 3) == 1;
            if (i < *arm) {
                ++before;
                armedBefore += armed ? 1 : 0;
            } else {
                ++after;
                unarmedAfter += armed ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(armedBefore, 0u) << "of " << before;
    EXPECT_GE(after, 1u);
    EXPECT_EQ(unarmedAfter, 0u) << "of " << after;
}

TEST_F(BriselFeatures, HidingTheAwningWhileItExtendsSendsOneStopAndNothingMore) {
    // After the awning, the slide dialog's 80 ms request (slide 1 idle)
    // shows Brisel's timers running on while the test watches.
    const std::string cue = bench_.Path("watched");
    ASSERT_NO_FATAL_FAILURE(Run({
        "wait-enabled 20000 1194",
        "open 1194",
        "wait-enabled 10000 1576",
        "press 1576",
        "wait-text 15000 1579 Extending",
        "close-dialog",
        "open 1247",
        "wait-file 90000 " + cue,
    }));
    const auto stop = WaitFor(IsMotion(kAwning, 1, 0), Patient(60s));
    ASSERT_TRUE(stop) << hub_->output();
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto all = Messages();
            return Count(all, *stop + 1, all.size(), IsToModule(0xD8)) >= 25;
        },
        Patient(60s)));
    WriteFile(cue, "");
    const std::size_t lock = WaitForLockFrame();

    const auto all = Messages();
    const auto awning = IsMotion(kAwning, 1);
    EXPECT_GE(Count(all, 0, *stop, IsMotion(kAwning, 1, 1)), 1u);
    EXPECT_EQ(Count(all, 0, *stop, awning), Count(all, 0, *stop, IsMotion(kAwning, 1, 1)));
    EXPECT_EQ(Count(all, *stop + 1, all.size(), awning), 0u) << "lock at " << lock;
    EXPECT_TRUE(SameBytes(all[*stop].message.data, {1, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(module_->awningMotion(), 0);
}

TEST_F(BriselFeatures, ExitingWithASlideMovingStopsItBeforeTheLock) {
    ASSERT_NO_FATAL_FAILURE(Run({
        "wait-enabled 20000 1247",
        "open 1247",
        "wait-enabled 10000 1530",
        "press 1530",
        "wait-text 15000 1536 Extending",
    }));
    const std::size_t lock = WaitForLockFrame();
    const auto all = Messages();
    const auto stop = WaitFor(IsMotion(kSlide, 1, 0), 1s);
    ASSERT_TRUE(stop);
    EXPECT_LT(*stop, lock);
    EXPECT_GE(Count(all, 0, *stop, IsMotion(kSlide, 1, 1)), 1u);
    EXPECT_EQ(Count(all, *stop + 1, all.size(), IsMotion(kSlide, 1)), 0u);
    EXPECT_EQ(Count(all, 0, all.size(), IsMotion(kSlide, 2)), 0u);  // slide 2 never moved
    EXPECT_TRUE(WaitUntil([&] { return module_->slideMotion(1) == 0; }, Patient(5s)));
    EXPECT_TRUE(hub_->WaitForClients(0, Patient(15s))) << hub_->Console("slots");
}

// "+" on DC Disconnect, and the module reboots half a second later for
// 2.5 s: the commands it missed go again after the series, and every
// switch ends as on a healthy module, with nothing left to log.
TEST_F(BriselFeatures, AFeaturesSeriesThatMeetsARebootEndsAsOnAHealthyModule) {
    const std::string ended = bench_.Path("ended");
    std::vector<std::string> lines = kDisconnectSeries;
    lines.insert(lines.end(), {
                                  "wait-text 20000 1194 Off",
                                  "wait-text 10000 1266 Off",
                                  "wait-text 10000 1088 Off",
                                  "wait-text 10000 1097 On",
                                  "close-dialog",
                                  "dump-log " + ended,
                              });
    ASSERT_NO_FATAL_FAILURE(Run(lines));
    const auto first = WaitFor(IsToModule(0xC3), Patient(60s));
    ASSERT_TRUE(first) << hub_->output();
    std::this_thread::sleep_for(500ms);
    module_->Reboot(2500);
    ASSERT_TRUE(Cued(ended, Patient(60s))) << hub_->output();
    const std::size_t lock = WaitForLockFrame();
    EXPECT_GT(lock, *first);
    const auto f0 = module_->flagWord(0xF0);
    EXPECT_EQ((module_->flagWord(0xC1)[3] >> 6) & 3, 1);  // DC Disconnect
    EXPECT_EQ(f0[5] & 3, 0);                              // Awning Control
    EXPECT_EQ((f0[6] >> 6) & 3, 0);                       // Water Heater
    EXPECT_EQ((f0[2] >> 6) & 3, 0);                       // Floor Heat
    EXPECT_EQ(ReadFile(ended).find("not taken"), std::string::npos) << ReadFile(ended);
    EXPECT_TRUE(WaitUntil([&] { return module_->locked(); }, Patient(5s)));
}

// The module refuses the CAN watchdog's "+": the log says so, and the box
// shows the module's value again. (The refusal names the setting and the
// value when it comes within the answer bound, which a loaded machine can
// outlast: the session's unit test holds both sides of it.) Then the
// module falls silent and Done says that the lock may not have reached it.
TEST_F(BriselFeatures, ARefusalIsNamedAndALockThatMayNotArriveIsSaid) {
    const std::string ready = bench_.Path("ready");
    const std::string refusing = bench_.Path("refusing");
    const std::string refused = bench_.Path("refused");
    ASSERT_NO_FATAL_FAILURE(Run({
        "wait-enabled 20000 1010",
        "open 1039",
        "wait-text 10000 1595 5.0 sec",
        "dump-log " + ready,
        "wait-file 20000 " + refusing,
        "press 1596",
        "wait-log 5000 Response Rcvd : PGN  EFFA  Code 1 - NAK",
        "wait-text 3000 1595 5.0 sec",
        "close-dialog",
        "dump-log " + refused,
        "wait-log 14000 KV-214 not answering: its values are not shown until it answers again",
        "done",
        "answer 10000 ok",
    }));
    ASSERT_TRUE(Cued(ready, Patient(30s))) << hub_->output();
    module_->RefuseWrites(kProprietary, {0xC3});
    WriteFile(refusing, "");
    ASSERT_TRUE(Cued(refused, Patient(30s))) << hub_->output();
    module_->SetSilent(true);
    WaitForLockFrame();
    EXPECT_TRUE(hub_->WaitForClients(0, Patient(15s))) << hub_->Console("slots");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return hub_->output().find(
                       "Brisel: The KV-214 is not answering: the lock may not "
                       "have reached it.") != std::string::npos;
        },
        Patient(15s)))
        << hub_->output();
    EXPECT_EQ(hub_->output().find("window script:"), std::string::npos) << hub_->output();
    EXPECT_EQ(module_->flagWord(0xC1)[7], 50);
}

// A module that answers 4 s late: each dialog shows "---" where its
// values go until they arrive, then the module's values.
TEST_F(BriselFeatures, ASlowModulesDialogsShowNothingUntilItsValuesArrive) {
    const std::string enabled = bench_.Path("enabled");
    const std::string slow = bench_.Path("slow");
    const std::string ended = bench_.Path("ended");
    // Button, the box, and what the module has in it.
    const struct {
        const char* button;
        const char* box;
        const char* value;
    } boxes[] = {
        {"1269", "1483", "12.50"},      // Charge Bridge: Min Charge Voltage
        {"1266", "1561", "10"},         // Water Heater: Ignition Time
        {"1019", "1233", "60"},         // Tile Heat: the main element's dwell
        {"1247", "1526", "Hydraulic"},  // Slide Rooms: slide 1's type
        {"1012", "1587", "90 %"},       // Pump/Fill: black tank full
    };
    std::vector<std::string> lines = {"wait-enabled 20000 1247", "dump-log " + enabled,
                                      "wait-file 20000 " + slow};
    for (const auto& b : boxes) {
        lines.insert(lines.end(),
                     {std::string("open ") + b.button,
                      std::string("wait-text 1500 ") + b.box + " ---", "close-dialog"});
    }
    for (const auto& b : boxes) {
        lines.insert(lines.end(),
                     {std::string("open ") + b.button,
                      std::string("wait-text 15000 ") + b.box + " " + b.value, "close-dialog"});
    }
    lines.push_back("dump-log " + ended);
    ASSERT_NO_FATAL_FAILURE(Run(lines));
    ASSERT_TRUE(Cued(enabled, Patient(30s))) << hub_->output();
    module_->SetAnswerDelayMs(4000);
    WriteFile(slow, "");
    ASSERT_TRUE(Cued(ended, Patient(60s))) << hub_->output();
    module_->SetAnswerDelayMs(0);
    WaitForLockFrame();
}

// DC Monitoring on a module that loses its opening answers, then changes a
// setting, reboots to its defaults and answers slowly: the boxes show
// "---" until the module's values arrive, what was lost is asked again,
// the reboot is followed by asking again, and the defaults are shown.
TEST_F(BriselFeatures, DcMonitoringShowsOnlyWhatTheModuleSentAndAsksAgainForWhatWasLost) {
    const std::string enabled = bench_.Path("enabled");
    const std::string silenced = bench_.Path("silenced");
    const std::string opened = bench_.Path("opened");
    const std::string changed = bench_.Path("changed");
    const std::string ended = bench_.Path("ended");
    ASSERT_NO_FATAL_FAILURE(Run({
        "wait-enabled 20000 1007",
        "dump-log " + enabled,
        "wait-file 20000 " + silenced,
        "open 1007",
        // Its topoff and modules queries went out while it was away.
        "wait-text 2000 1113 ---",
        "wait-text 2000 1119 ---",
        "dump-log " + opened,
        "wait-text 10000 1113 90 %",
        "wait-text 2000 1116 120 min",
        "wait-text 2000 1119 4",
        "wait-text 2000 1107 1",
        // 90 % to 92 %, then a reboot to its defaults, answering 4 s late.
        "press 1114",
        "wait-text 5000 1113 92 %",
        "dump-log " + changed,
        "wait-text 10000 1113 ---",
        "wait-text 500 1107 ---",
        "wait-text 15000 1113 90 %",
        "wait-text 2000 1107 1",
        "wait-text 2000 1119 4",
        "close-dialog",
        "dump-log " + ended,
    }));
    ASSERT_TRUE(Cued(enabled, Patient(30s))) << hub_->output();
    module_->SetSilent(true);
    WriteFile(silenced, "");
    ASSERT_TRUE(Cued(opened, Patient(30s))) << hub_->output();
    std::this_thread::sleep_for(1500ms);
    module_->SetSilent(false);
    ASSERT_TRUE(Cued(changed, Patient(30s))) << hub_->output();
    EXPECT_EQ(module_->dc().topoffPercent, 184);
    module_->SetAnswerDelayMs(4000);
    module_->Reboot(1000, sim::DeviceModel::kResetSettings);
    ASSERT_TRUE(Cued(ended, Patient(60s))) << hub_->output();
    module_->SetAnswerDelayMs(0);
    WaitForLockFrame();
    EXPECT_EQ(module_->dc().topoffPercent, 180);
    const std::string shown = ReadFile(ended);
    EXPECT_NE(shown.find("KV-214 started: reading its settings again"), std::string::npos) << shown;
}

// Only the clock open and nothing sent: the module falls silent and the
// window says so within seconds, the clock not shown as current; it comes
// back; then the hub is killed and the window says that, not that the
// module is quiet.
TEST_F(BriselFeatures, SaysWhenTheModuleFallsSilentAndWhenTheHubIsGone) {
    const std::string ready = bench_.Path("ready");
    const std::string quiet = bench_.Path("quiet");
    const std::string back = bench_.Path("back");
    const std::string gone = bench_.Path("gone");
    const std::string hubGone =
        "Quexarion is not running: close this window and start it again from Quexarion";
    ASSERT_NO_FATAL_FAILURE(Run({
        "wait-enabled 20000 1010",
        "open 1039",
        "dump-log " + ready,
        "wait-title-end 14000 - KV-214 not answering",
        // Named once another node is heard after it: the bus is up.
        "wait-log 3000 KV-214 not answering: its values are not shown until it answers again",
        "wait-text 500 1111 ---",
        "wait-text 500 1110 ---",
        "dump-log " + quiet,
        "wait-log 8000 KV-214 answering again",
        "wait-title-end 3000 v3.32",
        "dump-log " + back,
        "wait-title-end 6000 - " + hubGone,
        "wait-log 500 " + hubGone,
        "dump-log " + gone,
    }));
    ASSERT_TRUE(Cued(ready, Patient(30s))) << hub_->output();
    // Its clock keeps ticking on the bus until it falls silent.
    std::this_thread::sleep_for(1500ms);
    module_->SetSilent(true);
    const auto silencedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(Cued(quiet, Patient(30s))) << hub_->output();
    // Nothing asked of it meanwhile: two of RV-C's slowest periods.
    EXPECT_LT(std::chrono::steady_clock::now() - silencedAt, Patient(14s));
    module_->SetSilent(false);
    ASSERT_TRUE(Cued(back, Patient(20s))) << hub_->output();

    const std::string said = ReadFile(back);
    EXPECT_EQ(said.find(hubGone), std::string::npos);
    const auto killedAt = std::chrono::steady_clock::now();
    hub_->process()->Stop(SIGKILL, Patient(5s));
    ASSERT_TRUE(Cued(gone, Patient(20s))) << ReadFile(bench_.Path("brisel.err"));
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, Patient(6s));
    const std::string shown = ReadFile(gone);
    EXPECT_EQ(shown.find("KV-214 not answering", shown.find(hubGone)), std::string::npos)
        << "the hub's loss is not taken for the module's silence\n"
        << shown;
}

}  // namespace
}  // namespace brisel_e2e
}  // namespace qx::rig
