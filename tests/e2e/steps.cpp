#include "tests/e2e/steps.h"

#include <filesystem>

#include "sim/devices/thermostat.h"

namespace qx::rig {

using namespace std::chrono_literals;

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
    if (!WaitUntil([&] { return !hub.SlotClients().empty(); }, Patient(30s))) {
        ADD_FAILURE() << hub.output();
        return false;
    }
    if (meanwhile) {
        meanwhile(hub);
        if (::testing::Test::HasFatalFailure()) {
            return false;
        }
    }
    // "done" ends the program, which leaves the hub's client table empty.
    EXPECT_TRUE(hub.WaitForClients(0, Patient(150s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
    return true;
}

}  // namespace qx::rig
