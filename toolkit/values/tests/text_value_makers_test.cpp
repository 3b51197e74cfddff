/*
 * Checks the text makers both ways through two table-driven suites. Each row points at one of the
 * shared maker constants. Format rows give the raw bytes and the exact text Format must return.
 * Parse rows give text, a buffer size, and either the bytes the buffer must hold afterwards or
 * kRefused. The helpers from value_test_util.h run each row, so the rows alone record which forms
 * are shown and accepted, including the reserved N/D and Err values.
 */
#include <gtest/gtest.h>

#include "toolkit/values/tests/value_test_util.h"
#include "toolkit/values/text_value_makers.h"

namespace qx::values::test {
namespace {

// One instance of each maker for the whole program. Rows keep raw pointers to these, so they must
// outlive every instantiated case, which namespace-scope constants do.
const ValueMakerString6Char kString6;
const ValueMakerString36Char kString36;
const ValueMakerTerminalString kTerminal;
const ValueMakerLongText kLongText;
const ValueMakerFullPacket kPacket;
const ValueMakerTimeOfDay kTimeOfDay;
const ValueMakerTimeYMD kDate;
const ValueMakerTimeHMS kTime;
const ValueMakerGenRunTime kRunTime;
const ValueMakerRVCPct kPercent;
const ValueMakerSignedTenthPctByte kSignedPercent;
const ValueMakerSecsPlusByte kSecsPlus;
const ValueMakerTankLevel kTank;
const ValueMakerIPUint kAddress;
const ValueMakerMAC kMac;
const ValueMakerDiagFullCode kDiag;

// Copies each character of the string as one byte and adds no terminator. Building the string with
// an explicit length, as std::string("AB\0...", 8) does, keeps embedded zero bytes and trailing
// 0xAA bytes in the expectation.
Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Parameterised over FormatCase rows; holds no state of its own.
class TextFormat : public testing::TestWithParam<FormatCase> {};

// Compares the whole text, padding included, so a change of width or spacing in a format string
// fails here.
TEST_P(TextFormat, ShowsText) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatOf(*c.maker, c.value), c.text);
}

// Bytes missing from a short value are shown as 0xFF, as the packet row {1, 2} shows. The run time
// 0xFFFFFFFD is 4294967293 minutes, which is 71582788 hours and 13 minutes. The signed percent raw
// 93 is 93 × 0.1 − 10 = −0.7. The seconds byte 241 is 241 − 236 = 5 min. The diagnostic bytes
// 0x10, 0xA3 give 16 × 8 + (0xA3 >> 5) = 133 and 0xA3 & 0x1F = 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormat,
    testing::Values(
        FormatCase{&kString6, {'A', 'B', 0, 0, 0, 0, 0}, "AB"},
        FormatCase{&kString6, TextBytes("ABCDEFGH"), "ABCDEF"},
        // A character field stops at the end of the buffer it was given.
        FormatCase{&kString36, TextBytes("XYZ"), "XYZ"},
        FormatCase{&kString36, Bytes(40, 'q'), std::string(36, 'q')},
        FormatCase{&kTerminal, Bytes(120, 'r'), std::string(100, 'r')},
        FormatCase{&kLongText, Bytes(300, 's'), std::string(255, 's')},
        FormatCase{&kPacket, {1, 2, 3, 4, 5, 6, 7, 0xAB}, "01020304050607AB"},
        FormatCase{&kPacket, {1, 2}, "0102FFFFFFFFFFFF"}, FormatCase{&kTimeOfDay, {7, 5}, " 7:05"},
        FormatCase{&kTimeOfDay, {23, 59}, "23:59"}, FormatCase{&kTimeOfDay, {0xFF, 0xFF}, "N/D"},
        FormatCase{&kTimeOfDay, {0xFF, 0}, "Err"}, FormatCase{&kTimeOfDay, {24, 0}, "Err"},
        FormatCase{&kTimeOfDay, {1, 60}, "Err"}, FormatCase{&kDate, {23, 12, 31, 0}, "12/31/23"},
        FormatCase{&kDate, {5, 1, 2, 0}, " 1/ 2/05"},
        FormatCase{&kDate, {0xFF, 0xFF, 0xFF, 0}, "N/D"},
        FormatCase{&kDate, {0xFE, 0xFF, 0xFF, 0}, "Err"},
        FormatCase{&kTime, {9, 8, 7, 0}, " 9:08:07"}, FormatCase{&kTime, {0xFF, 0xFF, 0xFF}, "N/D"},
        FormatCase{&kRunTime, {125, 0, 0, 0}, "2:05"},
        FormatCase{&kRunTime, {0xFD, 0xFF, 0xFF, 0xFF}, "71582788:13"},
        FormatCase{&kRunTime, {0xFE, 0xFF, 0xFF, 0xFF}, "Err"},
        FormatCase{&kPercent, {200}, "100.0 %"}, FormatCase{&kPercent, {1}, "  0.5 %"},
        FormatCase{&kPercent, {0xFE}, "Err"}, FormatCase{&kPercent, {}, "N/D"},
        FormatCase{&kSignedPercent, {100}, "+0.0%"}, FormatCase{&kSignedPercent, {105}, "+0.5%"},
        FormatCase{&kSignedPercent, {93}, "-0.7%"}, FormatCase{&kSignedPercent, {200}, "+10.0%"},
        FormatCase{&kSignedPercent, {0}, "-10.0%"}, FormatCase{&kSignedPercent, {0xFF}, "N/D"},
        FormatCase{&kSecsPlus, {240}, "240 sec"}, FormatCase{&kSecsPlus, {7}, "  7 sec"},
        FormatCase{&kSecsPlus, {241}, "  5 min"}, FormatCase{&kSecsPlus, {253}, " 17 min"},
        FormatCase{&kSecsPlus, {254}, "Err"}, FormatCase{&kSecsPlus, {255}, "N/D"},
        FormatCase{&kTank, {3, 8}, "  3/  8"}, FormatCase{&kTank, {0xFF, 0xFF}, "N/D"},
        FormatCase{&kTank, {3, 0xFF}, "Err"}, FormatCase{&kTank, {0xFE, 8}, "Err"},
        FormatCase{&kAddress, {0xC0, 0xA8, 0x01, 0x0A}, "192.168.001.010"},
        FormatCase{&kAddress, {0xFF, 0xFF, 0xFF, 0xFF}, "N/D"},
        FormatCase{&kAddress, {0xFE, 0xFF, 0xFF, 0xFF}, "Err"},
        FormatCase{&kMac, {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, "00:1B:2C:3D:4E:5F"},
        FormatCase{&kMac, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "Err"},
        FormatCase{&kMac, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "N/D"},
        FormatCase{&kMac, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, "FF:FF:FF:FF:FF:FE"},
        FormatCase{&kDiag, {0x00, 0x10, 0xA3}, "[---]  133: 3"},
        FormatCase{&kDiag, {0x02, 0x10, 0xA3}, "[  2]  133: 3"},
        FormatCase{&kDiag, {0xFF, 0xFF, 0xFF}, "No Code"},
        FormatCase{&kDiag, {0xFF, 0xFF, 0xFE}, "[255] 2047:30"}));

// Parameterised over ParseCase rows; holds no state of its own.
class TextParse : public testing::TestWithParam<ParseCase> {};

// ParseOf presets the buffer to 0xAA, so a trailing 0xAA in an expectation marks a byte the parser
// left alone. A refusal that wrote anything comes back as {0xDE, 0xAD}, which matches no row. The
// streamed text names the failing row.
TEST_P(TextParse, AcceptsOrRefuses) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseOf(*c.maker, c.text, c.size), c.written) << "text '" << c.text << "'";
}

// Sizes sit at the edge each maker needs: the six-character field accepts 7 bytes and refuses 6,
// the 36-character one needs 37, and the 255-character one writes 255 with no terminator. Percent
// rows use 0.5 steps, so "126.5" is raw 253, while "12.25" falls between two steps and is refused.
// "5 min" becomes 241 through the minutes part, and "1/2/2023" keeps only the two digits 20 as its
// year. The packet, time, run time, tank, MAC and diagnostic rows expect refusal even of text in
// their own shown form.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextParse,
    testing::Values(
        ParseCase{&kString6, "ABCDEFGH", 7, TextBytes(std::string("ABCDEF\0", 7))},
        ParseCase{&kString6, "AB", 8, TextBytes(std::string("AB\0\0\0\0\0\xAA", 8))},
        // Character fields take any text, the no-data words included.
        ParseCase{&kString6, "N/D", 7, TextBytes(std::string("N/D\0\0\0\0", 7))},
        ParseCase{&kString6, "ABC", 6, kRefused},
        ParseCase{&kString36, std::string(40, 'x'), 37,
                  TextBytes(std::string(36, 'x') + std::string(1, '\0'))},
        ParseCase{&kString36, "x", 36, kRefused}, ParseCase{&kTerminal, "x", 100, kRefused},
        ParseCase{&kLongText, std::string(300, 'y'), 255, Bytes(255, 'y')},
        ParseCase{&kLongText, "y", 254, kRefused}, ParseCase{&kPacket, "0102", 8, kRefused},
        ParseCase{&kTimeOfDay, "7:05", 2, Bytes{7, 5}},
        ParseCase{&kTimeOfDay, "07:05 pm", 2, Bytes{7, 5}},
        ParseCase{&kTimeOfDay, "23:59", 2, Bytes{23, 59}},
        ParseCase{&kTimeOfDay, "705", 2, kRefused}, ParseCase{&kTimeOfDay, "7:5", 2, kRefused},
        ParseCase{&kTimeOfDay, "24:00", 2, kRefused}, ParseCase{&kTimeOfDay, "7:60", 2, kRefused},
        ParseCase{&kTimeOfDay, "n/d", 2, kRefused}, ParseCase{&kTimeOfDay, "7:05", 1, kRefused},
        // Minutes are compared whole, not wrapped to a byte (300 would be 44).
        ParseCase{&kTimeOfDay, "1:300", 2, kRefused},
        // A second colon leaves no minute to read.
        ParseCase{&kTimeOfDay, "1::23", 2, kRefused},
        ParseCase{&kDate, "1/2/23", 4, Bytes{23, 1, 2, 0xAA}},
        ParseCase{&kDate, "12/31/23", 3, Bytes{23, 12, 31}},
        ParseCase{&kDate, "1/2/2023", 3, Bytes{20, 1, 2}},
        ParseCase{&kDate, "13/01/23", 3, kRefused}, ParseCase{&kDate, "12/32/23", 3, kRefused},
        ParseCase{&kDate, "0/12/23", 3, kRefused}, ParseCase{&kDate, "123/1/23", 3, kRefused},
        ParseCase{&kDate, "1/2/23", 2, kRefused},
        // A date without a year is refused, not stored as year 0.
        ParseCase{&kDate, "11/22/", 3, kRefused}, ParseCase{&kDate, "1/2//3", 3, kRefused},
        ParseCase{&kTime, "9:08:07", 4, kRefused}, ParseCase{&kRunTime, "2:05", 4, kRefused},
        ParseCase{&kPercent, "100", 1, Bytes{200}}, ParseCase{&kPercent, "126.5", 1, Bytes{253}},
        ParseCase{&kPercent, "127", 1, kRefused}, ParseCase{&kPercent, "-0.2", 1, kRefused},
        ParseCase{&kPercent, "50 %", 1, Bytes{100}}, ParseCase{&kPercent, "%", 1, kRefused},
        ParseCase{&kPercent, "-1", 1, kRefused}, ParseCase{&kPercent, "1", 0, kRefused},
        ParseCase{&kSignedPercent, "-10", 1, Bytes{0}},
        // Between two tenths: refused, never cut to the lower.
        ParseCase{&kSignedPercent, "10.05", 1, kRefused},
        ParseCase{&kSignedPercent, "+0.5%", 1, Bytes{105}},
        ParseCase{&kSignedPercent, "25.6", 1, kRefused},
        ParseCase{&kSignedPercent, "-10.1", 1, kRefused},
        ParseCase{&kSignedPercent, "percent", 1, kRefused},
        ParseCase{&kSecsPlus, "5 min", 1, Bytes{241}},
        ParseCase{&kSecsPlus, "17min", 1, Bytes{253}}, ParseCase{&kSecsPlus, "4 min", 1, kRefused},
        ParseCase{&kSecsPlus, "18 min", 1, kRefused}, ParseCase{&kSecsPlus, "240", 1, Bytes{240}},
        ParseCase{&kSecsPlus, "241", 1, kRefused}, ParseCase{&kSecsPlus, "min 5", 1, kRefused},
        ParseCase{&kSecsPlus, "Err", 1, kRefused}, ParseCase{&kSecsPlus, "", 1, kRefused},
        ParseCase{&kSecsPlus, "5 m", 1, Bytes{241}}, ParseCase{&kSecsPlus, "13 sec", 1, Bytes{13}},
        ParseCase{&kSecsPlus, "240 min", 1, kRefused}, ParseCase{&kPercent, "12.25", 1, kRefused},
        ParseCase{&kSignedPercent, "-0.7%", 1, Bytes{93}}, ParseCase{&kTank, "3/8", 2, kRefused},
        ParseCase{&kAddress, "10.0.0.1", 4, Bytes{10, 0, 0, 1}},
        ParseCase{&kAddress, "192.168.001.010", 4, Bytes{192, 168, 1, 10}},
        ParseCase{&kAddress, " 10 . 0 .0. 1 ", 4, Bytes{10, 0, 0, 1}},
        // Extra tokens are ignored, empty ones skipped.
        ParseCase{&kAddress, "1.2.3.4.5", 4, Bytes{1, 2, 3, 4}},
        ParseCase{&kAddress, "1..2.3.4", 4, Bytes{1, 2, 3, 4}},
        // Too few numbers, octets above 255 and tokens that are not numbers
        // are refused rather than leaving stale or wrapped bytes.
        ParseCase{&kAddress, "10..1", 4, kRefused}, ParseCase{&kAddress, "10.0.0", 4, kRefused},
        ParseCase{&kAddress, "", 4, kRefused}, ParseCase{&kAddress, "1.2.3.256", 4, kRefused},
        ParseCase{&kAddress, "1.2.3.-1", 4, kRefused}, ParseCase{&kAddress, "a.b.c.d", 4, kRefused},
        ParseCase{&kAddress, "1.2.3.4x", 4, kRefused}, ParseCase{&kAddress, "1.2.3.4", 3, kRefused},
        ParseCase{&kAddress, "invalid", 4, kRefused},
        ParseCase{&kMac, "00:11:22:33:44:55", 6, kRefused},
        ParseCase{&kDiag, "[---] 133: 3", 3, kRefused}));

}  // namespace
}  // namespace qx::values::test
