// Cloning end to end: the real hub on the simulated bus with a simulated
// thermostat, and a small framework tool that saves its settings to a
// clone file, loads the file back stage by stage after the thermostat was
// changed, and compares.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "sim/devices/kv2200.h"
#include "sim/devices/thermostat.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
using kit::WriteLines;
namespace clone_e2e {
namespace {

using namespace std::chrono_literals;
using sim::ThermostatModel;

// Words of 1/32 K: 20 degrees C and 25 degrees C.
constexpr std::uint16_t k20C = 9376;
constexpr std::uint16_t k25C = 9536;

TEST(CloneEndToEnd, SaveChangeLoadByStagesAndCompare) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    ThermostatModel& thermostat = bench.Add(std::make_unique<ThermostatModel>());
    const ThermostatModel::Settings configured{
        .mode = 2, .fan_mode = 1, .sched_mode = 0, .fan_speed = 100, .heat = k20C, .cool = k25C};
    thermostat.SetSettings(configured);
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({ThermostatModel::kAddress}, Patient(30s))) << hub.lastReport();

    ASSERT_TRUE(bench.recorder().WaitForMessage({.dgn = ThermostatModel::kStatus}, Patient(5s)))
        << "the thermostat reports its settings";
    Process tool = StartCloneTool();
    ASSERT_TRUE(CloneToolReady(tool));

    // Save: written once the values have settled.
    const std::string file = bench.Path("Coach.qcf");
    ASSERT_TRUE(tool.WriteInput("save " + file + "\n"));
    if (!tool.ReadUntil("LOG CloneFile Saved: " + file + "\n", Patient(30s))) {
        tool.WriteInput("status\n");
        tool.ReadUntil("VALUE thCoolSetPt", 5s);
        FAIL() << tool.output();
    }
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find(":SET thOpMode [  1]="), std::string::npos) << saved;
    EXPECT_NE(saved.find(":SET thHeatSetPt [  1]=68.0 \xB0"
                         "F\r\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("N/D"), std::string::npos) << saved;

    // Another configuration in the module; the file brings the saved one back.
    thermostat.SetSettings(
        {.mode = 0, .fan_mode = 0, .sched_mode = 0, .fan_speed = 20, .heat = k25C, .cool = k20C});
    ASSERT_TRUE(tool.WriteInput("load " + file + "\n"));
    ASSERT_TRUE(tool.ReadUntil("LOG Done: ", Patient(90s))) << tool.output();
    ASSERT_TRUE(tool.ReadUntil("\\n\\n\n", Patient(5s)));
    const std::string loaded = tool.output();
    EXPECT_NE(loaded.find("LOG Done: PASS\\n\\n\n"), std::string::npos) << loaded;
    EXPECT_LT(loaded.find("LOG Stage 1 Complete\n"), loaded.find("LOG Cloning Complete"));
    EXPECT_EQ(thermostat.settings(), configured);
    EXPECT_EQ(thermostat.reboot_requests(), 2) << "after stage 1 and at the end";

    // One value changed in the module: the compare fails on it.
    ThermostatModel::Settings changed = configured;
    changed.fan_speed = 40;
    thermostat.SetSettings(changed);
    const std::size_t before = tool.output().size();
    ASSERT_TRUE(tool.WriteInput("compare " + file + "\n"));
    ASSERT_TRUE(tool.ReadUntil("LOG Done: FAIL", Patient(60s))) << tool.output().substr(before);
    const std::string compared = tool.output().substr(before);
    EXPECT_NE(compared.find("LOG !!! Mismatch thFanSpeed [  1]="), std::string::npos) << compared;
    EXPECT_EQ(compared.find("!!! Mismatch thOpMode"), std::string::npos) << compared;

    ASSERT_TRUE(tool.WriteInput("quit\n"));
    EXPECT_EQ(tool.Wait(Patient(10s)), 0);
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The real Caldrin, started from the hub's list, clones into a KV2200 that
// goes silent after the first stage: the stages that follow are never
// confirmed, and the log ends with a failure the technician can read,
// never "Cloning Complete".
TEST(CloneEndToEnd, AModuleThatGoesSilentMidCloneEndsInAReadableFailure) {
    constexpr std::uint8_t kModule = sim::Kv2200Device::kAddress;
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    sim::Kv2200Device& module = bench.Add(std::make_unique<sim::Kv2200Device>(kModule));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kModule));
    const std::string clone = bench.Path("silent.qcf");
    ASSERT_TRUE(WriteFile(clone, ":Program KV2200TOOL\r\n:SET Resistive Sensor 1 Instance=20\r\n"));
    const std::string log = bench.Path("silent.log");
    const std::string script = bench.Path("silent.script");
    ASSERT_TRUE(
        WriteLines(script, {"wait-value 60000 Resistive Sensor 1 Instance=0", "load " + clone,
                            "wait-log 90000 Cloning is stuck", "dump-log " + log, "done"}));

    // The clone reboots the module after its first stage: from then on it
    // neither hears nor answers.
    module.StayDownAfterNextReboot();
    ASSERT_TRUE(RunCaldrin(bench, kModule, {kModule}, script, [&](Hub& hub) {
        ASSERT_TRUE(WaitUntil([&] { return module.reboots() >= 1; }, Patient(120s)))
            << hub.output() << ReadFile(script + ".failed");
        EXPECT_TRUE(module.silent());
    }));

    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    EXPECT_NE(report.find("Stage 2 Complete"), std::string::npos) << report;
    EXPECT_EQ(report.find("Cloning Complete"), std::string::npos) << report;
    EXPECT_NE(report.find("WARNING  Cloning is stuck: no data is being received from the target "
                          "device."),
              std::string::npos)
        << report;
}

// The real Caldrin clones a file that turns two features on and sets a
// setting under each into a KV2200 that misbehaves mid-clone (`misbehave`,
// right after "Stage 2 Complete", or from the start): the module ends with
// every value of the file, the log says "Cloning Complete" and a compare
// that passes, with no mismatch against "N/D", and nothing is called stuck.
// With `huge`, a clone file of 10 MB is first refused at once.
void CloneIntoAMisbehavingModule(const std::function<void(sim::Kv2200Device&)>& misbehave,
                                 bool after_stage_2, bool huge = false) {
    constexpr std::uint8_t kModule = sim::Kv2200Device::kAddress;
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    sim::Kv2200Device& module = bench.Add(std::make_unique<sim::Kv2200Device>(kModule));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kModule));
    const std::string clone = bench.Path("features.qcf");
    ASSERT_TRUE(
        WriteLines(clone, {":Program KV2200TOOL", ":SET AutoFill=Enabled",
                           ":SET Auto GenStart=Enabled", ":SET Valve Instance=7",
                           ":SET AGS Plus Time=20 min", ":SET Resistive Sensor 1 Instance=20"}));
    std::vector<std::string> steps = {"wait-value 60000 Resistive Sensor 1 Instance=0"};
    if (huge) {
        const std::string path = bench.Path("huge.qcf");
        std::ofstream out(path, std::ios::binary);
        const std::string line(1023, 'x');
        for (int i = 0; i < 10 * 1024; ++i) {
            out << line << '\n';
        }
        steps.insert(steps.end(),
                     {"load " + path, "wait-log 3000 is too large (", "wait-log 1000 Done: FAIL"});
    }
    const std::string stage2 = bench.Path("stage2.log");
    const std::string log = bench.Path("clone.log");
    const std::string script = bench.Path("clone.script");
    steps.insert(steps.end(),
                 {"load " + clone, "wait-log 120000 Stage 2 Complete", "dump-log " + stage2,
                  "wait-log 180000 Done: ", "dump-log " + log, "done"});
    ASSERT_TRUE(WriteLines(script, steps));
    ASSERT_TRUE(RunCaldrin(bench, kModule, {kModule}, script, [&](Hub&) {
        if (after_stage_2) {
            ASSERT_TRUE(WaitUntil([&] { return !ReadFile(stage2).empty(); }, Patient(150s)))
                << ReadFile(script + ".failed");
        }
        misbehave(module);
    }));
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    EXPECT_NE(report.find("Cloning Complete"), std::string::npos) << report;
    EXPECT_NE(report.find("Done: PASS"), std::string::npos) << report;
    EXPECT_EQ(report.find("[N/D]"), std::string::npos) << report;
    EXPECT_EQ(report.find("Cloning is stuck"), std::string::npos) << report;
    // The module itself: the switches on, and the settings under them.
    const std::vector<std::uint8_t> switches = module.Property({0x02, 0x00});
    ASSERT_GE(switches.size(), 4u) << report;
    EXPECT_EQ(switches[3] & 0x03, 1) << "AutoFill";
    EXPECT_EQ(module.Property({0x16, 0x03}).at(1), 7) << "Valve Instance";
    const std::vector<std::uint8_t> ags = module.Property({0x08, 0x00});
    ASSERT_GE(ags.size(), 6u) << report;
    EXPECT_EQ(ags[4] | (ags[5] << 8), 20) << "AGS Plus Time";
    EXPECT_EQ(module.Property({0x02, 0x09}).at(0), 20);
}

// Away for 6 s right after stage 2, settings kept (the quiet notice forgets
// every value): the settings under the switches are not left out.
TEST(CloneRecoveryEndToEnd, AModuleAwayForSecondsMidCloneEndsWithEveryValueOfTheFile) {
    CloneIntoAMisbehavingModule([](sim::Kv2200Device& m) { m.Reboot(6000); }, true, true);
}

// Rebooted with its settings reset mid-clone: what it lost is sent again.
TEST(CloneEndToEnd, AModuleResetMidCloneEndsWithEveryValueOfTheFile) {
    CloneIntoAMisbehavingModule(
        [](sim::Kv2200Device& m) { m.Reboot(2000, sim::Kv2200Device::kResetSettings); }, true);
}

// Answering 2.5 s late throughout: slow, not stuck.
TEST(CloneRecoveryEndToEnd, ASlowModuleIsClonedWithoutAStuckWarning) {
    CloneIntoAMisbehavingModule([](sim::Kv2200Device& m) { m.SetAnswerDelayMs(2500); }, false);
}

// A healthy module is cloned at its own pace: each stage goes on once its
// writes are confirmed and the module is back from its reboot, never
// after a wait that runs out (a reboot takes 1 s), and the verdict is PASS.
// How fast is qx_clone_pace_bench's figure; here the clone only has to end
// within the waits' bounds, which a loaded machine meets.
TEST(CloneEndToEnd, AHealthyModuleIsClonedAndJudgedWithoutAWaitRunningOut) {
    const CloneTimes times = TimeHealthyCaldrinClone();
    ASSERT_GE(times.complete, 0) << times.log;
    ASSERT_GE(times.verdict, 0) << times.log;
    EXPECT_NE(times.log.find("Done: PASS"), std::string::npos) << times.log;
    for (const char* unwanted : {"Cloning is stuck", "WARNING", "Not heard", "!!! Mismatch"}) {
        EXPECT_EQ(times.log.find(unwanted), std::string::npos) << unwanted << times.log;
    }
}

}  // namespace
}  // namespace clone_e2e
}  // namespace qx::rig
