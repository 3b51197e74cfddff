// Quexkit2 end to end: the real hub on the simulated bus with the simulated
// fan controller at 0x11, and the real Quexkit2 started from the hub's
// module list for a definition file, its window driven by its window
// script: live values, an edited setting, SCP load, save, compare and a
// restoring load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/devices/fan_controller.h"
#include "tests/support/rig.h"

namespace qx::rig {
namespace {

using namespace std::chrono_literals;
using sim::FanController;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Quexkit2EndToEnd, FromTheHubsModuleListWithScpFiles) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    FanController& fan = bench.Add(std::make_unique<FanController>());
    // A path with a blank, as the hub hands it over unquoted.
    const std::string def = bench.Path("fan unit.def");
    WriteFile(def, ReadFile(std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def"));
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "Quexkit",
                                        .description = "Fan Controller",
                                        .program = Program("Quexkit2"),
                                        .params = def,
                                        .defaultAddress = FanController::kAddress}));
    const std::string fixture = std::string(QX_QUEXKIT2_DIR) + "/app/tests/fixtures/small.scp";
    const std::string saved = bench.Path("saved.scp");
    const std::string cue = bench.Path("changed");
    const std::string failed = bench.Path("failed.log");
    const std::string passed = bench.Path("passed.log");
    const std::filesystem::path artefacts = QX_ARTEFACT_DIR;
    std::filesystem::create_directories(artefacts);
    const std::string grab = (artefacts / "quexkit2_e2e_main_window.png").string();
    const std::string grab_log = (artefacts / "quexkit2_e2e_log_window.png").string();
    std::filesystem::remove(grab);
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script,
              "wait-value 30000 Supply voltage|12.50 V\n"
              "wait-value 30000 Fan mode|Low\n"
              "set Fan mode|High\n"
              "wait-value 30000 Fan mode|High\n"
              "file " +
                  fixture +
                  "\npress 1013\n"
                  "wait-log 30000 Invalid Datum Title: Cabin light\n"
                  "wait-value 30000 Heater enable|Off\n"
                  "wait-value 30000 Run time|120 min\n"
                  "file " +
                  saved +
                  "\npress 1014\n"
                  "wait-file 30000 " +
                  cue +
                  "\n"
                  "wait-value 30000 Fan mode|Off\n"
                  "file " +
                  saved +
                  "\npress 1003\n"
                  "wait-log 30000 Done: FAIL\n"
                  "dump-log " +
                  failed +
                  "\n"
                  "file " +
                  saved +
                  "\npress 1013\n"
                  "wait-value 30000 Fan mode|High\n"
                  "wait-value 30000 Run time|120 min\n"
                  "wait-value 30000 Unit name|FAN-01\n"
                  "file " +
                  saved +
                  "\npress 1003\n"
                  "wait-log 30000 Done: PASS\n"
                  "dump-log " +
                  passed +
                  "\n"
                  "grab " +
                  grab + "\ngrab-log " + grab_log + "\ndone\n");

    Hub hub(bench, {.windowScript = RunSelectedModuleScript(FanController::kAddress, 2),
                    .env = {"QX_QUEXKIT2_SCRIPT=" + script}});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({FanController::kAddress}, Patient(30s))) << hub.lastReport();

    // The edit reached the module; then the SCP load set both settings.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(saved); }, Patient(90s)))
        << hub.output();
    EXPECT_EQ(fan.fanMode(), 2);
    EXPECT_EQ(fan.heater(), 0);
    EXPECT_EQ(ReadFile(saved),
              ":PX300SET [Fan mode] TO <2>\r\n"
              ":PX300SET [Heater enable] TO <Off>\r\n"
              ":PX300SET [Run time] TO <120 min>\r\n"
              ":PX300SET [Unit name] TO <FAN-01>\r\n");

    // Changed on the module: the compare fails on that one setting; a load
    // restores it and the compare passes.
    fan.SetFanMode(0);
    WriteFile(cue, "");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(passed).empty(); }, Patient(90s))) << hub.output();
    const std::string fail_log = ReadFile(failed);
    EXPECT_NE(fail_log.find("!!! Mismatch Fan mode = 2 [Off]\n"), std::string::npos) << fail_log;
    EXPECT_EQ(std::count(fail_log.begin(), fail_log.end(), '!'), 3) << "one mismatch line";
    EXPECT_NE(fail_log.find("Done: FAIL"), std::string::npos);
    EXPECT_NE(ReadFile(passed).find("Done: PASS"), std::string::npos) << ReadFile(passed);
    EXPECT_EQ(fan.fanMode(), 2);

    // "Done" ends the program, which leaves the hub's client table empty.
    EXPECT_TRUE(WaitUntil([&] { return !ReadFile(grab).empty(); }, Patient(10s)));
    EXPECT_TRUE(WaitUntil([&] { return hub.SlotClients().empty(); }, Patient(15s)))
        << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

}  // namespace
}  // namespace qx::rig
