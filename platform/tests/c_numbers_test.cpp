// Numbers written and read with a decimal point under a desktop language
// whose decimal mark is a comma.
#include "platform/c_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "tests/kit/comma_locale.h"

namespace qx::platform {
namespace {

TEST(CNumbers, ReadAndWrittenWithAPointUnderACommaLocale) {
    const qx::kit::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no " << qx::kit::CommaLocale::kName << " locale";

    EXPECT_EQ(StrPrintf("%5.1f|%.3f|%g|%d", 12.5, 0.25, 1.5, 7), " 12.5|0.250|1.5|7");
    EXPECT_EQ(PrintOneNumber("%5.1F DEG", 1.25), "  1.2 DEG");
    EXPECT_EQ(StrPrintf("%s", std::string(300, 'x').c_str()).size(), 300u);

    struct Case {
        const char* text;
        double value;
        std::size_t used;
    };
    // An exponent without digits is not read; a comma ends the number, as
    // in the C locale; past a double's range reads as strtod reads it.
    const Case cases[] = {
        {"0.5", 0.5, 3},        {" +1.5 V", 1.5, 5},  {"-2.5e1x", -25.0, 6}, {"1e", 1.0, 1},
        {".5", 0.5, 2},         {"5.", 5.0, 2},       {"1,5", 1.0, 1},       {"0x10", 0.0, 1},
        {"inf", 0.0, 0},        {"+-1", 0.0, 0},      {"", 0.0, 0},          {"N/D", 0.0, 0},
        {"1e999", HUGE_VAL, 5}, {"-1e-999", -0.0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t used = 99;
        EXPECT_EQ(ReadDecimal(c.text, &used), c.value);
        EXPECT_EQ(used, c.used);
    }
}

}  // namespace
}  // namespace qx::platform
