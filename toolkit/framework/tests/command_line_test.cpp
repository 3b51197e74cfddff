#include <gtest/gtest.h>

#include "toolkit/framework/command_line.h"

namespace qx::toolkit {

TEST(ToolCommandLine, TargetAndDefaultComeFromTheLastTwoWords) {
    struct Case {
        const char* text;
        int target;
        int default_address;
        std::size_t words;
    };
    const Case cases[] = {
        {"", 255, 255, 0},
        {"   ", 255, 255, 0},
        {"66", 255, 255, 1},
        {"66 67", 66, 67, 2},
        {"12 34 66 67", 66, 67, 4},
        {"abc 66", 0, 66, 2},
        {"300 45", 44, 45, 2},
        {"  +7   -1 ", 7, 255, 2},
        {"file.def 12x 0x40", 12, 0, 3},
        {"99999999999999999999 1", 255, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ToolCommandLine line = ReadToolCommandLine(c.text);
        EXPECT_EQ(line.words.size(), c.words);
        EXPECT_EQ(line.target_address, c.target);
        EXPECT_EQ(line.default_address, c.default_address);
    }
}

}  // namespace qx::toolkit
