// The one case fold and the character classes, under a desktop language
// whose case rules differ from C's.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "tests/kit/desktop_locale.h"

namespace qx::platform {
namespace {

TEST(CaseFold, FoldsAsciiLettersAloneUnderATurkishDesktop) {
    const qx::kit::TurkishLocale turkish;
    ASSERT_TRUE(turkish.active()) << "no " << qx::kit::TurkishLocale::kName << " locale";

    EXPECT_EQ(ToUpperAscii("inLoadSenseThold"), "INLOADSENSETHOLD");
    EXPECT_EQ(ToLowerAscii("Invalid ITEM"), "invalid item");
    // Windows-1252 letters past ASCII stay as they are, as in C.
    EXPECT_EQ(ToLowerAscii("\xC9\xDC"), "\xC9\xDC");
    EXPECT_EQ(ToUpperAscii("\xE9\xFC"), "\xE9\xFC");

    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Invalid", "INVALID", true},
        {"fIle.SCP", "file.scp", true},
        {"", "", true},
        {"ab", "abc", false},
        {"\xC9t\xE9", "\xE9t\xE9", false},
        {"@", "`", false},  // one apart from a letter pair, no letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    }

    for (char c : std::string("09")) {
        EXPECT_TRUE(IsAsciiDigit(c));
    }
    for (char c : std::string("aZ")) {
        EXPECT_TRUE(IsAsciiLetter(c));
    }
    for (char c : std::string(" \t\r\n\v\f")) {
        EXPECT_TRUE(IsAsciiSpace(c));
    }
    for (char c : std::string("\xB2\xC9\xA0/:")) {
        EXPECT_FALSE(IsAsciiDigit(c) || IsAsciiLetter(c) || IsAsciiSpace(c)) << int{c};
    }
}

}  // namespace
}  // namespace qx::platform
