// Quexkit2 end to end: the real hub on the simulated bus with a simulated
// module, and the real Quexkit2 started from the hub's module list for a
// definition file, its window driven by its window script. The fan
// controller at 0x11: live values, an edited setting, SCP load, save,
// compare and a restoring load. The PX300 at 0x80: the clone file its
// service program writes, loaded and compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "sim/devices/fan_controller.h"
#include "sim/devices/px300.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
namespace quexkit2_e2e {
namespace {

using namespace std::chrono_literals;
using sim::FanController;
using sim::Px300Device;

// A ".def" entry in the hub's module list for the device at `address`: the
// definition is copied into the bench under a name with a blank, as the hub
// hands such a path over unquoted.
bool AddDefinitionModule(const Bench& bench, const std::string& description,
                         const std::string& definition, std::uint8_t address) {
    const std::string def = bench.Path("module unit.def");
    WriteFile(def, ReadFile(definition));
    return WriteModuleFile(bench, {.name = "Quexkit",
                                   .description = description,
                                   .program = Program("Quexkit2"),
                                   .params = def,
                                   .defaultAddress = address});
}

// The fan controller on the bench, and its definition in the hub's module
// list for it.
FanController& AddFan(Bench& bench) {
    FanController& fan = bench.Add(std::make_unique<FanController>());
    if (!AddDefinitionModule(bench, "Fan Controller",
                             std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def",
                             FanController::kAddress)) {
        ADD_FAILURE() << "the fan controller's definition is not in the module list";
    }
    return fan;
}

// The hub presses "Run Selected Module" for `address` (its list showing the
// hub and that module); the Quexkit2 it starts runs `script`.
HubOptions QuexkitHub(std::uint8_t address, const std::string& script) {
    return {.windowScript = RunSelectedModuleScript(address, 2),
            .env = {"QX_QUEXKIT2_SCRIPT=" + script}};
}

TEST(Quexkit2EndToEnd, FromTheHubsModuleListWithScpFiles) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    FanController& fan = bench.Add(std::make_unique<FanController>());
    ASSERT_TRUE(AddDefinitionModule(bench, "Fan Controller",
                                    std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def",
                                    FanController::kAddress));
    const std::string fixture = std::string(QX_QUEXKIT2_DIR) + "/app/tests/fixtures/small.scp";
    const std::string saved = bench.Path("saved.scp");
    const std::string cue = bench.Path("changed");
    const std::string failed = bench.Path("failed.log");
    const std::string passed = bench.Path("passed.log");
    const std::string grab = ArtefactPath("quexkit2_e2e_main_window.png");
    const std::string grab_log = ArtefactPath("quexkit2_e2e_log_window.png");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script,
              "wait-value 30000 Supply voltage=12.50 V\n"
              "wait-value 30000 Fan mode=Low\n"
              "set Fan mode=High\n"
              "wait-value 30000 Fan mode=High\n"
              "file " +
                  fixture +
                  "\npress 1013\n"
                  "wait-log 30000 Invalid Datum Title: Cabin light\n"
                  // The load ends with the clone's own compare, after which
                  // the values are read again.
                  "wait-log 30000 Cloning Complete\n"
                  "wait-log 30000 Done: \n"
                  "wait-value 30000 Heater enable=Off\n"
                  "wait-value 30000 Run time=120 min\n"
                  "file " +
                  saved +
                  "\npress 1014\n"
                  "wait-file 30000 " +
                  cue +
                  "\n"
                  "wait-value 30000 Fan mode=Off\n"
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
                  "wait-log 30000 Cloning Complete\n"
                  "wait-log 30000 Done: \n"
                  "wait-value 30000 Fan mode=High\n"
                  "wait-value 30000 Run time=120 min\n"
                  "wait-value 30000 Unit name=FAN-01\n"
                  "file " +
                  saved +
                  "\npress 1003\n"
                  "wait-log 30000 Done: PASS\n"
                  "dump-log " +
                  passed +
                  "\n"
                  "grab " +
                  grab + "\ngrab-log " + grab_log + "\ndone\n");

    Hub hub(bench, QuexkitHub(FanController::kAddress, script));
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({FanController::kAddress}, Patient(30s))) << hub.lastReport();

    // The edit reached the module; then the SCP load set both settings.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(saved); }, Patient(90s)))
        << hub.output();
    EXPECT_EQ(fan.fanMode(), 2);
    EXPECT_EQ(fan.heater(), 0);
    EXPECT_EQ(ReadFile(saved),
              ":SKIP Windows-1252 \xB0\r\n"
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
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The clone file the PX300 service program writes (the golden file of its
// writer: every setting of the module) loaded into the simulated PX300 by a
// definition that names a few of them: those are written, the others are
// logged as unknown titles, and the compare passes. The file's prefix is
// remembered, so the settings save as SCP in the same form.
TEST(Quexkit2EndToEnd, LoadsAndComparesTheServiceProgramsCloneFile) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Px300Device& px300 = bench.Add(std::make_unique<Px300Device>());
    // The file's thermostat is at instance 0: the module's LIN thermostat
    // is put there, since the module answers only its own instances.
    bench.Inject(sim::CanFrame::Make(0x18EF0090u | (Px300Device::kAddress << 8),
                                     {0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
    ASSERT_TRUE(WaitUntil([&] { return px300.Page(0x33)[5] == 0; }, Patient(5s)));
    ASSERT_TRUE(
        AddDefinitionModule(bench, "PX300 settings",
                            std::string(QX_QUEXKIT2_DIR) + "/app/tests/fixtures/px300_settings.def",
                            Px300Device::kAddress));
    const std::string clone = QX_VONTAR_CLONE_FILE;
    const std::string loaded = bench.Path("loaded.log");
    const std::string compared = bench.Path("compared.log");
    const std::string saved = bench.Path("saved.scp");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script,
              "wait-value 30000 unit_id=  1\n"
              "wait-value 30000 group1_sync=Slave/Local\n"
              "wait-value 30000 exerciser_armed=Off\n"
              "wait-value 30000 channel_01_instance= 11\n"
              "file " +
                  clone +
                  "\npress 1013\n"
                  "wait-log 30000 Invalid Datum Title: thermostat_02_opmode\n"
                  "wait-log 30000 Cloning Complete\n"
                  "wait-log 30000 Done: \n"
                  "wait-value 30000 unit_id=  7\n"
                  "wait-value 30000 group1_sync=Master\n"
                  "wait-value 30000 exerciser_armed=On\n"
                  "wait-value 30000 exerciser_run_time=  45 m\n"
                  "wait-value 30000 channel_01_instance= 21\n"
                  "wait-value 30000 ch_01_pwm_frequency=250 Hz\n"
                  "wait-value 30000 thermostat_01_opmode=Heat\n"
                  "wait-value 30000 thermoheat_01_set_point= 72\n"
                  "dump-log " +
                  loaded + "\nfile " + clone +
                  "\npress 1003\n"
                  "wait-log 30000 Done: \n"
                  "dump-log " +
                  compared + "\nfile " + saved +
                  "\npress 1014\n"
                  "wait-file 30000 " +
                  saved + "\ndone\n");

    Hub hub(bench, QuexkitHub(Px300Device::kAddress, script));
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({Px300Device::kAddress}, Patient(30s))) << hub.lastReport();
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(saved).empty(); }, Patient(90s))) << hub.output();

    // The module took the file's values.
    EXPECT_EQ(px300.Page(0x1C)[1], 7);             // unit_id
    EXPECT_EQ(px300.Page(0x1C)[2] & 3, 1);         // group1_sync Master
    EXPECT_EQ((px300.Page(0x12)[1] >> 2) & 3, 1);  // exerciser_armed On
    EXPECT_EQ(px300.Page(0x1E, 1)[3], 21);         // channel_01_instance
    const std::vector<std::uint8_t> thermostat = px300.Status(0x1FFE2, 0);
    ASSERT_EQ(thermostat.size(), 8u);
    EXPECT_EQ(thermostat[1] & 0x0F, 2);                       // Heat
    EXPECT_EQ(thermostat[3] | (thermostat[4] << 8), 0x24E7);  // 72 F

    // Every title the definition lacks is logged, none of its own; every
    // value was taken, and the clone's own compare passed.
    const std::string load_log = ReadFile(loaded);
    for (const char* line : {"Cloning Complete\n", "Done: PASS\n"}) {
        EXPECT_NE(load_log.find(line), std::string::npos) << line << load_log;
    }
    EXPECT_NE(load_log.find("Invalid Datum Title: channel_10_type\n"), std::string::npos);
    EXPECT_EQ(load_log.find("Invalid Datum Title: unit_id\n"), std::string::npos) << load_log;
    EXPECT_EQ(load_log.find("Error: ["), std::string::npos) << load_log;

    const std::string compare_log = ReadFile(compared);
    for (const char* title :
         {"unit_id", "group1_sync", "exerciser_armed", "exerciser_run_time", "channel_01_instance",
          "ch_01_pwm_frequency", "thermostat_01_opmode", "thermoheat_01_set_point"}) {
        EXPECT_NE(compare_log.find(std::string("Match: ") + title + "\n"), std::string::npos)
            << title;
    }
    EXPECT_NE(compare_log.find("Invalid Datum Title: wh_heat_level\n"), std::string::npos);
    EXPECT_EQ(compare_log.find("Mismatch"), std::string::npos) << compare_log;
    EXPECT_EQ(compare_log.find("Not Found"), std::string::npos) << compare_log;
    EXPECT_NE(compare_log.find("Done: PASS"), std::string::npos) << compare_log;

    // ":PX300" was remembered from the file.
    EXPECT_EQ(ReadFile(saved),
              ":SKIP Windows-1252 \xB0\r\n"
              ":PX300SET [unit_id] TO <  7>\r\n"
              ":PX300SET [group1_sync] TO <Master>\r\n"
              ":PX300SET [exerciser_armed] TO <On>\r\n"
              ":PX300SET [exerciser_run_time] TO <  45 m>\r\n"
              ":PX300SET [channel_01_instance] TO < 21>\r\n"
              ":PX300SET [ch_01_pwm_frequency] TO <4>\r\n"
              ":PX300SET [thermostat_01_opmode] TO <2>\r\n"
              ":PX300SET [thermoheat_01_set_point] TO < 72>\r\n");

    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The fan falls silent right after its first report to Quexkit2: the
// window says the target is quiet, and what the definition's periodic
// frame keeps asking the fan for is forgotten with it, "Supply voltage"
// included, though it came only once.
TEST(Quexkit2EndToEnd, AFanSilentAfterItsFirstReportLeavesNoValueShown) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    FanController& fan = bench.Add(std::make_unique<FanController>());
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({FanController::kAddress}, Patient(30s))) << hub.lastReport();

    fan.SetSilent(true);
    const std::string forgotten = bench.Path("forgotten.log");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script,
              "press 1000\n"
              "wait-value 60000 Supply voltage=12.50 V\n"
              "wait-value 2000 Fan mode=Low\n"
              "wait-log 20000 WARNING  The target has sent nothing for 5 s.\n"
              "wait-value 2000 Supply voltage=N/D\n"
              "wait-value 2000 Fault=N/D\n"
              "wait-value 2000 Fan mode=N/D\n"
              "wait-value 2000 Heater enable=N/D\n"
              "wait-value 2000 Unit name=N/D\n"
              "dump-log " +
                  forgotten + "\ndone\n");
    ProcessOptions options;
    options.env = {"QX_QUEXKIT2_SCRIPT=" + script};
    const std::size_t mark = bench.recorder().messageCount();
    Process quexkit =
        StartModule({.program = "Quexkit2",
                     .target = FanController::kAddress,
                     .targetDefault = FanController::kAddress,
                     .definitionFile = std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def",
                     .options = options});
    ASSERT_TRUE(quexkit.started()) << quexkit.error();
    // Its periodic frame on the bus: it is connected and hears the fan.
    ASSERT_TRUE(bench.recorder().WaitForMessage(
        {.dgn = 0x0EF00, .source = 0xF9, .destination = FanController::kAddress}, Patient(15s),
        mark));

    // One round of reports (its run time is the last), then silence.
    const Match run_time{.dgn = FanController::kRunTimeStatus, .source = FanController::kAddress};
    const std::size_t rounds = bench.recorder().messages(run_time).size();
    const std::size_t before = bench.recorder().messageCount();
    fan.SetSilent(false);
    ASSERT_TRUE(bench.recorder().WaitForMessage(run_time, Patient(5s), before));
    fan.SetSilent(true);

    EXPECT_EQ(quexkit.Wait(Patient(60s)), 0) << quexkit.output();
    const std::string log = ReadFile(forgotten);
    EXPECT_NE(log.find("WARNING  The target has sent nothing for 5 s."), std::string::npos) << log;
    EXPECT_EQ(bench.recorder().messages(run_time).size(), rounds + 1) << "it reported once";
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// A save asked for right after the values first show, and right after a
// compare has forgotten every value, on a fan that loses a quarter of its
// frames: each file waits for the module and holds what it reports, never
// "N/D".
TEST(Quexkit2EndToEnd, SavesWaitForTheModulesValues) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    FanController& fan = bench.Add(std::make_unique<FanController>());
    fan.SetLoss(0.25, 7);
    ASSERT_TRUE(AddDefinitionModule(bench, "Fan Controller",
                                    std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def",
                                    FanController::kAddress));
    const std::string first = bench.Path("first.qcf");
    const std::string second = bench.Path("second.qcf");
    const std::string logged = bench.Path("saves.log");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script, "wait-value 30000 Fan mode=Low\nfile " + first +
                          "\npress 1014\nwait-file 40000 " + first + "\nfile " + first +
                          "\npress 1003\nwait-log 40000 Done: \nfile " + second +
                          "\npress 1014\nwait-file 40000 " + second + "\ndump-log " + logged +
                          "\ndone\n");

    Hub hub(bench, QuexkitHub(FanController::kAddress, script));
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(logged).empty(); }, Patient(120s)))
        << hub.output();
    const std::string saved =
        ":SKIP Windows-1252 \xB0\r\n:SET Fan mode=Low\r\n:SET Heater enable=Off\r\n:SET Run "
        "time=120 min\r\n"
        ":SET Unit name=FAN-01\r\n";
    EXPECT_EQ(ReadFile(first), saved);
    EXPECT_EQ(ReadFile(second), saved);
    const std::string log = ReadFile(logged);
    EXPECT_NE(log.find("Waiting for the module's values to settle before saving"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("incomplete"), std::string::npos) << log;
    // The file just saved compares with every setting the same, and the
    // program does not doubt its own file, which has no header.
    EXPECT_NE(log.find("Done: PASS"), std::string::npos) << log;
    for (const char* unwanted : {"!!! Mismatch", "The clone file"}) {
        EXPECT_EQ(log.find(unwanted), std::string::npos) << unwanted << log;
    }
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// A fan that drops every write without a word: the write goes out a few
// times, paced, then the log names the setting, the value asked for and the
// value the module still reports, and nothing more is sent.
TEST(Quexkit2EndToEnd, AWriteTheModuleDropsIsNamedAndNoLongerSent) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    FanController& fan = bench.Add(std::make_unique<FanController>());
    fan.RefuseWrites();
    ASSERT_TRUE(AddDefinitionModule(bench, "Fan Controller",
                                    std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def",
                                    FanController::kAddress));
    const std::string logged = bench.Path("refused.log");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script,
              "wait-value 30000 Fan mode=Low\nset Fan mode=High\n"
              "wait-log 30000 Fan mode: the module did not take High\n"
              "wait 2000\ndump-log " +
                  logged + "\ndone\n");

    Hub hub(bench, QuexkitHub(FanController::kAddress, script));
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(logged).empty(); }, Patient(90s))) << hub.output();
    const std::string log = ReadFile(logged);
    EXPECT_NE(log.find("WARNING  Fan mode: the module did not take High (sent 8 times); it "
                       "reports Low. No longer sent.\n"),
              std::string::npos)
        << log;
    // The fan-mode write: 02 then the mode.
    const auto writes = [&] {
        int count = 0;
        for (const RecordedMessage& m :
             bench.recorder().messages({.dgn = 0x0EF00, .source = 0xF9})) {
            count += m.message.destination == FanController::kAddress && !m.message.data.empty() &&
                     m.message.data[0] == 0x02;
        }
        return count;
    };
    EXPECT_EQ(writes(), 8);
    EXPECT_EQ(fan.fanMode(), 1);
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The fan falls silent with its run time shown, and the run time is set
// meanwhile: the write takes the fan's instance from what the fan
// reported, which is no longer current, so it waits (said once in the log)
// and never goes out with 0xFF, which would address every fan. Back on
// the bus, the fan reports its instance and the write goes to it.
TEST(Quexkit2EndToEnd, AWriteWaitsForTheInstanceOfASilentFan) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    FanController& fan = AddFan(bench);
    const std::string ready = bench.Path("ready.log");
    const std::string waiting = bench.Path("waiting.log");
    const std::string taken = bench.Path("taken.log");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script, "press 1000\nwait-value 30000 Run time=120 min\ndump-log " + ready +
                          "\nwait-log 20000 WARNING  The target has sent nothing for 5 s.\n"
                          "set Run time=150\n"
                          "wait-log 5000 WARNING  Run time is not sent: the module has not "
                          "reported the instance of Run time\n"
                          "wait 3000\ndump-log " +
                          waiting + "\nwait-value 30000 Run time=150 min\ndump-log " + taken +
                          "\ndone\n");
    Hub hub(bench, QuexkitHub(FanController::kAddress, script));
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }, Patient(90s)))
        << hub.output();
    // Its run time and instance heard again and again (a value heard once
    // is an answer to a one-off request, which a silence leaves as it is).
    const Match run_time{.dgn = FanController::kRunTimeStatus, .source = FanController::kAddress};
    const std::size_t reports = bench.recorder().messages(run_time).size();
    ASSERT_TRUE(WaitUntil([&] { return bench.recorder().messages(run_time).size() >= reports + 2; },
                          Patient(10s)));
    fan.SetSilent(true);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(waiting); }, Patient(60s)))
        << hub.output();
    const Match run_time_writes{.dgn = FanController::kRunTimeCommand, .source = 0xF9};
    EXPECT_TRUE(bench.recorder().messages(run_time_writes).empty());
    fan.SetSilent(false);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(taken); }, Patient(60s)))
        << hub.output();
    EXPECT_EQ(fan.runTime(1), 150);
    const auto writes = bench.recorder().messages(run_time_writes);
    ASSERT_FALSE(writes.empty());
    for (const RecordedMessage& m : writes) {
        ASSERT_FALSE(m.message.data.empty());
        EXPECT_EQ(m.message.data[0], 0x01) << "only to the instance the fan reported";
    }
    const std::string log = ReadFile(taken);
    EXPECT_EQ(log.find("did not take"), std::string::npos) << log;
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The hub set to Transmit Nothing (Mute Mode) with the fan open: a run
// time set then is named as not sent with the reason and never reaches the
// fan, not even once the hub transmits again; the fan, heard all along, is
// neither called quiet nor said not to take it.
TEST(Quexkit2EndToEnd, ASettingAskedWhileTheHubTransmitsNothingIsNamedAndNeverGoes) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    FanController& fan = AddFan(bench);
    const std::string ready = bench.Path("ready.log");
    // The hub's window, grabbed once it is muted and once it is not.
    const std::string muted = bench.Path("muted.png");
    const std::string unmuted = bench.Path("unmuted.png");
    const std::string logged = bench.Path("quexkit2.log");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script, "wait-value 30000 Run time=120 min\ndump-log " + ready +
                          "\nwait-file 60000 " + muted +
                          "\nset Run time=130\n"
                          "wait-log 10000 WARNING  Run time = 130 min was not sent: Quexarion is "
                          "set to Transmit Nothing (Mute Mode).\n"
                          "wait-file 60000 " +
                          unmuted + "\nwait 3000\ndump-log " + logged + "\ndone\n");
    HubOptions options = QuexkitHub(FanController::kAddress, script);
    for (const std::string& line :
         {"wait-file 60000 " + ready, std::string("menu 32907"),
          std::string("wait-title 5000 Transmit Nothing"), "grab " + muted,
          std::string("wait 6000"), std::string("menu 32905"), "grab " + unmuted}) {
        options.windowScript.push_back(line);
    }
    Hub hub(bench, options);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(logged); }, Patient(90s)))
        << hub.output();
    const std::string log = ReadFile(logged);
    for (const char* line : {"did not take", "The target has sent nothing", "No node has sent"}) {
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_TRUE(
        bench.recorder().messages({.dgn = FanController::kRunTimeCommand, .source = 0xF9}).empty());
    EXPECT_EQ(fan.runTime(1), 120);
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// Started as the hub starts it with no device selected (target 255): the
// fan controller's definition sends nothing, its periodic frame and its
// requests included, and its log says why; the same definition with
// ALL_ADDRESSES broadcasts its periodic frame, as its author asked.
TEST(Quexkit2EndToEnd, WithNoDeviceSelectedOnlyADefinitionForAllNodesSends) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<FanController>());
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({FanController::kAddress}, Patient(30s))) << hub.lastReport();
    const std::string fan = ReadFile(std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def");

    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "ALL_ADDRESSES" : "a definition for one node");
        const std::string def = bench.Path(all ? "all nodes.def" : "one node.def");
        WriteFile(def, all ? fan + "ALL_ADDRESSES\n" : fan);
        const std::string logged = bench.Path(all ? "all.log" : "one.log");
        ProcessOptions options;
        if (!all) {
            const std::string script = bench.Path("one.script");
            WriteFile(script, "press 1000\nwait-log 20000 No target device selected\ndump-log " +
                                  logged + "\n");
            options.env = {"QX_QUEXKIT2_SCRIPT=" + script};
        }
        const std::size_t mark = bench.recorder().messageCount();
        Process quexkit =
            StartModule({.program = "Quexkit2", .definitionFile = def, .options = options});
        ASSERT_TRUE(quexkit.started()) << quexkit.error();
        if (all) {
            // Its periodic frame, every five seconds, to every node.
            const auto sent = bench.recorder().WaitForMessage(
                {.dgn = 0x0EF00, .source = 0xF9, .destination = 0xFF}, Patient(12s), mark);
            ASSERT_TRUE(sent);
            EXPECT_TRUE(SameBytes(sent->message.data,
                                  Bytes{0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        } else {
            // Its periodic frame would have gone within five seconds; no
            // frame on the target's DGNs leaves the tool's address (the
            // hub's too, so the hub's own requests are not looked at).
            for (const std::uint32_t dgn : {0x0EF00u, 0x17F00u}) {
                EXPECT_FALSE(bench.recorder().WaitForMessage({.dgn = dgn, .source = 0xF9},
                                                             dgn == 0x0EF00 ? 7s : 0s, mark))
                    << std::hex << dgn;
            }
            ASSERT_TRUE(WaitUntil([&] { return !ReadFile(logged).empty(); }, Patient(20s)));
            EXPECT_NE(ReadFile(logged).find("No target device selected: "), std::string::npos)
                << ReadFile(logged);
        }
        EXPECT_EQ(quexkit.Stop(SIGTERM, Patient(10s)), 0);
    }
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

}  // namespace
}  // namespace quexkit2_e2e
}  // namespace qx::rig
