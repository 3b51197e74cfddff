/*
 * Checks that PadText fits text to a column and that FormatC writes a decimal point even under a
 * decimal-comma locale.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/comma_locale.h"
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
    // Overlong text is cut to width minus two characters plus "..", whichever way it is aligned.
    // Width 1 leaves only "." and width 0 empties the text.
    for (const Case& c : cases) {
        std::string text = c.text;
        qx::values::PadText(text, c.width, c.right);
        EXPECT_EQ(text, c.expected) << c.text << " to " << c.width;
    }
}

}  // namespace

namespace {

// The framework's values read "13.60 Vdc" whatever the desktop's language.
TEST(FormatCTest, WritesAPointUnderACommaLocale) {
    const qx::kit::CommaLocale comma;
    // If the locale is missing this test fails rather than skips, so it cannot pass silently.
    ASSERT_TRUE(comma.active()) << "no " << qx::kit::CommaLocale::kName << " locale";
    EXPECT_EQ(qx::values::FormatC("%0.2f Vdc", 13.6), "13.60 Vdc");
}

}  // namespace
