/*
 * Tests ScriptLanguage against a fake host and a log that records its lines: expression tests, tag
 * expansion, event-line parsing, the goto queue, SEND and SIMRX texts, and dictionary loading. The
 * fixture gives one DatumList to both the host and the language. A simulated reception or a send
 * therefore reaches the same variables that the tests read back, and the fake clock keeps the time
 * fixed. The dictionary tests add a scratch folder to write their files in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hub/script/script_events.h"
#include "hub/script/script_language.h"
#include "hub/script/tests/fake_script_host.h"
#include "tests/kit/cpu_time.h"
#include "tests/kit/files.h"
#include "tests/kit/sanitizers.h"
#include "tests/kit/scratch.h"

namespace qx::hub {

namespace {

// Keeps every logged line so that the tests can compare the exact messages and count them.
struct RecordingLog : ScriptLog {
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

class LanguageTest : public ::testing::Test {
  protected:
    // Members are initialized in declaration order. variables, state, log and clock come before
    // host and language, so they already exist when those two take references to them.
    LanguageTest() : host(variables), language(variables, state, log, host, clock) {}

    // Adds a monitor built from definition text, hidden unless visible is set. Lookups use the
    // upper-case name, as in Var("HOUR") for "hour".
    void Define(const std::string& text, bool visible = false) {
        auto vars = variables.Lock();
        vars.Add(std::make_shared<RVCDatumMonitor>(text, visible, nullptr));
    }
    void Add(std::shared_ptr<RVCDatum> datum) { variables.Lock().Add(std::move(datum)); }
    // The result is dereferenced without a check, so the name must already be defined.
    RVCDatum& Var(const std::string& name) { return *variables.Lock().FindDatum(name); }

    DatumList variables;
    ScriptRunState state;
    RecordingLog log;
    qx::platform::FakeClock clock{1'700'000'000, 50'000};
    FakeScriptHost host;
    ScriptLanguage language;
};

TEST_F(LanguageTest, Tests) {
    Define("hour 1FFFD [B1]");
    Var("HOUR").rawValue = 12;
    Define("x 1FFFD [B2]");
    Var("X").rawValue = 254;
    Define("nd 1FFFD [B3]");
    Define("sw 1FFFD [B4] $#1=On#0=Off#$");
    Var("SW").rawValue = 1;
    Define("mode 1FFFD [B5] $#0=Auto#7=Manual#$");
    Var("MODE").rawValue = 7;
    state.params = "CAB";
    state.waitCount = 31;
    RVCNode node;
    node.address = 0x45;
    node.make = "Quill";
    node.model = "KV2200";
    host.nodes.push_back(node);
    state.target = 0x45;

    struct Case {
        const char* test;
        bool value;
        const char* error;  // a prefix of the log line, "" for none
    };
    // Spaces around the operator are required, so "hour==12" is read as a bad tag. Values compare
    // as numbers, so 12.0 equals 12. The PARAMS cases fit a case-sensitive "contains" test on
    // "CAB". WAIT accepts only ==. The TARGETMODEL case holds on part of the model text, while the
    // make is compared with case.
    const Case cases[] = {
        {"hour == 12", true, ""},
        {"  HOUR == 12.0", true, ""},
        {"hour != 12", false, ""},
        {"hour == 13", false, ""},
        {"hour==12", false, "Invalid Tag in Expression hour==12"},
        {"hour 12", false, "No Operator in Expression"},
        {"hour == ", false, "Invalid Value in Expression"},
        {"nothing == 1", false, "Invalid Tag in Expression "},
        {"PARAMS == A", true, ""},
        {"PARAMS != A", false, ""},
        {"PARAMS == a", false, ""},
        {"MINVERSION == 2.01.02", true, ""},
        {"MINVERSION == 2.01.01", true, ""},
        {"MINVERSION == 2.01.03", false, ""},
        {"MINVERSION == 2.1.2", false, ""},
        {"x == Err", true, ""},
        {"x != Err", false, ""},
        // A reserved code is no number, not even 0; a clone file's test of
        // that very raw value holds.
        {"x == 0", false, ""},
        {"x != 0", true, ""},
        {"x == 254", true, ""},
        {"x == 253", false, ""},
        {"nd == N/D", true, ""},
        {"x == N/D", false, ""},
        // Nothing received is no number, not even 0.
        {"nd == 0", false, ""},
        {"nd != 0", false, ""},
        {"sw == on", true, ""},
        {"sw == ON", true, ""},
        {"sw == On", true, ""},
        {"sw == Off", false, ""},
        // SCP clone files test an enumeration by its raw option number.
        {"sw == 1", true, ""},
        {"sw == 1.0", true, ""},
        {"sw == 0", false, ""},
        {"mode == 7", true, ""},
        {"mode == Manual", true, ""},
        {"mode == 7 V", false, ""},
        {"WAIT == 30", true, ""},
        {"WAIT == 31", false, ""},
        {"WAIT != 31", false, "Invalid WAIT Command"},
        {"TARGETFOUND", true, ""},
        {"!TARGETFOUND", false, ""},
        {"TARGETMODEL == 2200", true, ""},
        {"TARGETMAKE == quill", false, ""},
        {"TARGETMAKE != quill", true, ""},
    };
    // rfind of an empty prefix at position 0 returns 0 for any string. The third check is what
    // catches an error where none was expected.
    for (const Case& c : cases) {
        const auto result = language.EvaluateExpression(c.test);
        EXPECT_EQ(result.value, c.value) << c.test;
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.test << ": " << result.error;
        EXPECT_EQ(result.error.empty(), std::string(c.error).empty()) << c.test;
    }
    // EvaluateExpression only returns its error, while Test also writes it to the log.
    EXPECT_TRUE(log.lines.empty());  // the caller logs
    EXPECT_FALSE(language.Test("hour==12"));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid Tag in Expression hour==12"});

    // With no node at address 0x46, TARGETFOUND turns false.
    state.target = 0x46;
    EXPECT_FALSE(language.EvaluateExpression("TARGETFOUND").value);
    EXPECT_TRUE(language.EvaluateExpression("!TARGETFOUND").value);
    EXPECT_FALSE(language.EvaluateExpression("TARGETMODEL != x").value == false);
}

TEST_F(LanguageTest, Tags) {
    // Setting the zone to UTC makes the DATETIME text the same on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    Define("volts 1FFFD [W1 *0.05]");
    // 256 times 0.05 is 12.8, which the case below expects as "  12.800".
    Var("VOLTS").rawValue = 256;
    Add(std::make_shared<RVCDatumConstant>("SELF \"again [self]\""));
    state.params = "CAB";
    state.target = 0x45;
    // The timer started 12.345 s ago; the wall clock reads Tuesday,
    // November 14, 2023 22:13:20 UTC.
    state.timerStartMs = clock.MonotonicMs() - 12'345;

    struct Case {
        const char* text;
        const char* expanded;
    };
    // After an empty "[]" the rest of the text stays as written, [TIMER] included. [TARGET] gives
    // 0x45 as " 69". With no node yet, [TARGETMODEL] reads NO TARGET, and TARGETFOUND is not a
    // tag. [BASEFOLDER] comes from the host's module folder.
    const Case cases[] = {
        {"A [] [TIMER]", "A [] [TIMER]"},
        {"no tags", "no tags"},
        {"[params] x", "CAB x"},
        {"T=[TIMER] MS=[mstimer]", "T=12 MS=12.345"},
        {"v [QXVERSION]", "v 2.01.02"},
        {"[TARGET]|", " 69|"},
        {"[TARGETMODEL]", "NO TARGET"},
        {"[TARGETFOUND]", "Invalid Tag"},
        {"[BASEFOLDER]/x", "/modules/x"},
        {"Volts: [volts] V", "Volts:   12.800 V"},
        {"[DATETIME]", "Tuesday, November 14, 2023     22:13:20"},
        {"[unclosed", "[unclosed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(language.ExpandTags(c.text), c.expanded) << c.text;
    }
    EXPECT_TRUE(log.lines.empty());

    // A value that holds its own tag stops after 100 replacements.
    const std::string endless = language.ExpandTags("[SELF]");
    EXPECT_NE(endless.find("again again"), std::string::npos);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "ERROR: Too many tags (more than 100) in [SELF]");

    // The node is added only now, which is why the earlier [TARGETMODEL] case read NO TARGET.
    RVCNode node;
    node.address = 0x45;
    node.make = "Quill";
    node.model = "KV2200";
    node.serialNumber = "SN1";
    node.unitNumber = "ID7";
    host.nodes.push_back(node);
    EXPECT_EQ(language.ExpandTags("[TARGETMAKE]/[TARGETMODEL]/[TARGETSERNUM]/[TARGETIDNUM]"),
              "Quill/KV2200/SN1/ID7");
}

TEST(EventItem, ParsesEventLines) {
    struct Case {
        EventType type;
        const char* text;
        const char* name;
        const char* command;
        const char* test;
        bool enabled;
        std::int32_t period;
    };
    // Names are upper-cased. Plain OnEvent drops a GOTO command, which only the Go types keep.
    // One-shots take the name MISSINGTAG, and brackets and braces may come in either order. The
    // period is the number in brackets, or 0 without one. SUSPENDED is removed wherever it
    // appears, even inside the command, and disables the event; when it leads the line, the name
    // is empty.
    const Case cases[] = {
        {EventType::OnEvent, "hot [temp == 1] {\"Hot!\"}", "HOT", "\"Hot!\"", "temp == 1", true, 0},
        {EventType::OnEvent, "e1 [x == 1] {GOTO LOOPSTART}", "E1", "", "x == 1", true, 0},
        {EventType::OnEventGo, "e1 [x == 1] {GOTO LOOPSTART}", "E1", "GOTO LOOPSTART", "x == 1",
         true, 0},
        {EventType::OnOneShot, " [10] {\"ten\"}", "MISSINGTAG", "\"ten\"", "10", true, 10},
        {EventType::OnOneShotGo, "{GOTO A} [5]", "MISSINGTAG", "GOTO A", "5", true, 5},
        {EventType::OnTimer, "tick [ 2] {INCREMENT N}", "TICK", "INCREMENT N", " 2", true, 2},
        {EventType::OnTimer, "tick {INCREMENT N}", "TICK", "INCREMENT N", "", true, 0},
        {EventType::OnTimerGo, "t [3] {GOTO X}", "T", "GOTO X", "3", true, 3},
        {EventType::OnEvent, "e2 [x == 1] {\"SUSPENDED here\"} SUSPENDED", "E2", "\" here\"",
         "x == 1", false, 0},
        {EventType::OnEvent, "SUSPENDED e3 [x == 1] {y}", "", "y", "x == 1", false, 0},
        {EventType::OnEvent, "", "", "", "", true, 0},
    };
    for (const Case& c : cases) {
        const EventItem item(c.type, c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(item.eventName, c.name);
        EXPECT_EQ(item.eventCommand, c.command);
        EXPECT_EQ(item.eventTest, c.test);
        EXPECT_EQ(item.enabled, c.enabled);
        EXPECT_EQ(item.periodSeconds, c.period);
        EXPECT_EQ(item.lastResult, 0);
    }
    EventList events;
    events.emplace_back(EventType::OnOneShot, "[10] {\"a\"}");
    events.emplace_back(EventType::OnOneShot, "[10] {\"b\"}");
    // With two events of the same name, the first is returned, and names match only with the exact
    // case.
    EXPECT_EQ(FindEvent(events, "MISSINGTAG"), &events[0]);
    EXPECT_EQ(FindEvent(events, "missingtag"), nullptr);
}

// "goto start" in any case queues both START labels in list order, 0 then 90. An unknown label,
// text after ":" or "@", a non-GOTO line and an empty line add nothing.
TEST(GotoQueue, QueuesEveryLabelOfTheNameAndHoldsAHundred) {
    const ExecPointList points = {{"START", 0}, {"LOOP2", 40}, {"START", 90}};
    GotoQueue queue;
    QueueGoto("  goto start now", points, queue);
    QueueGoto("GOTO NOWHERE", points, queue);
    QueueGoto(": GOTO LOOP2", points, queue);
    QueueGoto("@LOOP2", points, queue);
    QueueGoto("SEND 1 2", points, queue);
    QueueGoto("", points, queue);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.Pop(), 0u);
    EXPECT_EQ(queue.Pop(), 90u);
    EXPECT_EQ(queue.Pop(), std::nullopt);
    // Of the 105 pushes, only the first kCapacity succeed, and the pops below return them first
    // in, first out.
    for (std::size_t i = 0; i < 105; ++i) {
        EXPECT_EQ(queue.Push(i), i < GotoQueue::kCapacity);
    }
    for (std::size_t i = 0; i < GotoQueue::kCapacity; ++i) {
        EXPECT_EQ(queue.Pop(), i);
    }
    EXPECT_EQ(queue.Pop(), std::nullopt);
}

TEST_F(LanguageTest, FrameTexts) {
    struct Case {
        std::uint8_t target;
        std::uint8_t source;
        const char* text;
        std::vector<std::uint8_t> sent;  // empty: nothing sent
        const char* logPrefix;           // "" for no log line
    };
    // Only upper-case XX is replaced by the target address. A DGN must be all hexadecimal, and
    // "0FF" is a valid byte while "1FF" is out of range. A text with no data, or with a bad data
    // byte, logs one line and sends nothing.
    const Case cases[] = {
        {0x45, 0xFF, "EFXX 01 02", {0x00, 0x45, 0xEF, 0, 0, 6, 2, 0, 1, 2}, ""},
        // Only "XX" stands for the target; a DGN is never sent by its
        // leading digits.
        {0x45,
         0xFF,
         "EFxx 01",
         {},
         "ERROR: DGN \"EFxx\" is no hexadecimal number in EFxx 01: not sent"},
        {0x45,
         0xFF,
         "1FEDBQ 01",
         {},
         "ERROR: DGN \"1FEDBQ\" is no hexadecimal number in 1FEDBQ 01: not sent"},
        {0x45, 0xFF, "00000 01", {0x00, 0, 0, 0, 0, 6, 1, 0, 1}, ""},
        {0x45, 0xFF, "  1FEDB   0FF ", {0x00, 0xDB, 0xFE, 1, 0, 6, 1, 0, 0xFF}, ""},
        {0x45,
         0xFF,
         "  1FEDB   1FF ",
         {},
         "ERROR: Data byte out of range (0 to FF) in   1FEDB   1FF "},
        {0x45, 0x80, "1FEDB 01", {0x01, 0x80, 0xDB, 0xFE, 1, 0, 6, 1, 0, 1}, ""},
        {0x45, 0xFF, "0 01", {}, "Could not parse DGN in 0 01"},
        {0x45, 0xFF, "ZZ 01", {}, "Could not parse DGN in ZZ 01"},
        {0x45, 0xFF, "1FFFE", {}, "No data found in 1FFFE"},
        {0x45, 0xFF, "1FEDB 01 GG", {}, "Invalid data byte in 1FEDB 01 GG"},
        {0x45, 0xFF, "1FEDB ZZ", {}, "Invalid data byte in 1FEDB ZZ"},
    };
    for (const Case& c : cases) {
        host.sent.clear();
        log.lines.clear();
        state.target = c.target;
        state.source = c.source;
        language.ParseSendCommand(c.text);
        SCOPED_TRACE(c.text);
        if (c.sent.empty()) {
            EXPECT_TRUE(host.sent.empty());
        } else {
            ASSERT_EQ(host.sent.size(), 1u);
            EXPECT_EQ(host.sent[0], c.sent);
        }
        if (std::string(c.logPrefix).empty()) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], c.logPrefix);
        }
    }

    // At most one full transfer of data.
    std::string longText = "1FEDB";
    // 1786 bytes is one more than the 1785 allowed, so the whole text is refused rather than cut.
    // The same text as a simulated reception is refused as well, with a second log line.
    for (int i = 0; i < 1786; ++i) {
        longText += " 5A";
    }
    host.sent.clear();
    log.lines.clear();
    state.source = 0xFF;
    language.ParseSendCommand(longText);
    EXPECT_TRUE(host.sent.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Too many data bytes (more than 1785) in 1FEDB 5A", 0), 0u);
    language.SimulateReceive("45 " + longText);
    EXPECT_TRUE(host.delivered.empty());
    EXPECT_EQ(log.lines.size(), 2u);

    // "XX" without a target broadcasts, with one warning per run.
    log.lines.clear();
    host.sent.clear();
    // A target of 0xFF means there is no target, so XX becomes 0xFF and the frame goes to every
    // node. The warning is logged once, not once per send.
    state.target = 0xFF;
    language.ParseSendCommand("EAXX 01");
    language.ParseSendCommand("EAXX 02");
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0][1], 0xFF);
    EXPECT_EQ(host.sent[0][2], 0xEA);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "WARNING: No target device: XX sends to every node in EAXX 01");
}

TEST_F(LanguageTest, SimulatedReception) {
    // The visible variable takes instance 1, byte 2 of 0x1FFFD, which the SIMRX bytes "01 07"
    // fill.
    Define("v 1FFFD:01 [B2]", true);
    language.SimulateReceive("45 1FFFD 01 07");
    ASSERT_EQ(host.delivered.size(), 1u);
    const rvc::CookedFrameRecord& record = host.delivered[0];
    EXPECT_EQ(record.source, 0x45);
    EXPECT_EQ(record.dgn, 0x1FFFDu);
    EXPECT_EQ(record.length, 2u);
    EXPECT_EQ(record.data[1], 0x07);
    // The record length stays 2, and the unused data bytes are filled with 0xFF.
    EXPECT_EQ(record.data[2], 0xFF);  // padded as a single frame is
    EXPECT_EQ(record.data[7], 0xFF);
    EXPECT_EQ(Var("V").rawValue, 7u);
    EXPECT_EQ(Var("V").updateCount, 1);
    // A data byte of 0xFF leaves both the value and the update count as they were.
    language.SimulateReceive("45 1FFFD 01 FF");
    EXPECT_EQ(Var("V").rawValue, 7u);
    EXPECT_EQ(Var("V").updateCount, 1);
    // Too short for the field: ignored, not read past the record.
    language.SimulateReceive("45 1FFFD 01");
    EXPECT_EQ(Var("V").updateCount, 1);

    struct Case {
        const char* text;
        const char* line;
    };
    const Case errors[] = {
        {"45 0 01", "Could not parse DGN in 45 0 01"},
        {"45", "Could not parse DGN in 45"},
        {"45 1FFFD", "Invalid message: 45 1FFFD"},
        {"45 XX 01", "Could not parse DGN in 45 XX 01"},  // no target put in here
        {"45 1FFFD 01 QQ", "Invalid data byte in 45 1FFFD 01 QQ"},
    };
    const std::size_t deliveredBefore = host.delivered.size();
    for (const Case& c : errors) {
        log.lines.clear();
        language.SimulateReceive(c.text);
        ASSERT_EQ(log.lines.size(), 1u) << c.text;
        EXPECT_EQ(log.lines[0], c.line);
    }
    // None of the failing texts delivers a record.
    EXPECT_EQ(host.delivered.size(), deliveredBefore);
}

class DictionaryTest : public LanguageTest {
  protected:
    // Writes the file in the scratch folder and returns its full path.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = folder / name;
        qx::kit::WriteFile(path, content);
        return path;
    }
    qx::kit::ScratchDir folder;
};

// Only DEFINE lines are taken, in any case and after leading whitespace; MONITOR and BUTTON lines
// are skipped. Names and titles are upper-cased, a printf format gets a lower-case conversion, and
// an enumeration is upper-cased and closed with "#". A bad field is logged, yet the variable is
// still added with typeCode 0.
TEST_F(DictionaryTest, DefineLinesMakeHiddenUpperCaseVariables) {
    const std::string path = Write("dict.txt",
                                   "MONITOR m 1FFFD [B1]\r\n"
                                   "\tdefine volts 1FFFD:01 [W2 *0.05] $%5.1F V$ \"House\"\r\n"
                                   "\n"
                                   "   BUTTON \"x\" {y}\n"
                                   "define bad 1FFFD [B0]\n"
                                   "DEFINE last 1FECA:86 [B3] $#0=off#1=on$");
    // Spaces around the path are trimmed before the file is opened.
    language.LoadDictionary("  " + path + "  ");
    auto vars = variables.Lock();
    ASSERT_EQ(vars.items().size(), 3u);
    const RVCDatum& volts = *vars.items()[0];
    EXPECT_EQ(volts.name, "VOLTS");
    EXPECT_EQ(volts.title, "HOUSE");
    EXPECT_EQ(volts.format, "%5.1f V");
    EXPECT_FALSE(volts.visible);
    EXPECT_EQ(vars.items()[1]->typeCode, 0);
    // The last line has no line feed and is read all the same.
    EXPECT_EQ(vars.items()[2]->name, "LAST");
    EXPECT_EQ(vars.items()[2]->format, "#0=OFF#1=ON#");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("ERROR: Invalid field [B0]", 0), 0u);
}

TEST_F(DictionaryTest, ALargeDictionaryLoadsAtOnce) {
    // Each line looked through every variable before it: forty thousand
    // lines held the window thread for seconds.
    constexpr int kLines = 60000;
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        // The instances cycle through 0 to 199, so many variables share a DGN and instance and
        // differ only by name.
        text += "DEFINE v" + std::to_string(i) + " 1FFFD:" + std::to_string(i % 200) + " [B1]\n";
    }
    const std::string path = Write("large.txt", text);
    // The thread's own processor time: a busy machine does not count.
    const auto before = qx::kit::ThreadCpuTime();
    language.LoadDictionary(path);
    const auto took = qx::kit::ThreadCpuTime() - before;
    auto vars = variables.Lock();
    EXPECT_EQ(vars.items().size(), std::size_t{kLines});
    EXPECT_EQ(vars.FindDatum("V59999"), vars.items().back().get());
#if !defined(QX_UNDER_ASAN) && !defined(QX_UNDER_TSAN)
    EXPECT_LT(took, std::chrono::seconds(3));
#endif
    (void)took;
}

TEST_F(DictionaryTest, MissingFilesAndFoldersAreReported) {
    language.LoadDictionary(folder / "none.txt");
    language.LoadDictionary(folder.path());
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "Could not open file [" + folder / "none.txt" +
                      "]: it cannot be opened (No such file or directory).",
                  "Could not open file [" + folder.path() + "]: it is a folder, not a file."}));
    // Lines and files beyond any real dictionary are refused, not cut.
    log.lines.clear();
    const std::string longLine = Write(
        "long.txt", "DEFINE a 1FFFD [B1]\nDEFINE b 1FFFD [B1] \"" +
                        std::string(ScriptLanguage::kMaxLineLength, 'x') + "\"\nDEFINE c 1 [B1]\n");
    language.LoadDictionary(longLine);
    const std::string big = Write("big.txt", std::string(ScriptLanguage::kMaxFileBytes + 1, ' '));
    language.LoadDictionary(big);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "ERROR: Line 2 of " + longLine + " is longer than 16384 characters: not read",
                  "Could not open file [" + big + "]: larger than 16 MB."}));
    EXPECT_EQ(variables.Lock().items().size(), 2u);
    log.lines.clear();
    // Read-only files are read; their A takes the place of the A above.
    const std::string path = Write("ro.txt", "DEFINE a 1 [B1]\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    language.LoadDictionary(path);
    auto vars = variables.Lock();
    EXPECT_EQ(vars.items().size(), 2u);
    EXPECT_EQ(vars.items()[0]->dgn, 1);
}

}  // namespace

}  // namespace qx::hub
