// A framework tool against a module that stops answering: the real hub on
// the simulated bus, the clone test's small tool, and the main thermostat
// falling silent once the hub has listed it. Its settings never settle, so
// no clone file is written and nothing says "Saved"; back on the bus, the
// same save goes through.
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/devices/thermostat.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
namespace silent_module_e2e {
namespace {

using namespace std::chrono_literals;
using sim::ThermostatModel;

TEST(SilentModuleEndToEnd, ASilentModulesSettingsNeverSettle) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    ThermostatModel& thermostat = bench.Add(std::make_unique<ThermostatModel>());
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({ThermostatModel::kAddress}, Patient(30s))) << hub.lastReport();

    thermostat.SetSilent(true);
    thermostat.ClearReceived();
    Process tool = StartCloneTool();
    ASSERT_TRUE(CloneToolReady(tool));

    const std::string file = bench.Path("Silent.qcf");
    ASSERT_TRUE(tool.WriteInput("save " + file + "\n"));
    // Long enough for many rounds of requests to go unanswered.
    EXPECT_FALSE(tool.ReadUntil("Saved", 8s)) << tool.output();
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(tool.WriteInput("status\n"));
    ASSERT_TRUE(tool.ReadUntil("VALUE thCoolSetPt", Patient(5s))) << tool.output();
    EXPECT_EQ(tool.output().find("Saved"), std::string::npos) << tool.output();
    EXPECT_NE(tool.output().find("VALUE thOpMode [  1]=N/D"), std::string::npos) << tool.output();
    EXPECT_TRUE(thermostat.received().empty()) << "it heard nothing while silent";

    // Back on the bus: the values arrive and a save is written.
    thermostat.SetSilent(false);
    ASSERT_TRUE(tool.WriteInput("save " + file + "\n"));
    EXPECT_TRUE(tool.ReadUntil("LOG CloneFile Saved: " + file + "\n", Patient(30s)))
        << tool.output();
    EXPECT_TRUE(std::filesystem::exists(file));

    ASSERT_TRUE(tool.WriteInput("quit\n"));
    EXPECT_EQ(tool.Wait(Patient(10s)), 0);
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

}  // namespace
}  // namespace silent_module_e2e
}  // namespace qx::rig
