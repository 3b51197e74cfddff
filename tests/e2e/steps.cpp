/*
 * Shared end-to-end steps: an artefact path cleared for this run, the QxCloneTool started as the
 * hub would start it and checked for READY, a Caldrin module file, and a Caldrin run through the
 * hub's window script. RunCaldrin holds the hub for the whole run and calls the test's `meanwhile`
 * while Caldrin is registered. TimeHealthyCaldrinClone pairs Caldrin's pace script with the test
 * through files: the script dumps a log at each stage and waits for a file the test writes. The
 * test polls for those logs and times the stages.
 */
#include "tests/e2e/steps.h"

#include <chrono>
#include <filesystem>

#include "sim/devices/kv2200.h"
#include "sim/devices/thermostat.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
using kit::WriteLines;

using namespace std::chrono_literals;

// The stale copy is removed so that a later wait for the file only succeeds once this run has
// written it.
std::string ArtefactPath(const std::string& name) {
    const std::filesystem::path folder = QX_ARTEFACT_DIR;
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    std::filesystem::remove(path);
    return path.string();
}

Process StartCloneTool() {
    return StartModule({.program = "QxCloneTool",
                        .target = sim::ThermostatModel::kAddress,
                        .targetDefault = sim::ThermostatModel::kAddress,
                        .options = {.pipeInput = true}});
}

::testing::AssertionResult CloneToolReady(Process& tool) {
    if (!tool.started()) {
        return ::testing::AssertionFailure() << "the clone tool did not start: " << tool.error();
    }
    if (!tool.ReadUntil("READY\n", Patient(20s))) {
        return ::testing::AssertionFailure()
               << "the clone tool never said READY: " << tool.output();
    }
    return ::testing::AssertionSuccess();
}

bool WriteCaldrinModuleFile(const Bench& bench, const std::string& name, std::uint8_t address) {
    return WriteModuleFile(bench, {.name = name,
                                   .description = "KV2200 Configuration (Caldrin)",
                                   .program = Program("Caldrin"),
                                   .defaultAddress = address});
}

bool RunCaldrin(Bench& bench, std::uint8_t address, const std::vector<std::uint8_t>& devices,
                const std::string& script, const std::function<void(Hub&)>& meanwhile) {
    // The list shows the devices and the hub itself.
    Hub hub(bench, {.windowScript = RunSelectedModuleScript(address, int(devices.size()) + 1),
                    .env = {"QX_CALDRIN_SCRIPT=" + script}});
    if (!hub.Start()) {
        ADD_FAILURE() << hub.why();
        return false;
    }
    if (!hub.WaitForDevices(devices, Patient(60s))) {
        ADD_FAILURE() << hub.lastReport();
        return false;
    }
    // A listed device does not mean Caldrin has registered, so `meanwhile` waits for the first
    // client in the hub's table.
    if (!WaitUntil([&] { return !hub.SlotClients().empty(); }, Patient(30s))) {
        ADD_FAILURE() << hub.output();
        return false;
    }
    if (meanwhile) {
        meanwhile(hub);
        // A failed ASSERT inside `meanwhile` only leaves the lambda, so it is caught here and the
        // wait for the program to leave is skipped.
        if (::testing::Test::HasFatalFailure()) {
            return false;
        }
    }
    // "done" ends the program, which leaves the hub's client table empty.
    EXPECT_TRUE(hub.WaitForClients(0, Patient(150s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
    // True means the run reached its end; the two EXPECTs above record a late exit or a bad hub
    // exit code without changing it.
    return true;
}

namespace {

// `text` with the line ":SET title=..." set to `value` (added when missing).
std::string WithSetting(std::string text, const std::string& title, const std::string& value) {
    const std::string line = ":SET " + title + "=";
    // The match is searched with a leading newline so only a whole line is matched, never the
    // title's text inside another line.
    const std::size_t at = text.find("\n" + line);
    if (at == std::string::npos) {
        // Appended as a new line on the assumption that the text ends with a line break.
        return text + line + value + "\r\n";
    }
    // Example: in "x\r\n:SET A=1\r\n", the key ":SET A=" is found at 2, so `from` is 2+1+7=10 and
    // the single character "1" up to the '\r' is replaced. With no '\r' after the value,
    // everything to the end is replaced.
    const std::size_t from = at + 1 + line.size();
    return text.replace(from, text.find('\r', from) - from, value);
}

}  // namespace

CloneTimes TimeHealthyCaldrinClone() {
    constexpr std::uint8_t kModule = sim::Kv2200Device::kAddress;
    CloneTimes times;
    Bench bench;
    if (!bench.ok()) {
        ADD_FAILURE() << bench.why();
        return times;
    }
    bench.Add(std::make_unique<sim::Kv2200Device>(kModule));
    if (!WriteCaldrinModuleFile(bench, "Caldrin", kModule)) {
        ADD_FAILURE() << "no module file";
        return times;
    }
    const std::string saved = bench.Path("saved.qcf");
    const std::string changed = bench.Path("changed.qcf");
    const std::string start = bench.Path("start.log");
    const std::string loading = bench.Path("loading.log");
    const std::string complete = bench.Path("complete.log");
    const std::string done = bench.Path("done.log");
    const std::string script = bench.Path("pace.script");
    // Each dump-log marks a stage for the test. start.log is dumped once the save is logged, and
    // the script then waits for `changed`, which only the test writes. mark-log comes right before
    // load, and the log is dumped again at Cloning Complete and at the compare's verdict.
    WriteLines(
        script,
        {"wait-value 60000 Resistive Sensor 1 Instance=0", "save " + saved,
         "wait-log 60000 CloneFile Saved", "dump-log " + start, "wait-file 60000 " + changed,
         "mark-log", "load " + changed, "dump-log " + loading, "wait-log 60000 Cloning Complete",
         "dump-log " + complete, "wait-log 60000 Done: ", "dump-log " + done, "done"});
    RunCaldrin(bench, kModule, {kModule}, script, [&](Hub&) {
        if (!WaitUntil([&] { return std::filesystem::exists(start); }, Patient(120s))) {
            ADD_FAILURE() << "never saved: " << ReadFile(script + ".failed");
            return;
        }
        // Two switches and an instance of stage 2, a switch of stage 1, and
        // a setting under each stage-2 switch in stage 0.
        std::string file = ReadFile(saved);
        file = WithSetting(file, "Resistive Sensor 1 Instance", "20");
        file = WithSetting(file, "AutoFill", "Enabled");
        file = WithSetting(file, "Auto GenStart", "Enabled");
        file = WithSetting(file, "Xantrex Solar Controller", "Enabled");
        file = WithSetting(file, "Valve Instance", "7");
        file = WithSetting(file, "AGS Plus Time", "20 min");
        // The file is written under another name and renamed so that the script's wait-file never
        // sees a half-written file.
        WriteFile(changed + ".part", file);
        std::filesystem::rename(changed + ".part", changed);
        // Timed from the moment the load has begun, not from the file.
        if (!WaitUntil([&] { return std::filesystem::exists(loading); }, Patient(60s))) {
            ADD_FAILURE() << "never loaded: " << ReadFile(script + ".failed");
            return;
        }
        // The clock starts when loading.log appears, that is, once the load command has been
        // given.
        const auto loaded = std::chrono::steady_clock::now();
        const auto seconds = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - loaded).count();
        };
        if (WaitUntil([&] { return std::filesystem::exists(complete); }, Patient(120s))) {
            // On a timeout the field keeps its -1.
            times.complete = seconds();
        }
        if (WaitUntil([&] { return std::filesystem::exists(done); }, Patient(120s))) {
            times.verdict = seconds();
        }
    });
    times.log = ReadFile(done) + ReadFile(script + ".failed");
    return times;
}

}  // namespace qx::rig
