// Hub scripts end to end: the real Quexarion, its window offscreen, against
// a simulated RV-C dimmer behind a simulated ZT-series adapter. A window
// script (QX_UI_SCRIPT) does what a technician would: runs the dimmer's
// script entry from the module list (its file read-only), refuses a second
// script while the first window is open, then types a Quick Script and runs
// it for the selected dimmer. The dimmer's channels, the frames on the bus,
// the script window's log and variables and the saved log tell what the
// scripts did.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "sim/devices/dimmer.h"
#include "sim/devices/px300.h"
#include "sim/misbehaviour.h"
#include "tests/support/rig.h"
#include "vontar/catalogue/catalogue.h"
#include "vontar/clone/clone_file.h"
#include "vontar/items/report_item.h"

namespace script_e2e {
namespace {

using namespace std::chrono_literals;
using namespace qx::rig;
using qx::kit::Patient;
using qx::kit::ReadFile;
using qx::kit::WaitUntil;
using qx::kit::WriteFile;
using qx::sim::DimmerDevice;

// The line of `text` that holds `key` (empty when none).
std::string LineWith(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end == std::string::npos
                           ? std::string::npos
                           : end - (start == std::string::npos ? 0 : start + 1));
}

// The module file that lists DIMMER.scp as the dimmer's script entry.
bool WriteDimmerEntry(const Bench& bench) {
    return WriteFile(bench.moduleFolder() + "/DIMMER.RVC",
                     "description=Dimmer Check\r\nscript=DIMMER.scp\r\naddress=0-255\r\n"
                     "defaddress=131\r\n");
}

// Window-script lines: the dimmer's script entry run from the module list,
// then `then`.
std::vector<std::string> RunDimmerEntry(std::vector<std::string> then) {
    std::vector<std::string> lines = RunSelectedModuleScript(DimmerDevice::kAddress, 2);
    lines.push_back("wait-script 30000 open");
    lines.insert(lines.end(), then.begin(), then.end());
    return lines;
}

// The first message of `dgn` with exactly `data`, from the hub.
bool HubSent(Bench& bench, std::uint32_t dgn, const Bytes& data) {
    for (const RecordedMessage& m : bench.recorder().messages({.dgn = dgn, .source = 0xF9})) {
        if (m.message.data == data) {
            return true;
        }
    }
    return false;
}

TEST(ScriptEndToEnd, ScriptEntryQuickScriptAndOnlyOneScriptAgainstASimulatedDimmer) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    auto& dimmer = bench.Add(std::make_unique<DimmerDevice>());
    dimmer.SetLevel(2, 100);  // dimmed at its switch before the hub looks

    // The dimmer's script entry: asks for the statuses, waits for the
    // answer, confirms channel 1 off, turns it full on and saves its log.
    const std::string savedLog = bench.Path("dimmer.log");
    const std::string script = bench.moduleFolder() + "/DIMMER.scp";
    ASSERT_TRUE(WriteFile(script,
                          "\"Dimmer [TARGET] check\r\n"
                          "MONITOR level 1FEDA:01 [B3] \"Channel 1 level\"\r\n"
                          "MONITOR level2 1FEDA:02 [B3] \"Channel 2 level\"\r\n"
                          "ONEVENT full [level == 200] {\"Channel 1 at full}\r\n"
                          "REQUEST 1FEDA\r\n"
                          "MAKE [level2 == 100]\r\n"
                          "IF [level == 0] {\"Channel 1 is off}\r\n"
                          "MAKE [level == 200] BYSENDING 1FEDB 01 FF C8 01 FF 00 FF FF\r\n"
                          "\"Channel 1 confirmed on\r\n"
                          "SAVE " +
                              savedLog + "\r\n"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    ASSERT_TRUE(WriteDimmerEntry(bench));
    const std::string quick = bench.Path("QuickScript.scp");

    const std::string vars = bench.Path("vars.txt");
    const std::string entryLog = bench.Path("entry.log");
    const std::string quickLog = bench.Path("quick.log");
    const std::vector<std::string> windowScript = {
        // The dimmer and the hub itself.
        "wait-rows 60000 2",
        "select 131",
        "press 1008",
        "wait-script 30000 open",
        "wait-status 60000 Script Complete",
        "dump-vars " + vars,
        "dump-log " + entryLog,
        // A second start while the window is open.
        "press 1008",
        "box 30000 Only one Script can be running at a time.",
        "script-press 1",
        "wait-script 30000 closed",
        // Quick Script for the selected dimmer.
        "menu 32780",
        R"(type "Quick for [TARGET]\nMONITOR lvl3 1FEDA:03 [B3] "Channel 3"\n)"
        R"(MAKE [lvl3 == 50] BYSENDING 1FEDB 03 FF 32 00 FF 00 FF FF\n"Quick done)",
        "press 1",
        "wait-script 30000 open",
        "wait-status 60000 Script Complete",
        "dump-log " + quickLog,
        "script-press 1",
        "wait-script 30000 closed",
        "done",
    };
    Hub hub(bench,
            {.windowScript = windowScript, .settings = [&](qx::platform::SettingsStore& store) {
                 store.WriteString("Quexarion", "QuickScriptFileName", quick);
             }});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(180s)), 0) << hub.output();
    const std::string printed = hub.output();
    EXPECT_EQ(printed.find("window script:"), std::string::npos) << printed;

    // The script entry: its request, its command, the channel it turned on.
    EXPECT_TRUE(HubSent(bench, 0xEA00, {0xDA, 0xFE, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(HubSent(bench, DimmerDevice::kCommandDgn,
                        {0x01, 0xFF, 0xC8, 0x01, 0xFF, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(dimmer.channel(1).level, 200);
    const std::string entry = ReadFile(entryLog);
    for (const char* line : {"Dimmer 131 check\n", "Channel 1 is off\n", "Channel 1 at full\n",
                             "Channel 1 confirmed on\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;
    }
    const std::string saved = ReadFile(savedLog);
    EXPECT_NE(saved.find("Dimmer 131 check\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Channel 1 confirmed on\r\n"), std::string::npos) << saved;
    // The MONITOR rows as the window showed them at the end.
    const std::string rows = ReadFile(vars);
    // Name, value and how many frames changed it.
    EXPECT_EQ(LineWith(rows, "Channel 1 level").rfind("Channel 1 level\t200\t", 0), 0u) << rows;
    EXPECT_EQ(LineWith(rows, "Channel 2 level").rfind("Channel 2 level\t100\t", 0), 0u) << rows;

    // The Quick Script, typed and saved, ran for the selected dimmer.
    EXPECT_EQ(ReadFile(quick),
              "\"Quick for [TARGET]\r\nMONITOR lvl3 1FEDA:03 [B3] \"Channel 3\"\r\n"
              "MAKE [lvl3 == 50] BYSENDING 1FEDB 03 FF 32 00 FF 00 FF FF\r\n\"Quick done");
    EXPECT_TRUE(HubSent(bench, DimmerDevice::kCommandDgn,
                        {0x03, 0xFF, 0x32, 0x00, 0xFF, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(dimmer.channel(3).level, 50);
    const std::string quickRun = ReadFile(quickLog);
    EXPECT_NE(quickRun.find("Quick for 131\n"), std::string::npos) << quickRun;
    EXPECT_NE(quickRun.find("Quick done\n"), std::string::npos) << quickRun;
}

// A script goes on while its dimmer falls silent and then while the adapter
// is pulled out: no test is met on the dimmer's old value, the log says the
// node is not answering, a MAKE sends nothing on a value nobody can tell
// and does not hold the run, the sends without an adapter are logged and
// the run does not end as complete.
TEST(ScriptEndToEnd, ASilentNodeAndALostAdapterAreSaidAndNeverTakenForSuccess) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    auto& dimmer = bench.Add(std::make_unique<DimmerDevice>());
    const std::string script = bench.moduleFolder() + "/DIMMER.scp";
    ASSERT_TRUE(WriteFile(script,
                          "MONITOR level 1FEDA:01 [B3] \"Channel 1 level\"\r\n"
                          "REQUEST 1FEDA\r\n"
                          "MAKE [level == 0]\r\n"
                          "\"Channel 1 read\r\n"
                          "PAUSE\r\n"
                          "REQUEST 1FEDA\r\n"
                          "MAKE [level == 0] BYSENDING 1FEDB 01 FF 00 03 FF 00 FF FF\r\n"
                          "\"Past the silent dimmer\r\n"
                          "PAUSE\r\n"
                          "SEND 1FEDB 01 FF C8 01 FF 00 FF FF\r\n"
                          "REQUEST 1FEDA\r\n"
                          "\"Sent without an adapter\r\n"));
    ASSERT_TRUE(WriteDimmerEntry(bench));
    const std::string read = bench.Path("read.log");
    const std::string silenced = bench.Path("silenced");
    const std::string paused = bench.Path("paused.log");
    const std::string unplugged = bench.Path("unplugged");
    const std::string final = bench.Path("final.log");
    Hub hub(bench, {.windowScript = RunDimmerEntry({
                        "wait-log 60000 Channel 1 read",
                        "wait-status 30000 Script Paused",
                        "dump-log " + read,
                        "wait-file 30000 " + silenced,
                        "script-press 203",
                        "wait-log 30000 is not answering",
                        "wait-log 30000 cannot tell",
                        // The run goes on by itself; the MAKE sends nothing.
                        "wait-log 30000 Past the silent dimmer",
                        "wait-status 30000 Script Paused",
                        "dump-log " + paused,
                        "wait-file 30000 " + unplugged,
                        "box 20000 lost.",
                        "script-press 203",
                        "wait-status 30000 Script Ended: Frames Not Sent",
                        "dump-log " + final,
                        "script-press 1",
                        "wait-script 30000 closed",
                        "done",
                    })});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(read); }, Patient(90s)))
        << hub.output();
    dimmer.SetSilent(true);
    ASSERT_TRUE(WriteFile(silenced, "yes"));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(paused); }, Patient(60s)))
        << hub.output();
    bench.UnplugAdapter();
    ASSERT_TRUE(WriteFile(unplugged, "yes"));
    EXPECT_EQ(hub.process()->Wait(Patient(90s)), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();

    // The MAKE sent no command: nobody could tell whether its test held.
    EXPECT_FALSE(HubSent(bench, DimmerDevice::kCommandDgn,
                         {0x01, 0xFF, 0x00, 0x03, 0xFF, 0x00, 0xFF, 0xFF}));
    const std::string log = ReadFile(final);
    EXPECT_NE(log.find("Channel 1 read\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: Node 83 is not answering (DGN 1FEDA: no answer to REQUEST within "
                       "4 s): LEVEL reads N/D\n"),
              std::string::npos)
        << log;
    for (const char* line :
         {"ERROR: MAKE [level == 0]: cannot tell whether the test holds, its value was not "
          "reported: frame not sent; the script goes on\n",
          "ERROR: MAKE [level == 0] was not met in this run\n",
          "ERROR: No adapter connected: frame of DGN 1FEDB not sent\n",
          "ERROR: No adapter connected: frame of DGN 0EAFF not sent\n", "Sent without an adapter\n",
          "ERROR: 2 frames of this run not sent: no adapter was connected\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// How often `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A loop of four passes against a dimmer that refuses "full on": each pass
// arms its one-shot again, and both spells of refusals (before and after
// the "off" that was taken) reach the log, with their count at the end.
TEST(ScriptEndToEnd, EachRefusalSpellAndEachPassOfALoopShowsInTheLog) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    auto& dimmer = bench.Add(std::make_unique<DimmerDevice>());
    dimmer.RefuseWrites(DimmerDevice::kCommandDgn, {0x01, 0xFF, 0xC8});
    ASSERT_TRUE(WriteFile(bench.moduleFolder() + "/DIMMER.scp",
                          "COUNTER n\r\n"
                          "@PASS\r\n"
                          "INCREMENT n\r\n"
                          "ONESHOT [1] {\"shot [n]}\r\n"
                          "IF [n == 2] {SEND 1FEDB 01 FF 00 03 FF 00 FF FF}\r\n"
                          "IF [n != 2] {SEND 1FEDB 01 FF C8 01 FF 00 FF FF}\r\n"
                          "WAIT 1\r\n"
                          "IF [n == 4] {GOTO DONE}\r\n"
                          "GOTO PASS\r\n"
                          "@DONE\r\n"
                          "\"Soak done\r\n"));
    ASSERT_TRUE(WriteDimmerEntry(bench));
    const std::string log = bench.Path("soak.log");
    Hub hub(bench, {.windowScript = RunDimmerEntry({
                        "wait-status 60000 Script Complete",
                        "dump-log " + log,
                        "script-press 1",
                        "wait-script 30000 closed",
                        "done",
                    })});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(120s)), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();

    EXPECT_EQ(dimmer.refusedWrites(), 3u);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "ERROR: Node 83 refused DGN 1FEDB: negative acknowledgement, code 1\n"),
              2u)
        << text;
    EXPECT_NE(text.find("Node 83 refused DGN 1FEDB with code 1: 3 times in this run\n"),
              std::string::npos)
        << text;
    for (const char* shot : {"shot 1\n", "shot 2\n", "shot 3\n", "shot 4\n", "Soak done\n"}) {
        EXPECT_EQ(Count(text, shot), 1u) << shot << "\n" << text;
    }
}

// Half a minute of a script against healthy nodes at their real pace: the
// dimmer and the tank at their 5-s periods (the dimmer's command echoes and
// REQUEST answers between), and a second dimmer that reports only on
// change, made so by the simulator's control command. No node is called
// silent, every test reads the bus's values, and the toggle a met MAKE
// names is never sent. The run lasts ten passes at least however slowly
// they go, and a pass that asks for the tank's value waits for the answer
// (a MAKE), so the next pass's tests read it whatever the machine's pace.
TEST(ScriptEndToEnd, HealthyNodesAtTheirRealPaceStayCurrentForHalfAMinute) {
    Bench bench({.vehicle = true});  // the tank at 72, every 5 s
    ASSERT_TRUE(bench.ok()) << bench.why();
    auto& dimmer = bench.Add(std::make_unique<DimmerDevice>());
    dimmer.SetStatusPeriodMs(5000);
    auto& porch = bench.Add(std::make_unique<DimmerDevice>(0x84, 5, 4));
    const qx::sim::MisbehaviourResult onChange = qx::sim::ApplyMisbehaviour(
        "status 132 onchange", [&](std::uint8_t address) -> qx::sim::DeviceModel* {
            return address == 0x84 ? &porch : nullptr;
        });
    ASSERT_TRUE(onChange.ok) << onChange.message;
    ASSERT_TRUE(WriteFile(bench.moduleFolder() + "/DIMMER.scp",
                          "MONITOR level 1FEDA:01 [B3] \"Channel 1 level\"\r\n"
                          "MONITOR porch 1FEDA:06 [B3] \"Porch level\"\r\n"
                          "MONITOR tank 1FFB7:00 [B4] \"Fresh water\"\r\n"
                          "CONSTANT stop \"0\"\r\n"
                          "CONSTANT tenth \"0\"\r\n"
                          "COUNTER n\r\n"
                          "COUNTER seen\r\n"
                          "ONESHOT [31] {CONSTANT stop \"1\"}\r\n"
                          "REQUEST 1FEDA\r\n"
                          "MAKE [porch == 107]\r\n"
                          "MAKE [tank == 113]\r\n"
                          "MAKE [level == 200] BYSENDING 1FEDB 01 FF C8 00 FF 00 FF FF\r\n"
                          "@PASS\r\n"
                          "INCREMENT n\r\n"
                          "IF [tank != 113] {\"WRONG tank [tank]}\r\n"
                          "IF [level != 200] {\"WRONG level [level]}\r\n"
                          "IF [porch != 107] {\"WRONG porch [porch]}\r\n"
                          "IF [tank == 113] {INCREMENT seen}\r\n"
                          "MAKE [level == 200] BYSENDING 1FEDB 01 FF C8 05 FF 00 FF FF\r\n"
                          "MAKE [porch == 107] BYSENDING 1FEDB 06 FF 6B 05 FF 00 FF FF\r\n"
                          "IF [n == 5] {REQUEST 1FEDA}\r\n"
                          "IF [n == 9] {REQUEST 1FFB7}\r\n"
                          "MAKE [tank == 113]\r\n"
                          "IF [n == 10] {CONSTANT tenth \"1\"}\r\n"
                          "WAIT 1\r\n"
                          "IF [stop == 0] {GOTO PASS}\r\n"
                          "IF [tenth == 0] {GOTO PASS}\r\n"
                          "\"Soak done: tank seen [seen] times in [n] passes\r\n"));
    ASSERT_TRUE(WriteDimmerEntry(bench));
    const std::string log = bench.Path("soak.log");
    // Every node listed (the hub, the vehicle's three, the two dimmers)
    // before the script starts.
    std::vector<std::string> windowScript = RunSelectedModuleScript(DimmerDevice::kAddress, 6);
    for (const char* line : {"wait-script 30000 open", "wait-status 120000 Script Complete"}) {
        windowScript.push_back(line);
    }
    windowScript.push_back("dump-log " + log);
    for (const char* line : {"script-press 1", "wait-script 30000 closed", "done"}) {
        windowScript.push_back(line);
    }
    Hub hub(bench, {.windowScript = windowScript});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(150s)), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();

    const std::string text = ReadFile(log);
    // Every pass read the tank's value from the bus, ten passes at least.
    const std::string done = LineWith(text, "Soak done");
    unsigned seen = 0;
    unsigned passes = 0;
    ASSERT_EQ(
        std::sscanf(done.c_str(), "Soak done: tank seen %u times in %u passes", &seen, &passes), 2)
        << text;
    EXPECT_EQ(seen, passes) << text;
    EXPECT_GE(passes, 10u) << text;
    for (const char* wrong :
         {"not answering", "No node answers", "WRONG", "cannot tell", "ERROR"}) {
        EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << "\n" << text;
    }
    // The set-level went out once it was asked for; no toggle ever did.
    std::size_t toggles = 0;
    for (const RecordedMessage& m :
         bench.recorder().messages({.dgn = DimmerDevice::kCommandDgn, .source = 0xF9})) {
        toggles += m.message.data.size() > 3 && m.message.data[3] == DimmerDevice::kToggle ? 1 : 0;
    }
    EXPECT_EQ(toggles, 0u);
    EXPECT_EQ(dimmer.channel(1).level, 200);
    EXPECT_EQ(porch.channel(6).level, 107);
    // The dimmer kept its 5-s period (four channels each time); the porch
    // dimmer sent its statuses only when asked: twice by the script's
    // REQUEST lines, and now and then by a MAKE whose pass ran so late on a
    // loaded machine that the porch's value had to be asked for again.
    // Never once a pass.
    EXPECT_GE(bench.recorder().messages({.dgn = DimmerDevice::kStatusDgn, .source = 0x83}).size(),
              6u * 4u);
    const std::size_t porchStatuses =
        bench.recorder().messages({.dgn = DimmerDevice::kStatusDgn, .source = 0x84}).size();
    EXPECT_GE(porchStatuses, 2u * 4u);
    EXPECT_LT(porchStatuses, passes * 4u / 2u);
}

// The window script's last steps: wait for the run's end with `status`,
// keep its log in `log`, close the script window, end.
std::vector<std::string> EndOfRun(const std::string& status, const std::string& log) {
    return {"wait-status 150000 " + status, "dump-log " + log, "script-press 1",
            "wait-script 30000 closed", "done"};
}

// The toggles the hub has sent channel 1 of the dimmer so far.
std::size_t TogglesSent(Bench& bench) {
    std::size_t toggles = 0;
    for (const RecordedMessage& m :
         bench.recorder().messages({.dgn = DimmerDevice::kCommandDgn, .source = 0xF9})) {
        toggles += m.message.data.size() > 3 && m.message.data[0] == 1 &&
                           m.message.data[3] == DimmerDevice::kToggle
                       ? 1
                       : 0;
    }
    return toggles;
}

const std::string kToggle = "1FEDB 01 FF C8 05 FF 00 FF FF";

// A MAKE that turns channel 1 on and off again with its toggle gets each
// change made, whatever the dimmer's pace: reporting every 5 s with its
// answers 1.5 s and 3 s late, and 1.5 s late with half its frames lost
// (reporting each second, so that what is lost leaves reports to judge
// by). Between passes of the script the test gives the dimmer its next
// pace; each pass ends with the load off, as the script says. That the
// toggle goes once per change is the effect bound's to decide against the
// dimmer's answer time, which a loaded machine stretches: the engine's
// unit tests hold it on a stepped clock, at these paces and more.
TEST(ScriptMakeEndToEnd, AToggleMakesEachChangeHoweverLateTheDimmerAnswers) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    auto& dimmer = bench.Add(std::make_unique<DimmerDevice>());
    dimmer.SetStatusPeriodMs(5000);
    ASSERT_TRUE(WriteFile(bench.moduleFolder() + "/DIMMER.scp",
                          "MONITOR level 1FEDA:01 [B3] \"Channel 1 level\"\r\n"
                          "COUNTER pass\r\n"
                          "REQUEST 1FEDA\r\n"
                          "MAKE [level == 0]\r\n"
                          "@PASS\r\n"
                          "PAUSE\r\n"
                          "INCREMENT pass\r\n"
                          "MAKE [level == 200] BYSENDING " +
                              kToggle +
                              "\r\n"
                              "\"on [level] in pass [pass]\r\n"
                              "MAKE [level == 0] BYSENDING " +
                              kToggle +
                              "\r\n"
                              "\"off [level] in pass [pass]\r\n"
                              "IF [pass != 3] {GOTO PASS}\r\n"
                              "\"Passes done\r\n"));
    ASSERT_TRUE(WriteDimmerEntry(bench));
    struct Pace {
        unsigned delayMs;
        double loss;
        unsigned periodMs;
    };
    const Pace paces[] = {{1500, 0, 5000}, {3000, 0, 5000}, {1500, 0.5, 1000}};
    std::vector<std::string> steps;
    for (std::size_t pass = 0; pass < std::size(paces); ++pass) {
        for (const std::string& line :
             {std::string("wait-status 60000 Script Paused"),
              "dump-log " + bench.Path("paused" + std::to_string(pass)),
              "wait-file 60000 " + bench.Path("go" + std::to_string(pass)),
              std::string("script-press 203")}) {
            steps.push_back(line);
        }
    }
    const std::string log = bench.Path("passes.log");
    for (const std::string& line : EndOfRun("Script Complete", log)) {
        steps.push_back(line);
    }
    Hub hub(bench, {.windowScript = RunDimmerEntry(steps)});
    ASSERT_TRUE(hub.Start()) << hub.why();
    std::size_t before = 0;
    for (std::size_t pass = 0; pass < std::size(paces); ++pass) {
        ASSERT_TRUE(WaitUntil(
            [&] { return std::filesystem::exists(bench.Path("paused" + std::to_string(pass))); },
            Patient(90s)))
            << hub.output();
        if (pass > 0) {
            EXPECT_GE(TogglesSent(bench) - before, 2u) << "pass " << pass;
            EXPECT_EQ(dimmer.channel(1).level, 0) << "pass " << pass;
        }
        before = TogglesSent(bench);
        dimmer.SetAnswerDelayMs(paces[pass].delayMs);
        dimmer.SetLoss(paces[pass].loss, 7);
        dimmer.SetStatusPeriodMs(paces[pass].periodMs);
        ASSERT_TRUE(WriteFile(bench.Path("go" + std::to_string(pass)), "yes"));
    }
    EXPECT_EQ(hub.process()->Wait(Patient(150s)), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();
    EXPECT_GE(TogglesSent(bench) - before, 2u);
    EXPECT_EQ(dimmer.channel(1).level, 0);
    const std::string text = ReadFile(log);
    for (const char* line : {"on 200 in pass 1\n", "off   0 in pass 1\n", "on 200 in pass 2\n",
                             "off   0 in pass 2\n", "Passes done\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// A dimmer starts again with its settings reset while a script holds its
// level at 200: its address claim, which answers no request, makes the old
// 200 not current with one line, however short the restart (off for a
// second right after its 5-s status) or long (off for 3 s, reporting every
// 20 s); the MAKE that wants the load off asks first, learns it is off
// already and sends no toggle.
TEST(ScriptMakeEndToEnd, ADimmerThatStartsAgainIsAskedBeforeAnyToggle) {
    struct Case {
        unsigned statusMs;
        unsigned offMs;
    };
    const Case cases[] = {{5000, 1000}, {20000, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offMs);
        Bench bench;
        ASSERT_TRUE(bench.ok()) << bench.why();
        auto& dimmer = bench.Add(std::make_unique<DimmerDevice>());
        ASSERT_TRUE(dimmer.ReportStatusEvery(c.statusMs));
        ASSERT_TRUE(WriteFile(bench.moduleFolder() + "/DIMMER.scp",
                              "MONITOR level 1FEDA:01 [B3] \"Channel 1 level\"\r\n"
                              "REQUEST 1FEDA\r\n"
                              "MAKE [level == 0]\r\n"
                              "MAKE [level == 200] BYSENDING 1FEDB 01 FF C8 00 FF 00 FF FF\r\n"
                              "\"Channel 1 at [level]\r\n"
                              "PAUSE\r\n"
                              "MAKE [level == 0] BYSENDING " +
                                  kToggle +
                                  "\r\n"
                                  "\"Channel 1 off\r\n"));
        ASSERT_TRUE(WriteDimmerEntry(bench));
        const std::string paused = bench.Path("paused.log");
        const std::string log = bench.Path("final.log");
        std::vector<std::string> steps = {"wait-status 60000 Script Paused", "dump-log " + paused,
                                          "wait-log 30000 started again", "script-press 203"};
        for (const std::string& line : EndOfRun("Script Complete", log)) {
            steps.push_back(line);
        }
        Hub hub(bench, {.windowScript = RunDimmerEntry(steps)});
        ASSERT_TRUE(hub.Start()) << hub.why();
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(paused); }, Patient(90s)))
            << hub.output();
        ASSERT_EQ(dimmer.channel(1).level, 200);
        // Off right after a status of its own: the quiet before its claim is
        // its time off.
        const auto statuses = [&] {
            return bench.recorder()
                .messages({.dgn = DimmerDevice::kStatusDgn, .source = DimmerDevice::kAddress})
                .size();
        };
        const std::size_t before = statuses();
        ASSERT_TRUE(WaitUntil([&] { return statuses() > before; }, Patient(30s)));
        dimmer.Reboot(c.offMs, qx::sim::DeviceModel::kResetSettings);
        EXPECT_EQ(hub.process()->Wait(Patient(120s)), 0) << hub.output();
        EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();

        EXPECT_EQ(TogglesSent(bench), 0u);
        EXPECT_EQ(dimmer.channel(1).level, 0);
        const std::string text = ReadFile(log);
        const std::string restart = LineWith(text, "started again");
        // Which of its claim's reasons the line gives (no request answered,
        // or the quiet before it) is the restart bound's to decide against
        // the quiet the engine saw, which a loaded machine lengthens: the
        // engine's unit tests hold each on a stepped clock.
        EXPECT_EQ(restart.rfind("WARNING: Node 83 started again (address claim", 0), 0u) << text;
        EXPECT_NE(restart.find("): LEVEL reads N/D until it reports again"), std::string::npos)
            << text;
        EXPECT_NE(text.find("Channel 1 off\n"), std::string::npos) << text;
        // The MAKE asked the dimmer itself (nothing else of the script does).
        bool asked = false;
        const auto all = bench.recorder().messages(
            {.dgn = 0xEA00, .source = 0xF9, .destination = DimmerDevice::kAddress});
        for (const RecordedMessage& m : all) {
            asked = asked || (m.message.data.size() >= 3 && m.message.data[0] == 0xDA &&
                              m.message.data[1] == 0xFE);
        }
        EXPECT_TRUE(asked);
    }
}

// Writes `file` as the PX300's clone script in the module folder, with its
// module file, and `windowScript`: run it from the module list, wait for
// "Script Complete", keep the run's log in `log` and end.
bool WriteCloneEntry(const Bench& bench, std::uint8_t px300, const std::string& file,
                     const std::string& log, std::vector<std::string>& windowScript) {
    windowScript = RunSelectedModuleScript(px300, 2);
    windowScript.push_back("wait-script 30000 open");
    for (const std::string& line : EndOfRun("Script Complete", log)) {
        windowScript.push_back(line);
    }
    return WriteFile(bench.moduleFolder() + "/PX300CLONE.scp", file) &&
           WriteFile(bench.moduleFolder() + "/PX300CLONE.RVC",
                     "description=PX300 Clone\r\nscript=PX300CLONE.scp\r\naddress=0-255\r\n"
                     "defaddress=" +
                         std::to_string(px300) + "\r\n");
}

// A clone file Vontar saved from a PX300 whose channels 1 and 2 are
// thermostats (instances 0B and 0C, in Heat), run by the hub on a PX300
// whose thermostats are still at 06 and 11 (its channels 1 and 2 a dimmer
// and a DC load): the thermostat lines come first and cannot be judged
// (no node reports those instances), so they are named and the run goes
// on; the file's page lines make the channels thermostats, the thermostat
// MAKE commands then send and are met, and the run ends complete with the
// module holding the file, as Vontar's own clone leaves it.
TEST(ScriptMakeEndToEnd, AVontarCloneFileEndsWithTheModuleHoldingIt) {
    constexpr std::uint8_t kPx300 = qx::sim::Px300Device::kAddress;
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    qx::sim::Px300Device& module = bench.Add(std::make_unique<qx::sim::Px300Device>(kPx300));

    qx::vontar::VontarContext saved;
    saved.targetAddress = kPx300;
    qx::vontar::BuildCatalogue(saved);
    constexpr std::uint8_t kTypes[10] = {14, 14, 4, 5, 13, 13, 14, 16, 0, 8};
    for (std::uint8_t c = 1; c <= 10; ++c) {
        const std::uint8_t page[8] = {
            0x1E, c, kTypes[c - 1], static_cast<std::uint8_t>(10 + c), 21, 3, 33, 0xFF};
        qx::vontar::DispatchFrame(saved, 0xEFF9, page);
    }
    // Its thermostats follow their channels' instances, as Vontar's climate
    // page points them; those of channels 1, 2 and 7 report, in Heat.
    for (int n = 1; n <= 10; ++n) {
        char name[40];
        char command[40];
        char monitor[40];
        const auto instance = static_cast<std::uint8_t>(10 + n);
        std::snprintf(name, sizeof name, "thermostat_%02d_opmode", n);
        std::snprintf(command, sizeof command, "1FEF9 %02X FF 2 1", instance);
        std::snprintf(monitor, sizeof monitor, "1FFE2:%02X [N21]", instance);
        saved.Find(name)->RetargetFixed(command, monitor, instance);
        std::snprintf(name, sizeof name, "thermoheat_%02d_set_point", n);
        std::snprintf(command, sizeof command, "1FEF9 %02X FF 4", instance);
        std::snprintf(monitor, sizeof monitor, "1FFE2:%02X [W4]", instance);
        saved.Find(name)->RetargetFixed(command, monitor, instance);
    }
    for (const std::uint8_t instance : {0x0B, 0x0C, 0x11}) {
        const std::uint8_t status[8] = {instance, 0xF2, 0, 0xED, 0x24, 0xFF, 0xFF, 0xFF};
        qx::vontar::DispatchFrame(saved, 0x1FFE2, status);
    }
    const std::string file = qx::vontar::CloneFileText(saved, std::time(nullptr));
    ASSERT_LT(file.find("MAKE [thermostat_01_opmode   == 2]"), file.find("channel_01_type"))
        << file;
    ASSERT_TRUE(module.Status(0x1FFE2, 0x0B).empty());
    const std::string log = bench.Path("clone.log");
    std::vector<std::string> windowScript;
    ASSERT_TRUE(WriteCloneEntry(bench, kPx300, file, log, windowScript));
    Hub hub(bench, {.windowScript = windowScript});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(170s)), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();

    for (std::uint8_t c = 1; c <= 10; ++c) {
        EXPECT_EQ(module.Page(0x1E, c)[2], kTypes[c - 1]) << int(c);
        EXPECT_EQ(module.Page(0x1E, c)[3], 10 + c) << int(c);
    }
    for (const std::uint8_t instance : {0x0B, 0x0C, 0x11}) {
        const std::vector<std::uint8_t> status = module.Status(0x1FFE2, instance);
        ASSERT_EQ(status.size(), 8u) << int(instance);
        EXPECT_EQ(status[1] & 0x0F, 2) << int(instance);
        EXPECT_EQ(status[3], 0xED) << int(instance);
        EXPECT_EQ(status[4], 0x24) << int(instance);
    }
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("ERROR: MAKE [thermostat_01_opmode   == 2]: cannot tell whether the test "
                        "holds, its value was not reported: frame not sent; the script goes on\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("for instance 0B; the DGN is heard for instances 06 11)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("MAKE [thermostat_01_opmode   == 2] met after the script went on\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("was not met"), std::string::npos) << text;
}

// A clone file saved from a PX300 whose channel settings differ from the
// module that runs it: the bonus capacities and PWM frequencies of every
// channel (the last blocks of the file), and the group levels of three,
// where the file holds raw values that a byte field shows as Err (the
// module's own odd values are such). Each line is sent, answered with its
// page and met, a reserved code included (a test of that very raw value),
// and the run ends complete with the module holding every line.
TEST(ScriptMakeEndToEnd, AVontarCloneFileOfOtherSettingsEndsWithTheModuleHoldingEveryLine) {
    constexpr std::uint8_t kPx300 = qx::sim::Px300Device::kAddress;
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    qx::sim::Px300Device& module = bench.Add(std::make_unique<qx::sim::Px300Device>(kPx300));

    using Page = std::array<std::uint8_t, 8>;
    std::vector<Page> file;
    for (std::uint8_t c = 1; c <= 10; ++c) {
        if (c <= 3) {
            // Each group level one higher: 251 (Err) becomes 252 (Err).
            Page groups = module.Page(0x18, c);
            for (std::size_t i = 2; i < groups.size(); ++i) {
                groups[i] = static_cast<std::uint8_t>(groups[i] + 1);
            }
            ASSERT_EQ(groups[3], 252);
            file.push_back(groups);
        }
        file.push_back({0x16, c, static_cast<std::uint8_t>(20 + c),
                        static_cast<std::uint8_t>(0x07 + 2 * c), static_cast<std::uint8_t>(c % 14),
                        0xFF, 0xFF, 0xFF});
        ASSERT_NE(module.Page(0x16, c), file.back());
    }
    qx::vontar::VontarContext saved;
    saved.targetAddress = kPx300;
    qx::vontar::BuildCatalogue(saved);
    for (const Page& page : file) {
        qx::vontar::DispatchFrame(saved, 0xEFF9, page);
    }
    const std::string text = qx::vontar::CloneFileText(saved, std::time(nullptr));
    ASSERT_NE(text.find("MAKE [ch_07_bonus_fast_cap   == 21]"), std::string::npos) << text;
    const std::string log = bench.Path("clone.log");
    std::vector<std::string> windowScript;
    ASSERT_TRUE(WriteCloneEntry(bench, kPx300, text, log, windowScript));
    Hub hub(bench, {.windowScript = windowScript});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(170s)), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();

    for (const Page& page : file) {
        EXPECT_EQ(module.Page(page[0], page[1]), page) << int(page[0]) << " " << int(page[1]);
    }
    const std::string ran = ReadFile(log);
    EXPECT_EQ(ran.find("was not met"), std::string::npos) << ran;
    EXPECT_EQ(ran.find("ERROR"), std::string::npos) << ran;
}

}  // namespace
}  // namespace script_e2e
