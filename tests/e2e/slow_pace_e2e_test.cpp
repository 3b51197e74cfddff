// A healthy module at RV-C's slowest pace under the framework programs:
// its statuses every 5 s or only on a change, its DM-RV every 5 s, and its
// answers 1.5 s late. For half a minute the program never calls it silent
// nor blames the adapter, and its values still show as current at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "sim/devices/fan_controller.h"
#include "sim/devices/kv2200.h"
#include "tests/support/rig.h"
#include "toolkit/model/target_watch.h"

namespace qx::rig {
namespace slow_pace_e2e {
namespace {

using namespace std::chrono_literals;
using kit::Patient;
using kit::ReadFile;
using kit::WriteFile;
using toolkit::TargetQuietWatch;

struct Case {
    const char* name;
    const char* program;
    const char* script_variable;
    std::uint8_t address;
    std::function<std::unique_ptr<sim::DeviceModel>()> device;
    // Its statuses' period; 0: only on a change.
    unsigned status_ms;
    std::string definition_file{};
    // A value the program shows once it has heard the module.
    std::string value;
    // How the window's title ends while nothing is missing ("" to skip).
    std::string title_end{};
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class SlowPaceEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(SlowPaceEndToEnd, AModuleAtItsSlowestPaceIsNeverCalledSilent) {
    const Case& c = GetParam();
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    sim::DeviceModel& module = bench.Add(c.device());
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({c.address}, Patient(60s))) << hub.lastReport();
    ASSERT_TRUE(module.ReportStatusEvery(c.status_ms));
    module.SetDmRvPeriodMs(5000);
    module.SetAnswerDelayMs(1500);

    const std::string log = bench.Path("program.log");
    const std::string script = bench.Path("program.script");
    std::string steps = "wait-value 60000 " + c.value +
                        "\n"
                        // Six of its slowest periods, with nothing else asked.
                        "wait 30000\n"
                        "wait-value 0 " +
                        c.value + "\n";
    if (!c.title_end.empty()) {
        steps += "wait-title-end 0 " + c.title_end + "\n";
    }
    WriteFile(script, steps + "dump-log " + log + "\ndone\n");
    Process program =
        StartModule({.program = c.program,
                     .target = c.address,
                     .targetDefault = c.address,
                     .definitionFile = c.definition_file,
                     .options = {.env = {std::string(c.script_variable) + "=" + script}}});
    ASSERT_TRUE(program.started()) << program.error();
    EXPECT_EQ(program.Wait(Patient(120s)), 0) << program.output() << ReadFile(log);
    const std::string said = ReadFile(log);
    EXPECT_TRUE(std::filesystem::exists(log)) << program.output();
    for (const char* line : {TargetQuietWatch::kQuietLine, TargetQuietWatch::kAdapterLine,
                             TargetQuietWatch::kBackLine, "not answering"}) {
        EXPECT_EQ(said.find(line), std::string::npos) << line << "\n" << said;
        EXPECT_EQ(program.output().find(line), std::string::npos) << line;
    }
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

const std::string kFanDefinition = std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def";

INSTANTIATE_TEST_SUITE_P(
    Programs, SlowPaceEndToEnd,
    ::testing::Values(Case{.name = "CaldrinKv2200OnChange",
                           .program = "Caldrin",
                           .script_variable = "QX_CALDRIN_SCRIPT",
                           .address = sim::Kv2200Device::kAddress,
                           .device = [] { return std::make_unique<sim::Kv2200Device>(); },
                           .status_ms = 0,
                           .value = "Resistive Sensor 1 Instance=0"},
                      // The fan answers nothing its periodic frame sends: it reports
                      // unasked, here at the slowest pace.
                      Case{.name = "Quexkit2FanEvery5s",
                           .program = "Quexkit2",
                           .script_variable = "QX_QUEXKIT2_SCRIPT",
                           .address = sim::FanController::kAddress,
                           .device = [] { return std::make_unique<sim::FanController>(); },
                           .status_ms = 5000,
                           .definition_file = kFanDefinition,
                           .value = "Supply voltage=12.50 V",
                           // No "[no data from the target]" after the file's name.
                           .title_end = "fan_controller.def"}),
    CaseName);

}  // namespace
}  // namespace slow_pace_e2e
}  // namespace qx::rig
