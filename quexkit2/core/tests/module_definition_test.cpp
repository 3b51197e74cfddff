// The loader against the fan controller's definition, the file format's
// edge cases, and lines it must refuse.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "definition_fixture.h"
#include "quexkit2/core/definition_items.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/kit/wait.h"
#include "toolkit/framework/target_record.h"

using namespace qx::toolkit;
using namespace qx::values;

// Checks the module-definition loader from the outside: each case loads definition text through
// the fixtures' Load, or through LoadModuleDefinition on a stream or a path, and then inspects the
// rows, periodic senders, refused and noted lines and log lines that loading produced. Values are
// exercised in both directions. Frames go in through Receive(DGN, source, data) and are read back
// with FormatValue. Text goes out through SetFromText, then the setter's BuildFrame or, in
// HubDefinitionTest, the bytes the fake hub queued. Loading changes state the fixtures share
// (g.globals.own_address, the log behind g.Logged() and the scheduler's senders), so looping cases
// reset the address or clear the log before each load. Row and Titles look at what the most recent
// Load built.
LinkMailslotRoot root;

namespace qx::quexkit2::test {
namespace {

using Texts = std::vector<std::string>;

// ---- The worked example ----

TEST_F(DefinitionTest, FanControllerBuildsItsRowsSendersAndSettings) {
    // Set to something other than 0xF9 first, so the 0xF9 expected after loading can only have
    // come from the definition.
    g.globals.own_address = 0x20;
    const ModuleDefinition& def = Load(kFanController);

    // Headings such as "Live values" and "Settings" are rows of their list like any value, listed
    // in file order.
    EXPECT_EQ(Titles(DefinitionList::kReport), (Texts{"Live values", "Supply voltage", "Fault"}));
    EXPECT_EQ(Titles(DefinitionList::kSettings),
              (Texts{"Settings", "Fan mode", "Heater enable", "Run time", "Unit name",
                     "Restore defaults"}));
    // Expected shape per row: the Datum subclass its line made, whether it accepts edits, and its
    // stage; only "Heater enable" is at stage 1.
    struct Kind {
        const char* title;
        const char* class_name;
        bool writable;
        int stage;
    } kinds[] = {
        {"Live values", "Datum", false, 0},
        {"Supply voltage", "DatumByte", false, 0},
        {"Fault", "DatumBits", false, 0},
        {"Settings", "Datum", false, 0},
        {"Fan mode", "DatumByte", true, 0},
        {"Heater enable", "DatumBits", true, 1},
        {"Run time", "DatumWord", true, 0},
        {"Unit name", "Datum6Char", true, 0},
        {"Restore defaults", "DatumSender", true, 0},
    };
    for (const Kind& k : kinds) {
        Datum& row = Row(k.title);
        EXPECT_EQ(row.GetClassName(), k.class_name) << k.title;
        // IsWritable returns a mode that is compared against Datum::kReadOnly rather than a bool,
        // hence the comparison to get true or false.
        EXPECT_EQ(row.IsWritable() != Datum::kReadOnly, k.writable) << k.title;
        EXPECT_EQ(row.GetStage(), k.stage) << k.title;
    }
    // Only lines that start with a keyword are counted, so blank and comment lines of the file add
    // nothing to the 13.
    EXPECT_EQ(def.recognised_lines(), 13);
    EXPECT_EQ(def.reboot_mode(), 2);
    // The definition's address replaced the 0x20 set above; the summary below names it as F9.
    EXPECT_EQ(g.globals.own_address, 0xF9);
    ASSERT_EQ(def.periodic_senders().size(), 1u);
    // A sender's title agrees with how many recognised lines lead up to and include its own: here
    // the thirteenth, and in the format-rule case further down the third recognised line is titled
    // "3".
    EXPECT_EQ(def.periodic_senders()[0].sender->GetTitle(), "13");
    // Five seconds, which the summary reports as "every 5 s".
    EXPECT_EQ(def.periodic_senders()[0].period_seconds, 5);
    ASSERT_EQ(def.instance_items().size(), 1u);
    // An instance item takes its row's title with "_inst" appended.
    EXPECT_EQ(def.instance_items()[0]->GetTitle(), "Run time_inst");
    EXPECT_TRUE(def.refused_lines().empty());
    // Receivers: the five value rows and the instance item, never headings.
    EXPECT_EQ(master->receivers().size(), 7u);
    // The summary is the only log line for a file with nothing refused or noted; the plan's 0EF##
    // appears as 0EF11 because the target is 11.
    EXPECT_EQ(g.Logged(),
              (Texts{"Definition: frames go out from address F9 to target 11; periodic frames: 13 "
                     "every 5 s: 0EF11 80 FF FF FF FF FF FF FF from F9."}));
}

TEST_F(DefinitionTest, FanControllerRowsShowWhatTheModuleReports) {
    Load(kFanController);
    // Receive takes the DGN, the sending node and the data bytes; frames on 0EFF9 from the target
    // reach the report and settings rows by their first data byte.
    Receive(0x0EFF9, kTarget, {0x81, 100, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Receive(0x0EFF9, kTarget, {0x82, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Receive(0x0EFF9, kTarget, {0x83, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The instance item is registered after its row, so the row takes an
    // instance's frames from the second one on.
    Receive(0x1FEF1, kTarget, {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The same instance frame again: the first only reached the instance item, this one reaches
    // the row, whose 2C 01 read low byte first is 0x012C, 300 minutes.
    Receive(0x1FEF1, kTarget, {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Unit name is read from the six bytes after the second, giving "FAN-01".
    Receive(0x0EFF9, kTarget, {0x85, 0xFF, 'F', 'A', 'N', '-', '0', '1'});
    // Same DGN and first byte as the Fan mode frame above, but from node 0x12, not the target; Fan
    // mode must still show "High" from the value 2.
    Receive(0x0EFF9, 0x12, {0x82, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});     // another node
    // This frame must leave every value checked below as the earlier frames set it.
    Receive(0x0EFF9, kTarget, {0x84, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // another page

    struct Shown {
        const char* title;
        const char* text;
    } shown[] = {{"Supply voltage", "5.00 V"}, {"Fault", "Yes"},        {"Fan mode", "High"},
                 {"Heater enable", "On"},      {"Run time", "300 min"}, {"Unit name", "FAN-01"}};
    for (const Shown& s : shown) {
        EXPECT_EQ(Row(s.title).FormatValue(), s.text) << s.title;
    }
    // Only the second and third data bytes differ from the first 0x81 frame: 0xFF in the second,
    // and 0x7F becoming 0x3F in the third, which clears bit 6 (0x40) alone.
    Receive(0x0EFF9, kTarget, {0x81, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Row("Fault").FormatValue(), "No");
    EXPECT_EQ(Row("Supply voltage").FormatValue(), "N/D") << "0xFF is no data: not available";
}

// Each edit is typed as a user would, and the frame the row's setter then builds is compared
// whole: DGN, priority 6, eight data bytes and the source 0xF9 the definition set.
TEST_F(DefinitionTest, EditedSettingsBuildTheModulesFrames) {
    Load(kFanController);
    // 0EF## plans go out as 0xEF11 with the target 11 filled in, while 0x1FEF0 has no ## and is
    // kept. "300" is 0x012C, written low byte first as 2C 01, and "ABC" is padded with zeros
    // rather than 0xFF.
    struct Edit {
        const char* title;
        const char* text;
        std::uint32_t dgn;
        Bytes data;
    } edits[] = {
        {"Fan mode", "High", 0xEF11, {0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Heater enable", "On", 0xEF11, {0x03, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Unit name", "ABC", 0xEF11, {0x05, 0x00, 'A', 'B', 'C', 0, 0, 0}},
        // The instance byte is still unknown, so it goes out as 0xFF.
        {"Run time", "300", 0x1FEF0, {0xFF, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Edit& e : edits) {
        Datum& row = Row(e.title);
        // SetFromText must succeed before BuildFrame reflects the new value; a failed edit stops
        // this case.
        ASSERT_TRUE(row.SetFromText(e.text)) << e.title;
        EXPECT_EQ(row.setter()->BuildFrame(),
                  (HeldFrame{.dgn = e.dgn, .priority = 6, .data = e.data, .source = 0xF9}))
            << e.title;
    }
}

TEST_F(DefinitionTest, InstanceItemFollowsTheLastReportedInstance) {
    Load(kFanController);
    Datum& run_time = Row("Run time");
    // Each frame twice: the row hears a frame before its instance item does.
    Receive(0x1FEF1, kTarget, {0x02, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(run_time.FormatValue(), "N/D") << "instance 0xFF until one is reported";
    // 0A 00 read low byte first is 10, and the instance 0x02 from this frame is now the one
    // followed.
    Receive(0x1FEF1, kTarget, {0x02, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(run_time.FormatValue(), "10 min");
    // A frame from instance 1 moves the row onto that instance; 0B 00 then shows as 11.
    Receive(0x1FEF1, kTarget, {0x01, 0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Receive(0x1FEF1, kTarget, {0x01, 0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(run_time.FormatValue(), "11 min") << "instance 1 is now the one followed";
    // The written frame carries the followed instance 0x01 and then 12 as 0C 00, low byte first,
    // in its first three bytes.
    ASSERT_TRUE(run_time.SetFromText("12"));
    const Bytes data = run_time.setter()->BuildFrame().data;
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 3), (Bytes{0x01, 0x0C, 0x00}));
}

// HubDefinitionTest exposes the bytes each outgoing frame takes on the fake hub. In every frame
// here the second byte is the source F9 and the next three are the DGN low byte first, 11 EF 00
// for 0EF11; the tenth byte is the first data byte.
TEST_F(HubDefinitionTest, CommandsPeriodicFramesAndRebootGoOutAsTheModuleExpects) {
    Load(kFanController);
    // Trigger on a sender row sends at once; its data starts 06 01 and the rest is 0xFF.
    EXPECT_TRUE(Row("Restore defaults").Trigger());
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 0xF9, 0x11, 0xEF, 0x00, 0x00, 6, 8, 0, 0x06, 0x01, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // One turn of the scheduler's ring is 30 s: the sender goes out six times.
    for (int tick = 0; tick < MessageSender::kSlots; ++tick) {
        scheduler->Tick();
    }
    const Bytes send5 = {0x01, 0xF9, 0x11, 0xEF, 0x00, 0x00, 6,    8,   0,
                         0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fake.Next(), send5) << i;
    }
    EXPECT_EQ(fake.Waiting(), 0u);

    // With this definition loaded, the target request puts out the reboot frame the case's name
    // refers to: DGN bytes 11 7F 01, low first, and first data byte 0xFD.
    g.target_record.SendTargetRequest();
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 0xF9, 0x11, 0x7F, 0x01, 0x00, 6, 8, 0, 0xFD, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The source words a SEND line may hold, and the frame each puts on the bus.
TEST_F(HubDefinitionTest, PeriodicFramesComeFromTheAddressTheirLineNames) {
    // A source word may be FF for the own address, a plain or 0x-prefixed hexadecimal number, or a
    // signed one, and it may be glued to the DGN by a comma, as "0x8E,0EF##" is.
    struct Case {
        const char* line;
        std::uint8_t source;
    } cases[] = {
        {"SEND1 FF 0EF## 71", 0xF9},  // the own address
        {"SEND1 0 0EF## 71", 0x00},
        {"SEND1 0x8E,0EF## 71", 0x8E},
        {"SEND1 +fd 0EF## 71", 0xFD},
    };
    for (const Case& c : cases) {
        // Reset before each load so FF resolves to 0xF9 in every case.
        g.globals.own_address = 0xF9;
        const ModuleDefinition& def = Load(c.line);
        ASSERT_TRUE(def.refused_lines().empty()) << c.line;
        for (int tick = 0; tick < 40; ++tick) {
            scheduler->Tick();
        }
        // Data bytes the line leaves out go out as 0 here, not as the 0xFF of a SET plan; the
        // second hub byte is the source the line named.
        EXPECT_EQ(fake.Next(), (Bytes{0x01, c.source, 0x11, 0xEF, 0x00, 0x00, 6, 8, 0, 0x71, 0, 0,
                                      0, 0, 0, 0, 0}))
            << c.line;
        EXPECT_EQ(fake.Waiting(), 0u) << c.line;
    }
}

TEST_F(HubDefinitionTest, AllAddressesWidensEveryRuleAndSilencesTheReboot) {
    // ALL_ADDRESSES is the file's last line, yet the rules built from earlier lines are widened
    // too.
    Load(std::string(kFanController) + "ALL_ADDRESSES\n");
    // Node 0x33 is not the target; without ALL_ADDRESSES this frame would be passed over, as node
    // 0x12's is in the row-display case.
    Receive(0x0EFF9, 0x33, {0x82, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Row("Fan mode").FormatValue(), "Low") << "any source, rules made before included";
    ASSERT_TRUE(Row("Fan mode").SetFromText("Off"));
    // The 0EF## plan now fills in FF instead of the target.
    EXPECT_EQ(Row("Fan mode").setter()->BuildFrame().dgn, 0xEFFFu) << "0EF## now reads 0EFFF";
    g.target_record.SendTargetRequest();
    // The target request puts nothing on the hub once ALL_ADDRESSES is given.
    EXPECT_EQ(fake.Waiting(), 0u);
}

// Started with no device selected (target 255): a definition for one node
// sends nothing to every node and writes nothing; one that says
// ALL_ADDRESSES broadcasts, as its author asked.
TEST(DefinitionWithoutTarget, OnlyAllAddressesSendsToEveryNode) {
    // Runs without a fixture so it can build globals for target 255, and loads the fan controller
    // once without and once with ALL_ADDRESSES.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "ALL_ADDRESSES" : "one node");
        ModelGlobals g(0xFF);
        ConnectedHub connected(g.globals);
        MessageSender scheduler(nullptr);
        // The scheduler is placed in the globals before the load and then ticked by hand below;
        // the periodic frame is looked for on the hub it feeds.
        g.globals.message_sender = &scheduler;
        ModuleDefinition def;
        std::istringstream in(std::string(kFanController) + (all ? "ALL_ADDRESSES\n" : ""));
        LoadModuleDefinition(in, def);
        // NoTargetRuleHolds is true only for the one-node file, where no frame may go to every
        // node.
        EXPECT_EQ(NoTargetRuleHolds(g.globals), !all);
        // rfind with start position 0 can only match at the beginning, so this checks that the
        // summary begins with the expected text.
        EXPECT_EQ(def.SummaryLine().rfind(
                      all ? "Definition: frames go out from address F9 to all addresses;"
                          : "Definition: frames go out from address F9 to no node (No target "
                            "device selected: frames addressed to the target are not sent);",
                      0),
                  0u)
            << def.SummaryLine();

        // The model lock is held from here to the end of the round, around the trigger, the ticks
        // and the edit.
        auto lock = LockModel();
        // Trigger's result is not checked here; whether a frame went out is read from the hub
        // below.
        def.FindItem(DefinitionList::kSettings, "Restore defaults")->Trigger();
        for (int tick = 0; tick < 200; ++tick) {
            scheduler.Tick();  // the periodic frame is due once in 200 ticks
        }
        // Without a target and without ALL_ADDRESSES the edit is refused, so SetFromText returns
        // false.
        EXPECT_EQ(def.FindItem(DefinitionList::kSettings, "Fan mode")->SetFromText("High"), all);
        if (all) {
            // Frames come out in the order they were made: the triggered command, first data byte
            // 0x06, then the periodic one, 0x80. Bytes 2 to 4 are the DGN low byte first, FF EF 00
            // for 0EFFF.
            for (std::uint8_t data : {0x06, 0x80}) {
                const Bytes frame = connected.fake.Next();
                ASSERT_EQ(frame.size(), 17u);
                EXPECT_EQ((Bytes{frame[2], frame[3], frame[4], frame[9]}),
                          (Bytes{0xFF, 0xEF, 0x00, data}));
            }
        } else {
            // No frame reached the hub. The log names DGN 0EFFF instead, so 0EF## still expands
            // with FF when no target is selected.
            EXPECT_EQ(connected.fake.Waiting(), 0u);
            const auto& logged = g.Logged();
            EXPECT_NE(std::find(logged.begin(), logged.end(),
                                "No target device selected: the frame on DGN 0EFFF was not sent."),
                      logged.end())
                << ::testing::PrintToString(logged);
        }
    }
}

TEST_F(DefinitionTest, FileThatCannotBeOpenedBuildsNothing) {
    ModuleDefinition def;
    // A path that cannot be opened returns false and leaves the definition without rows.
    EXPECT_FALSE(LoadModuleDefinition("/nonexistent/unit.def", def));
    EXPECT_TRUE(def.settings_rows().empty());

    const qx::kit::ScratchDir dir;
    const std::string path = dir / "crlf.def";
    // Windows line ends, tab separators and a final line with no line end each still yield a KEY
    // row; KEY rows land in the report list.
    qx::kit::WriteFile(path, "KEY \"A\"\r\n\tKEY\t\"B\"\r\nKEY \"C\"");
    ModuleDefinition loaded;
    EXPECT_TRUE(LoadModuleDefinition(path, loaded));
    EXPECT_EQ(loaded.report_rows().size(), 3u) << "CR LF ends, TABs, a last line without LF";
}

// ---- The format's rules ----

TEST_F(DefinitionTest, LinesAreCountedOnlyForKeywords) {
    // Among these lines only DEBUG, TOGGLE, SEND1 and SETREBOOT start with a keyword, which gives
    // the four. Blank lines, ';' and '//' comments, lower-case "set" and "SET8" glued to its width
    // count for nothing.
    const ModuleDefinition& def = Load(
        "\n"
        "   \n"
        "; comment\n"
        "// another\n"
        "set 8 \"lower\" \"\" \"\" \"0EFF9:01\" 1 0\n"
        "SET8 \"glued\" \"\" \"\" \"0EFF9:01\" 1 0\n"
        "DEBUG\n"
        "TOGGLE x\n"
        "\t  SEND1\tFF 1FFFF 01\n"
        "SETREBOOT XREBOOT_BOTHX\n");
    EXPECT_EQ(def.recognised_lines(), 4);
    EXPECT_TRUE(def.settings_rows().empty());
    EXPECT_TRUE(def.report_rows().empty());
    ASSERT_EQ(def.periodic_senders().size(), 1u);
    // The third recognised line, titled "3", although it is the file's ninth line.
    EXPECT_EQ(def.periodic_senders()[0].sender->GetTitle(), "3");
    // Neither the unknown word here nor "none" below moves the mode from 3, the value a file with
    // no SETREBOOT gets.
    EXPECT_EQ(def.reboot_mode(), 3);
    EXPECT_EQ(Load("").reboot_mode(), 3);
    EXPECT_EQ(Load("SETREBOOT none\n").reboot_mode(), 3);
    EXPECT_EQ(Load("SETREBOOT REBOOT_NONE\n").reboot_mode(), 0);
    EXPECT_EQ(Load("SETREBOOT REBOOT_AT_EACH_STAGE\n").reboot_mode(), 1);
}

// Files as ordinary editors save them: every line end, a UTF-8 mark, other
// white space after a keyword. Each loads its rows, or names the line by
// its number; a file that is no 8-bit text is refused as such.
TEST_F(DefinitionTest, FilesFromOrdinaryEditorsLoadTheirRowsOrNameTheLine) {
    // The rest of a SET line with a leading blank, so "SET" + sel is a whole line and
    // sel.substr(1) lets another white-space character stand in for that blank.
    const std::string sel = R"( 8 "Mode" "#0=Off#1=Low" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)";
    // Builds UTF-16 text from ASCII: each character gets a zero byte after it (little-endian) or
    // before it (big-endian), behind an optional byte-order mark.
    const auto utf16 = [](std::string_view text, bool big_endian, bool mark) {
        std::string bytes = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (const char c : text) {
            bytes += big_endian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::string text;
        Texts rows;  // both lists, settings first
        std::vector<RefusedLine> refused;
        std::vector<RefusedLine> noted;
        std::string refusal;  // the file's, when it is refused whole
    } cases[] = {
        {"LF", "KEY \"A\"\nSET" + sel + "\nKEY \"C\"\n", {"Mode", "A", "C"}, {}, {}, ""},
        {"CR LF", "KEY \"A\"\r\nSET" + sel + "\r\nKEY \"C\"", {"Mode", "A", "C"}, {}, {}, ""},
        {"CR alone", "KEY \"A\"\rSET" + sel + "\rKEY \"C\"\r", {"Mode", "A", "C"}, {}, {}, ""},
        // Line numbers count every line end, blank lines included.
        {"mixed ends",
         "KEY \"A\"\r\rSET 9 \"x\"\r\n\nSET 264 \"y\"\nKEY \"C\"",
         {"A", "C"},
         {{3, "width 9 is none of 1 to 8, 16, 32 and 48"},
          {5, "width 264 is none of 1 to 8, 16, 32 and 48"}},
         {},
         ""},
        {"a UTF-8 mark", "\xEF\xBB\xBFKEY \"A\"\r\nKEY \"B\"\r\n", {"A", "B"}, {}, {}, ""},
        // UTF-8 titles become the Windows-1252 every text is; a character
        // it cannot hold refuses its line, named.
        {"UTF-8",
         "KEY \"Caf\xC3\xA9\"\nKEY \"\xE4\xB8\xAD\"\n; \xE4\xB8\xAD\n",
         {"Caf\xE9"},
         {{2, "it holds the character U+4E2D, which this program cannot hold"}},
         {},
         ""},
        {"a no-break space, a vertical tab and a form feed after a keyword",
         "SET\xA0" + sel.substr(1) + "\nKEY\v\"B\"\nKEY\xC2\xA0\"C\"\nKEY\f\"D\"\n",
         {"Mode", "B", "C", "D"},
         {},
         {},
         ""},
        {"a no-break space inside a title stays",
         "KEY \"Fan\xA0mode\"\n",
         {"Fan\xA0mode"},
         {},
         {},
         ""},
        // A first word of letters was meant as a keyword; a comment's
        // mark is none, however long its line.
        {"keywords that are none",
         "set" + sel + "\nSET8 \"x\"\n; SET 8\nSettings\nKEY \"A\"\nSETT" + sel +
             "\nSEND2 FF 0EF## 80\n# SET 8\n// KEY\n;" + std::string(100'000, 'x') + "\nFOO\n",
         {"A"},
         {},
         {{1,
           "its first word \"set\" is no keyword, so the line is skipped (a keyword is "
           "written \"SET\")"},
          {2,
           "its first word \"SET8\" is no keyword, so the line is skipped (a blank must "
           "follow the keyword \"SET\")"},
          {4, "its first word \"Settings\" is no keyword, so the line is skipped"},
          {6, "its first word \"SETT\" is no keyword, so the line is skipped"},
          {7, "its first word \"SEND2\" is no keyword, so the line is skipped"},
          {11, "its first word \"FOO\" is no keyword, so the line is skipped"}},
         ""},
        {"UTF-16 with its mark",
         utf16("KEY \"A\"\r\n", false, true),
         {},
         {},
         {},
         "The definition refused: it is UTF-16 text, not 8-bit text."},
        {"UTF-16, big-endian",
         utf16("KEY \"A\"\r\n", true, true),
         {},
         {},
         {},
         "The definition refused: it is UTF-16 text, not 8-bit text."},
        {"UTF-16 without a mark",
         utf16("KEY \"A\"\r\n", false, false),
         {},
         {},
         {},
         "The definition refused: it holds a NUL byte (at byte 2), so it is no 8-bit text."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that a whole-file refusal can be checked as the only log line.
        g.Logged().clear();
        const ModuleDefinition& def = Load(c.text);
        Texts rows = Titles(DefinitionList::kSettings);
        const Texts report = Titles(DefinitionList::kReport);
        // Settings first, then reports, the order the expected lists use.
        rows.insert(rows.end(), report.begin(), report.end());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(def.refused_lines(), c.refused);
        EXPECT_EQ(def.noted_lines(), c.noted);
        EXPECT_EQ(def.refusal(), c.refusal);
        // A file refused whole builds nothing, logs only its refusal and takes no frames.
        if (!c.refusal.empty()) {
            EXPECT_EQ(g.Logged(), Texts{c.refusal}) << "nothing built, nothing else said";
            EXPECT_FALSE(def.listens());
        }
    }
    // Through a file, as the window loads it.
    const qx::kit::ScratchDir dir;
    const std::string path = dir / "utf16.def";
    // The fan controller saved as UTF-16 with a mark: the path form of the load returns false and
    // names the file in its refusal.
    qx::kit::WriteFile(path, utf16(kFanController, false, true));
    ModuleDefinition refused;
    EXPECT_FALSE(LoadModuleDefinition(path, refused));
    EXPECT_EQ(refused.refusal(),
              "Definition file " + path + " refused: it is UTF-16 text, not 8-bit text.");
    EXPECT_TRUE(refused.report_rows().empty());
}

// A file with no row says so; one whose items can take no frame does not
// listen, so the window does not say the target is quiet.
TEST_F(DefinitionTest, AFileWithoutRowsSaysSo) {
    // has_rows and listens differ. A KEY heading is a row yet takes no frames, and a rule of one
    // short word matches nothing, so neither of those files listens. A sender line alone makes no
    // row.
    struct Case {
        const char* text;
        bool rows;
        bool listens;
    } cases[] = {
        {"", false, false},
        {"; only a remark\nSEND5 FF 0EF## 80\n", false, false},
        {"KEY \"Live values\"\n", true, false},
        {"REP 8 \"Never\" \"%.0f\" \"\" \"EF [B1]\" 1 0\n", true, false},
        {kFanController, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g.Logged().clear();
        const ModuleDefinition& def = Load(c.text);
        EXPECT_EQ(def.has_rows(), c.rows);
        EXPECT_EQ(def.listens(), c.listens);
        // kNoRowLine must be logged exactly when the file made no row.
        const bool said = std::find(g.Logged().begin(), g.Logged().end(),
                                    ModuleDefinition::kNoRowLine) != g.Logged().end();
        EXPECT_EQ(said, !c.rows);
    }
}

// Two texts for one raw value: the later one is shown, and the line says so.
TEST_F(DefinitionTest, TwoSelectionEntriesForOneNumberAreNoted) {
    Load(R"(SET 8 "Mode" "#0=Off#1=Low#1=Slow" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)");
    EXPECT_EQ(definition->noted_lines(),
              (std::vector<RefusedLine>{
                  {1, "its selection gives 1 twice (\"Low\" and \"Slow\"); \"Slow\" is shown"}}));
    // First byte 0x82 and 1 in the second byte, where [B2] reads it; a frame of two bytes is
    // enough.
    Receive(0x0EFF9, kTarget, {0x82, 1});
    EXPECT_EQ(Row("Mode").FormatValue(), "Slow");
}

// A value the file's periodic frames ask the target for is sent again and
// again from its first frame on: a request for its DGN, or a frame to the
// target on the DGN its answers come on.
TEST_F(DefinitionTest, ValuesThePeriodicFramesAskForRefreshFromTheStart) {
    // In the request cases the three data bytes name the requested DGN low byte first. F1 FE 01 is
    // 1FEF1, the rule's DGN, so that row refreshes; F2 FE 01 names 1FEF2, so that one does not.
    // The same holds for a frame to node 22, one on 1FEF0, a 0EF## sender against a 1FEF1 rule,
    // and no sender at all.
    struct Case {
        const char* sender;
        const char* rule;
        bool polled;
    } cases[] = {
        {"SEND5 FF 0EF## 80", "0EFF9:81 [B2]", true},
        {"SEND1 F9 0EA11 F1 FE 01", "1FEF1:01 [B2]", true},
        {"SEND1 FF 0EAFF 00 EF 00", "0EFF9:81 [B2]", true},
        {"SEND1 FF 0EA11 F2 FE 01", "1FEF1:01 [B2]", false},
        {"SEND1 FF 0EF22 80", "0EFF9:81 [B2]", false},
        {"SEND1 FF 1FEF0 80", "1FEF1:01 [B2]", false},
        {"SEND5 FF 0EF## 80", "1FEF1:01 [B2]", false},
        {"", "0EFF9:81 [B2]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + " / " + c.rule);
        // The sender line comes first, then one REP row "V" on the case's rule; the empty-sender
        // case leaves a blank first line.
        Load(std::string(c.sender) + "\nREP 8 \"V\" \"%.0f\" \"\" \"" + c.rule + "\" 1 0\n");
        EXPECT_EQ(Row("V").Refreshes(), c.polled);
    }
}

// What one SET/REP line makes: the frame its setter builds for a value,
// and which frames it takes.
TEST_F(DefinitionTest, PlanAndRuleTexts) {
    // A plan lists the DGN, then fixed data bytes, then the value's place as byte or byte.bit;
    // bytes it does not set go out as 0xFF. In "f", 10 in a 4-bit field at 2.5 makes 0xAF, upper
    // nibble A with the lower bits left at 1, and a received 0x30 reads back as 0x30 >> 4 = 3. In
    // "g", 305419896 is 0x12345678, written 78 56 34 12 from byte 3.
    struct Case {
        const char* line;
        const char* value;     // typed; empty: read-only
        Bytes data;            // the data bytes written
        std::uint32_t rx_dgn;  // a frame that must be taken...
        Bytes rx;              // ...with these bytes
        const char* shown;     // and shows this
    } cases[] = {
        {R"(SET 8 "a" "%.0f" "1FEF7 01 02 3" "1FEF7:01 [B3]" 1 0)",
         "7",
         {0x01, 0x02, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x1FEF7,
         {0x01, 0, 9},
         "9"},
        {R"(SET 8 "b" "%.0f" "1FEF7 1 2 3" "1FEF7:01 [B3]" 1 0)",
         "7",
         {0x01, 0xFF, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x1FEF7,
         {0x01, 0, 9},
         "9"},
        // A short DGN part accepts any DGN; FF in a rule any value, in a plan 0xFF.
        {R"(SET 8 "c" "%.0f" "1FEF7 FF 2" "EF:FF:05 [B3]" 1 0)",
         "3",
         {0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x12345,
         {0x77, 0x05, 4},
         "4"},
        // "0ef##" is the number 0xEF, not the target's DGN.
        {R"(REP 8 "d" "%.0f" "" "0ef##:01 [B2]" 1 0)", "", {}, 0x000EF, {0x01, 6}, "6"},
        // Scale and offset split at a comma too: "1,5 0" is scale 1, offset 5.
        {R"(REP 8 "e" "%.0f" "" "1FEF7:01 [B2]" 1,5 0)", "", {}, 0x1FEF7, {0x01, 6}, "11"},
        {R"(SET 4 "f" "%.0f" "1FEF7 09 2.5" "1FEF7:01 [B25]" 1 0)",
         "10",
         {0x09, 0xAF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x1FEF7,
         {0x01, 0x30},
         "3"},
        {R"(SET 32 "g" "%.0f" "1FEF7 09 3" "1FEF7:01 [B5]" 1 0)",
         "305419896",
         {0x09, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF},
         0x1FEF7,
         {0x01, 0, 0, 0, 2, 0, 0, 0},
         "2"},
        {R"(SET 2 "h" "1FEF7 01 2.3" "1FEF7:01 [B23]" " One " " Zero ")",
         "One",
         {0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x1FEF7,
         {0x01, 0xF3},
         "Zero"},
        {R"(SET 8 "i" "#0=Off#1=" "1FEF7 01 2" "1FEF7:01 [B2]" 1 0)",
         "Off",
         {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x1FEF7,
         {0x01, 1},
         "Invalid"},
        {R"(SET 8 "j" "#0=Off#1=On  " "1FEF7 01 2" "1FEF7:01 [B2]" 1 0)",
         "On  ",
         {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x1FEF7,
         {0x01, 1},
         "On  "},
    };
    // In "h" the field at 2.3 is the 0x0C bits of byte 2: 0xF7 holds 01 there, so "One" is 1, and
    // 0xF3 holds 00, shown as "Zero"; the blanks around the two texts are dropped. In "i" an entry
    // with no text shows "Invalid", and in "j" the trailing blanks of an entry are kept.
    for (const Case& c : cases) {
        const ModuleDefinition& def = Load(c.line);
        // The streamed message is evaluated only when the assertion fails, that is when the list
        // is non-empty, so indexing [0] there stays in range.
        ASSERT_TRUE(def.refused_lines().empty()) << c.line << ": " << def.refused_lines()[0].reason;
        // Each line makes one row, in whichever list its keyword puts it.
        const auto& rows = def.settings_rows().empty() ? def.report_rows() : def.settings_rows();
        ASSERT_EQ(rows.size(), 1u) << c.line;
        Datum& row = *rows[0];
        // An empty typed value marks a line whose row must be read-only.
        if (*c.value != '\0') {
            ASSERT_TRUE(row.SetFromText(c.value)) << c.line;
            EXPECT_EQ(row.setter()->BuildFrame().data, c.data) << c.line;
        } else {
            EXPECT_EQ(row.IsWritable(), Datum::kReadOnly) << c.line;
        }
        Receive(c.rx_dgn, kTarget, c.rx);
        EXPECT_EQ(row.FormatValue(), c.shown) << c.line;
    }
}

// A rule word without ':' gives a specifier whose mask is all zero and whose match is all FF. Any
// frame masked to zero can never equal FF, so nothing is taken and the row stays without a value.
TEST_F(DefinitionTest, ShortRuleWordMatchesNothingAndDumpsTheEmptyRule) {
    Load(R"(REP 8 "never" "%.0f" "" "EF [B1]" 1 0)");
    Datum& row = Row("never");
    Receive(0x000EF, kTarget, {5});
    EXPECT_FALSE(row.HasValidValue());
    EXPECT_EQ(
        DefinitionOf([&](DefinitionStream& s) { row.specifier()->WriteDefinition(s); }),
        "SpecMask|00.00000:00.00.00.00.00.00.00.00\nSpecMatch|FF.FFFFF:FF.FF.FF.FF.FF.FF.FF.FF\n");
}

TEST_F(DefinitionTest, CommandsChooseTheirListByDgn) {
    Load(
        "CMD \"Report heading\" 30000\n"
        "CMD \"Settings heading\" 20000\n"
        "CMD \"Command\" 1FFFF 01\n"
        "SETCLOCK \" Clock \"\n"
        "KEY \" Key \"\n");
    // CMD picks its list from its DGN: 30000 lands in reports, 20000 and 1FFFF in settings. KEY
    // and CMD titles lose their surrounding blanks, while the SETCLOCK title keeps them.
    EXPECT_EQ(Titles(DefinitionList::kReport), (Texts{"Report heading", "Key"}));
    EXPECT_EQ(Titles(DefinitionList::kSettings), (Texts{"Settings heading", "Command", " Clock "}));
    const auto data = [&](const char* title) { return Row(title).setter()->BuildFrame().data; };
    // The command's one data byte is followed by zeros, not 0xFF.
    EXPECT_EQ(data("Command"), (Bytes{0x01, 0, 0, 0, 0, 0, 0, 0}));
    // None of these items registers to take frames.
    EXPECT_EQ(master->receivers().size(), 0u);
}

// Parents and INST names are matched to the first earlier row with that title within the row's own
// list. So the REP "Child" looks in the empty report list and is refused, the SET "Child" hangs
// under the first "Level", and "Orphan" and the first INST find nothing.
TEST_F(DefinitionTest, ParentsAndInstancesFindOnlyTheFirstEarlierRow) {
    const ModuleDefinition& def = Load(
        "INST \"Level\" \"1FEF1 [B1]\"\n"  // before its row: links nothing
        "SET 8 \"Level\" \"%.0f\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 1 0\n"
        "SET 8 \"Level\" \"%.0f\" \"1FEF0 02 2\" \"1FEF1:02 [B2]\" 1 0\n"
        "REP 8 \"Child\" \"%.0f\" \"\" \"1FEF1:01 [B3]\" 1 0 \" Level \"\n"
        "SET 8 \"Child\" \"%.0f\" \"1FEF0 01 3\" \"1FEF1:01 [B3]\" 1 0 \"Level\"\n"
        "SET 8 \"Orphan\" \"%.0f\" \"1FEF0 01 4\" \"1FEF1:01 [B4]\" 1 0 \"Nobody\"\n"
        "INST \"Level\" \"1FEF1 [B1]\"\n"
        "SETKEY 16 \"Wide\" \"%.0f\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 1 0\n"
        "SETKEY 48 \"Name\" \"1FEF0 01 2\" \"1FEF1:01\"\n");
    // The SET "Child" sits under its parent and is not a top-level row.
    EXPECT_EQ(Titles(DefinitionList::kSettings), (Texts{"Level", "Level", "Wide", "Name"}));
    EXPECT_TRUE(def.report_rows().empty()) << "a parent is looked for in the row's own list";
    Datum* first = def.settings_rows()[0];
    ASSERT_EQ(first->GetChildren().size(), 1u);
    EXPECT_EQ(first->GetChildren()[0]->GetTitle(), "Child");
    EXPECT_TRUE(def.settings_rows()[1]->GetChildren().empty());
    EXPECT_EQ(def.instance_items().size(), 1u) << "the first INST found no row";
    EXPECT_EQ(Row("Wide").GetStage(), 0);
    EXPECT_EQ(Row("Name").GetStage(), 0);

    // Only the first "Level" follows the instance (from its second frame on).
    Receive(0x1FEF1, kTarget, {0x07, 0x05});
    // The instance item linked to the first "Level" makes that row follow instance 7, so its
    // rule's 01 no longer stops the frame and byte 2 shows 5; the second "Level" still wants 02
    // and stays N/D.
    Receive(0x1FEF1, kTarget, {0x07, 0x05});
    EXPECT_EQ(def.settings_rows()[0]->FormatValue(), "5");
    EXPECT_EQ(def.settings_rows()[1]->FormatValue(), "N/D");
}

TEST_F(DefinitionTest, SendersFillMissingBytesWithZero) {
    // SOURCEADDRESS sets the own address; both senders, one naming FD and one naming FF, come out
    // from FD.
    const ModuleDefinition& def = Load("SOURCEADDRESS FD\nSEND1 FD 1FEF7 01 02\nSEND5 FF 1FEF8\n");
    EXPECT_EQ(g.globals.own_address, 0xFD);
    ASSERT_EQ(def.periodic_senders().size(), 2u);
    // Reads the plan's eight bytes through their ByteRef handles.
    const auto plan_bytes = [&](int i) {
        Bytes out;
        for (ByteRef b : def.periodic_senders()[static_cast<std::size_t>(i)]
                             .sender->setter()
                             ->GetPlan()
                             ->bytes()) {
            out.push_back(*b);
        }
        return out;
    };
    // Bytes a SEND line leaves out are 0.
    EXPECT_EQ(plan_bytes(0), (Bytes{0x01, 0x02, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(plan_bytes(1), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(def.periodic_senders()[0].period_seconds, 1);
    EXPECT_EQ(def.periodic_senders()[0].sender->source(), 0xFD);
    EXPECT_EQ(def.SummaryLine(),
              "Definition: frames go out from address FD to target 11; periodic frames: 2 every 1 "
              "s: 1FEF7 01 02 00 00 00 00 00 00 from FD, 3 every 5 s: 1FEF8 00 00 00 00 00 00 00 "
              "00 from FD.");

    // Twenty-five identical senders. The summary lists the first 20 and counts the rest, so the
    // twentieth, titled 20 and from node 22, is the last one shown, followed by "and 5 more".
    std::string many;
    for (int i = 0; i < 25; ++i) {
        many += "SEND1 22 1FEF7\n";
    }
    const std::string summary = Load(many).SummaryLine();
    EXPECT_NE(summary.find(", 20 every 1 s: 1FEF7 00 00 00 00 00 00 00 00 from 22 and 5 more."),
              std::string::npos)
        << summary;
}

// Settings whose titles a clone file cannot name apart are noted as the
// file is read; rows that no clone file holds (read-only, reports) are not.
TEST_F(DefinitionTest, TitlesCloneFilesCannotCarryAreNoted) {
    const ModuleDefinition& def = Load(
        "SET 8 \"Fan=mode\" \"%.0f\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 1 0\n"
        "SET 8 \"Mode\" \"%.0f\" \"1FEF0 02 2\" \"1FEF1:02 [B2]\" 1 0\n"
        "REP 8 \"Mode\" \"%.0f\" \"\" \"1FEF1:02 [B2]\" 1 0\n"
        "SETSTR 1 \"Mode\" \"1FEF0 03\" \"1FEF1:03\"\n"
        "SET 2 \"a]b\" \"1FEF0 04 2.1\" \"1FEF1:04 [B21]\" \"On\" \"Off\"\n"
        "SET 8 \"Read only\" \"%.0f\" \"\" \"1FEF1:05 [B2]\" 1 0\n"
        "SET 8 \"Read only\" \"%.0f\" \"\" \"1FEF1:05 [B2]\" 1 0\n"
        "SET 8 \"Child\" \"%.0f\" \"1FEF0 06 2\" \"1FEF1:06 [B2]\" 1 0 \"Mode\"\n"
        "SET 8 \"Child\" \"%.0f\" \"1FEF0 07 2\" \"1FEF1:07 [B2]\" 1 0\n");
    const std::vector<RefusedLine> noted = {
        {1, "its title \"Fan=mode\" holds \"=\", so QCF clone files cannot carry the setting"},
        {4,
         "its title \"Mode\" is the title of line 2 too, so a clone file carries one value for "
         "both settings"},
        {5, "its title \"a]b\" holds \"]\", so SCP clone files cannot carry the setting"},
        {9,
         "its title \"Child\" is the title of line 8 too, so a clone file carries one value for "
         "both settings"},
    };
    EXPECT_EQ(def.noted_lines(), noted);
    EXPECT_TRUE(def.refused_lines().empty());
    ASSERT_GE(g.Logged().size(), 1u);
    // Each note is logged as it is read, in the form "Definition line N: reason.".
    EXPECT_EQ(g.Logged()[0], "Definition line 1: " + noted[0].reason + ".");
}

TEST_F(DefinitionTest, MultiFrameTextsNeedOneOrTwoColons) {
    const ModuleDefinition& def = Load(
        "SETSTR 20 \"Six\" \"1FEF0 01\" \"1FEF1:01\"\n"
        "REPSTR 20 \"Five\" \"\" \"1FEF1:01:02\"\n");
    ASSERT_EQ(def.refused_lines().size(), 0u);
    auto* six = dynamic_cast<DatumString36Char*>(&Row("Six"));
    auto* five = dynamic_cast<DatumString36Char*>(&Row("Five"));
    ASSERT_TRUE(six != nullptr && five != nullptr);
    EXPECT_TRUE(six->IsWritable());
    EXPECT_FALSE(five->IsWritable());
    // The second byte's top three bits, here 3 << 5 = 0x60, carry the character count; 3 takes
    // "abc".
    Receive(0x1FEF1, kTarget, {0x01, (3 << 5) | 0, 'a', 'b', 'c', 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(six->FormatValue(), "abc");
    // A count of 7 is more than the six bytes after it, so the frame is dropped and "abc" stays.
    Receive(0x1FEF1, kTarget, {0x01, (7 << 5) | 0, 'x', 'x', 'x', 'x', 'x', 'x'});
    EXPECT_EQ(six->FormatValue(), "abc") << "more characters than a frame carries";
    // Five a frame, after the second fixed byte.
    Receive(0x1FEF1, kTarget, {0x01, 0x02, (3 << 5) | 0, 'd', 'e', 'f', 0xFF, 0xFF});
    EXPECT_EQ(five->FormatValue(), "def");
    Receive(0x1FEF1, kTarget, {0x01, 0x02, (6 << 5) | 0, 'x', 'x', 'x', 'x', 'x'});
    EXPECT_EQ(five->FormatValue(), "def") << "more characters than a frame carries";
}

// ---- Lines that are refused or read as written ----

TEST_F(DefinitionTest, MalformedLines) {
    // Refusal texts are compared whole. Width 264 is 0x108 and -248 ends in 0x08, so either one,
    // read as a byte, would pass as width 8; a data byte of 1FF would go out as FF. The last case
    // reads 0x2 and -0 as the bytes 02 and 00 and makes no row.
    struct Case {
        const char* line;
        const char* refusal;  // empty: not refused
        std::size_t rows;     // rows made (both lists)
    } cases[] = {
        // Value positions and locations outside the eight data bytes.
        {R"(SET 8 "a" "" "0EF## 02 9" "0EFF9:82 [B2]" 1 0)",
         "its written value lies outside data bytes 1 to 8", 0},
        {R"(SET 8 "a" "" "0EF## 02 0" "0EFF9:82 [B2]" 1 0)",
         "its written value lies outside data bytes 1 to 8", 0},
        {R"(SET 8 "a" "" "0EF## 02 2 " "0EFF9:82 [B2]" 1 0)",
         "its written value lies outside data bytes 1 to 8", 0},
        {R"(REP 8 "a" "" "" "0EFF9:82 [B9]" 1 0)",
         "its received value lies outside data bytes 1 to 8", 0},
        {R"(REP 8 "a" "" "" "0EFF9:82 [Bx]" 1 0)",
         "its received value lies outside data bytes 1 to 8", 0},
        {R"(REP 2 "a" "" "0EFF9:82 [B28]" "Y" "N")",
         "its received value of 2 bits from bit 8 does not fit in its byte", 0},
        {R"(SET 2 "a" "0EF## 03 9.1" "0EFF9:83 [B21]" "On" "Off")",
         "its written value lies outside data bytes 1 to 8", 0},
        {R"(SET 3 "a" "" "0EF## 03 2.7" "0EFF9:83 [B21]" 1 0)",
         "its written value of 3 bits from bit 7 does not fit in its byte", 0},
        {R"(SET 16 "a" "%.0f" "1FEF0 01 8" "1FEF1:01 [B2]" 1 0)",
         "its written value of 2 bytes from data byte 8 runs past data byte 8", 0},
        {R"(REP 32 "a" "%.0f" "" "1FEF1:01 [B6]" 1 0)",
         "its received value of 4 bytes from data byte 6 runs past data byte 8", 0},
        {R"(INST "a" "1FEF1 [B0]")", "its instance byte lies outside data bytes 1 to 8", 0},
        // More than eight bytes.
        {R"(SET 8 "a" "" "0EF## 01 02 03 04 05 06 07 08 09 2" "0EFF9:82 [B2]" 1 0)",
         "its frame plan holds 9 data bytes, more than eight", 0},
        {R"(REP 8 "a" "" "" "0EFF9:01:02:03:04:05:06:07:08:09 [B2]" 1 0)",
         "its matching rule holds 9 data bytes, more than eight", 0},
        {R"(SETSTR 1 "a" "0EF## 01 02 03 04 05 06 07 08 09" "0EFF9:01")",
         "its frame plan holds 9 data bytes, more than eight", 0},
        // Frames without a DGN.
        {R"(SET 8 "a" "" "EF 02 2" "0EFF9:82 [B2]" 1 0)", "its frame plan \"EF 02 2\" names no DGN",
         0},
        {R"(SET 8 "a" "" "2" "0EFF9:82 [B2]" 1 0)", "its frame plan \"2\" names no DGN", 0},
        {R"(SETSTR 1 "a" "EF 01" "0EFF9:01")", "its frame plan \"EF 01\" names no DGN", 0},
        {R"(CMD "a" EF 01)", "its DGN \"EF\" is shorter than four characters", 0},
        {R"(CMD "a")", "its DGN \"\" is shorter than four characters", 0},
        {R"(SEND1 FF EF 01)", "its DGN \"EF\" is shorter than four characters", 0},
        // Widths, formats and text rules.
        {R"(SET 9 "a" "" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "width 9 is none of 1 to 8, 16, 32 and 48", 0},
        {R"(SET 0 "a")", "width 0 is none of 1 to 8, 16, 32 and 48", 0},
        // Read whole: as a byte, each of these was width 8.
        {R"(SET 264 "a" "%.0f" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "width 264 is none of 1 to 8, 16, 32 and 48", 0},
        {R"(SET -248 "a" "%.0f" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "width -248 is none of 1 to 8, 16, 32 and 48", 0},
        {R"(SET 8x "a" "%.0f" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "its width \"8x\" is no whole number", 0},
        // Selection entries the field cannot hold would alias onto others.
        {R"(SET 8 "BigSel" "#0=Off#1=Low#256=Danger#257=Boom" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "its selection entry \"#256=Danger\" is for 256, outside the 0 to 255 of its 8-bit "
         "field",
         0},
        {R"(SET 3 "a" "#0=A#8=B" "0EF## 03 2.1" "0EFF9:83 [B21]" 1 0)",
         "its selection entry \"#8=B\" is for 8, outside the 0 to 7 of its 3-bit field", 0},
        {R"(REP 1 "a" "#0=No#2=Maybe" "" "0EFF9:83 [B21]" 1 0)",
         "its selection entry \"#2=Maybe\" is for 2, outside the 0 to 1 of its 1-bit field", 0},
        {R"(SET 8 "a" "#0=Off#-1=Neg" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "its selection entry \"#-1=Neg\" is for -1, outside the 0 to 255 of its 8-bit field", 0},
        {R"(SET 8 "a" "#0=Off#x=Low" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "its selection entry \"#x=Low\" does not begin with a number", 0},
        // A frame carries eight data bytes.
        {"SEND1 FF 0EF## 01 02 03 04 05 06 07 08 09",
         "its frame holds 9 data bytes, more than eight", 0},
        {R"(CMD "a" 0EF## 01 02 03 04 05 06 07 08 09 0A)",
         "its frame holds 10 data bytes, more than eight", 0},
        {"SEND5 FF 0EF## 80 FF FF FF FF FF FF FF ; keep-alive", "", 0},
        {R"(SET 8 "a" "#0=Off# 1 =Low" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)", "", 1},
        {R"(SET 8 "a" "%d" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "its value format \"%d\" does not hold exactly one real-number conversion", 0},
        {R"(SET 8 "a" "%s %n" "0EF## 02 2" "0EFF9:82 [B2]" 1 0)",
         "its value format \"%s %n\" does not hold exactly one real-number conversion", 0},
        {R"(REP 16 "a" "%.1f %.1f" "" "1FEF1:01 [B2]" 1 0)",
         "its value format \"%.1f %.1f\" does not hold exactly one real-number conversion", 0},
        // Printing with so many digits would take seconds and gigabytes a value.
        {R"(SET 16 "Run time" "%.0111111111111111f min" "2FEF0 01 2" "1FEF1:01 [B2]" 1 0)",
         "its value format \"%.0111111111111111f min\" does not hold exactly one real-number "
         "conversion",
         0},
        {R"(REPSTR 1 "a" "" "1FEF1")", "its matching rule must hold one or two ':'", 0},
        {R"(REPSTR 1 "a" "" "1FEF1:01:02:03")", "its matching rule must hold one or two ':'", 0},
        // Read as written.
        {R"(SET 8 "a" "" "" "0EFF9:82 [B2]" 1 0)", "", 1},
        {R"(REP 16 "a" "" "" "1FEF1:01 [B7]" 1 0)", "", 1},
        {R"(REP 8 "a" "" "ignored 9" "0EFF9:82 [B2]" 1 0)", "", 1},
        {R"(SET 48 "a" "" "")", "", 1},
        {"KEY", "", 1},
        {"SOURCEADDRESS", "its source address \"\" is no hexadecimal number", 0},
        {"SOURCEADDRESS zz", "its source address \"zz\" is no hexadecimal number", 0},
        {"SOURCEADDRESS FE", "its source address FE is no node's address", 0},
        {"SOURCEADDRESS FF", "its source address FF is no node's address", 0},
        {"SOURCEADDRESS 0x1FF", "its source address \"0x1FF\" is above FF", 0},
        {"SOURCEADDRESS 0x100", "its source address \"0x100\" is above FF", 0},
        // Where a periodic frame comes from: a word that names no node would
        // send it as some other node (its low byte), or as the null address.
        {"SEND1 ZZ 0EF## 71", "its source address \"ZZ\" is no hexadecimal number", 0},
        {"SEND1 100 0EF## 72", "its source address \"100\" is above FF", 0},
        {"SEND1 -1 0EF## 72", "its source address \"-1\" is above FF", 0},
        {"SEND5 FE 0EF## 73", "its source address FE is no node's address", 0},
        // A DGN word without a hexadecimal digit would name DGN 0.
        {R"(SET 8 "BadDgn" "%.0f" "GGGGG 02 2" "0EFF9:82 [B2]" 1 0)",
         "its DGN \"GGGGG\" is no hexadecimal number", 0},
        {"SEND1 F9 GGGGG 76", "its DGN \"GGGGG\" is no hexadecimal number", 0},
        // One that no frame can carry: the hub would drop it without a word here.
        {"SEND1 F9 12345678 76", "its DGN \"12345678\" is above 3FFFF", 0},
        {"CMD \"a\" 40000 01", "its DGN \"40000\" is above 3FFFF", 0},
        {R"(REP 8 "a" "%.0f" "" "7FFFF:82 [B2]" 1 0)", "its DGN \"7FFFF\" is above 3FFFF", 0},
        {"CMD \"a\" 0x## 01", "its DGN \"0x##\" is no hexadecimal number", 0},
        // A data byte past FF would go out as its low byte.
        {"CMD \"a\" 1FEF7 01 1FF", "its data byte \"1FF\" is no byte (0 to FF)", 0},
        {"SEND1 F9 0EF## -1", "its data byte \"-1\" is no byte (0 to FF)", 0},
        {R"(REP 8 "a" "%.0f" "" "1FEF7:100 [B2]" 1 0)",
         "its data byte \"100\" is no byte (0 to FF)", 0},
        {R"(REP 8 "a" "%.0f" "" "GGGG:82 [B2]" 1 0)", "its DGN \"GGGG\" is no hexadecimal number",
         0},
        {R"(SETSTR 1 "a" "ZZZZ 01" "0EFF9:01")", "its DGN \"ZZZZ\" is no hexadecimal number", 0},
        // Scales and offsets past a single-precision real are infinite.
        {R"(SET 8 "Mode" "%.0f" "0EF## 02 2" "0EFF9:82 [B2]" 1e39 0)",
         "its scale \"1e39\" is no finite number", 0},
        {R"(REP 16 "a" "%.0f" "" "1FEF1:01 [B2]" 1 -1e39)",
         "its offset \"-1e39\" is no finite number", 0},
        {R"(SET 8 "a" "%.0f" "1FEF0 01 2" "1FEF1:01 [B2]" 1 0 "Nobody")",
         "its parent \"Nobody\" names no earlier row of its list", 0},
        {"SEND5", "its source address \"\" is no hexadecimal number", 0},
        {"SEND5 FF", "its DGN \"\" is shorter than four characters", 0},
        {"SETSTR", "its matching rule must hold one or two ':'", 0},
        // A typo is named, never read as something else: a byte word read
        // up to its first non-digit ("1G" as 01), a text left open taking
        // the rest of the line with it, an INST or reboot mode of nothing.
        {R"(SET 8 "a" "%.0f" "0EF## 1G 2" "0EFF9:82 [B2]" 1 0)",
         "its data byte \"1G\" is no hexadecimal number", 0},
        {R"(REP 8 "a" "%.0f" "" "0EFF9:8x [B2]" 1 0)",
         "its data byte \"8x\" is no hexadecimal number", 0},
        {R"(CMD "a" 1FEF7 01 0G)", "its data byte \"0G\" is no hexadecimal number", 0},
        {"CMD \"a\" 1FFFF, 01", "its data byte \",\" is no hexadecimal number", 0},
        {"SEND1 FD 1FEF7 01, 02", "its data byte \"01,\" is no hexadecimal number", 0},
        {"SEND1 F9 0EF## 01 O2", "its data byte \"O2\" is no hexadecimal number", 0},
        {R"(SETSTR 1 "a" "0EF## 01 2Z" "0EFF9:01")",
         "its data byte \"2Z\" is no hexadecimal number", 0},
        // Brackets glued to the rule's last byte word: read as 82 they
        // left the value's place at data byte 1.
        {R"(REP 8 "a" "" "" "0EFF9:82[B2]" 1 0)",
         "its data byte \"82[B2]\" is no hexadecimal number", 0},
        {R"(SET 8 "a" "%.0f" "0EF## 02 2" "0EFF9:82 [B2] 1 0)",
         "its quoted text \"0EFF9:82 [B2] 1 0\" has no closing quote", 0},
        {R"(INST "nobody" "1FEF1 [B1]")", "its name \"nobody\" names no earlier row", 0},
        {"SETREBOOT REBOOT_SOMETIMES",
         "its reboot mode \"REBOOT_SOMETIMES\" is none of REBOOT_NONE, REBOOT_AT_EACH_STAGE, "
         "REBOOT_AT_COMPLETION and REBOOT_BOTH",
         0},
        // Bytes left out are 0, and hexadecimal is read in every form.
        {"SEND1 F9 0EF## 01 0x2 -0 0A", "", 0},
    };
    for (const Case& c : cases) {
        g.Logged().clear();
        const ModuleDefinition& def = Load(std::string("; first\n") + c.line + "\n");
        // Rows of both lists, since some cases make a REP row and others a SET row.
        const std::size_t rows = def.settings_rows().size() + def.report_rows().size();
        EXPECT_EQ(rows, c.rows) << c.line;
        if (*c.refusal == '\0') {
            EXPECT_TRUE(def.refused_lines().empty()) << c.line;
            continue;
        }
        EXPECT_EQ(def.refused_lines(), (std::vector<RefusedLine>{{2, c.refusal}})) << c.line;
        // A refused SEND line leaves no periodic sender behind.
        EXPECT_TRUE(def.periodic_senders().empty()) << c.line;
        // The refusal, that no row was made, and the summary.
        ASSERT_EQ(g.Logged().size(), c.rows == 0 ? 3u : 2u) << c.line;
        EXPECT_EQ(g.Logged()[0], std::string("Definition line 2 refused: ") + c.refusal + ".");
    }
}

// Files that once stalled the program or lost what they said: each loads
// within a second or is refused, and the log says what was not done.
TEST_F(DefinitionTest, HostileFilesLoadQuicklyOrAreRefusedWithTheReason) {
    namespace fs = std::filesystem;
    const qx::kit::ScratchDir scratch;
    const fs::path dir = scratch.path();
    const fs::path fifo = dir / "pipe.def";
    // A named pipe with no writer; the load must still end within the time bound, refused as no
    // regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: 10 GB that cost nothing on disk, and would take a minute to read.
    const fs::path sparse = dir / "sparse.def";
    std::ofstream(sparse) << "KEY \"k\"\n";
    // Sparse: the file reports 10,000,000,000 bytes with only one short line written.
    ASSERT_EQ(::truncate(sparse.c_str(), 10'000'000'000), 0);
    const fs::path bound = dir / "bound.def";
    std::ofstream(bound) << "KEY \"k\"\n";
    // One byte past kMaxFileBytes; the expected text gives the bound as 4194304, so this file
    // holds 4194305 bytes.
    ASSERT_EQ(::truncate(bound.c_str(), ModuleDefinition::kMaxFileBytes + 1), 0);

    // A selection of about four million characters makes a line far past the 16384-character line
    // bound; the file still loads, and only that line is refused.
    std::string huge = "#0=Off";
    while (huge.size() < 4'000'000) {
        huge += "#1=Low#2=High";
    }
    // "#0=" plus 9000 characters is 9003, over the 8192 a selection may hold, while the whole line
    // stays under 16384.
    const std::string big_choice = "#0=" + std::string(9000, 'x');
    struct Case {
        const char* what;
        std::string text;  // the file's text, unless `path` is given
        std::string path;
        bool loads;
        std::string logged;  // the first log line
    } cases[] = {
        {"a named pipe", "", fifo.string(), false,
         "Definition file " + fifo.string() + " refused: it is no regular file."},
        {"a device without end", "", "/dev/zero", false,
         "Definition file /dev/zero refused: it is no regular file."},
        {"a 10 GB file", "", sparse.string(), false,
         "Definition file " + sparse.string() +
             " refused: it holds 10000000000 bytes, more than the 4194304 of any definition "
             "file."},
        {"a byte past the bound", "", bound.string(), false,
         "Definition file " + bound.string() +
             " refused: it holds 4194305 bytes, more than the 4194304 of any definition file."},
        {"a 4 MB selection",
         "KEY \"k\"\nSET 8 \"Mode\" \"" + huge + "\" \"0EF## 02 2\" \"0EFF9:82 [B2]\" 1 0\n", "",
         true, "Definition line 2 refused: it is longer than 16384 characters."},
        {"a selection past its bound",
         "SET 8 \"Mode\" \"" + big_choice + "\" \"0EF## 02 2\" \"0EFF9:82 [B2]\" 1 0\n", "", true,
         "Definition line 1 refused: its selection text of 9003 characters is longer than 8192."},
        {"an unreadable source address", "SOURCEADDRESS zz\n", "", true,
         "Definition line 1 refused: its source address \"zz\" is no hexadecimal number."},
        {"a parent that names no row",
         "REP 8 \"V\" \"%.0f\" \"\" \"1FEF1:01 [B2]\" 1 0 \"Nobody\"\n", "", true,
         "Definition line 1 refused: its parent \"Nobody\" names no earlier row of its list."},
        {"an omitted scale", "; scale\nREP 8 \"V\" \"%.1f V\" \"\" \"0EFF9:81 [B2]\"\n", "", true,
         "Definition line 2: its scale is missing or 0, so the row shows only its offset and "
         "takes no value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a path write their text to unit.def in binary mode, so line ends reach the
        // loader unchanged.
        std::string path = c.path;
        if (path.empty()) {
            path = (dir / "unit.def").string();
            std::ofstream(path, std::ios::binary) << c.text;
        }
        g.Logged().clear();
        g.globals.own_address = 0xF9;
        ModuleDefinition def;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadModuleDefinition(path, def), c.loads);
        const auto took = std::chrono::steady_clock::now() - start;
        // Refused without reading what has no end or no bound.
        EXPECT_LT(took, qx::kit::Patient(std::chrono::seconds(1)));
        ASSERT_FALSE(g.Logged().empty());
        EXPECT_EQ(g.Logged()[0], c.logged);
        // No case may change the own address, not even the refused SOURCEADDRESS zz.
        EXPECT_EQ(g.globals.own_address, 0xF9) << "the tool's address stays";
    }
}

// A stop signal during a load ends it where it is: the program is stopping,
// and a load does not hold it back.
TEST_F(DefinitionTest, StopRequestEndsALoad) {
    // About three million bytes of settings lines, so that the stop callback is asked more than
    // once during a load.
    std::string text;
    for (int i = 0; text.size() < 3'000'000; ++i) {
        text += "SET 8 \"Setting " + std::to_string(i) +
                "\" \"%.1f V\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 0.1 0\n";
    }
    for (const int stop_after : {0, 3}) {
        SCOPED_TRACE(stop_after);
        int asked = 0;
        g.Logged().clear();
        ModuleDefinition def;
        std::istringstream in(text);
        // The callback counts its calls and answers "stop" once it has been called more than
        // stop_after times: with 0 the first question stops the load, with 3 the fourth.
        EXPECT_FALSE(LoadModuleDefinition(in, def, [&] { return ++asked > stop_after; }));
        EXPECT_EQ(asked, stop_after + 1) << "asked between pieces, and not again once stopped";
        EXPECT_LT(def.settings_rows().size(), 3'000'000u / 60);
        // A stopped load logs only this line and returns false.
        EXPECT_EQ(g.Logged(), (Texts{"The definition was not loaded: the program is stopping."}));
    }
    ModuleDefinition whole;
    std::istringstream in(text);
    // A callback that never says stop lets the same text load whole.
    EXPECT_TRUE(LoadModuleDefinition(in, whole, [] { return false; }));
}

// Rows that once lost their values: a format without a number shows as it
// stands, and a field of one bit shows and takes both its values.
TEST_F(DefinitionTest, TextFormatsAndOneBitFieldsShowTheirValues) {
    Load(
        "REP 8 \"Unit\" \"volts\" \"\" \"1FEF1:01 [B2]\" 1 0\n"
        "REP 16 \"Share\" \"100%%\" \"\" \"1FEF1:02 [B2]\" 1 0\n"
        "SET 1 \"Lamp\" \"%.0f\" \"1FEF0 04 2.3\" \"1FEF1:04 [B23]\" 1 0\n"
        "REP 1 \"Door\" \"#0=Shut#1=Open\" \"\" \"1FEF1:04 [B24]\" 1 0\n");
    ASSERT_TRUE(definition->refused_lines().empty()) << definition->refused_lines()[0].reason;
    Datum& lamp = Row("Lamp");
    EXPECT_EQ(lamp.FormatValue(), "N/D") << "no frame yet";
    EXPECT_FALSE(lamp.HasValidValue());
    Receive(0x1FEF1, kTarget, {0x01, 7});
    // Share is 16-bit at byte 2, and FF FF there is no data.
    Receive(0x1FEF1, kTarget, {0x02, 0xFF, 0xFF});
    EXPECT_EQ(Row("Unit").FormatValue(), "volts");
    EXPECT_EQ(Row("Share").FormatValue(), "N/D") << "no data stays no data";
    // A format with no conversion is shown as it stands, with %% printed as %, whatever value
    // arrived.
    Receive(0x1FEF1, kTarget, {0x02, 40, 0});
    EXPECT_EQ(Row("Share").FormatValue(), "100%");
    for (std::uint8_t bit : {0, 1}) {
        // Bit 0 gives 0x08 and bit 1 gives 0x04. The Lamp's 0x04 at place 2.3 takes the bit and
        // the Door's 0x08 at 2.4 takes the opposite, so Door shows Open when Lamp is 0.
        const auto byte = static_cast<std::uint8_t>(bit << 2 | (1 - bit) << 3);
        Receive(0x1FEF1, kTarget, {0x04, byte});
        EXPECT_EQ(lamp.FormatValue(), std::to_string(bit));
        EXPECT_TRUE(lamp.HasValidValue());
        EXPECT_EQ(Row("Door").FormatValue(), bit == 0 ? "Open" : "Shut");
    }
    // A one-byte frame lacks byte 2, so the Lamp keeps 1.
    Receive(0x1FEF1, kTarget, {0x04});
    EXPECT_EQ(lamp.FormatValue(), "1") << "a frame without the byte brings nothing";
    for (const char* typed : {"0", "1"}) {
        ASSERT_TRUE(lamp.SetFromText(typed)) << typed;
        // Writing 1 leaves byte 2 at 0xFF, and writing 0 clears 0x04, giving 0xFB.
        EXPECT_EQ(lamp.setter()->BuildFrame().data[1], *typed == '1' ? 0xFF : 0xFB) << typed;
    }
    // A one-bit field takes only 0 and 1.
    EXPECT_FALSE(lamp.SetFromText("2"));
    // Invalidate returns the row to no data.
    lamp.Invalidate();
    EXPECT_EQ(lamp.FormatValue(), "N/D");
}

// A text left open would take every later word of its line with it (a
// row with an empty title): the line is refused and the quote named.
TEST_F(DefinitionTest, AnUnclosedQuoteRefusesItsLine) {
    Load("KEY \"Live\"\nSET 8 \"Title)\nKEY \"After\"\n");
    EXPECT_EQ(Titles(DefinitionList::kReport), (Texts{"Live", "After"}));
    EXPECT_TRUE(definition->settings_rows().empty());
    EXPECT_EQ(definition->refused_lines(),
              (std::vector<RefusedLine>{{2, "its quoted text \"Title)\" has no closing quote"}}));
}

// A thousand settings and a thousand REP children, each naming the one "Values" row as parent; the
// report list keeps a single top-level row that holds all 1000.
TEST_F(DefinitionTest, LargeDefinitionLoads) {
    std::string text = "REP 16 \"Values\" \"%.0f\" \"\" \"1FEF1:02 [B2]\" 1 0\n";
    for (int i = 0; i < 1000; ++i) {
        text += "SET 8 \"Setting " + std::to_string(i) +
                "\" \"%.1f V\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 0.1 0\n";
        text += "REP 16 \"Value " + std::to_string(i) +
                "\" \"%.0f\" \"\" \"1FEF1:02 [B2]\" 1 0 \"Values\"\n";
    }
    const ModuleDefinition& def = Load(text);
    EXPECT_EQ(def.settings_rows().size(), 1000u);
    EXPECT_EQ(def.report_rows().size(), 1u);
    EXPECT_EQ(def.report_rows()[0]->GetChildren().size(), 1000u);
}

}  // namespace
}  // namespace qx::quexkit2::test
