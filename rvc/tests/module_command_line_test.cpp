/*
 * Tests the builders that form a module's launch command line from a LaunchAddresses pair
 * (current, then default) plus parameters or a definition path. It also tests the readers that
 * take such a line apart again: AddressFromWord turns one word into an address, CommandLineWords
 * splits a line, ReadLaunchAddresses reads a program's line and ReadDefinitionLaunch reads the
 * definition runner's line. Every test is table-driven and streams the case's name or its quoted
 * input into any failure message, so empty words and blanks show.
 */
#include "rvc/module_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qx::rvc;

namespace {

TEST(ModuleCommandLineTest, FormsEachKindOfStart) {
    // Aggregate order is current, then default: "chosen program" forms "137 64", and reading "137
    // 64" back gives current 137 and default 64.
    const LaunchAddresses device{137, 64};
    const LaunchAddresses none;  // no device: 255 and 255
    // The lowest and highest byte values check that addresses are written without padding, so 0 is
    // "0", not "000".
    const LaunchAddresses extremes{0, 255};
    struct Case {
        const char* name;
        std::string formed;
        std::string expected;
    };
    // Entry forms put the parameters first, copied blank for blank, then " current default " with
    // a trailing blank. Definition forms start with a blank and end with the path, inner blanks
    // kept. Chosen forms have no outer blanks at all.
    const Case cases[] = {
        {"entry program with parameters", ProgramEntryCommandLine("-X", device), "-X 137 64 "},
        {"entry program without parameters", ProgramEntryCommandLine("", none), " 255 255 "},
        {"entry program keeps its parameters' blanks", ProgramEntryCommandLine("a  b ", extremes),
         "a  b  0 255 "},
        {"entry definition", DefinitionEntryCommandLine(device, "/m/Pump.def"),
         " 137 64 /m/Pump.def"},
        {"entry definition without a device", DefinitionEntryCommandLine(none, "P.def"),
         " 255 255 P.def"},
        {"chosen program", ChosenProgramCommandLine(device), "137 64"},
        {"chosen program, lowest address", ChosenProgramCommandLine(extremes), "0 255"},
        {"chosen definition", ChosenDefinitionCommandLine(device, "/x/A B.def"),
         "137 64 /x/A B.def"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.formed, c.expected) << c.name;
    }
}

// A word reads like atoi and keeps only its low 8 bits. "300" is 300 - 256 = 44, "-1" is 255 and
// "-256" is 0. Reading stops at the first non-digit, so "0x44" and "7x" give 0 and 7. The
// over-long word is expected to come out as 255.
TEST(ModuleCommandLineTest, AnAddressWordReadsAsAtoiCutTo8Bits) {
    struct Case {
        const char* word;
        int address;
    };
    const Case cases[] = {
        {"68", 68},   {"255", 255},
        {"256", 0},   {"300", 44},
        {"-1", 255},  {"-256", 0},
        {"+7", 7},    {"0x44", 0},
        {"7x", 7},    {"junk", 0},
        {"", 0},      {"-", 0},
        {"\t12", 12}, {"99999999999999999999", 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressFromWord(c.word), c.address) << '"' << c.word << '"';
    }
}

TEST(ModuleCommandLineTest, WordsAreSeparatedByBlanksOnly) {
    // Only the space character separates words, and a tab stays inside its word. Runs of blanks,
    // including leading and trailing ones, produce no empty words.
    EXPECT_EQ(CommandLineWords("  a  b\tc  "), (std::vector<std::string>{"a", "b\tc"}));
    EXPECT_TRUE(CommandLineWords("   ").empty());
    EXPECT_TRUE(CommandLineWords("").empty());
}

// A module program: the last two words, 255 for both with fewer.
TEST(ModuleCommandLineTest, AProgramTakesItsLastTwoWords) {
    struct Case {
        const char* line;
        int current;
        int defaultAddress;
    };
    // Only the last two words count, so a module entry's leading parameters are skipped. "-X 12 34
    // 66 67" gives 66 and 67. With fewer than two words both addresses are 255, even when one word
    // such as "68" is there.
    const Case cases[] = {
        {"137 64", 137, 64},        {"68 0x44", 68, 0},
        {"-1 256", 255, 0},         {"  +7   -1 ", 7, 255},
        {"300 255", 44, 255},       {"abc 7x", 0, 7},
        {"-X 12 34 66 67", 66, 67},  // a module entry's parameters first
        {"  12\t 34  ", 12, 34},     // the tab stays with its word
        {"  128   129 ", 128, 129}, {"99999999999999999999 1", 255, 1},
        {"68", 255, 255},           {"", 255, 255},
        {"   ", 255, 255},
    };
    for (const Case& c : cases) {
        const LaunchAddresses read = ReadLaunchAddresses(c.line);
        EXPECT_EQ(read.current, c.current) << '"' << c.line << '"';
        EXPECT_EQ(read.defaultAddress, c.defaultAddress) << '"' << c.line << '"';
    }
}

// The definition-file runner: the first two words, 0 for a missing one,
// then the path.
TEST(ModuleCommandLineTest, TheDefinitionRunnerTakesTwoWordsThenThePath) {
    struct Case {
        const char* line;
        int current;
        int defaultAddress;
        const char* path;
    };
    // Here the first two words are the addresses and everything after the blanks that follow the
    // second word is the path, with its inner and trailing blanks kept. A missing address is 0,
    // not 255. In "17\t64 a.def" the first word is "17\t64", which reads as 17. The second word is
    // then "a.def", which reads as 0, and no path is left.
    const Case cases[] = {
        {"17 64 C:\\Module Files\\My Unit.def", 17, 64, "C:\\Module Files\\My Unit.def"},
        {"5 5 C:\\Defs\\Two Words.def", 5, 5, "C:\\Defs\\Two Words.def"},
        {"   5    6    C:\\x.def", 5, 6, "C:\\x.def"},
        {"5 6 /defs/unit.def  ", 5, 6, "/defs/unit.def  "},
        {"68 0x44 f.def", 68, 0, "f.def"},
        {"300 1 a.def", 44, 1, "a.def"},
        {"256 -1", 0, 255, ""},
        {"x y a.def", 0, 0, "a.def"},
        {"-1 +2 \"quoted.def\"", 255, 2, "\"quoted.def\""},
        {"17\t64 a.def", 17, 0, ""},  // only blanks separate words
        {"17", 17, 0, ""},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        const DefinitionLaunch read = ReadDefinitionLaunch(c.line);
        EXPECT_EQ(read.addresses.current, c.current) << '"' << c.line << '"';
        EXPECT_EQ(read.addresses.defaultAddress, c.defaultAddress) << '"' << c.line << '"';
        EXPECT_EQ(read.path, c.path) << '"' << c.line << '"';
    }
}

}  // namespace
