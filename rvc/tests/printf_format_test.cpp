#include "rvc/printf_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qx::rvc;

namespace {

// A conversion as compact text: width digits, precision digits ("-" for no
// '.'), 'l' or not, the letter ('?' when the format ended first), and the
// precision part's place.
std::string Describe(std::string_view format, const FormatConversion& c) {
    return std::to_string(c.widthDigits) + "." +
           (c.hasPrecision ? std::to_string(c.precisionDigits) : std::string("-")) +
           (c.longModifier ? "l" : "") + (c.letter < format.size() ? format[c.letter] : '?') + "@" +
           std::to_string(c.precision);
}

TEST(PrintfFormatTest, ReadsEachConversionAsTheCLibraryDoes) {
    struct Case {
        const char* format;
        std::vector<std::string> conversions;
    };
    const Case cases[] = {
        {"plain text", {}},
        {"100%% sure", {}},
        {"%f", {"0.-f@1"}},
        {"V=%-+ #012.345lf!", {"2.3lf@10"}},
        {"%.f and %5.e", {"0.0f@1", "1.0e@10"}},
        {"%%%g", {"0.-g@3"}},
        {"%d %s", {"0.-d@1", "0.-s@4"}},
        {"%5.1Lf", {"1.1L@2"}},  // only 'l' is a length modifier
        {"%ll", {"0.-ll@1"}},    // the second 'l' stands as the letter
        {"cut %", {"0.-?@5"}},   // a '%' at the end
        {"%12.", {"2.0?@3"}},    // ended inside the conversion
        {"%5%f", {"1.-%@2"}},    // '%' as a letter; reading goes on after it
    };
    for (const Case& c : cases) {
        std::vector<std::string> described;
        for (const FormatConversion& conversion : ScanFormatConversions(c.format)) {
            described.push_back(Describe(c.format, conversion));
        }
        EXPECT_EQ(described, c.conversions) << c.format;
    }
}

TEST(PrintfFormatTest, LetterInNeedsALetter) {
    const std::string format = "%5";
    const std::vector<FormatConversion> conversions = ScanFormatConversions(format);
    ASSERT_EQ(conversions.size(), 1u);
    EXPECT_FALSE(conversions[0].LetterIn(format, "fF"));
    EXPECT_TRUE(ScanFormatConversions("%F")[0].LetterIn("%F", "fF"));
}

}  // namespace
