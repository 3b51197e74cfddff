// Caldrin end to end: the real hub on the simulated bus with two simulated
// KV2200 modules, and the real Caldrin program started from the hub's module
// list, its window driven by its window script: poll, edit, save a clone
// file from the first module, load it into the second stage by stage and
// compare it, then compare again after one value changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "sim/devices/kv2200.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
using kit::WriteLines;
namespace caldrin_e2e {
namespace {

using namespace std::chrono_literals;
using sim::Kv2200Device;

constexpr std::uint8_t kFirst = 0x90;
constexpr std::uint8_t kSecond = 0x91;

// Waits until the log the script dumps to `log` shows `text`; fails at
// once when a step of `script` failed (Caldrin writes SCRIPT.failed).
::testing::AssertionResult LogShows(const std::string& log, const std::string& text,
                                    const std::string& script, std::chrono::milliseconds limit) {
    const std::string failed = script + ".failed";
    WaitUntil(
        [&] { return ReadFile(log).find(text) != std::string::npos || !ReadFile(failed).empty(); },
        limit);
    if (!ReadFile(failed).empty()) {
        return ::testing::AssertionFailure() << "the script failed: " << ReadFile(failed);
    }
    if (ReadFile(log).find(text) == std::string::npos) {
        return ::testing::AssertionFailure() << "no \"" << text << "\" in the log:\n"
                                             << ReadFile(log);
    }
    return ::testing::AssertionSuccess();
}

TEST(CaldrinEndToEnd, SaveEditLoadByStagesAndCompare) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& first = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    Kv2200Device& second = bench.Add(std::make_unique<Kv2200Device>(kSecond));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin2", kSecond));
    const std::string clone = bench.Path("coach.qcf");
    const std::string log1 = bench.Path("first.log");
    const std::string log2 = bench.Path("second.log");
    const std::string go = bench.Path("go");

    const std::string script1 = bench.Path("first.script");
    WriteFile(script1,
              "wait-value 60000 Resistive Sensor 1 Instance=0\n"
              "set Resistive Sensor 1 Instance=20\n"
              "wait-value 60000 Resistive Sensor 1 Instance=20\n"
              "save " +
                  clone +
                  "\n"
                  "wait-log 60000 CloneFile Saved\n"
                  "dump-log " +
                  log1 + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst, kSecond}, script1));
    ASSERT_FALSE(first.Property({0x02, 0x09}).empty()) << ReadFile(log1);
    EXPECT_EQ(first.Property({0x02, 0x09})[0], 20) << ReadFile(log1);
    const std::string saved = ReadFile(clone);
    EXPECT_NE(saved.find(":SET Resistive Sensor 1 Instance=20"), std::string::npos)
        << ReadFile(log1);
    EXPECT_EQ(ReadFile(log1).find("SCRIPT FAILED"), std::string::npos) << ReadFile(log1);
    // The module reports every setting the list reads, each as a value it
    // can hold: the file has a value for all of them.
    EXPECT_EQ(ReadFile(log1).find("Note: "), std::string::npos) << ReadFile(log1);
    EXPECT_EQ(ReadFile(log1).find("incomplete"), std::string::npos) << ReadFile(log1);
    int settings = 0;
    for (std::size_t at = saved.find(":SET "); at != std::string::npos;
         at = saved.find(":SET ", at + 1)) {
        ++settings;
        const std::string line = saved.substr(at, saved.find('\r', at) - at);
        const std::string value = line.substr(line.find('=') + 1);
        for (const char* none : {"N/D", "N/A", "Invalid", "Err"}) {
            EXPECT_NE(value, none) << line;
        }
    }
    EXPECT_GT(settings, 500) << saved;

    const std::string script2 = bench.Path("second.script");
    WriteFile(script2,
              "wait-value 60000 Resistive Sensor 1 Instance=0\n"
              "load " +
                  clone +
                  "\n"
                  "wait-log 50000 Cloning Complete\n"
                  "compare " +
                  clone +
                  "\n"
                  "wait-log 60000 Done: \n"
                  "dump-log " +
                  log2 +
                  "\n"
                  "wait-file 60000 " +
                  go +
                  "\n"
                  "compare " +
                  clone +
                  "\n"
                  "wait-log 60000 Done: FAIL\n"
                  "dump-log " +
                  log2 + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kSecond, {kFirst, kSecond}, script2, [&](Hub&) {
        ASSERT_TRUE(LogShows(log2, "Done: ", script2, Patient(150s)));
        // Every value the file gives is seen on the module.
        const std::string first_report = ReadFile(log2);
        EXPECT_NE(first_report.find("Done: PASS"), std::string::npos) << first_report;
        EXPECT_EQ(first_report.find("Done: FAIL"), std::string::npos) << first_report;
        for (const char* failed :
             {"!!! Mismatch", "Unrecognized Value", "No Value", "Skipped Clone File Setting"}) {
            EXPECT_EQ(first_report.find(failed), std::string::npos) << failed << first_report;
        }
        ASSERT_FALSE(second.Property({0x02, 0x09}).empty());
        EXPECT_EQ(second.Property({0x02, 0x09})[0], 20);
        // The fan's mode (thermostat 5) and the cooling thermostat's mode and
        // set point (thermostat 2), whose titles carry those instances.
        for (std::uint8_t instance : {5, 2}) {
            ASSERT_FALSE(second.Status(0x1FFE2, instance).empty()) << int{instance};
            EXPECT_EQ(second.Status(0x1FFE2, instance), first.Status(0x1FFE2, instance))
                << int{instance};
        }
        EXPECT_GE(second.reboots(), 1u);
        // One value of the second module changes: the compare fails.
        second.SetProperty({0x02, 0x09}, {21});
        WriteFile(go, "go");
    }));
    const std::string report = ReadFile(log2);
    EXPECT_NE(report.find("!!! Mismatch Resistive Sensor 1 Instance=20 [21]"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Done: FAIL"), std::string::npos) << report;
    EXPECT_EQ(report.find("SCRIPT FAILED"), std::string::npos) << report;
}

// A file saved and compared at once against the unchanged module passes,
// whatever value each setting holds: every line of the file (the module's
// whole settings list) reads as the value the module shows, the numbers
// its window rounds included.
TEST(CaldrinEndToEnd, AFileJustSavedComparesPass) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<Kv2200Device>(kFirst, sim::Kv2200Setup::kCoach));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    const std::string clone = bench.Path("coach.qcf");
    const std::string log = bench.Path("compare.log");
    const std::string script = bench.Path("compare.script");
    WriteLines(script, {"wait-value 60000 Resistive Sensor 1 Instance=0", "save " + clone,
                        "wait-log 60000 CloneFile Saved", "compare " + clone,
                        "wait-log 60000 Done: ", "dump-log " + log, "done"});
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst}, script));
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    const std::string saved = ReadFile(clone);
    EXPECT_GT(std::count(saved.begin(), saved.end(), '\n'), 500) << report;
    EXPECT_NE(report.find("Done: PASS"), std::string::npos) << report;
    for (const char* unwanted : {"!!! Mismatch", "Unrecognized Value", "No Value", "Not heard"}) {
        EXPECT_EQ(report.find(unwanted), std::string::npos) << unwanted << report;
    }
}

// A save under frame loss (one frame in ten, as a worn harness gives) waits,
// within its bound, for the values lost on the way and asks for them again: no
// setting the module has is saved as "N/D", and the file is said saved by
// name. Only asks go out again: the frames of the schedule that ask
// nothing (the generator start configuration, a command to every node,
// and the revision request to every node) keep their own 5-s period.
TEST(CaldrinEndToEnd, ASaveUnderFrameLossHoldsEveryValue) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    auto& module = bench.Add(std::make_unique<Kv2200Device>(kFirst, sim::Kv2200Setup::kCoach));
    module.SetLoss(0.1, 7);
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    const std::string clone = bench.Path("lossy.qcf");
    const std::string log = bench.Path("save.log");
    const std::string script = bench.Path("save.script");
    // Asked for at once: the first answers to the module's requests are
    // still coming, some of them lost.
    WriteLines(script, {"save " + clone, "wait-log 60000 CloneFile Saved: " + clone,
                        "dump-log " + log, "done"});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst}, script));
    const auto ran = std::chrono::steady_clock::now() - start;
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    const std::string saved = ReadFile(clone);
    EXPECT_GT(std::count(saved.begin(), saved.end(), '\n'), 500) << report;
    EXPECT_EQ(saved.find("=N/D\r\n"), std::string::npos) << saved;
    EXPECT_EQ(report.find("Note: "), std::string::npos) << report;
    const std::size_t periods = static_cast<std::size_t>(ran / 5s) + 1;
    for (std::uint32_t command : {0x1FFD8u, 0x1FD96u}) {
        EXPECT_LE(module.ReceivedOf(command).size(), periods)
            << std::hex << command << " in " << std::dec << periods << " periods";
    }
}

// Save pressed while a clone loads, into the good file being loaded: it
// is refused with a line, and the file stays byte for byte as it was.
TEST(CaldrinCloneEndToEnd, ASaveDuringACloneLeavesTheFileAsItWas) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<Kv2200Device>(kFirst));
    bench.Add(std::make_unique<Kv2200Device>(kSecond));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    const std::string clone = bench.Path("coach.qcf");
    const std::string log = bench.Path("save.log");
    const std::string saving = bench.Path("saving.script");
    WriteFile(saving, "wait-value 60000 Resistive Sensor 1 Instance=0\nsave " + clone +
                          "\nwait-log 60000 CloneFile Saved\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst, kSecond}, saving));
    const std::string good = ReadFile(clone);
    ASSERT_NE(good.find(":SET Resistive Sensor 1 Instance=0"), std::string::npos);

    const std::string script = bench.Path("clone.script");
    WriteFile(script, "wait-value 60000 Resistive Sensor 1 Instance=0\nload " + clone + "\nsave " +
                          clone +
                          "\nwait-log 10000 Save Settings to Clone File refused: a clone is "
                          "loading\nwait-log 90000 Done:\ndump-log " +
                          log + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst, kSecond}, script));
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    EXPECT_EQ(ReadFile(clone), good) << report;
    EXPECT_EQ(report.find("CloneFile Saved"), std::string::npos) << report;
}

// A clone file that gives nothing this module takes (an empty one) sends
// nothing at all: no clone-name stamp, no reboot; the verdict says why.
TEST(CaldrinCloneEndToEnd, AnEmptyCloneFileSendsNothingAndFails) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& module = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    const std::string clone = bench.Path("empty.qcf");
    WriteFile(clone, "");
    const std::string log = bench.Path("empty.log");
    const std::string script = bench.Path("empty.script");
    WriteFile(script, "wait-value 60000 Resistive Sensor 1 Instance=0\nload " + clone +
                          "\nwait-log 30000 Done: FAIL\ndump-log " + log + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst}, script));
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    EXPECT_NE(report.find("gives no setting this module can take. Nothing was sent."),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("Clone File Name Saved"), std::string::npos) << report;
    EXPECT_EQ(report.find("Cloning Complete"), std::string::npos) << report;
    EXPECT_EQ(module.reboots(), 0u) << report;
}

// A module that refuses one setting and later falls silent: the refusal is
// said in the log at once, with the value and the code, and the write is
// not sent again; a clone into
// the silent module stops at its warning and ends abandoned, never complete.
TEST(CaldrinCloneEndToEnd, ARefusedWriteIsLoggedAndASilentModuleFailsTheClone) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& module = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    bench.Add(std::make_unique<Kv2200Device>(kSecond));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    // The resistive sensor instances (message 02 09, written with 02 0A).
    module.RefuseWrites(0xEF00, {0x02, 0x0A});
    const std::string clone = bench.Path("coach.qcf");
    const std::string log = bench.Path("refused.log");
    const std::string cloneLog = bench.Path("clone.log");  // a clone empties the log
    const std::string go = bench.Path("go");
    const std::string script = bench.Path("refused.script");
    WriteFile(script,
              "wait-value 60000 Resistive Sensor 1 Instance=0\n"
              "save " +
                  clone +
                  "\n"
                  "wait-log 60000 CloneFile Saved\n"
                  "set Resistive Sensor 1 Instance=20\n"
                  "wait-log 30000 Resistive Sensor 1 Instance: the module refused 20 "
                  "(negative acknowledgement, code 1); not sent again.\n"
                  "dump-log " +
                  log +
                  "\n"
                  "wait-file 60000 " +
                  go +
                  "\n"
                  "load " +
                  clone +
                  "\n"
                  "wait-stuck 60000\n"
                  "stop-cloning\n"
                  "wait-log 10000 Abandoning Cloning\n"
                  "dump-log " +
                  cloneLog + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst, kSecond}, script, [&](Hub&) {
        ASSERT_TRUE(LogShows(log, "the module refused 20", script, Patient(120s)));
        // Said at the first refusal, and not sent again.
        EXPECT_EQ(module.refusedWrites(), 1u);
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(module.refusedWrites(), 1u);
        EXPECT_EQ(module.Property({0x02, 0x09}).at(0), 0) << "the module kept its value";
        module.SetSilent(true);
        WriteFile(go, "go");
    }));
    const std::string refused = ReadFile(log);
    const std::string report = ReadFile(cloneLog);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    // One line names it, and nothing contradicts it.
    EXPECT_NE(refused.find("WARNING  Resistive Sensor 1 Instance: the module refused 20 (negative "
                           "acknowledgement, code 1); not sent again."),
              std::string::npos)
        << refused;
    for (const char* other :
         {"did not take", "has not taken", "still sending", "No longer writing"}) {
        EXPECT_EQ(refused.find(other), std::string::npos) << other << refused;
    }
    EXPECT_NE(report.find("WARNING  Cloning is stuck"), std::string::npos) << report;
    EXPECT_NE(report.find("WARNING  Abandoning Cloning"), std::string::npos) << report;
    EXPECT_EQ(report.find("Cloning Complete"), std::string::npos) << report;
}

// The line that says the module refused Resistive Sensor 1 Instance = 20.
const char* const kInstanceRefused =
    "WARNING  Resistive Sensor 1 Instance: the module refused 20 (negative acknowledgement, code "
    "1); not sent again.";

::testing::AssertionResult SaidOnce(const std::string& line, const std::string& log) {
    const std::size_t at = log.find(line);
    if (at == std::string::npos || log.find(line, at + 1) != std::string::npos) {
        return ::testing::AssertionFailure()
               << (at == std::string::npos ? "never said: " : "said twice: ") << line << "\n"
               << log;
    }
    return ::testing::AssertionSuccess();
}

// Two settings of the one property DGN changed at once, the module
// refusing the first and answering slowly: the refusal is laid on the
// setting refused, said once, and that write is not sent again; the other
// setting is taken and never called refused.
TEST(CaldrinEndToEnd, TwoChangesAtOnceTheRefusalNamesTheOneRefused) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& module = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    module.RefuseWrites(0xEF00, {0x02, 0x0A});
    module.SetAnswerDelayMs(300);
    const std::string log = bench.Path("two.log");
    const std::string script = bench.Path("two.script");
    WriteFile(script,
              "wait-value 60000 Resistive Sensor 1 Instance=0\n"
              "set Resistive Sensor 1 Instance=20\n"
              "set Resistive Sensor 1=Photoresistor\n"
              "wait-value 30000 Resistive Sensor 1=Photoresistor\n"
              "wait-log 30000 Resistive Sensor 1 Instance: the module refused 20 (negative "
              "acknowledgement, code 1); not sent again.\n"
              "dump-log " +
                  log + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst}, script));
    const std::string said = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << said;
    EXPECT_TRUE(SaidOnce(kInstanceRefused, said));
    EXPECT_EQ(said.find("WARNING  Resistive Sensor 1: the module refused"), std::string::npos)
        << said;
    EXPECT_EQ(module.Property({0x02, 0x09}).at(0), 0) << "the module kept its value";
    // How often it went before the refusal came is the send pace's to say
    // against the module's answer time (a loaded machine stretches the
    // latter): the item list's unit tests hold it.
    EXPECT_GE(module.refusedWrites(), 1u) << said;
}

// A clone file naming a setting the module refuses: the refusal is said
// once, the write is not sent again, and the clone goes on to a failing
// verdict, with no stuck warning and no stamp.
TEST(CaldrinCloneEndToEnd, ARefusedSettingEndsTheCloneFailedWithoutResending) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& module = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    module.RefuseWrites(0xEF00, {0x02, 0x0A});
    const std::string clone = bench.Path("refused.qcf");
    WriteFile(clone, ":SET Resistive Sensor 1 Instance=20\r\n");
    const std::string log = bench.Path("clone.log");
    const std::string script = bench.Path("clone.script");
    WriteFile(script,
              "wait-value 60000 Resistive Sensor 1 Instance=0\n"
              "load " +
                  clone +
                  "\n"
                  "wait-log 120000 Done: \n"
                  "dump-log " +
                  log + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst}, script));
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    EXPECT_TRUE(SaidOnce(kInstanceRefused, report));
    EXPECT_NE(report.find("Done: FAIL"), std::string::npos) << report;
    EXPECT_EQ(report.find("Cloning is stuck"), std::string::npos) << report;
    EXPECT_EQ(report.find("Clone File Name Saved"), std::string::npos) << report;
    // Sent until the refusal came (once, unless the module's answer is
    // slower than the send pace), then no more: the clone ended.
    EXPECT_GE(module.refusedWrites(), 1u) << report;
}

// Two settings of one stage refused by a module that answers 300 ms late:
// each refusal once met both writes waiting and named "one of" them, for
// as long as the clone lasted. Each is laid on its own write, and the
// clone ends failed, unstamped.
TEST(CaldrinCloneEndToEnd, TwoSlowRefusalsEachSettleAndTheCloneEnds) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& module = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    module.RefuseWrites(0xEF00, {0x1B, 0x04});
    module.RefuseWrites(0xEF00, {0x1B, 0x0A});
    module.SetAnswerDelayMs(300);
    const std::string clone = bench.Path("two-refused.qcf");
    WriteFile(clone, ":SET Inverter Desired Amperage=30 Adc\r\n:SET Target Furnace Instance=7\r\n");
    const std::string log = bench.Path("clone.log");
    const std::string script = bench.Path("clone.script");
    WriteFile(script, "wait-value 60000 Resistive Sensor 1 Instance=0\nload " + clone +
                          "\nwait-log 120000 Done: \ndump-log " + log + "\ndone\n");
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst}, script));
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    EXPECT_TRUE(SaidOnce("WARNING  Inverter Desired Amperage: the module refused 30 Adc", report));
    EXPECT_TRUE(SaidOnce("WARNING  Target Furnace Instance: the module refused 7", report));
    EXPECT_NE(report.find("Done: FAIL"), std::string::npos) << report;
    EXPECT_EQ(report.find("Clone File Name Saved"), std::string::npos) << report;
}

// Another program writes the module a value it refuses, on the DGN the
// clone writes on, again and again while Caldrin clones: the refusal names
// no write of the clone's (the hub says whose write it may answer), and the
// clone ends as its own writes do, PASS.
TEST(CaldrinCloneEndToEnd, AnotherProgramsRefusalIsNotTheClones) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& module = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    ASSERT_TRUE(WriteCaldrinModuleFile(bench, "Caldrin", kFirst));
    module.RefuseWrites(0xEF00, {0x02, 0x0A});
    const std::string clone = bench.Path("clone.qcf");
    WriteFile(clone, ":SET Inverter Desired Amperage=30 Adc\r\n:SET Target Furnace Instance=7\r\n");
    const std::string log = bench.Path("clone.log");
    const std::string script = bench.Path("clone.script");
    WriteFile(script, "wait-value 60000 Resistive Sensor 1 Instance=0\nload " + clone +
                          "\nwait-log 120000 Done: \ndump-log " + log + "\ndone\n");
    std::size_t othersRefused = 0;
    ASSERT_TRUE(RunCaldrin(bench, kFirst, {kFirst}, script, [&](Hub&) {
        SlotClient other("E2EOTHER");
        ASSERT_TRUE(other.Register());
        // Until the verdict: the other program's write, which the module
        // refuses, keeps crossing the clone's writes on the same DGN.
        WaitUntil(
            [&] {
                other.SendFrame(0xEF00 | kFirst, 6,
                                {0x02, 0x0A, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
                std::this_thread::sleep_for(200ms);
                return !ReadFile(log).empty();
            },
            Patient(180s));
        othersRefused = module.refusedWrites();
        ASSERT_TRUE(other.Unregister());
    }));
    const std::string report = ReadFile(log);
    EXPECT_EQ(ReadFile(script + ".failed"), "") << report;
    EXPECT_GE(othersRefused, 1u);
    EXPECT_EQ(report.find("refused"), std::string::npos) << report;
    EXPECT_NE(report.find("Done: PASS"), std::string::npos) << report;
}

// Stopped by SIGTERM (the hub's way of ending its programs), Caldrin leaves
// the hub as on "Done": it unregisters, and ends with 0. Started with no
// device selected, it sends nothing to the module and writes nothing to
// every node.
TEST(CaldrinEndToEnd, ASigtermUnregistersAndNoTargetWritesNothing) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv2200Device& module = bench.Add(std::make_unique<Kv2200Device>(kFirst));
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({kFirst}, Patient(60s))) << hub.lastReport();
    struct Case {
        const char* what;
        std::uint8_t target;
    };
    for (const Case c : {Case{"the module selected", kFirst}, Case{"no device selected", 0xFF}}) {
        bench.recorder().Clear();
        Process caldrin =
            StartModule({.program = "Caldrin", .target = c.target, .targetDefault = c.target});
        ASSERT_TRUE(caldrin.started()) << caldrin.error();
        ASSERT_TRUE(hub.WaitForClients(1, Patient(60s))) << c.what << hub.Console("slots");
        // One round of the schedule (5 s) and more: time for what must not
        // come to come.
        std::this_thread::sleep_for(7s);
        // Requests to the module only with the module selected (waited for:
        // a loaded machine runs the round late); no write at all.
        const auto asked = [&] {
            return !bench.recorder().messages({.dgn = 0xEF00, .source = 0xF9}).empty();
        };
        if (c.target != 0xFF) {
            EXPECT_TRUE(WaitUntil(asked, Patient(20s))) << c.what;
        } else {
            EXPECT_FALSE(asked()) << c.what;
        }
        for (std::uint32_t dgn : {0x1FEFDu, 0x1FFFEu, 0x1FEFBu, 0x1FFB2u}) {
            EXPECT_TRUE(bench.recorder().messages({.dgn = dgn, .source = 0xF9}).empty()) << c.what;
        }
        EXPECT_EQ(caldrin.Stop(SIGTERM, Patient(20s)), 0) << c.what << caldrin.output();
        EXPECT_TRUE(hub.WaitForClients(0, Patient(10s))) << c.what << hub.Console("slots");
    }
    EXPECT_TRUE(module.properties().size() > 0);
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
    EXPECT_EQ(hub.output().find("its slot has gone"), std::string::npos) << hub.output();
}

}  // namespace
}  // namespace caldrin_e2e
}  // namespace qx::rig
