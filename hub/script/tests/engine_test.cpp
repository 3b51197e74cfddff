#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "hub/script/script_engine.h"
#include "hub/script/tests/engine_fixture.h"
#include "hub/script/tests/fake_script_host.h"
#include "rvc/j1939.h"
#include "tests/kit/comma_locale.h"
#include "tests/kit/cpu_time.h"
#include "tests/kit/files.h"
#include "tests/kit/sanitizers.h"
#include "tests/kit/scratch.h"

namespace qx::hub {

namespace {

using engine_fixture::Bytes;
using engine_fixture::EngineTest;

TEST(MenuLines, TokensAndDisplayStrings) {
    EXPECT_EQ(MenuLines("AB \"Choice one\" XYZ \"Choice two\""),
              (std::vector<std::string>{"Choice one\t[]", "Choice two\t[XYZ]"}));
    EXPECT_EQ(MenuLines("  abc \"Has [x] inside\""),
              (std::vector<std::string>{"Has [x] inside\t[abc]"}));
    EXPECT_EQ(MenuToken("Has [x] inside\t[abc]"), "x");
    EXPECT_EQ(MenuLines("TOK \"no closing quote and more"),
              (std::vector<std::string>{"no closing quote and more\t[TOK]"}));
    EXPECT_TRUE(MenuLines("   ").empty());
    EXPECT_EQ(MenuToken("Choice one\t[]"), "");
}

TEST_F(EngineTest, LineGrammarAndCommandErrors) {
    RVCNode node;
    node.address = 0x30;
    node.make = "Quill";
    node.model = "KV2200";
    host.nodes.push_back(node);
    host.devices.push_back(RVCDevice{0x44, 0x30});

    struct Case {
        const char* line;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"WAITING 5", {"Command [WAITING] not recognized <<WAITING 5>>"}},
        {"  : a comment", {}},
        {"@LABEL", {}},
        {"", {}},
        {"\"Hello [PARAMS]", {"Hello CAB"}},
        {"\"Quoted\" too", {"Quoted\" too"}},
        {"update nothing", {"ERROR: Datum [NOTHING] not recognized"}},
        {"UPDATEMIN nothing", {"ERROR: Datum [NOTHING] not recognized"}},
        {"makevisible nothing", {"ERROR: Datum [NOTHING] not recognized"}},
        {"GOTO NOWHERE", {"ERROR: Line [NOWHERE] not recognized"}},
        {"SUSPEND E", {"ERROR: Event [E] not recognized"}},
        {"TRIGGER E", {"ERROR: Event [E] not recognized"}},
        {"MAKE x == 1", {"Invalid syntax in MAKE Command"}},
        {"FORMAT NONE \"%6.1f\"", {"ERROR: Cannot format Datum [NONE] as [%6.1f]"}},
        {"IF [PARAMS == C] {\"yes}", {"yes"}},
        {"IF [PARAMS == Z] {\"yes}", {}},
        {"IF [PARAMS == C]", {}},
        {"GRAPHITEM X 1 2", {}},  // no graph: ignored
        {"GRAPHADVANCE", {}},
    };
    Start("", "CAB");
    for (const Case& c : cases) {
        const std::size_t before = Log().size();
        engine.ExecuteLine(c.line);
        const std::vector<std::string> log = Log();
        const std::vector<std::string> added(log.begin() + static_cast<long>(before), log.end());
        EXPECT_EQ(added, c.log) << c.line;
    }

    struct Target {
        const char* line;
        std::uint8_t target;
    };
    const Target targets[] = {
        {"TARGET 1A", 26},         {"TARGET [PARAMS]", 26}, {"TARGET \"nomatch\"", 26},
        {"TARGET \"2200\"", 0x30}, {"target 0x10", 16},     {"FINDFIRSTTARGET", 0x30},
        {"FINDNEXTTARGET", 255},   {"FINDNEXTTARGET", 255},
    };
    engine.ExecuteLine("SETPARAMS  26 ");
    for (const Target& t : targets) {
        engine.ExecuteLine(t.line);
        EXPECT_EQ(engine.state().target, t.target) << t.line;
        EXPECT_EQ(ui.target, t.target) << t.line;
    }

    engine.ExecuteLine("PRIORITY 10");
    EXPECT_EQ(engine.state().priority, 16);
    EXPECT_EQ(ui.status, "Setting Priority to 16");
    engine.ExecuteLine("'Status [PARAMS]");
    EXPECT_EQ(ui.status, "Status 26");
    engine.ExecuteLine("CLEARPARAMS");
    EXPECT_EQ(engine.state().params, "");
}

TEST_F(EngineTest, FramesFromCommands) {
    Start("");
    struct Case {
        const char* line;
        Bytes sent;  // empty: nothing
    };
    const Case cases[] = {
        // REQUEST: DGN 0xEAFF from 249, priority 6, the DGN's three bytes, five FF.
        {"REQUEST 1FECA",
         {0x00, 0xFF, 0xEA, 0, 0, 6, 8, 0, 0xCA, 0xFE, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // 2026-03-12 12:00:00 is a Thursday (5).
        {"SETCURTIME", {0x00, 0xFE, 0xFF, 1, 0, 5, 8, 0, 26, 3, 12, 5, 12, 0, 0, 0xFF}},
        // The frame line's source address is kept for later lines.
        {":1FFFE  SA:45 01 02", {0x01, 0x45, 0xFE, 0xFF, 1, 0, 6, 2, 0, 1, 2}},
        {"SEND 1FEDB 07", {0x01, 0x45, 0xDB, 0xFE, 1, 0, 6, 1, 0, 7}},
        {"SOURCE FF", {}},
        {"CMD EFXX 01", {0x00, 0x45, 0xEF, 0, 0, 6, 1, 0, 1}},
        // Five characters that are no DGN are not converted.
        {"00000  SA:45 01", {}},
        {"\"Check the SA: 45", {}},
        {"SEND 1FEDB 01 GG", {}},
    };
    for (const Case& c : cases) {
        host.sent.clear();
        engine.ExecuteLine(c.line);
        if (c.sent.empty()) {
            EXPECT_TRUE(host.sent.empty()) << c.line;
        } else {
            ASSERT_EQ(host.sent.size(), 1u) << c.line;
            EXPECT_EQ(host.sent[0], c.sent) << c.line;
        }
    }
    const std::vector<std::string> log = Log();
    EXPECT_EQ(log[0], "Frame line sent from address 45 as: SEND 1FFFE 01 02");
    EXPECT_EQ(log[1], "Command [00000] not recognized <<00000  SA:45 01>>");
    EXPECT_EQ(log[2], "Check the SA: 45");
    EXPECT_EQ(log[3], "Invalid data byte in  1FEDB 01 GG");
}

TEST_F(EngineTest, FramesNoBusCarriesAreLoggedAndNeverDelivered) {
    Start("");
    for (const char* line :
         {"SIMRX 44 40000 01", "SIMRX 44 FFFFFFFF 01", "SIMRX 44 3FFFF 01", "SEND 40000 01",
          "PRIORITY 10", "SEND 1FFFE 01", "PRIORITY 7", "SEND 1FFFE 02"}) {
        engine.ExecuteLine(line);
    }
    ASSERT_EQ(host.delivered.size(), 1u);
    EXPECT_EQ(host.delivered[0].dgn, 0x3FFFFu);
    // Only the frame the transmit path can carry reaches it.
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], (Bytes{0x00, 0xFE, 0xFF, 1, 0, 7, 1, 0, 2}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"DGN above 3FFFF in  44 40000 01",
                                               "DGN above 3FFFF in  44 FFFFFFFF 01",
                                               "Send Tx Error: DGN above 3FFFF in  40000 01",
                                               "Send Tx Error: priority above 7 in  1FFFE 01"}));
}

TEST_F(EngineTest, NumbersTheirFieldCannotHoldAreRefusedNotCut) {
    // Each row runs on a fresh start (target 45, priority 6, from the hub).
    // What reaches the hub: sends, and simulated receptions written as
    // their simulate-receive messages.
    auto rx = [](std::uint8_t source, std::uint32_t dgn, Bytes data) {
        return mailslot::EncodeSimulateReceive(dgn, source, data);
    };
    const Bytes send01 = {0x00, 0xDB, 0xFE, 1, 0, 6, 1, 0, 1};
    struct Case {
        std::vector<std::string> lines;
        std::vector<Bytes> reached;
        std::vector<std::string> log;
    };
    const std::string huge = "99999999999999999999";
    const Case cases[] = {
        {{"PRIORITY 100", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Priority out of range (0 to FF) in PRIORITY 100"}},
        {{"PRIORITY 100000003", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Priority out of range (0 to FF) in PRIORITY 100000003"}},
        {{"PRIORITY -1", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Priority out of range (0 to FF) in PRIORITY -1"}},
        {{"PRIORITY 3", "SEND 1FEDB 01"}, {{0x00, 0xDB, 0xFE, 1, 0, 3, 1, 0, 1}}, {}},
        {{"SOURCE 1FA", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Source address out of range (0 to FF) in SOURCE 1FA"}},
        {{"SOURCE FA", "SEND 1FEDB 01"}, {{0x01, 0xFA, 0xDB, 0xFE, 1, 0, 6, 1, 0, 1}}, {}},
        // An address that is no number would read 0: frames from or to node 0.
        {{"SOURCE ZZ", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Source address is no number in SOURCE ZZ"}},
        {{"TARGET ZZ", "SEND EFXX 01"},
         {{0x00, 0x45, 0xEF, 0, 0, 6, 1, 0, 1}},
         {"ERROR: Target address is no number in TARGET ZZ"}},
        {{"SETPARAMS none", "TARGET [PARAMS]", "SEND EFXX 01"},
         {{0x00, 0x45, 0xEF, 0, 0, 6, 1, 0, 1}},
         {"ERROR: Target address is no number in TARGET [PARAMS]: NONE"}},
        {{":1FFFE  SA:ZZ 01", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Source address is no number in :1FFFE  SA:ZZ 01"}},
        {{"REQUEST 123456789"}, {}, {"ERROR: DGN out of range (0 to 3FFFF) in REQUEST 123456789"}},
        {{"REQUEST 40000"}, {}, {"ERROR: DGN out of range (0 to 3FFFF) in REQUEST 40000"}},
        {{"REQUEST 3FFFF"},
         {{0x00, 0xFF, 0xEA, 0, 0, 6, 8, 0, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         {}},
        {{"TARGET 1FF", "SEND EFXX 01"},
         {{0x00, 0x45, 0xEF, 0, 0, 6, 1, 0, 1}},
         {"ERROR: Target address out of range (0 to FF) in TARGET 1FF"}},
        {{"TARGET 20", "SEND EFXX 01"}, {{0x00, 0x20, 0xEF, 0, 0, 6, 1, 0, 1}}, {}},
        {{"SETPARAMS -" + huge, "TARGET [PARAMS]", "SEND EFXX 01"},
         {{0x00, 0x45, 0xEF, 0, 0, 6, 1, 0, 1}},
         {"ERROR: Target address out of range (0 to 255) in TARGET [PARAMS]: -" + huge}},
        {{"SETPARAMS 256", "TARGET [PARAMS]"},
         {},
         {"ERROR: Target address out of range (0 to 255) in TARGET [PARAMS]: 256"}},
        {{"SETPARAMS 32", "TARGET [PARAMS]", "SEND EFXX 01"},
         {{0x00, 0x20, 0xEF, 0, 0, 6, 1, 0, 1}},
         {}},
        {{"SEND 1FEDB 01 1FF"}, {}, {"ERROR: Data byte out of range (0 to FF) in  1FEDB 01 1FF"}},
        {{"SEND 1FEDB 01 " + huge},
         {},
         {"ERROR: Data byte out of range (0 to FF) in  1FEDB 01 " + huge}},
        {{"SEND 1FEDB 0FF 00"}, {{0x00, 0xDB, 0xFE, 1, 0, 6, 2, 0, 0xFF, 0}}, {}},
        {{"SEND 123456789 01"}, {}, {"Send Tx Error: DGN above 3FFFF in  123456789 01"}},
        {{"CMD 1FEDB 100"}, {}, {"ERROR: Data byte out of range (0 to FF) in  1FEDB 100"}},
        {{"DEFINE x 1FFFD [B1]", "SIMRX 44 1FFFD 00", "MAKE [x == 1] BYSENDING 1FEDB 1FF"},
         {rx(0x44, 0x1FFFD, {0})},
         {"ERROR: Data byte out of range (0 to FF) in  1FEDB 1FF",
          "ERROR: MAKE [x == 1]: its frame was not sent; the script goes on"}},
        // A frame line's five DGN digits and two address digits are
        // exactly that: a longer number there is refused, not cut.
        {{":1FFFE  SA:1FA 01", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Source address out of range (0 to FF) in :1FFFE  SA:1FA 01"}},
        {{"01FFFE SA:45 01"},
         {},
         {"ERROR: Frame line DGN longer than five digits in 01FFFE SA:45 01"}},
        {{":11FFFE  SA:45 01"},
         {},
         {"ERROR: Frame line DGN longer than five digits in :11FFFE  SA:45 01"}},
        {{":1FFFE  SA:45 01"},
         {{0x01, 0x45, 0xFE, 0xFF, 1, 0, 6, 1, 0, 1}},
         {"Frame line sent from address 45 as: SEND 1FFFE 01"}},
        {{":1FFFE  SA:4G 01", "SEND 1FEDB 01"},
         {send01},
         {"ERROR: Source address is no number in :1FFFE  SA:4G 01"}},
        {{":1FFFE  SA:5 01"},
         {{0x01, 0x05, 0xFE, 0xFF, 1, 0, 6, 1, 0, 1}},
         {"Frame line sent from address 05 as: SEND 1FFFE 01"}},
        {{"SIMRX 1FA 1FFFD 01"},
         {},
         {"ERROR: Source address out of range (0 to FF) in  1FA 1FFFD 01"}},
        {{"SIMRX 44 1FFFD 01 100"},
         {},
         {"ERROR: Data byte out of range (0 to FF) in  44 1FFFD 01 100"}},
        {{"SIMRX 44 1FFFD 01 FF"}, {rx(0x44, 0x1FFFD, {1, 0xFF})}, {}},
        // A variable whose DGN or instance its field cannot hold follows
        // nothing, rather than a DGN or every instance the line did not name.
        {{"DEFINE v 1FFFD:1FF [B2]", "SIMRX 44 1FFFD 05 07", "IF [v == 7] {SEND 1FEDB 01}"},
         {rx(0x44, 0x1FFFD, {5, 7})},
         {"ERROR: Instance out of range (0 to FF) in  v 1FFFD:1FF [B2]"}},
        {{"DEFINE v 1FFFD:05:100 [B2]", "SIMRX 44 1FFFD 05 07", "IF [v == 7] {SEND 1FEDB 01}"},
         {rx(0x44, 0x1FFFD, {5, 7})},
         {"ERROR: Instance out of range (0 to FF) in  v 1FFFD:05:100 [B2]"}},
        {{"MONITOR v 100000001FFFD:05 [B2]", "SIMRX 44 1FFFD 05 07", "IF [v == 7] {SEND 1FEDB 01}"},
         {rx(0x44, 0x1FFFD, {5, 7})},
         {"ERROR: DGN out of range (0 to 3FFFF) in  v 100000001FFFD:05 [B2]"}},
        {{"DEFINE v 1FFFD:05 [B2]", "SIMRX 44 1FFFD 05 07", "IF [v == 7] {SEND 1FEDB 01}"},
         {rx(0x44, 0x1FFFD, {5, 7}), send01},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        Start("");
        host.sent.clear();
        host.delivered.clear();
        for (const std::string& line : c.lines) {
            engine.ExecuteLine(line);
        }
        std::vector<Bytes> reached;
        for (const rvc::CookedFrameRecord& record : host.delivered) {
            reached.push_back(rx(record.source, record.dgn,
                                 Bytes(record.payload().begin(), record.payload().end())));
        }
        reached.insert(reached.end(), host.sent.begin(), host.sent.end());
        EXPECT_EQ(reached, c.reached);
        EXPECT_EQ(Log(), c.log);
    }
    engine.ExecuteLine("GRAPHSTART 5000 10");
    EXPECT_EQ(ui.graphs.back(), std::make_pair(2000, 10));
    EXPECT_EQ(Log().back(), "WARNING: Graph size kept within 1 to 2000 in GRAPHSTART 5000 10");
}

TEST_F(EngineTest, VariablesAndFormats) {
    Start("");
    for (const char* line :
         {"DEFINE x 1FFFD [B1]", "MONITOR m 1FFFD [B2] \"Shown\"", "COUNTER n",
          "CONSTANT c \"one\"", "FORMULA f {N 2 *}", "INCREMENT n", "INCREMENT n", "UPDATE f",
          "CONSTANT c \"two\"", "FORMAT x \"%6.1f\"", "FORMAT m \"%d\"", "FORMAT n \"SDEC\"",
          "FORMAT c \"SECONDS\"", "RESET x", "DEFINE bad 1FFFD [B0]"}) {
        engine.ExecuteLine(line);
    }
    EXPECT_EQ(Value("F"), "       4.000");
    EXPECT_EQ(Value("C"), "two");
    {
        auto vars = variables.Lock();
        EXPECT_EQ(vars.FindDatum("X")->format, "%6.1f");
        EXPECT_EQ(vars.FindDatum("M")->format, "%3.0f");  // %D was refused
        EXPECT_EQ(vars.FindDatum("N")->formatKind, script::FormatKind::SecondsDecimal);
        EXPECT_EQ(vars.FindDatum("C")->formatKind, script::FormatKind::Seconds);
    }
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "ERROR: Format [%D] has no f character");
    EXPECT_EQ(log[1].rfind("ERROR: Format [%D] refused", 0), 0u);
    EXPECT_EQ(log[2], "ERROR: Event [X] not recognized");  // the variable was reset all the same
    EXPECT_EQ(log[3].rfind("ERROR: Invalid field [B0]", 0), 0u);

    bool rebuild = false;
    std::vector<ScriptEngine::Row> rows = engine.TakeRowUpdates(&rebuild);
    EXPECT_TRUE(rebuild);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "Shown\tN/D\t0");
    EXPECT_TRUE(engine.TakeRowUpdates(&rebuild).empty());
    EXPECT_FALSE(rebuild);
    engine.ExecuteLine("MAKEVISIBLE n");
    rows = engine.TakeRowUpdates(&rebuild);
    EXPECT_TRUE(rebuild);
    EXPECT_EQ(rows.size(), 2u);
}

TEST_F(EngineTest, DefinitionsPassedAgainKeepTheirVariableAndRow) {
    Start(
        "@top\n"
        "MONITOR v 1FEDA:01 [B3] \"Level\"\n"
        "DEFINE d 1FEDA:01 [B2]\n"
        "COUNTER n\n"
        "INCREMENT n\n"
        "BUTTON \"Go\" {\"pressed}\n"
        "GOTO top\n");
    auto count = [&] { return variables.Lock().items().size(); };
    bool rebuild = false;
    Tick(7);  // the first pass
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(engine.TakeRowUpdates(&rebuild).size(), 2u);
    engine.ExecuteLine("SIMRX 44 1FEDA 01 00 05");
    Tick(7 * 20);  // twenty passes more (the label's line runs too)
    EXPECT_EQ(count(), 4u);
    // The same definitions change nothing: no rebuild, the counter counts
    // on and the level keeps its value.
    std::vector<ScriptEngine::Row> rows = engine.TakeRowUpdates(&rebuild);
    EXPECT_FALSE(rebuild);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "Level\t  5\t1");
    EXPECT_EQ(Value("N"), "21");

    // A different definition of a name takes its place and its row.
    engine.ExecuteLine("MONITOR v 1FEDA:02 [B3] \"Other\"");
    engine.ExecuteLine("SIMRX 44 1FEDA 02 00 07");
    EXPECT_EQ(count(), 4u);
    rows = engine.TakeRowUpdates(&rebuild);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].index, 0u);
    EXPECT_EQ(rows[0].text, "Other\t  7\t1");
    engine.ExecuteLine("SIMRX 44 1FEDA 01 00 09");
    EXPECT_EQ(Value("V"), "  7");  // the old definition is gone
    EXPECT_EQ(Value("D"), "  0");
}

TEST_F(EngineTest, WaitTakesTenTimesItsArgumentPlusOneTick) {
    struct Case {
        const char* script;
        int ticks;  // ticks from the WAIT line to the next line
    };
    for (const Case& c : {Case{"WAIT 0\n\"after\n", 1}, Case{"wait 3\n\"after\n", 31}}) {
        Start(c.script);
        Tick();  // reads WAIT
        EXPECT_TRUE(engine.waiting());
        EXPECT_EQ(engine.buttons(), (ScriptEngine::Buttons{true, true, true, false, false}));
        int ticks = 0;
        while (Log().empty() && ticks < 100) {
            Tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.script;
    }
}

TEST_F(EngineTest, MakeWaitsForItsTestAndRetrySendsAgain) {
    Start(
        "DEFINE x 1FFFD:01 [B2]\n"
        "SIMRX 44 1FFFD 01 00\n"
        "MAKE [x == 1] BYSENDING 1FFFC 01 01\n"
        "\"made\n"
        "MAKE [x == 1] BYSENDING 1FFFC 01 01\n"
        "\"again\n"
        "MAKE [x == 2] bysending 1FFFC 01 02\n"
        "\"two\n");
    Tick(3);
    EXPECT_TRUE(engine.waiting());
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(engine.buttons(), (ScriptEngine::Buttons{true, true, true, false, false}));
    Tick(5);
    engine.Retry();
    EXPECT_EQ(host.sent.size(), 2u);
    EXPECT_TRUE(engine.waiting());
    engine.ExecuteLine("SIMRX 44 1FFFD 01 01");
    Tick();
    EXPECT_FALSE(engine.waiting());
    EXPECT_EQ(Log(), std::vector<std::string>{"made"});
    Tick(2);  // already true: no frame, no wait
    EXPECT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(Log().back(), "again");
    Tick();  // lower-case bysending: the test alone, without Retry
    EXPECT_TRUE(engine.waiting());
    EXPECT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(engine.buttons(), (ScriptEngine::Buttons{true, false, true, false, false}));
    engine.Continue();
    Tick();
    EXPECT_EQ(Log().back(), "two");
}

// A MAKE ... BYSENDING on a value nobody has just reported (never heard,
// reset by the script, or its node silent) asks the node for it and lets
// the answer decide; with no answer it sends nothing, says it cannot tell
// and the run goes on, and the run's end says the MAKE was not met. A late
// report still decides.
TEST_F(EngineTest, AMakeOnAValueNotCurrentAsksForItAndTheAnswerDecides) {
    const Bytes request = {0xFD, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes askAll = mailslot::EncodeSendFrame(0xEAFF, 6, request);
    const Bytes askNode = mailslot::EncodeSendFrame(0xEA44, 6, request);
    const Bytes command = mailslot::EncodeSendFrame(0x1FFFC, 6, Bytes{0x01, 0x01});
    const std::string cannotTell =
        "ERROR: MAKE [x == 1]: cannot tell whether the test holds, its value was not "
        "reported: frame not sent; the script goes on";
    struct Case {
        const char* name;
        std::string before;  // script lines before the MAKE
        const char* answer;  // nullptr: none
        std::vector<Bytes> sent;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"never heard, answered as met", "", "SIMRX 44 1FFFD 01 01", {askAll}, {"after"}},
        {"never heard, answered as not met", "", "SIMRX 44 1FFFD 01 00", {askAll, command}, {}},
        // Asked once more at the script's end, where the run waits for it.
        {"never heard, no answer",
         "",
         nullptr,
         {askAll, askAll},
         {"ERROR: No node answers DGN 1FFFD (no answer to REQUEST within 4 s): X reads N/D",
          cannotTell, "after"}},
        {"reset by the script",
         "SIMRX 44 1FFFD 01 00\nRESET x\n",
         "SIMRX 44 1FFFD 01 01",
         {askNode},
         {"ERROR: Event [X] not recognized", "after"}},
        {"its node silent",
         "SIMRX 44 1FFFD 01 00\nWAIT " + std::to_string(ScriptEngine::kSilentNodeMs / 1000) + "\n",
         nullptr,
         {askNode, askNode},
         {"ERROR: Node 44 is not answering (DGN 1FFFD: no frame of any DGN for 30 s): X reads N/D",
          cannotTell, "after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start("MONITOR x 1FFFD:01 [B2] \"X\"\n" + c.before +
              "MAKE [x == 1] BYSENDING 1FFFC 01 01\n\"after\n");
        host.sent.clear();
        for (int ticks = 0; host.sent.empty() && ticks < 1000; ++ticks) {
            Tick();
        }
        // Waiting for the answer: nothing but the request went out.
        EXPECT_EQ(host.sent, std::vector<Bytes>(c.sent.begin(), c.sent.begin() + 1));
        if (c.answer != nullptr) {
            engine.ExecuteLine(c.answer);
        }
        // Past the answer's bound when none comes; else before a resend.
        Tick(c.answer == nullptr ? static_cast<int>(ScriptEngine::kRequestWaitMs / 100) + 2 : 5);
        EXPECT_EQ(host.sent, c.sent);
        EXPECT_EQ(Log(), c.log);
    }

    // No answer: the run goes on, and its end waits for the MAKE; Continue
    // ends that wait, and the run's end says the MAKE was not met.
    Start("MONITOR x 1FFFD:01 [B2] \"X\"\nMAKE [x == 1] BYSENDING 1FFFC 01 01\n\"past\n");
    Tick(50);
    EXPECT_EQ(ui.status, "Script End: waiting for 1 MAKE command: [x == 1]");
    engine.Continue();
    RunToEnd();
    EXPECT_EQ(ui.status, "Script Ended: MAKE Not Met");
    EXPECT_EQ(Log().back(), "ERROR: MAKE [x == 1] was not met in this run");

    // A report after the bound decides: its value not met, the frame goes.
    Start("MONITOR x 1FFFD:01 [B2] \"X\"\nMAKE [x == 1] BYSENDING 1FFFC 01 01\n\"after\n");
    Tick(50);
    host.sent.clear();
    engine.ExecuteLine("SIMRX 44 1FFFD 01 00");
    Tick();
    EXPECT_EQ(host.sent, std::vector<Bytes>{command});
    engine.ExecuteLine("SIMRX 44 1FFFD 01 01");
    RunToEnd();
    EXPECT_EQ(ui.status, "Script Complete");
    EXPECT_EQ(Log().back(), "MAKE [x == 1] met after the script went on");

    // A value on a DGN sent to one node alone (a clone file's polled page)
    // is no REQUEST's to ask: never reported, its frame goes at once, as the
    // file names it, and the node's answer decides.
    Start("DEFINE page EFF9:10 [B3]\nMAKE [page == 45] BYSENDING EF92 10 FF 2D\n\"cloned\n");
    host.sent.clear();
    Tick(2);
    EXPECT_EQ(host.sent,
              std::vector<Bytes>{mailslot::EncodeSendFrame(0xEF92, 6, Bytes{0x10, 0xFF, 0x2D})});
    engine.ExecuteLine("SIMRX 92 EFF9 10 FF 2D");
    RunToEnd();
    EXPECT_EQ(ui.status, "Script Complete");
    EXPECT_EQ(Log(), std::vector<std::string>{"cloned"});
}

// A MAKE sends its frame once. A report that still reads as before the
// frame proves nothing within the effect bound (it may have crossed the
// frame); past it the node is asked, and an answer that still reads as
// before sends the frame again. Retry sends it at once; a frame text that
// cannot be sent is reported, and its MAKE ends at once, not met.
TEST_F(EngineTest, AMakeSendsAgainOnlyOnEvidenceThatItsFrameHadNoEffect) {
    const Bytes command = mailslot::EncodeSendFrame(0x1FFFC, 6, Bytes{0x01, 0x01});
    const Bytes ask =
        mailslot::EncodeSendFrame(0xEA44, 6, Bytes{0xFD, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Start(
        "DEFINE x 1FFFD:01 [B2]\n"
        "SIMRX 44 1FFFD 01 00\n"
        "MAKE [x == 1] BYSENDING 1FFFC 01 01\n"
        "\"made\n"
        "MAKE [x == 2] BYSENDING 0 01\n");
    Tick(3);
    ASSERT_EQ(host.sent, std::vector<Bytes>{command});
    const int bound = static_cast<int>(MakeJudge::kEffectMs / 100);
    for (int tick = 0; tick < bound - 2; ++tick) {
        if (tick % 5 == 0) {
            engine.ExecuteLine("SIMRX 44 1FFFD 01 00");  // statuses as before
        }
        Tick();
    }
    EXPECT_EQ(host.sent, std::vector<Bytes>{command});
    Tick(2);
    EXPECT_EQ(host.sent, (std::vector<Bytes>{command, ask}));
    engine.ExecuteLine("SIMRX 44 1FFFD 01 00");  // the answer: as before
    Tick();
    EXPECT_EQ(host.sent, (std::vector<Bytes>{command, ask, command}));
    engine.Retry();  // at once
    EXPECT_EQ(host.sent.size(), 4u);
    Tick(9);
    EXPECT_EQ(host.sent.size(), 4u);
    engine.ExecuteLine("SIMRX 44 1FFFD 01 01");
    Tick();
    EXPECT_FALSE(engine.waiting());
    Tick(4 * bound);
    EXPECT_EQ(host.sent.size(), 4u);
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "made", "Could not parse DGN in  0 01",
                         "ERROR: MAKE [x == 2]: its frame was not sent; the script goes on",
                         "ERROR: MAKE [x == 2] was not met in this run"}));
}

// A value whose node has stopped sending reads N/D, its row is marked and
// the log names the node, whichever way the silence shows: no frame at all
// from the node for the silence bound, no answer to a REQUEST, or gone from
// the device list. No test is met on the old value; the next frame makes it
// fresh.
TEST_F(EngineTest, AValueWhoseNodeStoppedSendingReadsNotAvailable) {
    struct Case {
        const char* reason;
        int framesBefore;  // a second apart
        std::function<void()> fallSilent;
        int notBefore;  // ticks after which it still reads its value (-1: any)
        int by;         // ticks after which it reads N/D
    };
    // The last frame was heard on the tick after it, 1 s before silence.
    const int silentTicks = static_cast<int>(ScriptEngine::kSilentNodeMs / 100) - 10;
    const Case cases[] = {
        {"no frame of any DGN for 30 s", 3, [] {}, silentTicks, silentTicks + 1},
        {"no answer to REQUEST within 4 s", 1,
         [&] {
             engine.ExecuteLine("REQUEST 1FFFD");
             // The value from before the request proves nothing.
             engine.ExecuteLine("IF [x == 1] {\"met after the request}");
         },
         39, 40},
        // The device list is looked at each second.
        {"gone from the device list", 2, [&] { host.devices.clear(); }, -1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        RVCDevice listed;
        listed.sourceAddress = 0x44;
        host.devices = {listed};
        Start("MONITOR x 1FFFD:01 [B2] \"X\"\nIDLE\n");
        Tick(2);
        for (int i = 0; i < c.framesBefore; ++i) {
            engine.ExecuteLine("SIMRX 44 1FFFD 01 01");
            Tick(10);
        }
        ASSERT_EQ(Value("X"), "  1");
        c.fallSilent();
        if (c.notBefore >= 0) {
            Tick(c.notBefore);
            EXPECT_EQ(Value("X"), "  1") << "not before its bound";
        }
        Tick(c.by - std::max(c.notBefore, 0));
        EXPECT_EQ(Value("X"), "N/D");
        engine.ExecuteLine("IF [x == 1] {\"met on an old value}");
        EXPECT_EQ(Log(), std::vector<std::string>{"ERROR: Node 44 is not answering (DGN 1FFFD: " +
                                                  std::string(c.reason) + "): X reads N/D"});
        bool rebuild = false;
        const std::vector<ScriptEngine::Row> rows = engine.TakeRowUpdates(&rebuild);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].text, "X\tN/D\t" + std::to_string(c.framesBefore) + "\t(no frames)");

        host.devices = {listed};
        engine.ExecuteLine("SIMRX 44 1FFFD 01 01");
        Tick(10);
        EXPECT_EQ(Value("X"), "  1");
        engine.ExecuteLine("IF [x == 1] {\"met on a new value}");
        EXPECT_EQ(Log().back(), "met on a new value");
        EXPECT_EQ(Log().size(), 2u);
    }

    // A REQUEST answered: the test holds on the answer at once, also when
    // the answer comes before the send has returned (a fast bus, or a
    // script thread held up right after its send).
    for (const bool duringSend : {false, true}) {
        SCOPED_TRACE(duringSend ? "answered during the send" : "answered after the send");
        Start("MONITOR x 1FFFD:01 [B2] \"X\"\nIDLE\n");
        Tick(2);
        engine.ExecuteLine("SIMRX 44 1FFFD 01 01");
        const auto answer = [&] {
            rvc::CookedFrameRecord record;
            record.dgn = 0x1FFFD;
            record.source = 0x44;
            record.length = 2;
            record.data.fill(0xFF);
            record.data[0] = record.data[1] = 0x01;
            variables.OnFrame(record);
        };
        host.duringSend = duringSend ? std::function<void()>(answer) : nullptr;
        engine.ExecuteLine("REQUEST 1FFFD");
        host.duringSend = nullptr;
        if (!duringSend) {
            answer();
        }
        engine.ExecuteLine("IF [x == 1] {\"answered}");
        EXPECT_EQ(Log(), std::vector<std::string>{"answered"});
    }
    // Asked for but never heard: no node answers.
    Start("MONITOR x 1FFFD:01 [B2] \"X\"\nREQUEST 1FFFD\nMAKE [x == 1]\n");
    Tick(60);
    EXPECT_TRUE(engine.waiting());
    EXPECT_EQ(Log(), std::vector<std::string>{
                         "ERROR: No node answers DGN 1FFFD (no answer to REQUEST within 4 s): X "
                         "reads N/D"});
}

// A healthy node's value stays current however rarely it sends it: at its
// 5-s period with command echoes and REQUEST answers between, once from a
// node heard on other DGNs, or only on change; nor does the script's own
// RESETDEVICELIST make it look gone while the list fills again. No "not
// answering" line, every test on the bus's value, and a MAKE already met
// sends nothing.
TEST_F(EngineTest, AValueStaysCurrentWhileItsNodeIsHeard) {
    const std::string full = "SIMRX 83 1FEDA 01 FF C8 00 FF 05 F4 FF";
    const std::string dmRv = "SIMRX 83 1FECA 05 83 FF FF FF FF FF FF";
    RVCDevice listed;
    listed.sourceAddress = 0x83;
    struct Case {
        const char* name;
        std::function<void(int tick)> traffic;  // every 100 ms
    };
    const Case cases[] = {
        {"every 5 s, with echoes and answers",
         [&](int tick) {
             if (tick % 50 == 0 || tick % 50 == 2) {
                 engine.ExecuteLine(full);  // its period, and an echo 0.2 s on
             }
             if (tick % 70 == 3) {
                 engine.ExecuteLine("REQUEST 1FEDA");
             } else if (tick % 70 == 4) {
                 engine.ExecuteLine(full);
             }
         }},
        {"once, then heard on other DGNs",
         [&](int tick) {
             if (tick == 0) {
                 engine.ExecuteLine(full);
             }
             if (tick % 50 == 1) {
                 engine.ExecuteLine(dmRv);
             }
         }},
        {"only on change",
         [&](int tick) {
             if (tick == 0) {
                 engine.ExecuteLine("SIMRX 83 1FEDA 01 FF C7 00 FF 00 F4 FF");
             } else if (tick == 1) {
                 engine.ExecuteLine(full);
             }
             if (tick % 50 == 1) {
                 engine.ExecuteLine(dmRv);
             }
         }},
        {"its device list reset by the script",
         [&](int tick) {
             if (tick % 50 == 0) {
                 engine.ExecuteLine(full);
             }
             if (tick == 100) {
                 host.devices.clear();
                 engine.ExecuteLine("RESETDEVICELIST");
             } else if (tick == 130) {
                 host.devices = {listed};
             }
         }},
    };
    const Bytes toggle = mailslot::EncodeSendFrame(
        0x1FEDB, 6, Bytes{0x01, 0xFF, 0xC8, 0x05, 0xFF, 0x00, 0xFF, 0xFF});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.devices = {listed};
        Start("MONITOR level 1FEDA:01 [B3] \"Level\"\nIDLE\n");
        Tick(2);
        host.sent.clear();
        for (int tick = 0; tick < 3 * static_cast<int>(ScriptEngine::kSilentNodeMs / 100); ++tick) {
            c.traffic(tick);
            Tick();
            if (tick % 10 == 5) {
                engine.ExecuteLine("IF [level != 200] {\"wrong branch}");
                engine.ExecuteLine("MAKE [level == 200] BYSENDING 1FEDB 01 FF C8 05 FF 00 FF FF");
                ASSERT_FALSE(engine.waiting()) << tick;
                ASSERT_EQ(Value("LEVEL"), "200") << tick;
            }
        }
        EXPECT_EQ(Log(), std::vector<std::string>{});
        EXPECT_EQ(std::count(host.sent.begin(), host.sent.end(), toggle), 0);
    }
}

// After a REQUEST, a MAKE lets the answer decide whether its frame is
// needed: none when the answer already holds, at once when it does not,
// and none when no answer comes (nobody can tell whether the test holds:
// the run goes on without it).
TEST_F(EngineTest, AMakeAfterARequestLetsTheAnswerDecideWhetherToSend) {
    Start("MONITOR x 1FFFD:01 [B2] \"X\"\nIDLE\n");
    Tick(2);
    engine.ExecuteLine("SIMRX 44 1FFFD 01 00");
    struct Case {
        const char* make;
        const char* answer;  // none: no answer
        int ticks;
        std::size_t framesAfterRequest;
        bool waiting;
    };
    const Case cases[] = {
        {"MAKE [x == 1] BYSENDING 1FFFC 01 01", "SIMRX 44 1FFFD 01 01", 1, 0, false},
        {"MAKE [x == 2] BYSENDING 1FFFC 01 02", "SIMRX 44 1FFFD 01 01", 1, 1, true},
        {"MAKE [x == 3] BYSENDING 1FFFC 01 03", nullptr, 39, 0, true},
        // Nobody can tell: the run goes on without it.
        {"MAKE [x == 3] BYSENDING 1FFFC 01 03", nullptr, 41, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        engine.Continue();
        host.sent.clear();
        engine.ExecuteLine("REQUEST 1FFFD");
        engine.ExecuteLine(c.make);
        EXPECT_EQ(host.sent.size(), 1u) << "the request alone";
        if (c.answer != nullptr) {
            engine.ExecuteLine(c.answer);
        }
        Tick(c.ticks);
        EXPECT_EQ(host.sent.size(), 1 + c.framesAfterRequest);
        EXPECT_EQ(engine.waiting(), c.waiting);
        engine.ExecuteLine("SIMRX 44 1FFFD 01 00");
    }
}

// Frames sent while no adapter is connected reach no bus: each line that
// sends says so (a MAKE whose frame did not go ends at once), and the run
// does not end as if complete.
TEST_F(EngineTest, FramesSentWithoutAnAdapterAreLoggedAndTheRunDoesNotEndComplete) {
    host.connected = false;
    Start(
        "SEND 1FEDB 01 FF C8\n"
        "REQUEST 1FEDA\n"
        "DEFINE x 1FEDA:01 [B3]\n"
        "SIMRX 83 1FEDA 01 FF 00\n"
        "ONESHOT [3] {ABORT \"timed out\"}\n"
        "MAKE [x == 200] BYSENDING 1FEDB 01 FF C8\n");
    RunToEnd(100);
    EXPECT_EQ(ui.status, "Script Ended: Frames Not Sent");
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(log.begin(), log.begin() + 3),
        (std::vector<std::string>{"ERROR: No adapter connected: frame of DGN 1FEDB not sent",
                                  "ERROR: No adapter connected: frame of DGN 0EAFF not sent",
                                  "ERROR: No adapter connected: frame of DGN 1FEDB not sent"}));
    EXPECT_EQ(log[log.size() - 3],
              "ERROR: MAKE [x == 200]: its frame was not sent; the script goes on");
    EXPECT_EQ(log[log.size() - 2], "ERROR: MAKE [x == 200] was not met in this run");
    EXPECT_EQ(log.back(), "ERROR: 3 frames of this run not sent: no adapter was connected");

    // Connected again: the next run ends complete.
    host.connected = true;
    Start("SEND 1FEDB 01 FF C8\n");
    RunToEnd(10);
    EXPECT_EQ(ui.status, "Script Complete");
    EXPECT_TRUE(Log().empty());
}

TEST_F(EngineTest, ARefusalOfTheScriptsFrameIsLoggedOncePerDgnAndCode) {
    auto acknowledge = [&](std::uint8_t node, std::uint8_t writer, std::uint32_t dgn,
                           std::uint8_t code, bool reservedWriter = false) {
        Acknowledge(node, writer, dgn, code, reservedWriter);
    };
    Start("IDLE\n");
    Tick(2);
    for (int pass = 0; pass < 4; ++pass) {  // a refusal of every write
        engine.ExecuteLine("SEND 1FEDB 01");
        acknowledge(0x45, 0xF9, 0x1FEDB, 1);
        Tick(3);
    }
    EXPECT_EQ(host.sent.size(), 4u);
    engine.ExecuteLine("SEND 1FEDB 01");
    acknowledge(0x45, 0xF9, 0x1FEDB, 6, true);  // another code, an older module's form
    acknowledge(0x45, 0xF9, 0x1FEDB, 0);        // a positive one
    acknowledge(0x45, 0xF9, 0x1FEDA, 1);        // a DGN the script did not send
    acknowledge(0x45, 0x80, 0x1FEDB, 1);        // another sender's frame
    Tick();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "ERROR: Node 45 refused DGN 1FEDB: negative acknowledgement, code 1",
                         "ERROR: Node 45 refused DGN 1FEDB: negative acknowledgement, code 6"}));

    // A request is refused by the DGN requested; a new run logs afresh and
    // forgets what came before it.
    acknowledge(0x45, 0xF9, 0x1FEDB, 1);
    Start("REQUEST 1FECA\nWAIT 1\n");
    Tick();
    acknowledge(0x46, 0xF9, 0x1FECA, 1);
    Tick();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "ERROR: Node 46 refused DGN 1FECA: negative acknowledgement, code 1"}));
}

// A refusal is laid on the oldest unanswered frame of its DGN that its
// leading data bytes can be told by; where two could be meant, both are
// named; one that answers no frame the script sent is another sender's.
TEST_F(EngineTest, ARefusalIsLaidOnTheFrameItAnswers) {
    const std::string refused =
        "ERROR: Node 45 refused DGN 1FEDB: negative acknowledgement, code 1";
    const std::string once = "Node 45 refused DGN 1FEDB with code 1: 1 time in this run";
    const std::string twice = "Node 45 refused DGN 1FEDB with code 1: 2 times in this run";
    const struct {
        const char* what;
        const char* script;  // its SEND lines first, one a tick
        int sends;
        int late;                       // ticks after the sends before the refusals come
        std::vector<std::string> acks;  // data of DGN E8F9 from node 45
        std::vector<std::string> log;
    } cases[] = {
        {"the instance tells two frames apart",
         "SEND 1FEDB 01 FF C8\nSEND 1FEDB 02 FF C8\nWAIT 2\n",
         2,
         0,
         {"01 02 FF FF F9 DB FE 01"},
         {refused, once}},
        {"no instance: both are named, neither is taken",
         "SEND 1FEDB 01 FF C8\nSEND 1FEDB 02 FF C8\nWAIT 2\n",
         2,
         0,
         {"01 FF FF FF F9 DB FE 01"},
         {refused + " (one of the script's frames 01 FF C8; 02 FF C8)", once}},
        {"one frame sent twice is one write",
         "SEND 1FEDB 01 FF C8\nSEND 1FEDB 01 FF C8\nWAIT 2\n",
         2,
         0,
         {"01 FF FF FF F9 DB FE 01"},
         {refused, once}},
        {"each send refused: each refusal is the script's",
         "SEND 1FEDB 01 FF C8\nSEND 1FEDB 01 FF C8\nWAIT 2\n",
         2,
         0,
         {"01 FF FF FF F9 DB FE 01", "01 FF FF FF F9 DB FE 01"},
         {refused, twice}},
        {"more refusals than sends: the others are another sender's",
         "SEND 1FEDB 01 FF C8\nWAIT 2\n",
         1,
         0,
         {"01 FF FF FF F9 DB FE 01", "01 FF FF FF F9 DB FE 01", "01 01 FF FF F9 DB FE 01"},
         {refused, once}},
        {"an instance the script did not send",
         "SEND 1FEDB 01 FF C8\nWAIT 2\n",
         1,
         0,
         {"01 03 FF FF F9 DB FE 01"},
         {}},
        {"a refusal long after the frame was taken",
         "SEND 1FEDB 01 FF C8\nWAIT 3\n",
         1,
         12,
         {"01 FF FF FF F9 DB FE 01"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.script);
        Tick(c.sends + c.late);
        for (const std::string& ack : c.acks) {
            rvc::CookedFrameRecord record;
            record.dgn = 0xE8F9;
            record.source = 0x45;
            record.length = 8;
            std::istringstream bytes(ack);
            for (std::size_t i = 0; i < 8; ++i) {
                unsigned byte = 0;
                bytes >> std::hex >> byte;
                record.data[i] = static_cast<std::uint8_t>(byte);
            }
            variables.OnFrame(record);
        }
        RunToEnd(100);
        EXPECT_EQ(Log(), c.log);
    }
}

// A refusal is logged again when it follows a write that was taken or a
// quiet while, so that every spell of refusals shows; the end of the run
// counts them by node, DGN and code.
TEST_F(EngineTest, EachSpellOfRefusalsIsLoggedAndTheEndCountsThem) {
    const std::string refused =
        "ERROR: Node 45 refused DGN 1FEDB: negative acknowledgement, code 1";
    // Ticks on which each frame the script sends is refused while `refuse`.
    auto run = [&](int ticks, bool refuse) {
        for (int i = 0; i < ticks; ++i) {
            const std::size_t before = host.sent.size();
            Tick();
            if (refuse && host.sent.size() > before) {
                Acknowledge(0x45, 0xF9, 0x1FEDB, 1);
            }
        }
    };
    // A soak: a write each second, refused, taken, refused again.
    Start(
        "ONESHOT [12] {ABORT \"soak over\"}\n"
        "@PASS\n"
        "SEND 1FEDB 01\n"
        "WAIT 1\n"
        "GOTO PASS\n");
    run(40, true);
    run(30, false);
    run(40, true);
    RunToEnd(100);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         refused, refused, "soak over",
                         "Node 45 refused DGN 1FEDB with code 1: 6 times in this run"}));

    // Refusals with no write taken between them: one spell while they keep
    // coming, a new one after a quiet while.
    Start(
        "SEND 1FEDB 01\n"
        "WAIT 2\n"
        "SEND 1FEDB 01\n"
        "WAIT 11\n"
        "SEND 1FEDB 01\n");
    run(200, true);
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  refused, refused, "Node 45 refused DGN 1FEDB with code 1: 3 times in this run"}));
}

// A MAKE it ends was not met, and the run's end says so.
TEST_F(EngineTest, AbortFromAnEventEndsAWaitAnIdleAPauseAndAPendingMake) {
    const std::string unmet = "ERROR: MAKE [x == 1] was not met in this run";
    const struct {
        const char* body;
        const char* status;
        std::vector<std::string> log;
    } cases[] = {
        {"WAIT 100\n", "Script Complete", {"Timed out"}},
        {"IDLE\n", "Script Complete", {"Timed out"}},
        {"PAUSE\n", "Script Complete", {"Timed out"}},
        {"DEFINE x 1FFFD [B1]\nSIMRX 45 1FFFD 00\nMAKE [x == 1] BYSENDING 1FFFC 01\n",
         "Script Ended: MAKE Not Met",
         {"Timed out", unmet}},
        {"DEFINE x 1FFFD [B1]\nMAKE [x == 1]\n",
         "Script Ended: MAKE Not Met",
         {"Timed out", unmet}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        host.sent.clear();
        Start(std::string("ONESHOT [2] {ABORT \"Timed out\"}\n") + c.body + "\"after\n");
        EXPECT_LT(RunToEnd(60), 30);
        EXPECT_FALSE(engine.running());
        EXPECT_EQ(ui.status, c.status);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(engine.buttons(), (ScriptEngine::Buttons{false, false, false, true, true}));
        EXPECT_LE(host.sent.size(), 3u);
    }
}

TEST_F(EngineTest, MalformedAndExtremeLinesNeitherCrashNorStall) {
    const std::string deepIf = [] {
        std::string line;
        for (int i = 0; i < 20000; ++i) {
            line += "IF [PARAMS == 9] {";
        }
        return line + "\"deep" + std::string(20000, '}');
    }();
    const std::string huge = "99999999999999999999";
    // The longest lines first: their log lines push the older ones out.
    const std::string lines[] = {
        std::string(1 << 20, 'A'),
        "\"" + std::string(1 << 20, '['),
        "WAIT -1",
        "WAIT " + huge,
        "WAIT -" + huge,
        "WAIT 9223372036854775807",
        "WAIT 1e300",
        "TARGET " + huge,
        "TARGET -1",
        "TARGET FFFFFFFFFFFFFFFFFFFF",
        "SETPARAMS " + huge,
        "TARGET [PARAMS]",
        "TARGET [TIMER]",
        "PRIORITY " + huge,
        "SOURCE -1",
        "REQUEST -" + huge,
        "GRAPHSTART " + huge + " -" + huge,
        "GRAPHSTART 9223372036854775807 2147483648",
        "DEFINE v 1FFFFFFFFFFFFFFFF:-1:" + huge + " [L~ *1e308 +1e308]",
        "DEFINE w -1 [W1 *-1e308 -1e308] $%99.99f$",
        "FORMAT v \"%99.99f\"",
        "FORMAT v \"%lf %s\"",
        "FORMAT v \"MDEC\"",
        "FORMULA f {1e308 1e308 * 1e308 * 0 / v v * w -}",
        "UPDATE f",
        "UPDATEMEAN f",
        "UPDATESUM f",
        "COUNTER n",
        "GRAPHITEM v -1e308 1e308",
        "GRAPHITEM f 1e999 -1e999",
        "GRAPHITEM w -" + huge + " " + huge,
        "GRAPHITEM f -2147483649 4294967296",
        "GRAPHADVANCE",
        "SEND " + huge + " 01",
        "SEND 1FFFF " + huge + " -1",
        "SIMRX " + huge + " " + huge + " 01",
        "SIMRX -1 -1 -1",
        "SIMRX 45 1FFFD " + huge,
        "ONTIMER t1 [" + huge + "] {\"t1}",
        "ONTIMER t2 [-" + huge + "] {INCREMENT n}",
        "ONTIMER t3 [2147483649] {\"t3}",
        "ONESHOT [4294967297] {\"shot}",
        "ONTIMERGO t4 [9223372036854775807] {GOTO X}",
        "ONEVENT e [v == 1e999] {\"e}",
        "IF [WAIT == " + huge + "] {\"w}",
        "MAKE [v == -" + huge + "] BYSENDING 1FFFC 01",
        "\"[MSTIMER] [TIMER] [v] [w] [f] [n] [TARGET]",
        "'[v]",
        deepIf,
        "MENU " + huge + " \"" + std::string(5000, 'x'),
    };
    Start("IDLE\n", "1 2");
    for (const std::string& line : lines) {
        engine.ExecuteLine(line);
        engine.Continue();
        Tick();
    }
    const std::vector<std::string> log = Log();
    auto logged = [&](const std::string& start) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(logged("WARNING: WAIT " + huge + " is longer than a day"));
    EXPECT_TRUE(logged("WARNING: Period longer than a day: 86400 seconds used in t1 ["));
    // The timers with periods beyond a day do not fire; the negative one
    // fires every second.
    Tick(300);
    EXPECT_FALSE(logged("t1") || logged("t3") || logged("shot"));
    EXPECT_NE(Value("N"), "0");
    EXPECT_TRUE(engine.running());
    engine.ExecuteLine("\"alive");
    EXPECT_EQ(Log().back(), "alive");
}

TEST_F(EngineTest, AWaitBeyondADayWaitsADay) {
    for (const std::string seconds : {"1000000000000000000", "99999999999999999999"}) {
        Start("WAIT " + seconds + "\n\"after\n");
        Tick(50);
        EXPECT_TRUE(engine.waiting()) << seconds;
        EXPECT_EQ(Log(), std::vector<std::string>{"WARNING: WAIT " + seconds +
                                                  " is longer than a day: waiting 86400 seconds"});
    }
}

TEST_F(EngineTest, LabelsAndJumps) {
    Start(
        "@START first\n"
        "\"line 2\n"
        "COUNTER n\n"
        "INCREMENT n\n"
        "IF [n == 2] {GOTO DONE}\n"
        "GOTO START\n"
        "@DONE\n"
        "@LOOP2 more words\n"
        "\"end\n"
        "@START\n");
    ASSERT_EQ(engine.execPoints().size(), 4u);
    EXPECT_EQ(engine.execPoints()[0].name, "START");
    EXPECT_EQ(engine.execPoints()[0].position, 0u);
    EXPECT_EQ(engine.execPoints()[2].name, "LOOP2");
    EXPECT_EQ(engine.execPoints()[2].position, 8u);
    RunToEnd();
    EXPECT_EQ(Log(), (std::vector<std::string>{"line 2", "line 2", "end"}));
    EXPECT_EQ(engine.buttons(), (ScriptEngine::Buttons{false, false, false, true, true}));
    EXPECT_EQ(ui.status, "Script Complete");
}

TEST_F(EngineTest, ReadOnlyScriptsAndLastLinesWithoutLineFeedRun) {
    const std::string path = Write("\"one\n\"two", "ro.scr");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    engine.Start("**" + path, "", 0x45);
    EXPECT_EQ(engine.scriptPath(), path);
    EXPECT_EQ(RunToEnd(), 3);
    EXPECT_EQ(Log(), (std::vector<std::string>{"one", "two"}));

    engine.Start(folder / "missing.scr", "", 0x45);
    EXPECT_EQ(ui.status, "Could not open file.");
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(engine.buttons(), (ScriptEngine::Buttons{false, false, false, true, false}));
}

TEST_F(EngineTest, OverlongLinesAndFilesAreRefusedAndTheLogShowsWhatItCan) {
    const std::size_t limit = ScriptLanguage::kMaxLineLength;
    // The longest line that runs, one longer (refused, its place kept, so
    // that the label after it still lands where it did), then control
    // bytes that the log must not write raw.
    const std::string longest = "\"" + std::string(limit - 1, 'B');
    Start("GOTO on\n" + longest + "\n\"" + std::string(limit, 'C') +
          "\n@on\n\"a\x1B"
          "b\x10"
          "c\x7F\n" +
          longest + "\n");
    RunToEnd();
    const std::string cut = std::string(ScriptEngine::kMaxLogLineLength, 'B') +
                            " ... (cut: " + std::to_string(limit - 1) + " characters in all)";
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"ERROR: Line 3 is longer than 16384 characters: not read",
                                        "a\\x1Bb\\x10c\\x7F", cut}));

    // A file far beyond any script is not read at all.
    const std::string big = Write(std::string(ScriptLanguage::kMaxFileBytes + 1, '\n'), "big.scr");
    engine.Start(big, "", 0x45);
    EXPECT_EQ(ui.status, "Could not open file.");
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(Log(),
              std::vector<std::string>{"ERROR: Script " + big + " is larger than 16 MB: not run"});
}

TEST_F(EngineTest, AScriptOfShortLinesUpToTheBoundStartsAtOnce) {
    // As large as a script may be, in lines as short as lines get: the
    // window thread reads it all before the first tick. The jump crosses
    // every line and lands on the last ones.
    const std::string head = "GOTO end\n";
    const std::string tail = "@end\n\"last\n";
    const std::string path = Write(
        head + std::string(ScriptLanguage::kMaxFileBytes - head.size() - tail.size(), '\n') + tail,
        "short-lines.scr");
    const auto before = qx::kit::ThreadCpuTime();
    engine.Start(path, "", 0x45);
    const auto took = qx::kit::ThreadCpuTime() - before;
    ASSERT_TRUE(engine.running());
    Tick(3);
    EXPECT_EQ(Log(), std::vector<std::string>{"last"});
#if !defined(QX_UNDER_ASAN) && !defined(QX_UNDER_TSAN)
    // A seek a line, or a string a line, took several seconds of the
    // processor here (the thread's own time: a busy machine does not count).
    EXPECT_LT(took, std::chrono::seconds(3));
#endif
    (void)took;
}

TEST_F(EngineTest, RunAgainReadsTheFileAgainWithTheStartersParams) {
    const std::string path = Write("SETPARAMS changed\nGOTO L\n\"skipped\n@L\n\"[PARAMS]\n");
    engine.Start(path, "FIRST", 0x45);
    RunToEnd();
    EXPECT_EQ(Log(), (std::vector<std::string>{"CHANGED"}));
    Write("\"inserted\nGOTO L\n\"skipped\n@L\n\"[PARAMS] again\n");
    engine.RunAgain();
    EXPECT_EQ(ui.status, "Restarting Script");
    EXPECT_EQ(engine.state().params, "FIRST");
    RunToEnd();
    EXPECT_EQ(Log(), (std::vector<std::string>{"CHANGED", "inserted", "FIRST again"}));
}

// A run started again, by the window or by Run Again, keeps nothing of the
// run before: not its variables, its idling, its unsent frames or its
// refusals.
TEST_F(EngineTest, EachRunStartsAfreshWhetherStartedOrRunAgain) {
    const struct Way {
        const char* name;
        bool again;
    } ways[] = {{"Start", false}, {"Run Again", true}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        host.connected = false;
        const std::string path = Write("DEFINE v 1FFFD [B1]\nSEND 1FEDB 01\nIDLE\n");
        engine.Start(path, "P", 0x45);
        Tick(4);
        Acknowledge(0x45, j1939::kHubAddress, 0x1FEDB, 1);
        Tick(2);
        ASSERT_TRUE(engine.idle());
        engine.Abort();
        ASSERT_EQ(Value("V"), "N/D");

        host.connected = true;
        Write("\"[PARAMS]\nSEND 1FEDB 02\n");
        if (way.again) {
            engine.RunAgain();
        } else {
            engine.Start(path, "P", 0x45);
        }
        RunToEnd();
        EXPECT_EQ(ui.status, "Script Complete");
        EXPECT_EQ(Log().back(), "P");
        EXPECT_EQ(Value("V"), "<none>");
    }
}

TEST_F(EngineTest, EscapeAbortsARunningScriptAndClosesAFinishedOne) {
    Start("ONTIMER t [1] {\"tick}\nIDLE\n");
    Tick(2);
    EXPECT_TRUE(engine.idle());
    EXPECT_FALSE(engine.Escape());
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(ui.status, "Script Stopped");
    EXPECT_TRUE(engine.events().empty());
    EXPECT_EQ(engine.buttons(), (ScriptEngine::Buttons{false, false, false, true, true}));
    Tick(30);
    EXPECT_EQ(Log(), std::vector<std::string>{"Script stopped before its end"});
    EXPECT_TRUE(engine.Escape());
}

TEST_F(EngineTest, Events) {
    Start(
        "DEFINE x 1FFFD [B1]\n"
        "ONESHOT [10] {\"shot 1}\n"
        "ONESHOT [10] {\"shot 2}\n"
        "ONEVENT hot [x == 1] {\"hot}\n"
        "ONEVENT bad [x==1] {\"never}\n"
        "IDLE\n");
    Tick(6);
    EXPECT_TRUE(engine.idle());
    // Each second step takes 11 ticks (more than 1000 ms since the last).
    Tick(10 * 11 - 6);
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 3u);  // the malformed test once, then both shots
    EXPECT_EQ(log[0], "Invalid Tag in Expression x==1");
    EXPECT_EQ(log[1], "shot 1");
    EXPECT_EQ(log[2], "shot 2");
    Tick(200);
    EXPECT_EQ(Log().size(), 3u);  // once only

    engine.ExecuteLine("RESET MISSINGTAG");  // the first of the two
    Tick(11 * 10);
    EXPECT_EQ(Log().back(), "shot 1");
    EXPECT_EQ(Log().size(), 4u);

    engine.ExecuteLine("SIMRX 44 1FFFD 01");
    Tick();
    EXPECT_EQ(Log().back(), "hot");
    Tick(5);
    engine.ExecuteLine("RESET hot");  // fires again while still true
    Tick();
    EXPECT_EQ(Log().size(), 6u);
    engine.ExecuteLine("SUSPEND hot");
    engine.ExecuteLine("SIMRX 44 1FFFD 00");
    Tick();
    engine.ExecuteLine("SIMRX 44 1FFFD 01");
    Tick();
    EXPECT_EQ(Log().size(), 6u);
    engine.ExecuteLine("RESUME hot");
    Tick();
    EXPECT_EQ(Log().size(), 7u);
}

TEST_F(EngineTest, GoEventsJumpAtOnceWhenIdleElseAtTheNextIdle) {
    Start(
        "COUNTER n\n"
        "ONEVENTGO go [n == 1] {GOTO TARGET}\n"
        "INCREMENT n\n"
        "\"busy\n"
        "IDLE\n"
        "\"not reached\n"
        "@TARGET\n"
        "\"jumped\n"
        "COUNTER m\n"
        "ONEVENTGO go2 [m == 1] {GOTO SECOND}\n"
        "IDLE\n"
        "@SECOND\n"
        "\"second\n");
    Tick(3);  // the event fires while busy: queued
    Tick(3);  // IDLE takes the queued jump
    EXPECT_EQ(Log(), (std::vector<std::string>{"busy", "jumped"}));
    Tick(3);
    EXPECT_TRUE(engine.idle());
    engine.ExecuteLine("INCREMENT m");
    Tick();  // idle: the jump happens at once
    EXPECT_FALSE(engine.idle());
    Tick();
    EXPECT_EQ(Log().back(), "second");
}

TEST_F(EngineTest, LoopKeepsItsEventsWithoutAddingThemAgain) {
    Start(
        "COUNTER n\n"
        "ONTIMER t [0] {INCREMENT n}\n"
        "ONEVENT e [n == 1] {\"one}\n"
        "IF [PARAMS == DONE] {ABORT}\n"
        "SETPARAMS DONE\n"
        "LOOP\n");
    Tick(9);  // the second pass went over both event lines again
    EXPECT_EQ(engine.events().size(), 2u);
    RunToEnd();
    EXPECT_EQ(engine.events().size(), 0u);  // the events go when the script ends

    // Another line, even of the same name, is an event of its own.
    Start(
        "ONTIMER t [0] {\"x}\nONTIMER t [1] {\"x}\nIF [PARAMS == DONE] {IDLE}\nSETPARAMS "
        "DONE\nLOOP\n");
    Tick(100);
    EXPECT_TRUE(engine.idle());
    ASSERT_EQ(engine.events().size(), 2u);
    engine.ExecuteLine("SUSPEND T");
    EXPECT_FALSE(engine.events()[0].enabled);
    EXPECT_TRUE(engine.events()[1].enabled);
}

// A one-shot line passed again by a GOTO loop arms its item again: it fires
// once per pass, a per-pass time limit never ends a pass that keeps within
// it, and the list of items stays as long as the script's lines.
TEST_F(EngineTest, AOneShotInALoopFiresOncePerPass) {
    Start(
        "COUNTER n\n"
        "@PASS\n"
        "INCREMENT n\n"
        "ONESHOT [1] {\"shot [n]}\n"
        "ONESHOT [5] {ABORT \"timed out\"}\n"
        "WAIT 2\n"
        "IF [n == 5] {ABORT \"five passes\"}\n"
        "GOTO PASS\n");
    std::size_t most = 0;
    for (int i = 0; i < 200 && engine.running(); ++i) {
        Tick();
        most = std::max(most, engine.events().size());
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"shot 1", "shot 2", "shot 3", "shot 4", "shot 5",
                                               "five passes"}));
    EXPECT_EQ(most, 2u);

    // A pass that outlasts its limit is ended by it.
    Start(
        "@PASS\n"
        "ONESHOT [3] {ABORT \"timed out\"}\n"
        "WAIT 5\n"
        "GOTO PASS\n");
    RunToEnd(100);
    EXPECT_EQ(Log(), std::vector<std::string>{"timed out"});
}

TEST_F(EngineTest, TheLogKeepsItsNewestLines) {
    Start("");
    const std::string filler(999, 'x');
    const int lines = static_cast<int>(ScriptEngine::kLogCapacity / 1000) + 500;
    for (int i = 0; i < lines; ++i) {
        engine.ExecuteLine("\"" + std::to_string(i) + " " + filler);
    }
    const std::vector<std::string>& log = engine.logLines();
    std::size_t characters = 0;
    for (const std::string& line : log) {
        characters += line.size();
    }
    EXPECT_LE(characters, ScriptEngine::kLogCapacity);
    EXPECT_GT(characters, ScriptEngine::kLogCapacity / 2);
    EXPECT_EQ(ui.dropped + log.size(), static_cast<std::size_t>(lines) + 1);  // + the open line
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], std::to_string(lines - 1) + " " + filler);
    EXPECT_EQ(log.back(), "");
}

// An IF runs nested as deep as the bound allows; one level more is named
// with the bound, not run.
TEST_F(EngineTest, AnIfNestedPastTheBoundIsNamedWithIt) {
    Start("IDLE\n");
    Tick(3);
    engine.ExecuteLine("SETPARAMS X");
    const auto nested = [](int levels) {
        std::string line = "\"deep";
        for (int i = 0; i < levels; ++i) {
            line = "IF [PARAMS == X] {" + line + "}";
        }
        return line;
    };
    engine.ExecuteLine(nested(ScriptEngine::kMaxNesting));
    EXPECT_EQ(Log().back(), "deep");
    engine.ExecuteLine(nested(ScriptEngine::kMaxNesting + 1));
    EXPECT_TRUE(Log().back().starts_with("ERROR: IF nested deeper than 16: not run in IF"))
        << Log().back();
}

TEST_F(EngineTest, NestingAndEventsAddedDuringThePassAreBounded) {
    Start(
        "ONEVENT t [PARAMS == X] {TRIGGER T}\n"
        "ONEVENT grow [PARAMS == X] {ONEVENT more [PARAMS == X]}\n"
        "IDLE\n");
    Tick(3);
    engine.ExecuteLine("TRIGGER T");
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ERROR: Event [T] triggers itself: nesting stopped at 16");
    engine.ExecuteLine("SETPARAMS X");
    Tick();  // both fire; the item added by "grow" waits for the next pass
    ASSERT_EQ(engine.events().size(), 3u);
    EXPECT_EQ(engine.events()[2].lastResult, 0);
    Tick();
    EXPECT_EQ(engine.events().size(), 3u);
    EXPECT_EQ(engine.events()[2].lastResult, 1);
}

TEST_F(EngineTest, MenuAndParameterEntry) {
    Start("", "a b");
    ui.menuAnswer = "xyz";
    engine.ExecuteLine("MENU AB \"Choice one\" XYZ \"Choice two\"");
    EXPECT_EQ(ui.menus.back(), " AB \"Choice one\" XYZ \"Choice two\"");
    EXPECT_EQ(engine.state().params, "A B XYZ");
    EXPECT_TRUE(engine.running());
    ui.menuAnswer.reset();
    engine.ExecuteLine("SETPARAMS q");
    engine.ExecuteLine("CLEARPARAMS");
    engine.ExecuteLine("ASKFORPARAMS");
    EXPECT_EQ(engine.state().params, "");
    ui.paramsAnswer = "new one";
    engine.ExecuteLine("ASKFORPARAMS");
    EXPECT_EQ(engine.state().params, "NEW ONE");
    EXPECT_EQ(ui.asked.back(), "");
}

TEST_F(EngineTest, Graph) {
    Start("");
    engine.ExecuteLine("DEFINE v 1FFFD [W1 *0.5]");
    engine.ExecuteLine("GRAPHSTART 0 -5");
    ASSERT_EQ(ui.graphs.size(), 1u);
    EXPECT_EQ(ui.graphs[0], std::make_pair(1, 1));
    engine.ExecuteLine("GRAPHSTART 100 80");
    EXPECT_EQ(ui.graphs[1], std::make_pair(100, 80));
    EXPECT_EQ(ui.closesEnabled, 1);
    engine.ExecuteLine("GRAPHITEM nothing 1 2");
    EXPECT_EQ(Log().back(), "NOTHING not defined for graphing.");
    engine.ExecuteLine("GRAPHITEM v 5 5.9");  // bounds 5 and 5: ignored
    EXPECT_TRUE(ui.items.empty());
    for (int i = 0; i < 9; ++i) {
        engine.ExecuteLine("GRAPHITEM v 10.9 15.9");
    }
    EXPECT_EQ(ui.items, (std::vector<std::uint32_t>(ScriptEngine::kGraphColours.begin(),
                                                    ScriptEngine::kGraphColours.end())));
    struct Case {
        std::uint32_t raw;
        std::uint32_t plotted;
    };
    for (const Case& c : {Case{25, 50}, Case{18, 0}, Case{40, 200}, Case{34, 140}}) {
        SetRaw("V", c.raw);
        ui.values.clear();
        engine.ExecuteLine("GRAPHADVANCE");
        ASSERT_EQ(ui.values.size(), 8u);
        EXPECT_EQ(ui.values[0].second, c.plotted) << c.raw;
    }
    // A value whose frames have stopped is not plotted.
    variables.Lock().FindDatum("V")->ageing.value.Lost(toolkit::NotCurrent::kSilence);
    ui.values.clear();
    engine.ExecuteLine("GRAPHADVANCE");
    EXPECT_TRUE(ui.values.empty());
    variables.Lock().FindDatum("V")->ageing.value.Heard();
    // LOOP deletes the variable: its slots are skipped, not read.
    engine.ExecuteLine("LOOP");
    ui.values.clear();
    engine.ExecuteLine("GRAPHADVANCE");
    EXPECT_TRUE(ui.values.empty());
    EXPECT_EQ(ui.advances, 6);
    // The user closed the window: the commands do nothing.
    ui.graphAlive = false;
    engine.ExecuteLine("GRAPHADVANCE");
    EXPECT_EQ(ui.advances, 6);
    engine.Close();
    EXPECT_EQ(ui.closesEnabled, 2);
}

TEST_F(EngineTest, SaveAndPrintTheLog) {
    Start("");
    engine.ExecuteLine("\"first");
    engine.ExecuteLine("\"second");
    ui.logFile = folder / "saved";
    engine.SaveLogButton();
    const std::string text = qx::kit::ReadFile(folder / "saved.log");
    EXPECT_EQ(text, "first\r\nsecond\r\n\r\n");
    EXPECT_EQ(ui.status, "Saved " + folder / "saved.log");

    engine.ExecuteLine("SAVE " + folder / "t[TARGET].txt");
    EXPECT_TRUE(std::filesystem::exists(folder / "t 69.txt"));
    engine.ExecuteLine("SAVE " + folder / "none/x.log");
    // The failure gives its reason, in the box and on the status line.
    const std::string why =
        "Error Trying to Initialize File (" + folder / "none/x.log): No such file or directory.";
    EXPECT_EQ(ui.boxes.back(), "Error: " + why);
    EXPECT_EQ(ui.status, why);

    // The window prints without waiting and hands the result back.
    const std::size_t boxes = ui.boxes.size();
    engine.PrintLog();
    EXPECT_EQ(ui.printed.back(), "first\r\nsecond\r\n\r\n");
    EXPECT_EQ(ui.status, "Printing");
    engine.PrintFinished(true, "");
    EXPECT_EQ(ui.status, "Log sent to the printer");
    EXPECT_EQ(ui.boxes.size(), boxes);
    engine.PrintLog();
    engine.PrintFinished(false, "no printer");
    EXPECT_EQ(ui.status, "Printing failed");
    EXPECT_EQ(ui.boxes.back(), "Error: Error Trying to Print the Log: no printer");
}

TEST_F(EngineTest, ExecuteButtonsAndDeviceList) {
    Start("");
    engine.ExecuteLine("EXECUTE \"tool.exe\"  -a 1 ");
    engine.ExecuteLine("EXECUTE \"missing\"");
    EXPECT_EQ(host.executed, (std::vector<std::string>{"tool.exe|-a 1 ", "missing|"}));
    std::vector<std::string> log = Log();
    EXPECT_EQ(log[0], "Started tool.exe -a 1 ");
    EXPECT_EQ(log[1], "ERROR: Could not start missing: refused");

    engine.ExecuteLine("MONITOR m 1FFFD [B1]");
    engine.ExecuteLine("BUTTON \"Press\" {\"pressed}");
    engine.RowClicked(0);
    EXPECT_EQ(Log().size(), 2u);
    engine.RowClicked(1);
    EXPECT_EQ(Log().back(), "pressed");
    EXPECT_EQ(ui.status, "Executing \"pressed");

    engine.ExecuteLine("RESETDEVICELIST");
    EXPECT_EQ(host.resets, 1);
    engine.ExecuteLine("PAUSE");
    EXPECT_TRUE(engine.paused());
    EXPECT_TRUE(engine.buttons().continueEnabled);
    engine.Continue();
    EXPECT_FALSE(engine.paused());
}

}  // namespace

}  // namespace qx::hub

namespace qx::hub {
namespace {

// A script from any editor runs every line it holds; one whose lines all
// did nothing does not end as if it had run.
TEST_F(EngineTest, ScriptsFromEveryEditorRunEveryLine) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"CR alone", "COUNTER n\r\"one\r\"two\r"},
        {"UTF-8 mark and CR LF",
         "\xEF\xBB\xBF"
         "COUNTER n\r\n\"one\r\n\"two"},
        {"tab after the keyword", "COUNTER\tn\n\"one\n\"two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.text);
        RunToEnd();
        EXPECT_EQ(Log(), (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(ui.status, "Script Complete");
    }
    Start(": only a comment\r\n\r\n");
    RunToEnd();
    EXPECT_EQ(ui.status, "Script Ended: No Line Ran");
    EXPECT_EQ(Log().back(), "Script " + (folder / "test.scr") + ": no line of it ran.");

    const std::string utf16 = Write(std::string("\xFF\xFE\"\0a\0", 6), "wide.scr");
    engine.Start(utf16, "", 0x45);
    EXPECT_EQ(ui.status, "Could not open file.");
    EXPECT_EQ(Log().back(), "ERROR: Script " + utf16 +
                                " was not read: it is UTF-16 text, not 8-bit text. Not run.");
}

}  // namespace
}  // namespace qx::hub

namespace qx::hub {

namespace {

// A desktop whose decimal mark is a comma reads and prints a script's
// numbers as any other: a scaled value, its tests, formulas, time texts and
// the timer. Read with the comma's rules, the scale 0.5 would read 0, the
// level 1 whatever the dimmer says, a MAKE on 0 would count as met and its
// toggle never go.
TEST_F(EngineTest, NumbersReadAndPrintTheSameUnderACommaLocale) {
    const qx::kit::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no " << qx::kit::CommaLocale::kName << " locale";
    Start(
        "DEFINE level 1FEDA:01 [B3 * 0.5 + 1.5] $%5.1f$ \"Dimmer 1\"\n"
        "DEFINE run 1FEDA:02 [B3] $SDEC$\n"
        "FORMULA twice {level 2.5 *}\n"
        "IDLE\n");
    Tick(4);
    engine.ExecuteLine("SIMRX 83 1FEDA 01 FF 32 00 FF 05 F4 FF");
    engine.ExecuteLine("SIMRX 83 1FEDA 02 FF C0 00 FF 05 F4 FF");
    engine.ExecuteLine("UPDATE twice");
    Tick(3);
    engine.ExecuteLine("\"level [level] run [run] twice [twice] at [MSTIMER]");
    engine.ExecuteLine("IF [level == 26.5] {\"held}");
    host.sent.clear();
    engine.ExecuteLine("MAKE [level == 26.5] BYSENDING 1FEDB 01 FF C8 05 FF 00 FF FF");
    EXPECT_FALSE(engine.waiting());
    EXPECT_TRUE(host.sent.empty());
    engine.ExecuteLine("MAKE [level == 0] BYSENDING 1FEDB 01 FF C8 05 FF 00 FF FF");
    EXPECT_TRUE(engine.waiting());
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "level  26.5 run   0:03.20 twice       66.250 at 0.700", "held"}));
}

// A formula over a value its node reports as an error or not at all gives
// no number, and says so once; the words of a line are read whole.
TEST_F(EngineTest, AFormulaOverNoNumberReadsNotAvailable) {
    Start(
        "DEFINE lvl 1FEDA:07 [B3]\n"
        "FORMULA f3 {lvl 1 +}\n"
        "SIMRX 83 1FEDA 07 FF FE\n"
        "UPDATE f3\n"
        "UPDATE f3\n"
        "SIMRX 83 1FEDA 07 FF 04\n"
        "UPDATE f3\n");
    RunToEnd(100);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "ERROR: FORMULA F3 gives no number: LVL reads Err, no number; it reads "
                         "N/D"}));
    EXPECT_EQ(Value("F3"), "       5.000");
}

TEST_F(EngineTest, WordsAreReadWholeOrRefused) {
    struct Case {
        std::string line;
        std::string log;
    };
    const Case cases[] = {
        {"SEND 1FEDBQ 0B FF 00 03 FF 00 FF FF",
         "ERROR: DGN \"1FEDBQ\" is no hexadecimal number in  1FEDBQ 0B FF 00 03 FF 00 FF FF: not "
         "sent"},
        {"SEND 1fexx 0B FF",
         "ERROR: DGN \"1fexx\" is no hexadecimal number in  1fexx 0B FF: not sent"},
        {"REQUEST EAXX", "ERROR: DGN is no number in REQUEST EAXX"},
        {"TARGET 4Z", "ERROR: Target address is no number in TARGET 4Z"},
        {"SOURCE 80Q", "ERROR: Source address is no number in SOURCE 80Q"},
        {"SIMRX 83Q 1FEDA 01 FF",
         "ERROR: Source address \"83Q\" is no hexadecimal number in  83Q "
         "1FEDA 01 FF"},
        {"SIMRX 83 1FEDAQ 01 FF",
         "ERROR: DGN \"1FEDAQ\" is no hexadecimal number in  83 1FEDAQ 01 FF"},
        {"DEFINE v 1FEDAQ:01 [B3]",
         "ERROR: DGN \"1FEDAQ\" is no hexadecimal number in  v 1FEDAQ:01 [B3]"},
        {"DEFINE v 1FEDA:0Z [B3]",
         "ERROR: Instance \"0Z\" is no hexadecimal number in  v "
         "1FEDA:0Z [B3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Start("IDLE\n");
        Tick(2);
        host.sent.clear();
        host.delivered.clear();
        engine.ExecuteLine(c.line);
        EXPECT_EQ(Log(), std::vector<std::string>{c.log});
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(host.delivered.empty());
        EXPECT_EQ(ui.target, 0x45);
    }
    // Written whole, the same words go.
    Start("IDLE\n");
    Tick(2);
    host.sent.clear();
    engine.ExecuteLine("SEND 1FEDB 0B FF 00 03 FF 00 FF FF");
    engine.ExecuteLine("REQUEST EA ");
    engine.ExecuteLine("TARGET 4A");
    EXPECT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(ui.target, 0x4A);
    EXPECT_TRUE(Log().empty());
}

}  // namespace

}  // namespace qx::hub
