// SCP setting lines: reading, the export of the fan controller's settings
// against a golden file, and loading and comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "definition_fixture.h"
#include "platform/text.h"
#include "quexkit2/core/scp_settings.h"
#include "tests/kit/desktop_locale.h"
#include "tests/kit/files.h"
#include "toolkit/clone/clone_context.h"
#include "toolkit/clone/tests/clone_line_cases.h"

namespace qx::quexkit2::test {

using qx::toolkit::Datum;

namespace {

using Texts = std::vector<std::string>;

std::string Golden(const std::string& name) {
    return qx::kit::ReadFile(std::string(QX_QUEXKIT2_GOLDEN_DIR) + "/" + name);
}

TEST(ScpLines, SettingLinesHoldSetAtColumnSix) {
    struct Case {
        const char* line;
        std::optional<ScpSettingLine> setting;
    } cases[] = {
        {":PX300SET [exerciser_armed  ] TO <On>",
         ScpSettingLine{":PX300", "exerciser_armed", "On", "On"}},
        {":PX300SET [ unit_id ] TO < 5 >", ScpSettingLine{":PX300", "unit_id", "5", " 5 "}},
        {":PX300SET[a]TO<b>", ScpSettingLine{":PX300", "a", "b", "b"}},
        {"\"SettiSET [a] TO <b>", ScpSettingLine{"\"Setti", "a", "b", "b"}},
        {":QK2  SET [no value]", ScpSettingLine{":QK2  ", "no value", "", ""}},
        {":QK2  SET no brackets <1>", ScpSettingLine{":QK2  ", "", "", ""}},
        {":QK2  SET ]a[ TO <1>", ScpSettingLine{":QK2  ", "", "", ""}},
        {"SET [a] TO <1>", std::nullopt},
        {":SET  SET [a] TO <1>", std::nullopt},  // an earlier SET counts
        {":PX300 SET [a] TO <1>", std::nullopt},
        {"DEFINE x 1FEF1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadScpSettingLine(c.line), c.setting) << c.line;
    }
    EXPECT_EQ(ScpSafeValue("12.50 V"), "12.50 V");
    EXPECT_EQ(ScpSafeValue("a\r\nb<c>[d]\x7F\xB0"), "a??b?c??d?\x7F\xB0");
    // What a setting line carries as it stands: Windows-1252 text, but no
    // control byte and no bracket.
    struct Carried {
        const char* title;
        const char* value;
        bool carried;
    } carried[] = {{"Set point",
                    "72 \xB0"
                    "F",
                    true},
                   {"a[b", "1 <", false},
                   {"a[b", "1", true},
                   {"a]b", "1", false},
                   {"a\tb", "1", false},
                   {"a", "AB<>[]", false},
                   {"a", "1\r\n:SET", false},
                   {"a", "x]", false}};
    for (const Carried& c : carried) {
        EXPECT_EQ(!ScpCannotCarry(c.title, c.value).has_value(), c.carried) << c.title << c.value;
    }
    for (const char* path : {"a.scp", "A.SCP", "dir.x/b.Scp"}) {
        EXPECT_TRUE(HasScpExtension(path)) << path;
    }
    for (const char* path : {"a.qcf", "scp", "dir.scp/b", "a.scpx", ""}) {
        EXPECT_FALSE(HasScpExtension(path)) << path;
    }
}

class ScpTest : public DefinitionTest {
  protected:
    ScpTest() {
        Load(kFanController);
        Report({0x82, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        Report({0x83, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        Report({0x85, 0xFF, 'F', 'A', 'N', '-', '0', '1'});
        for (int i = 0; i < 2; ++i) {  // the row follows the instance from its second frame
            Receive(0x1FEF1, kTarget, {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        }
        g.Logged().clear();
    }
    void Report(Bytes data) { Receive(0x0EFF9, kTarget, std::move(data)); }
    const std::vector<Datum*>& rows() { return definition->settings_rows(); }
    void LoadText(const std::string& text, bool report_missing = false) {
        const auto in = qx::platform::ReadText(text);
        scp.Load(in, rows(), report_missing);
    }
    bool CompareText(const std::string& text) {
        const auto in = qx::platform::ReadText(text);
        return scp.Compare(in, rows());
    }
    std::string Written() {
        std::ostringstream out;
        scp.Write(out, rows());
        return out.str();
    }
    Bytes Pending(const std::string& title) {
        Datum& row = Row(title);
        if (!row.setter()->pending()) {
            return {};
        }
        return row.setter()->BuildFrame().data;
    }

    ScpSettings scp;
};

TEST_F(ScpTest, ExportWritesValueRowsWithTheRememberedPrefix) {
    EXPECT_FALSE(scp.CanWrite());
    LoadText(":PX300SET [Nothing] TO <1>\r\n");
    EXPECT_EQ(scp.prefix(), ":PX300");
    EXPECT_TRUE(scp.CanWrite());
    // Text from the module that would break the line, or end it, is not
    // written altered: the setting is left out, and named.
    Report({0x85, 0xFF, 'F', '<', '\r', '\n', '0', '1'});
    g.Logged().clear();
    EXPECT_EQ(Written(), Golden("fan_controller.scp"));
    EXPECT_EQ(g.Logged(),
              (Texts{"Error: Unit name was not saved: its value \"F???01\" holds one of "
                     "\"<>[]\" or a control character."}));

    // Nor a title that would, nor a value the module has not sent.
    Load(
        "SET 8 \"Line\x01"
        "break [\xB0]\" \"%.0f\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 1 0\n"
        "SET 8 \"Level\" \"%.0f\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 1 0\n");
    g.Logged().clear();
    EXPECT_EQ(Written(), ":SKIP Windows-1252 \xB0\r\n");
    EXPECT_EQ(g.Logged(),
              (Texts{"Error: Line?break ?\xB0? was not saved: its title holds \"]\" or a control "
                     "character.",
                     "Error: Level was not saved: the module has not reported its value."}));
}

TEST_F(ScpTest, OnlyAColonPrefixOfPrintableCharactersCanBeWritten) {
    struct Case {
        const char* line;
        bool can_write;
    } cases[] = {{":QK200SET [x] TO <1>", true},
                 {"QK200:SET [x] TO <1>", false},  // would run in the hub
                 {": \t  SET [x] TO <1>", false},
                 {":     SET [x] TO <1>", true}};
    for (const Case& c : cases) {
        LoadText(c.line);
        EXPECT_EQ(scp.CanWrite(), c.can_write) << c.line;
    }
    LoadText("no setting lines\n");
    EXPECT_TRUE(scp.CanWrite()) << "the last prefix read stays";
}

TEST_F(ScpTest, LoadArmsTheNamedSettings) {
    LoadText(
        ":QK200SET [Fan mode] TO <0>\r\n"
        ":QK200SET [Heater enable] TO < Off >\r\n"
        ":QK200SET [Run time] TO <N/A>\r\n"
        ":QK200SET [Unit name] TO <NEW>\r\n"
        ":QK200SET [Fan mode] TO <2>\r\n"
        ":QK200SET [Supply voltage] TO <12>\r\n"
        ":QK200SET [Restore defaults] TO <>\r\n",
        true);
    EXPECT_EQ(Pending("Fan mode"), (Bytes{0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Pending("Heater enable"), (Bytes{0x03, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Pending("Run time"), Bytes{}) << "N/A leaves it alone";
    EXPECT_EQ(Pending("Unit name"), (Bytes{0x05, 0x00, 'N', 'E', 'W', 0, 0, 0}));
    EXPECT_EQ(
        g.Logged(),
        (Texts{"Not loaded: Run time is N/A in the clone file.",
               "Skipped Clone File Setting: Fan mode = 2 (an earlier line set it to 0, which is "
               "the value loaded)",
               "Invalid Datum Title: Supply voltage", "Invalid Datum Title: Restore defaults"}))
        << "every setting was named, so nothing is reported missing";
}

TEST_F(ScpTest, SelectionsLoadFromTheirNumberOrTheirExactText) {
    struct Case {
        const char* value;
        int raw;  // -1: refused
    } cases[] = {{"1", 1},  {"002", 2},  {"High", 2}, {"Low", 1},  {"high", -1},
                 {"7", -1}, {"300", -1}, {"", -1},    {"2 x", -1}, {"Lo", -1}};
    for (const Case& c : cases) {
        Row("Fan mode").setter()->SetPending(false);
        Row("Fan mode").Invalidate();  // not heard: every value loads
        g.Logged().clear();
        LoadText(std::string(":QK200SET [Fan mode] TO <") + c.value + ">");
        if (c.raw < 0) {
            EXPECT_EQ(Pending("Fan mode"), Bytes{}) << c.value;
            EXPECT_EQ(g.Logged(), (Texts{std::string("Error: [") + c.value +
                                         "] is not a valid setting for Fan mode."}));
        } else {
            EXPECT_EQ(Pending("Fan mode").at(1), c.raw) << c.value;
            EXPECT_TRUE(g.Logged().empty()) << c.value;
        }
    }
}

// The settings file's lines through the one clone-file reader.
TEST(ScpLines, EachLineIsASettingACommentOrNamed) {
    using Kind = qx::toolkit::CloneLine::Kind;
    const qx::toolkit::testing::CloneLineCase cases[] = {
        {":QK200SET [Run time] TO <300>", 0, Kind::kSetting},
        {"#QK200SET [Run time] TO <47>", 0, Kind::kComment},
        {"  # :QK200SET [Run time] TO <47>", 0, Kind::kComment},
        {"", 0, Kind::kBlank},
        {":QK200SET [Run time] TO <?>", 0x4E2D, Kind::kUnreadable},
        {"DEFINE x 1FEF1", 0, Kind::kOther},
        {"DEFINE ? 1FEF1", 0x4E2D, Kind::kOther},
    };
    qx::toolkit::testing::ExpectCloneLines(ScpLineReader(), cases);
}

// A line the load refuses is named once, however many stages read the
// file, and the compare that ends the load fails on it without judging it
// again; a compare of the technician's own judges it afresh.
// Hand edits: a setting listed again with another value (the changed line
// appended), a title in another letter case, the program's own file cut
// inside its last line: each is named once and fails the compare that ends
// the load; a repeat of the same value, or a changed line commented out,
// changes nothing.
TEST_F(ScpTest, EveryLineOfAnEditedFileIsLoadedOrNamed) {
    const std::string own = std::string(qx::toolkit::clone_engine::kEncodingLine) + "\r\n";
    struct Case {
        const char* name;
        std::string file;
        const char* named;  // nullptr: nothing is named and the compare passes
    };
    const Case cases[] = {
        {"a changed line appended",
         ":QK200SET [Run time] TO <300>\r\n:QK200SET [Run time] TO <47>\r\n",
         "Skipped Clone File Setting: Run time = 47 (an earlier line set it to 300, which is the "
         "value loaded)"},
        {"the same line twice",
         ":QK200SET [Run time] TO <300>\r\n:QK200SET [Run time] TO <300>\r\n", nullptr},
        {"a title in another case", ":QK200SET [run Time] TO <300>\r\n",
         "Invalid Datum Title: run Time (the setting is titled Run time)"},
        {"a changed line commented out",
         ":QK200SET [Run time] TO <300>\r\n#QK200SET [Run time] TO <47>\r\n", nullptr},
        {"the program's own file cut", own + ":QK200SET [Run time] TO <4",
         "Skipped Clone File Setting: Run time (the file ends inside its line: it is cut, and is "
         "not loaded)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.Logged().clear();
        scp.BeginLoad();
        LoadText(c.file);
        LoadText(c.file);
        const bool pass = CompareText(c.file);
        EXPECT_TRUE(Pending("Run time").empty()) << "the module holds 300";
        const auto& log = g.Logged();
        if (c.named == nullptr) {
            EXPECT_TRUE(pass) << ::testing::PrintToString(log);
            continue;
        }
        EXPECT_FALSE(pass);
        EXPECT_EQ(std::count(log.begin(), log.end(), c.named), 1) << ::testing::PrintToString(log);
    }
}

TEST_F(ScpTest, ALineTheLoadRefusedFailsTheCompareThatEndsIt) {
    const std::string file =
        ":QK200SET [Run time] TO <300.5>\r\n:QK200SET [Heater enable] TO <Off>\r\n";
    scp.BeginLoad();
    LoadText(file);
    LoadText(file);
    ASSERT_EQ(g.Logged().size(), 1u) << ::testing::PrintToString(g.Logged());
    EXPECT_TRUE(g.Logged()[0].starts_with("Error: [300.5] is not a valid setting for Run time: "))
        << g.Logged()[0];
    g.Logged().clear();
    EXPECT_FALSE(CompareText(":QK200SET [Run time] TO <300>\r\n"));
    for (const std::string& line : g.Logged()) {
        EXPECT_EQ(line.find("Run time"), std::string::npos) << line;
    }
    scp.ForgetRefused();
    g.Logged().clear();
    EXPECT_TRUE(CompareText(":QK200SET [Run time] TO <300>\r\n"));
}

// A number loads as one value read as a typed one: never its leading
// digits, never rounded (the refusal names the nearest values, as the edit
// dialog's does).
TEST_F(ScpTest, ANumberLoadsOnlyAsOneNumberWithTheItemsUnit) {
    const struct {
        const char* value;
        bool loads;
        const char* why = "is not one number";
    } cases[] = {{"120", true},
                 {"120 min", true},
                 {"12abc", false},
                 {"1e2", false},
                 {"2 h", false},
                 {"0x10", false},
                 {"13.5", false, "the nearest are 13 min and 14 min"},
                 {"20.4 min", false, "the nearest are 20 min and 21 min"}};
    for (const auto& c : cases) {
        Row("Run time").setter()->SetPending(false);
        Row("Run time").Invalidate();
        g.Logged().clear();
        LoadText(std::string(":QK200SET [Run time] TO <") + c.value + ">");
        if (c.loads) {
            EXPECT_NE(Pending("Run time"), Bytes{}) << c.value;
            EXPECT_TRUE(g.Logged().empty()) << c.value;
        } else {
            EXPECT_EQ(Pending("Run time"), Bytes{}) << c.value;
            ASSERT_EQ(g.Logged().size(), 1u) << c.value;
            EXPECT_TRUE(g.Logged()[0].starts_with(std::string("Error: [") + c.value +
                                                  "] is not a valid setting for Run time: "))
                << g.Logged()[0];
            EXPECT_NE(g.Logged()[0].find(c.why), std::string::npos) << g.Logged()[0];
        }
    }
}

TEST_F(ScpTest, LoadReportsSettingsTheFileDoesNotNameWhenAsked) {
    LoadText(":QK200SET [Fan mode] TO <1>\n", true);
    EXPECT_EQ(g.Logged(),
              (Texts{"Heater enable Not Found", "Run time Not Found", "Unit name Not Found"}));
    g.Logged().clear();
    LoadText(":QK200SET [Fan mode] TO <1>\n", false);
    EXPECT_TRUE(g.Logged().empty());
}

// A load writes only what the file changes, judged as a compare judges it
// and only on a value the module has sent since it was last forgotten.
TEST_F(ScpTest, LoadWritesOnlyWhatTheModuleDoesNotHold) {
    const Texts titles = {"Fan mode", "Heater enable", "Run time", "Unit name"};
    auto load = [&](const std::string& title, const std::string& value) {
        LoadText(":QK200SET [" + title + "] TO <" + value + ">\r\n");
    };
    struct Case {
        const char* title;
        const char* value;
        bool written;
    } cases[] = {
        {"Fan mode", "2", false},       {"Fan mode", "High", false},    {"Fan mode", "1", true},
        {"Heater enable", "On", false}, {"Heater enable", "Off", true}, {"Run time", "300", false},
        {"Run time", "299.6", false},   {"Run time", "300 min", false}, {"Run time", "301", true},
        {"Unit name", "FAN-01", false}, {"Unit name", "FAN-02", true},
    };
    for (const Case& c : cases) {
        for (const std::string& title : titles) {
            Row(title).setter()->SetPending(false);
        }
        scp.BeginLoad();
        load(c.title, c.value);
        EXPECT_EQ(!Pending(c.title).empty(), c.written) << c.title << " = " << c.value;
    }

    // A write on its way is not what the module holds.
    Row("Fan mode").SetFromText("Low");
    scp.BeginLoad();
    load("Fan mode", "High");
    EXPECT_EQ(Pending("Fan mode").at(1), 2);
    Row("Fan mode").setter()->SetPending(false);

    // A value the module has not sent again since it was forgotten is not
    // judged: written.
    Row("Run time").Invalidate();
    scp.BeginLoad();
    load("Run time", "300");
    EXPECT_FALSE(Pending("Run time").empty());

    // Found holding it while current, it stays unwritten at the load's later
    // stages though the load has forgotten the values since; a new load
    // judges again.
    Row("Run time").setter()->SetPending(false);
    for (int i = 0; i < 2; ++i) {
        Receive(0x1FEF1, kTarget, {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    scp.BeginLoad();
    load("Run time", "300");
    master->InvalidateAll();
    load("Run time", "300");
    EXPECT_TRUE(Pending("Run time").empty());
    scp.BeginLoad();
    load("Run time", "300");
    EXPECT_FALSE(Pending("Run time").empty());
}

TEST_F(ScpTest, CompareOfTheExportPassesAndAChangeFails) {
    LoadText(":QK200SET [x] TO <1>");
    const std::string file = Written();
    g.Logged().clear();
    EXPECT_TRUE(CompareText(file));
    EXPECT_EQ(g.Logged(), (Texts{"Match: Fan mode", "Match: Heater enable", "Match: Run time",
                                 "Match: Unit name", "Done: PASS\n\n"}));

    Report({0x82, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Report({0x83, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    g.Logged().clear();
    EXPECT_FALSE(CompareText(file));
    EXPECT_EQ(g.Logged(),
              (Texts{"Mismatch Format: Setting=Clone File Value  [Device Value]",
                     "!!! Mismatch Fan mode = 2 [Off]", "!!! Mismatch Heater enable = On [Off]",
                     "Match: Run time", "Match: Unit name", "Done: FAIL\n\n"}));
}

TEST_F(ScpTest, CompareReadsTheWayTheModuleShowsIt) {
    struct Case {
        const char* file;
        bool pass;
        Texts log;
    } cases[] = {
        // A selection's choice text never equals the number the module reports.
        {":QK200SET [Fan mode] TO <High>",
         false,
         {"Mismatch Format: Setting=Clone File Value  [Device Value]",
          "!!! Mismatch Fan mode = High [High]", "Heater enable Not Found", "Run time Not Found",
          "Unit name Not Found", "Done: FAIL\n\n"}},
        {":QK200SET [ Heater enable ] TO < On >\n:QK200SET [Heater enable] TO <On>",
         true,
         {"Match: Heater enable", "Fan mode Not Found", "Run time Not Found", "Unit name Not Found",
          "Done: PASS\n\n"}},
        {"; nothing to compare\n",
         false,
         {"Fan mode Not Found", "Heater enable Not Found", "Run time Not Found",
          "Unit name Not Found", "No settings compared", "Done: FAIL\n\n"}},
        {":QK200SET [Unknown] TO <1>",
         false,
         {"Invalid Datum Title: Unknown", "Fan mode Not Found", "Heater enable Not Found",
          "Run time Not Found", "Unit name Not Found", "No settings compared", "Done: FAIL\n\n"}},
    };
    for (const Case& c : cases) {
        g.Logged().clear();
        EXPECT_EQ(CompareText(c.file), c.pass) << c.file;
        EXPECT_EQ(g.Logged(), c.log) << c.file;
    }
    // A number is judged by the raw value it would load back (300 here),
    // however many decimals the program that wrote it used.
    for (const auto& [value, pass] : {std::pair{"300", true}, std::pair{"300.4 min", true},
                                      std::pair{"299.6", true}, std::pair{"301 min", false}}) {
        EXPECT_EQ(CompareText(std::string(":QK200SET [Run time] TO <") + value + ">"), pass)
            << value;
    }
}

// A compare passes only when the module was seen to hold every value the
// file gives: a line without a value, a text with other blanks or letter
// case, and anything after the module fell silent fail.
TEST_F(ScpTest, CompareFailsWhatTheFileCannotProve) {
    const std::string legend = "Mismatch Format: Setting=Clone File Value  [Device Value]";
    const std::string all =
        ":QK200SET [Fan mode] TO <2>\n:QK200SET [Heater enable] TO <On>\n"
        ":QK200SET [Run time] TO <300 min>\n";
    struct Case {
        const char* name;
        std::string file;
        Texts report;  // after the first three lines' matches
        bool stale = false;
    } cases[] = {
        {"no value",
         ":QK200SET [Fan mode] TO <N/D>\n:QK200SET [Heater enable] TO <Invalid>\n"
         ":QK200SET [Run time] TO <err>\n:QK200SET [Unit name] TO <N/A>",
         {"No Value in Clone File: Fan mode = N/D [High]",
          "No Value in Clone File: Heater enable = Invalid [On]",
          "No Value in Clone File: Run time = err [300 min]",
          "No Value in Clone File: Unit name = N/A [FAN-01]"}},
        {"blank-padded text",
         all + ":QK200SET [Unit name] TO < FAN-01 >",
         {legend, "!!! Mismatch Unit name =  FAN-01  [FAN-01]"}},
        {"case-changed text",
         all + ":QK200SET [Unit name] TO <fan-01>",
         {legend, "!!! Mismatch Unit name = fan-01 [FAN-01]"}},
        {"after silence", all + ":QK200SET [Unit name] TO <FAN-01>", {"Match: Unit name"}, true},
    };
    for (const Case& c : cases) {
        g.Logged().clear();
        const auto in = qx::platform::ReadText(c.file);
        EXPECT_FALSE(scp.Compare(in, rows(), c.stale)) << c.name;
        Texts expected;
        if (c.file.starts_with(all)) {
            expected = {"Match: Fan mode", "Match: Heater enable", "Match: Run time"};
        }
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back("Done: FAIL\n\n");
        EXPECT_EQ(g.Logged(), expected) << c.name;
    }
    g.Logged().clear();
    EXPECT_TRUE(CompareText(all + ":QK200SET [Unit name] TO <FAN-01>"));
    // An error code the module itself reports is what the file holds.
    Report({0x83, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(Row("Heater enable").FormatValue(), "Err");
    g.Logged().clear();
    EXPECT_TRUE(CompareText(":QK200SET [Heater enable] TO <err>")) << g.Logged().front();
}

// A Turkish desktop's case rules keep "I" and "i" apart: the compare folds
// as C does, whatever the desktop's language.
TEST_F(ScpTest, CompareFoldsCaseAsCUnderATurkishDesktop) {
    const qx::kit::TurkishLocale turkish;
    ASSERT_TRUE(turkish.active()) << "no " << qx::kit::TurkishLocale::kName << " locale";
    Report({0x82, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(Row("Fan mode").FormatValue(), "Invalid");
    g.Logged().clear();
    EXPECT_TRUE(CompareText(":QK200SET [Fan mode] TO <invalid>"));
    EXPECT_EQ(g.Logged(), (Texts{"Match: Fan mode", "Heater enable Not Found", "Run time Not Found",
                                 "Unit name Not Found", "Done: PASS\n\n"}));
    EXPECT_TRUE(HasScpExtension("SETTINGS.SCP"));
}

// A text setting loads back with its blanks, byte for byte.
TEST_F(ScpTest, TextsLoadWithTheirBlanks) {
    LoadText(":QK200SET [Unit name] TO < AB C >\r\n:QK200SET [Heater enable] TO < Off >\r\n");
    EXPECT_EQ(Pending("Unit name"), (Bytes{0x05, 0x00, ' ', 'A', 'B', ' ', 'C', ' '}));
    EXPECT_EQ(Pending("Heater enable"), (Bytes{0x03, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A six-character row takes six; a longer text is refused whole and named,
// as a 36-character row refuses one past its end, never cut to fit.
TEST_F(ScpTest, ATextLongerThanItsRowIsRefusedWhole) {
    LoadText(":QK200SET [Unit name] TO <ABCDEFG>\r\n");
    EXPECT_EQ(Pending("Unit name"), Bytes{});
    EXPECT_EQ(g.Logged(), Texts{"Error: [ABCDEFG] is not a valid setting for Unit name."});
    g.Logged().clear();
    LoadText(":QK200SET [Unit name] TO <ABCDEF>\r\n");
    EXPECT_EQ(Pending("Unit name"), (Bytes{0x05, 0x00, 'A', 'B', 'C', 'D', 'E', 'F'}));
}

}  // namespace
}  // namespace qx::quexkit2::test

namespace qx::quexkit2::test {
namespace {

// An SCP file from any editor loads every line it holds, in the bytes the
// module takes; a setting line the program cannot hold is named, sends
// nothing and fails the compare.
TEST_F(ScpTest, EveryEditorsFileLoadsEveryLine) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8 mark",
         "\xEF\xBB\xBF:QK200SET [Fan mode] TO <1>\r\n:QK200SET [Unit name] TO <NEW>\r\n"},
        {"CR alone", ":QK200SET [Fan mode] TO <1>\r:QK200SET [Unit name] TO <NEW>\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* title : {"Fan mode", "Unit name"}) {
            Row(title).setter()->SetPending(false);
        }
        g.Logged().clear();
        LoadText(c.text);
        EXPECT_EQ(Pending("Fan mode").at(1), 1);
        EXPECT_EQ(Pending("Unit name"), (Bytes{0x05, 0x00, 'N', 'E', 'W', 0, 0, 0}));
        EXPECT_TRUE(g.Logged().empty()) << ::testing::PrintToString(g.Logged());
    }

    // UTF-8 text goes as Windows-1252 ("é" one byte, not C3 A9).
    Row("Unit name").setter()->SetPending(false);
    LoadText(":QK200SET [Unit name] TO <caf\xC3\xA9>\r\n");
    EXPECT_EQ(Pending("Unit name"), (Bytes{0x05, 0x00, 'c', 'a', 'f', 0xE9, 0, 0}));

    Row("Unit name").setter()->SetPending(false);
    g.Logged().clear();
    LoadText(":QK200SET [Unit name] TO <\xE4\xB8\xAD>\r\n");
    EXPECT_EQ(Pending("Unit name"), Bytes{});
    const Texts named{
        "Skipped Clone File Line 1: :QK200SET ?Unit name? TO ??? (line 1 holds the character "
        "U+4E2D, which this program cannot hold)"};
    EXPECT_EQ(g.Logged(), named);
    LoadText(":QK200SET [x] TO <1>");
    g.Logged().clear();
    // An editor's UTF-8 copy of a saved file, with the character added.
    EXPECT_FALSE(CompareText(qx::platform::Cp1252ToUtf8(Written()) +
                             ":QK200SET [Unit name] TO <\xE4\xB8\xAD>\r\n"));
    EXPECT_EQ(g.Logged().back(), "Done: FAIL\n\n");
}

}  // namespace
}  // namespace qx::quexkit2::test
