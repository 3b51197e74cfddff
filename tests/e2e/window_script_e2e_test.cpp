// A window script that fails fails its program: each of the programs that
// runs one, the hub included, says why on standard error, closes as its
// own close does and exits with status 1, so that whoever started it (a
// test, CI) sees the failure in the status alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/devices/fan_controller.h"
#include "sim/devices/kv214.h"
#include "sim/devices/kv2200.h"
#include "sim/devices/terminal_node.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WriteFile;
namespace window_script_e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWhy = "on purpose";

TEST(WindowScriptEndToEnd, TheHubsFailedScriptEndsItWithStatusOne) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Hub hub(bench, {.windowScript = {std::string("fail ") + kWhy}});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(60s)), 1) << hub.output();
    EXPECT_NE(hub.output().find(std::string("Quexarion: window script: ") + kWhy),
              std::string::npos)
        << hub.output();
}

TEST(WindowScriptEndToEnd, AModuleProgramsFailedScriptEndsItWithStatusOne) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<sim::Kv2200Device>());
    bench.Add(std::make_unique<sim::FanController>());
    bench.Add(std::make_unique<sim::TerminalNode>());
    bench.Add(std::make_unique<sim::Kv214Device>());
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    const std::string script = bench.Path("failing.script");
    ASSERT_TRUE(WriteFile(script, std::string("fail ") + kWhy + "\n"));
    // Under the thread sanitizer, what it reports inside Qt's own thread
    // pool is set aside (see brisel_e2e_test.cpp).
    const std::string qtPool = bench.Path("qt.supp");
    ASSERT_TRUE(WriteFile(qtPool, "race:libQt6Core.so\nrace:libQt6Gui.so\n"));
    const struct {
        const char* program;
        const char* variable;
        std::uint8_t target;
        std::string definition;
    } cases[] = {
        {"Caldrin", "QX_CALDRIN_SCRIPT", sim::Kv2200Device::kAddress, {}},
        {"Quexkit2", "QX_QUEXKIT2_SCRIPT", sim::FanController::kAddress,
         std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def"},
        {"Tellmar", "QX_TELLMAR_SCRIPT", sim::TerminalNode::kAddress, {}},
        {"Brisel", "QX_BRISEL_SCRIPT", sim::Kv214Device::kAddress, {}},
    };
    for (const auto& c : cases) {
        const std::string errors = bench.Path(std::string(c.program) + ".err");
        Process program = StartModule(
            {.program = c.program,
             .target = c.target,
             .targetDefault = c.target,
             .definitionFile = c.definition,
             .options = {.env = {std::string(c.variable) + "=" + script,
                                 "TSAN_OPTIONS=halt_on_error=1:symbolize=0:suppressions=" + qtPool},
                         .errFile = errors}});
        ASSERT_TRUE(program.started()) << c.program << program.error();
        EXPECT_EQ(program.Wait(Patient(60s)), 1) << c.program << ReadFile(errors);
        EXPECT_NE(ReadFile(errors).find(std::string(c.program) + ": window script: " + kWhy),
                  std::string::npos)
            << ReadFile(errors);
        // Closed as its own close does: it has left the hub.
        EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << c.program << hub.Console("slots");
    }
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// Brisel's boxes take a typed text when a button sends it, as a person's:
// a text its dialog refuses is said in a warning box and nothing is sent,
// and the script, which cannot go on, fails naming the box's reason.
TEST(WindowScriptEndToEnd, ATextBriselsDialogRefusesFailsTheScriptWithTheReason) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<sim::Kv214Device>());
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({sim::Kv214Device::kAddress}, Patient(30s))) << hub.lastReport();
    const std::string qtPool = bench.Path("qt.supp");
    ASSERT_TRUE(WriteFile(qtPool, "race:libQt6Core.so\nrace:libQt6Gui.so\n"));
    for (const char* typed : {"5e0", ""}) {
        const std::string script = bench.Path("tank.script");
        // The black tank's size, typed and sent; the box would show what the
        // module then reports. The refusal's box stays until the wait fails.
        ASSERT_TRUE(WriteFile(
            script, "wait-enabled 30000 1011\nopen 1011\nfill 1165 " + std::string(typed) +
                        "\npress 1166\nwait-text 2000 1165 " + typed + " gal\ndone\n"));
        const std::string errors = bench.Path("brisel.err");
        bench.recorder().Clear();
        Process brisel = StartModule(
            {.program = "Brisel",
             .target = sim::Kv214Device::kAddress,
             .targetDefault = sim::Kv214Device::kAddress,
             .options = {.env = {"QX_BRISEL_SCRIPT=" + script,
                                 "TSAN_OPTIONS=halt_on_error=1:symbolize=0:suppressions=" + qtPool},
                         .errFile = errors}});
        ASSERT_TRUE(brisel.started()) << brisel.error();
        EXPECT_EQ(brisel.Wait(Patient(90s)), 1) << typed << ReadFile(errors);
        const std::string said = ReadFile(errors);
        EXPECT_NE(said.find("Brisel: window script: "), std::string::npos) << said;
        EXPECT_NE(said.find("(a box says: \"Tank Size: enter a number"), std::string::npos) << said;
        EXPECT_TRUE(bench.recorder().messages({.dgn = 0x1FFB6}).empty())
            << typed << ": a tank size went out";
        EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    }
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

}  // namespace
}  // namespace window_script_e2e
}  // namespace qx::rig
