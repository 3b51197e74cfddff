#include <gtest/gtest.h>

#include <string>

#include "toolkit/values/value_text.h"

namespace {

TEST(PadTextTest, FitsTextsToTheirColumn) {
    struct Case {
        std::string text;
        int width;
        bool right;
        std::string expected;
    };
    const Case cases[] = {
        {"Battery Voltage", 24, false, "Battery Voltage         "},
        {"13.6 V", 16, true, "          13.6 V"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 24, false, "ABCDEFGHIJKLMNOPQRSTUV.."},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 24, true, "ABCDEFGHIJKLMNOPQRSTUV.."},
        {"exactly sixteen!", 16, true, "exactly sixteen!"},
        {"", 3, false, "   "},
        {"abc", 1, false, "."},
        {"abc", 0, false, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        qx::values::PadText(text, c.width, c.right);
        EXPECT_EQ(text, c.expected) << c.text << " to " << c.width;
    }
}

}  // namespace
