#include "rvc/module_command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ModuleCommandLineTest, FormsEachKindOfStart) {
    const LaunchAddresses device{137, 64};
    const LaunchAddresses none;  // no device: 255 and 255
    const LaunchAddresses extremes{0, 255};
    struct Case {
        const char* name;
        std::string formed;
        std::string expected;
    };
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

}  // namespace
