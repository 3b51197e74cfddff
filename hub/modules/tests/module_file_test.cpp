// Reading module files: the key/value grammar, the kinds and the address
// lists.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "hub/modules/module.h"
#include "hub/modules/tests/module_fixtures.h"
#include "platform/tests/scratch.h"
#include "tests/kit/files.h"

namespace qx::hub {

namespace {

using qx::kit::ScratchDir;

// Turns the bitset into a set so that a failing comparison prints the marked addresses rather than
// 256 bits.
std::set<unsigned> Marked(const std::bitset<256>& flags) {
    std::set<unsigned> marked;
    for (unsigned i = 0; i < 256; ++i) {
        if (flags[i]) {
            marked.insert(i);
        }
    }
    return marked;
}

// Inclusive at both ends: Range(64, 255) holds the 192 addresses 64 through 255.
std::set<unsigned> Range(unsigned low, unsigned high) {
    std::set<unsigned> range;
    for (unsigned i = low; i <= high; ++i) {
        range.insert(i);
    }
    return range;
}

TEST(ModuleFile, EveryKeyOfTheGrammar) {
    Module entry = ReadModule(ModuleFixture("grammar.RVC"));
    // Keys in any case and with spaces around them; values keep their case,
    // inner spaces, further '=' and Windows-1252 letters; tabs and CR are
    // dropped.
    EXPECT_EQ(entry.description, "Pump \xb0 control = main");
    EXPECT_EQ(entry.file, "pump.exe");
    EXPECT_EQ(entry.params, "-X  -Y=2");
    EXPECT_EQ(entry.rvcPath, ModuleFixture("grammar.RVC"));
    EXPECT_EQ(entry.kind, ModuleKindProgram);
    EXPECT_EQ(Marked(entry.addresses), (std::set<unsigned>{50, 51, 52, 64}));
    EXPECT_EQ(Marked(entry.defaultAddresses), Range(64, 255));
    EXPECT_TRUE(entry.isDefault);
    EXPECT_TRUE(entry.onRightClick);

    struct Expected {
        const char* pattern;
        ModuleCategory category;
    };
    // The tests are expected in file order: the four plain tests first, then the four grep tests,
    // one per category in each group.
    const Expected expected[] = {
        {"Quill?", ModuleCategory::Make},
        {"AB?1", ModuleCategory::Model},
        {"SN0001", ModuleCategory::SerialNumber},
        {"7", ModuleCategory::Id},
        {"^Q", ModuleCategory::Make},
        {"B", ModuleCategory::Model},
        {"0\\{3\\}", ModuleCategory::SerialNumber},
        {"^[0-9]*$", ModuleCategory::Id},
    };
    // ASSERT rather than EXPECT, so the loop below and the indexed Test calls never read past the
    // list.
    ASSERT_EQ(entry.tests.size(), std::size(expected));
    for (std::size_t i = 0; i < entry.tests.size(); ++i) {
        EXPECT_EQ(entry.tests[i]->pattern(), expected[i].pattern) << i;
        EXPECT_EQ(entry.tests[i]->category(), expected[i].category) << i;
    }
    // The last four are the grep tests: a search, not a whole-text match.
    ModuleNode node{"QX", "ABC", "A000", "12"};
    // "Quill?" must match the whole make exactly, and "QX" is too short, so this test fails.
    EXPECT_FALSE(entry.tests[0]->Test(node));
    // These are searches: "^Q" is found at the start of "QX", "B" inside "ABC", three zeros inside
    // "A000", and "^[0-9]*$" covers all of "12".
    EXPECT_TRUE(entry.tests[4]->Test(node));
    EXPECT_TRUE(entry.tests[5]->Test(node));
    EXPECT_TRUE(entry.tests[6]->Test(node));
    EXPECT_TRUE(entry.tests[7]->Test(node));
}

TEST(ModuleFile, KindsAndWhatDecidesThem) {
    struct Case {
        const char* fixture;
        ModuleKind kind;
        std::string file;
        std::string params;
    };
    // The file and params columns show where each kind takes its program and parameters from; for
    // the message and command kinds, the module file's own path stands in the file column.
    const Case cases[] = {
        // Without file, script, command or message lines the module file
        // itself is the program.
        {"description_only.RVC", ModuleKindProgram, ModuleFixture("description_only.RVC"), ""},
        {"script_then_file.RVC", ModuleKindScript, "b.scr", "P1"},
        {"command_then_params.RVC", ModuleKindMessage, ModuleFixture("command_then_params.RVC"),
         "xyz"},
        {"message.RVC", ModuleKindMessage, ModuleFixture("message.RVC"), "1FECAXX 01 02"},
        {"script_then_message_then_script.RVC", ModuleKindScript, "c.scr", "1FEEBXX"},
        {"definition.RVC", ModuleKindDefinition, "Quexkit.exe", "setup.def"},
        // ".def" at the very start does not count.
        {"definition_at_start.RVC", ModuleKindProgram, "Quexkit.exe", ".def"},
        {"device_list.RVC", ModuleKindDeviceListCompare, "coach.qxdl", ""},
        {"empty_file.RVC", ModuleKindNone, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Module entry = ReadModule(ModuleFixture(c.fixture));
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.file, c.file);
        EXPECT_EQ(entry.params, c.params);
    }
}

TEST(ModuleFile, FlagsAndTheLastLine) {
    // The flags are expected false here, though the fixture sets them to something other than one.
    Module notOne = ReadModule(ModuleFixture("defaults_not_one.RVC"));
    EXPECT_FALSE(notOne.isDefault);
    EXPECT_FALSE(notOne.onRightClick);

    // A last line without a line feed is read like any other.
    Module noLineFeed = ReadModule(ModuleFixture("no_final_line_feed.RVC"));
    EXPECT_EQ(noLineFeed.description, "Last line");
    EXPECT_TRUE(noLineFeed.onRightClick);

    // A fresh entry applies to nothing and decides nothing.
    Module fresh;
    EXPECT_EQ(fresh.kind, ModuleKindNone);
    EXPECT_TRUE(fresh.addresses.none());
    EXPECT_TRUE(fresh.defaultAddresses.none());
    EXPECT_FALSE(fresh.isDefault);
    EXPECT_TRUE(fresh.tests.empty());
}

TEST(ModuleFile, WhatCannotBeReadIsNoEntry) {
    ScratchDir dir;
    Module missing;
    // A missing file is refused without setting rvcPath; the notes argument is optional here.
    EXPECT_FALSE(missing.ReadModuleFile(dir / "missing.RVC"));
    EXPECT_TRUE(missing.rvcPath.empty());
    Module folder;
    std::vector<std::string> notes;
    // A folder path is refused with exactly one note naming the path and the reason.
    EXPECT_FALSE(folder.ReadModuleFile(dir.path(), &notes));
    EXPECT_EQ(notes, std::vector<std::string>{"Module file " + dir.path() +
                                              " was not read: it is a folder, not a file."});

    // An empty file, or one that is no 8-bit text, lists no entry without
    // data: it is named instead.
    const std::pair<std::string, std::string> refused[] = {
        {"", "it gives no key of a module file"},
        {std::string("\xFF\xFE"
                     "d\0e\0",
                     6),
         "it is UTF-16 text, not 8-bit text"},
    };
    // Every round rewrites the same path and clears the notes, so each round checks only the note
    // for its own text.
    for (const auto& [text, why] : refused) {
        const std::string path = dir / "refused.RVC";
        qx::kit::WriteFile(path, text);
        Module entry;
        notes.clear();
        EXPECT_FALSE(entry.ReadModuleFile(path, &notes));
        EXPECT_EQ(notes,
                  std::vector<std::string>{"Module file " + path + " was not read: " + why + "."});
    }
}

// Module files from any editor give every key they hold.
TEST(ModuleFile, EveryEditorsFileGivesEveryKey) {
    ScratchDir dir;
    // One file ends its lines in CR alone with no final line end, one starts with a UTF-8 byte
    // order mark and uses CRLF, and one puts tabs around '='.
    const std::string texts[] = {
        "description=Pump\rdefaddress=131",
        "\xEF\xBB\xBF"
        "description=Pump\r\ndefaddress=131\r\n",
        "description\t=\tPump\ndefaddress=131\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string path = dir / "pump.RVC";
        qx::kit::WriteFile(path, text);
        Module entry = ReadModule(path);
        EXPECT_TRUE(entry.defaultAddresses.test(131));
        // Only a search for "Pump": the check is that the key was read, not the exact text the
        // tabs leave.
        EXPECT_NE(entry.description.find("Pump"), std::string::npos);
    }
    // A UTF-8 description becomes the Windows-1252 every text is.
    const std::string path = dir / "utf8.RVC";
    qx::kit::WriteFile(path, "description=Pompe \xC3\xA0 eau\n");
    // The two UTF-8 bytes C3 A0 become the single byte E0.
    EXPECT_EQ(ReadModule(path).description, "Pompe \xE0 eau");
}

TEST(ModuleFile, AddressLists) {
    // "7-7" and "9-3" mark nothing, so a range needs its low end strictly below its high end; an
    // empty item marks 0, which is why "1," and "address=" include 0; 300 keeps its low byte, 300
    // - 256 = 44.
    const std::pair<const char*, std::set<unsigned>> cases[] = {
        {"address=7-7", {}},
        {"address=9-3", {}},
        {"address=7", {7}},
        {"address=1,", {0, 1}},
        {"address=", {0}},
        {"address=1,,2", {0, 1, 2}},
        {"ADDRESS = 40h, 50 - 52", {50, 51, 52, 64}},
        {"address=300", {44}},
        {"address=FFH", {255}},
        {"address=x", {0}},
        {"address=12abc", {12}},
        {"address=250-260", {}},  // 260 is 4
        {"address=0-3,10-11", {0, 1, 2, 3, 10, 11}},
        // "address" lines accumulate; "defaddress" is its own set.
        {"address=1\naddress=2\ndefaddress=3", {1, 2}},
    };
    ScratchDir dir;
    for (const auto& [lines, marked] : cases) {
        SCOPED_TRACE(lines);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ReadModule opens it.
        std::ofstream(dir / "a.RVC") << lines << "\n";
        EXPECT_EQ(Marked(ReadModule(dir / "a.RVC").addresses), marked);
    }
}

TEST(ModuleFile, SupportFunctions) {
    // Values keep their low byte: "-1" gives 255, "256" gives 0, and "1ffh" (511) gives 255; a
    // trailing h or H means hex, reading stops at the first character that is not a digit, and
    // text that starts with no digit reads as 0.
    const std::pair<const char*, int> numbers[] = {
        {"", 0},
        {"64", 64},
        {"40h", 64},
        {"40H", 64},
        {"-1", 255},
        {" 12", 12},
        {"+5", 5},
        {"zz", 0},
        {"h", 0},
        {"1ffh", 255},
        {"256", 0},
        {"7x", 7},
        {"99999999999999999999", 255},
    };
    for (const auto& [text, value] : numbers) {
        EXPECT_EQ(ParseAddressNumber(text), value) << "[" << text << "]";
    }

    std::string left = "old";
    std::string right = "old";
    // Seeded with "old" to show that even a failed split on empty text leaves both outputs empty.
    EXPECT_FALSE(SplitAt("", '=', left, right));
    EXPECT_EQ(left + right, "");
    EXPECT_FALSE(SplitAt("no separator", '=', left, right));
    // The split is at the first '='; the spaces around each side are trimmed, but the inner spaces
    // and any later '=' are kept.
    EXPECT_TRUE(SplitAt("  a b = c = d  ", '=', left, right));
    EXPECT_EQ(left, "a b");
    EXPECT_EQ(right, "c = d");

    struct Match {
        const char* pattern;
        const char* text;
        bool wildcard;
        bool regex;
    };
    // WildcardEquals matches the whole text, case-sensitive, with '?' standing for exactly one
    // character; RegexFind searches anywhere in the text, using \{ \}, \( \) and back-references,
    // with '+' as a plain character.
    const Match matches[] = {
        {"AB?1", "AB01", true, false},
        {"AB?1", "ABX1", true, false},
        {"AB?1", "AB1", false, false},
        {"AB?1", "AB011", false, false},
        {"AB?1", "ab01", false, false},
        {"", "", true, true},
        {"", "X", false, true},
        {"B", "ABC", false, true},
        {"^B", "ABC", false, false},
        {"C$", "ABC", false, true},
        {"A.C", "ABC", false, true},
        {"AB*C", "AC", false, true},
        {"[0-9]\\{3\\}", "X123", false, true},
        {"A+", "AA", false, false},  // '+' is a plain character in this grammar
        {"A+", "A+", true, true},
        {"\\(A\\)\\1", "XAAY", false, true},
        {"\\(A\\)\\1", "XAY", false, false},
        {"[", "[", true, false},  // does not compile: no match, no crash
        {"a\xb0", "a\xb0", true, true},
    };
    for (const Match& m : matches) {
        SCOPED_TRACE(std::string(m.pattern) + " / " + m.text);
        EXPECT_EQ(WildcardEquals(m.pattern, m.text), m.wildcard);
        EXPECT_EQ(RegexFind(m.pattern, m.text), m.regex);
    }
}

TEST(ModuleFile, PathsWrittenEitherWay) {
    // Relative names are joined to the folder, backslashes become forward slashes, absolute names
    // are kept, and a folder's trailing backslash is not doubled.
    Module entry;
    entry.folder = "/mods/pumps";
    EXPECT_EQ(entry.FullName("tool"), "/mods/pumps/tool");
    EXPECT_EQ(entry.FullName("C:\\Tools\\tool.exe"), "C:/Tools/tool.exe");
    EXPECT_EQ(entry.FullName("/opt/tool"), "/opt/tool");
    entry.folder = "D:\\Mods\\";
    EXPECT_EQ(entry.FullName("pump.def"), "D:/Mods/pump.def");
    EXPECT_EQ(JoinModulePath("", "x"), "x");
}

TEST(ModuleFile, ReportLines) {
    ScratchDir dir;
    std::ofstream(dir / "r.RVC") << "file=tool\ndescription=Tool\nmodel=AB?1\ndefaddress=1,2,3\n";
    // The first line is the file, two spaces and the description; then each test's pattern on its
    // own line indented by two spaces; then the default addresses, with 1, 2, 3 merged into
    // "1-3,". Every line ends in "\n\r".
    EXPECT_EQ(ReadModule(dir / "r.RVC").ReportText(), "tool  Tool\n\r  AB?1\n\r1-3,\n\r");

    // The expected texts list the addresses in ascending order whatever the file's order
    // ("253-255,1" gives "1,253-255"), and a lone 255 gives an empty line.
    const std::pair<const char*, const char*> sets[] = {
        {"", ""},
        {"10-15,20", "10-15,20,"},
        {"64-255", "64-255"},
        {"255", ""},
        {"250-254", "250-254"},
        {"0,254", "0,254,"},
        {"253-255,1", "1,253-255"},
    };
    for (const auto& [list, text] : sets) {
        SCOPED_TRACE(list);
        Module entry;
        entry.file = "f";
        // The empty list writes no file, so the fresh entry with only its file set must report an
        // empty address line.
        if (*list) {
            std::ofstream(dir / "s.RVC") << "file=f\ndefaddress=" << list << "\n";
            entry = ReadModule(dir / "s.RVC");
        }
        EXPECT_EQ(entry.ReportText(), std::string("f  \n\r") + text + "\n\r");
    }
}

}  // namespace

}  // namespace qx::hub
