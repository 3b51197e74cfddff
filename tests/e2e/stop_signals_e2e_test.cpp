// Every module program, started as the hub starts it, takes its normal
// close on the stop signals a technician's desktop sends besides the hub's
// SIGTERM (a closed terminal's SIGHUP, Ctrl+\'s SIGQUIT): it unregisters
// and ends with 0, instead of dying and being dropped as a dead client.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "sim/devices/kv214.h"
#include "sim/devices/px300.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
namespace stop_signals_e2e {
namespace {

using namespace std::chrono_literals;

TEST(StopSignalsEndToEnd, EachModuleProgramUnregistersAndEndsCleanly) {
    Bench bench({.vehicle = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<sim::Kv214Device>());
    bench.Add(std::make_unique<sim::Px300Device>());
    const std::string def = bench.Path("fan.def");
    WriteFile(def, ReadFile(std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def") +
                       "ALL_ADDRESSES\n");
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(
        hub.WaitForDevices({sim::Kv214Device::kAddress, sim::Px300Device::kAddress}, Patient(30s)))
        << hub.lastReport();

    const struct Row {
        const char* program;
        std::uint8_t target;
        int signal;
        const char* signalName;
    } rows[] = {
        {"Caldrin", 0x41, SIGHUP, "SIGHUP"},
        {"Quexkit2", 0xFF, SIGHUP, "SIGHUP"},
        {"Tellmar", 0x42, SIGHUP, "SIGHUP"},
        {"Vontar", sim::Px300Device::kAddress, SIGHUP, "SIGHUP"},
        {"Brisel", sim::Kv214Device::kAddress, SIGHUP, "SIGHUP"},
        {"Tellmar", 0x42, SIGQUIT, "SIGQUIT"},
        {"Vontar", sim::Px300Device::kAddress, SIGQUIT, "SIGQUIT"},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.program) + " on " + row.signalName;
        ModuleStart start{
            .program = row.program, .target = row.target, .targetDefault = row.target};
        if (std::string(row.program) == "Quexkit2") {
            start.definitionFile = def;
        }
        Process program = StartModule(start);
        ASSERT_TRUE(program.started()) << what << ": " << program.error();
        // Registered, and the hub's answer read: its filter request followed.
        ASSERT_TRUE(hub.WaitForClients(1, Patient(30s))) << what << hub.Console("slots");
        ASSERT_TRUE(
            WaitUntil([&] { return hub.Console("slots").find("Address: ") != std::string::npos; },
                      Patient(30s)))
            << what << hub.Console("slots");
        EXPECT_EQ(program.Stop(row.signal, Patient(15s)), 0) << what << "\n" << program.output();
        EXPECT_TRUE(hub.WaitForClients(0, Patient(10s))) << what << hub.Console("slots");
    }
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
    EXPECT_EQ(hub.output().find("its slot has gone"), std::string::npos) << hub.output();
}

}  // namespace
}  // namespace stop_signals_e2e
}  // namespace qx::rig
