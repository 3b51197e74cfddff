/*
 * Parameterised gtest tables check the numeric value makers in both directions. FormatOf turns
 * little-endian bytes into display text; for example {0x34, 0x12} is 0x1234, shown as 4660.
 * ParseOf turns text into bytes for a buffer of a given size, and gives kRefused when the text
 * must be rejected. An n-bit kind keeps all ones as "N/D" and all ones minus one as "Err", so no
 * parse may produce either code. Flex makers show value times scale plus offset through their
 * printf-style format, and parsing refuses any text that does not land exactly on a stored step.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

#include "toolkit/values/tests/value_test_util.h"
#include "toolkit/values/value_maker.h"

namespace qx::values::test {
namespace {

// The base maker formats every value as empty text and refuses every parse, so it serves as the
// baseline for the other kinds.
const ValueMaker kPlain;
// The constructor argument is the kind's no-data code: with 15, the 4-bit all-ones value shows
// "N/D", 14 shows "Err" and parsing stops at 13.
const ValueMakerDecByte kDec4Bit(15);
const ValueMakerDecByte kDecByte(255);
const ValueMakerDecWord kDecWord;
const ValueMakerDec3Byte kDec3Byte;
const ValueMakerDecUint kDecUint;
const ValueMakerHexByte kHexByte;
const ValueMakerHexWord kHexWord;
const ValueMakerHex3Byte kHex3Byte;
const ValueMakerHexUint kHexUint;
const ValueMakerRawHex2Byte kRawHex2;
const ValueMakerRawHex3Byte kRawHex3;
const ValueMakerRawHex4Byte kRawHex4;
const ValueMakerHex5Byte kHex5;
// Arguments are format, scale and offset: raw 0x0110 = 272, and 272 × 0.05 + 0 = 13.6 prints as
// "13.60 Vdc"; parsing "12.5" gives 12.5 / 0.05 = 250.
const ValueMakerFlexWord kVolts("%0.2f Vdc", SinglePrecision(0.05f), 0);
const ValueMakerFlexWord kAmps("%0.1f Adc", SinglePrecision(0.05f), -1600);
// Raw 0x2220 = 8736, and 8736 × 0.05625 = 491.4; with the offset of −459.4 that shows 32.0.
const ValueMakerFlexWord kTempF("%0.1f \260F", SinglePrecision(0.05625f), SinglePrecision(-459.4f));
// Arguments are format, bit width, scale and offset; a 4-bit width puts N/D at 15 and Err at 14,
// so 13 is the top settable value.
const ValueMakerFlexByte kSec4Bit("%0.0f sec", 4, 1, 0);
const ValueMakerFlexByte kUnitByte("%0.0f Adc", 8, 1, 0);
// Raw 90 gives 90 × 1.8 − 40 = 122.0; parsing −0.4 gives (−0.4 + 40) / 1.8 = 22, while 0 gives
// 22.2 steps and is refused.
const ValueMakerFlexByte kTempFByte("%0.1f \260F", 8, SinglePrecision(1.8f), -40);
// The format converts a long double. Raw 0x773599DC = 2000001500 gives 2000001500 × 0.001 −
// 2000000 = 1.5, and 0x77359400 = 2000000000 gives 0.000.
const ValueMakerFlexUint kMilliAmps("%0.3Lf A", 0.001, -2000000);

class NumericFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(NumericFormat, ShowsText) {
    const FormatCase& c = GetParam();
    // Each case compares the whole text FormatOf returns, so padding and unit spacing count as
    // well as the digits.
    EXPECT_EQ(FormatOf(*c.maker, c.value), c.text);
}

// Worked cases: kAmps {0x00, 0x7D} gives 32000 × 0.05 − 1600 = 0.0. kDecUint {0x00, 0x00, 0x00,
// 0x80} is 0x80000000 read as signed, hence −2147483648. A short value is filled with 0xFF: kVolts
// {0x10} reads 0xFF10 = 65296 and shows 65296 × 0.05 = 3264.80. kDecUint {0x05} reads 0xFFFFFF05,
// which as signed is −251. kDecWord {} reads 0xFFFF, the no-data code.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericFormat,
    testing::Values(
        FormatCase{&kPlain, {1, 2}, ""},
        // A 4-bit decimal: its own all-ones values are no data and error.
        FormatCase{&kDec4Bit, {15}, "N/D"}, FormatCase{&kDec4Bit, {14}, "Err"},
        FormatCase{&kDec4Bit, {13}, "13"}, FormatCase{&kDecByte, {254}, "Err"},
        FormatCase{&kDecByte, {0}, "0"}, FormatCase{&kDecWord, {0x34, 0x12}, "4660"},
        FormatCase{&kDecWord, {0xFE, 0xFF}, "Err"}, FormatCase{&kDecWord, {0xFF, 0xFF}, "N/D"},
        FormatCase{&kDec3Byte, {0xFF, 0xFF, 0xFF, 0x00}, "N/D"},
        FormatCase{&kDec3Byte, {0xFE, 0xFF, 0xFF, 0x00}, "Err"},
        FormatCase{&kDec3Byte, {0x01, 0x00, 0x01, 0x00}, "65537"},
        // The no-data rule looks at the 24 bits alone.
        FormatCase{&kDec3Byte, {0xFF, 0xFF, 0xFF, 0x12}, "N/D"},
        FormatCase{&kDec3Byte, {0xFF, 0xFF, 0xFF}, "N/D"},
        FormatCase{&kDecUint, {0x00, 0x00, 0x00, 0x80}, "-2147483648"},
        FormatCase{&kDecUint, {0xFD, 0xFF, 0xFF, 0xFF}, "-3"},
        FormatCase{&kDecUint, {0xFE, 0xFF, 0xFF, 0xFF}, "Err"}, FormatCase{&kHexByte, {0x0A}, "0A"},
        FormatCase{&kHexByte, {0xFE}, "Err"}, FormatCase{&kHexWord, {0x0A, 0x01}, "010A"},
        FormatCase{&kHex3Byte, {0x2A, 0x01, 0x00, 0x00}, "12A"},
        FormatCase{&kHexUint, {0xFD, 0xFF, 0xFF, 0xFF}, "FFFFFFFD"},
        FormatCase{&kHexUint, {0x01, 0x00, 0x00, 0x00}, "00000001"},
        FormatCase{&kRawHex2, {0xFF, 0xFF}, "FF:FF"},
        FormatCase{&kRawHex3, {0xA0, 0x0B, 0x0C}, "A0:0B:0C"},
        FormatCase{&kRawHex4, {1, 2, 3, 4}, "01:02:03:04"},
        FormatCase{&kHex5, {1, 2, 3, 4, 5, 0, 0, 0}, "0102030405"},
        // Scaled values: computed in double from the widened constants.
        FormatCase{&kVolts, {0x10, 0x01}, "13.60 Vdc"}, FormatCase{&kVolts, {0xFF, 0xFF}, "N/D"},
        FormatCase{&kVolts, {0xFE, 0xFF}, "Err"}, FormatCase{&kAmps, {0x00, 0x7D}, "0.0 Adc"},
        FormatCase{&kAmps, {0x00, 0x00}, "-1600.0 Adc"},
        FormatCase{&kTempF, {0x20, 0x22}, "32.0 \260F"},
        FormatCase{&kTempFByte, {0}, "-40.0 \260F"}, FormatCase{&kTempFByte, {90}, "122.0 \260F"},
        FormatCase{&kSec4Bit, {15}, "N/D"}, FormatCase{&kSec4Bit, {14}, "Err"},
        FormatCase{&kSec4Bit, {13}, "13 sec"},
        FormatCase{&kMilliAmps, {0x00, 0x94, 0x35, 0x77}, "0.000 A"},
        FormatCase{&kMilliAmps, {0xDC, 0x99, 0x35, 0x77}, "1.500 A"},
        FormatCase{&kMilliAmps, {0, 0, 0, 0}, "-2000000.000 A"},
        // A value shorter than the kind reads 0xFF beyond its end.
        FormatCase{&kDecWord, {}, "N/D"}, FormatCase{&kDecUint, {0x05}, "-251"},
        FormatCase{&kHexWord, {0x12}, "FF12"}, FormatCase{&kVolts, {0x10}, "3264.80 Vdc"},
        FormatCase{&kRawHex4, {0xAB}, "AB:FF:FF:FF"}));

class NumericParse : public testing::TestWithParam<ParseCase> {};

TEST_P(NumericParse, AcceptsOrRefuses) {
    const ParseCase& c = GetParam();
    // ParseOf yields the written bytes or kRefused; the streamed text names the failing case in
    // the report.
    EXPECT_EQ(ParseOf(*c.maker, c.text, c.size), c.written) << "text '" << c.text << "'";
}

// Worked cases: kAmps "-10" gives (−10 + 1600) / 0.05 = 31800 = 0x7C38, stored as {0x38, 0x7C}.
// kAmps "0.07" lands between steps at 32001.4 and is refused. kVolts "13.65Vdc" gives 273 =
// 0x0111. kDecUint "-1" and "-2" would be 0xFFFFFFFF and 0xFFFFFFFE, the no-data and error codes.
// kMilliAmps "1.5 A" gives 2000001500.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericParse,
    testing::Values(
        ParseCase{&kPlain, "1", 8, kRefused},
        // The no-data texts are refused in any case, by every kind.
        ParseCase{&kDecByte, "n/d", 1, kRefused}, ParseCase{&kDecByte, "ERR", 1, kRefused},
        ParseCase{&kHexWord, "invalid", 2, kRefused}, ParseCase{&kVolts, "N/D", 2, kRefused},
        ParseCase{&kDec4Bit, "13", 1, Bytes{13}}, ParseCase{&kDec4Bit, "14", 1, kRefused},
        ParseCase{&kDec4Bit, "15", 1, kRefused}, ParseCase{&kDec4Bit, "-1", 1, kRefused},
        ParseCase{&kDecByte, "253", 1, Bytes{253}}, ParseCase{&kDecByte, "254", 1, kRefused},
        // One number with at most the kind's unit: another unit, a
        // separator or a letter is no value, never its leading digits.
        ParseCase{&kDecByte, " 12 km", 1, kRefused}, ParseCase{&kDecWord, "1,234", 2, kRefused},
        ParseCase{&kDecByte, " 12 ", 1, Bytes{12}},
        ParseCase{&kDecWord, "65533", 2, Bytes{0xFD, 0xFF}},
        ParseCase{&kDecWord, "65534", 2, kRefused},
        ParseCase{&kDec3Byte, "16777213", 4, Bytes{0xFD, 0xFF, 0xFF, 0x00}},
        ParseCase{&kDec3Byte, "16777214", 4, kRefused},
        ParseCase{&kDec3Byte, "5", 3, Bytes{5, 0, 0}},
        ParseCase{&kDecUint, "-3", 4, Bytes{0xFD, 0xFF, 0xFF, 0xFF}},
        ParseCase{&kDecUint, "-1", 4, kRefused}, ParseCase{&kDecUint, "-2", 4, kRefused},
        // Past the signed range: refused, never clamped to its top.
        ParseCase{&kDecUint, "4000000000", 4, kRefused}, ParseCase{&kHexByte, "fd", 1, Bytes{0xFD}},
        ParseCase{&kHexByte, "FE", 1, kRefused}, ParseCase{&kHexByte, "0x1A", 1, Bytes{0x1A}},
        ParseCase{&kHexByte, "zz", 1, kRefused}, ParseCase{&kHexByte, "-1", 1, kRefused},
        ParseCase{&kHexWord, "fffd", 2, Bytes{0xFD, 0xFF}},
        ParseCase{&kHexWord, "FFFE", 2, kRefused}, ParseCase{&kHex3Byte, "12", 4, kRefused},
        ParseCase{&kHexUint, "FFFFFFFD", 4, Bytes{0xFD, 0xFF, 0xFF, 0xFF}},
        ParseCase{&kHexUint, "FFFFFFFE", 4, kRefused},
        ParseCase{&kHexUint, "-3", 4, kRefused},  // never wrapped to FFFFFFFD
        ParseCase{&kHexUint, "1FFFFFFFD", 4, kRefused},
        ParseCase{&kRawHex4, "01:02:03:04", 4, kRefused},
        ParseCase{&kVolts, "12.5 V", 2, Bytes{250, 0}},
        ParseCase{&kAmps, "-10", 2, Bytes{0x38, 0x7C}},
        ParseCase{&kAmps, "1676.65", 2, Bytes{0xFD, 0xFF}},
        // A value between two the field holds is refused, never rounded;
        // the text the top value shows (1676.65 to a tenth) is that value.
        ParseCase{&kAmps, "1676.7", 2, Bytes{0xFD, 0xFF}},
        ParseCase{&kAmps, "1676.75", 2, kRefused}, ParseCase{&kAmps, "-1600.01", 2, kRefused},
        ParseCase{&kAmps, "-1600.1", 2, kRefused}, ParseCase{&kAmps, "-1600.01", 1, kRefused},
        ParseCase{&kAmps, "99999999999999999999999", 2, kRefused},
        ParseCase{&kSec4Bit, "13", 1, Bytes{13}}, ParseCase{&kSec4Bit, "14", 1, kRefused},
        ParseCase{&kSec4Bit, "-2", 1, kRefused}, ParseCase{&kUnitByte, "300", 1, kRefused},
        ParseCase{&kUnitByte, "-0.4", 1, kRefused}, ParseCase{&kUnitByte, "253", 1, Bytes{253}},
        ParseCase{&kUnitByte, "254", 1, kRefused},
        ParseCase{&kMilliAmps, "1.5 A", 4, Bytes{0xDC, 0x99, 0x35, 0x77}},
        ParseCase{&kMilliAmps, "-2000000.002", 4, kRefused},
        // The text is checked and converted once, by the kind's field: an
        // empty text, trailing letters, another unit and a value the field
        // would round give nothing.
        ParseCase{&kVolts, "", 2, kRefused}, ParseCase{&kVolts, "13.63", 2, kRefused},
        ParseCase{&kVolts, "13.65Vdc", 2, Bytes{0x11, 0x01}},
        ParseCase{&kVolts, "13.6 A", 2, kRefused}, ParseCase{&kAmps, "0.07", 2, kRefused},
        ParseCase{&kDecByte, "12abc", 1, kRefused}, ParseCase{&kDecByte, "12.0", 1, Bytes{12}},
        ParseCase{&kDecByte, "12.5", 1, kRefused}, ParseCase{&kHexWord, "1G", 2, kRefused},
        ParseCase{&kTempFByte, "-0.4 \260F", 1, Bytes{22}},
        ParseCase{&kTempFByte, "0", 1, kRefused},
        // A buffer too small for the kind is refused, never overrun.
        ParseCase{&kDecByte, "1", 0, kRefused}, ParseCase{&kDecWord, "1", 1, kRefused},
        ParseCase{&kDec3Byte, "1", 2, kRefused}, ParseCase{&kDecUint, "1", 3, kRefused},
        ParseCase{&kHexUint, "1", 2, kRefused}, ParseCase{&kVolts, "1", 1, kRefused},
        ParseCase{&kMilliAmps, "1", 2, kRefused}));

// An empty written means the text must be refused and the buffer left as it was; kRefused serves
// as that empty value in the tables.
struct FieldCase {
    const ValueMaker* maker;
    std::string text;
    int field_bits;
    std::optional<Bytes> written;
};

class FieldParse : public testing::TestWithParam<FieldCase> {};

// A bits setter shifts the value into place without cutting it, so a value
// wider than its field must never get that far; nor may a typed number
// become the field's "no data" (all ones) or "error" (all ones minus one).
TEST_P(FieldParse, RefusesValuesWiderThanTheFieldAndItsCodes) {
    const FieldCase& c = GetParam();
    // The buffer starts at 0xAA, so a refused parse that wrote anything would show. Accepted cases
    // expect the whole byte to equal the value, for example 13 and not 13 merged with bits of
    // 0xAA.
    Bytes buffer{0xAA};
    // ParseField takes the field's width in bits separately from the kind, so the no-data and
    // error codes are those of the field.
    const bool accepted = c.maker->ParseField(c.text, buffer, c.field_bits);
    if (c.written) {
        EXPECT_TRUE(accepted) << c.text;
        EXPECT_EQ(buffer, *c.written);
    } else {
        EXPECT_FALSE(accepted) << c.text;
        EXPECT_EQ(buffer, Bytes{0xAA});
    }
}

// For 4 bits, 14 and 15 are the field's codes and 16 is wider than the field. For 6 bits, 62 and
// 63 are refused. For 2 bits, 2 and 3 are reserved and 4 is too wide. A 1-bit field still accepts
// 1. kDecWord refuses even "1" for a 4-bit field.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldParse,
    testing::Values(
        FieldCase{&kDecByte, "13", 4, Bytes{13}}, FieldCase{&kDecByte, "14", 4, kRefused},
        FieldCase{&kDecByte, "15", 4, kRefused}, FieldCase{&kDecByte, "16", 4, kRefused},
        FieldCase{&kDecByte, "200", 4, kRefused}, FieldCase{&kDecByte, "61", 6, Bytes{61}},
        FieldCase{&kDecByte, "62", 6, kRefused}, FieldCase{&kDecByte, "63", 6, kRefused},
        FieldCase{&kUnitByte, "1", 2, Bytes{1}}, FieldCase{&kUnitByte, "2", 2, kRefused},
        FieldCase{&kUnitByte, "3", 2, kRefused}, FieldCase{&kUnitByte, "4", 2, kRefused},
        FieldCase{&kUnitByte, "1", 1, Bytes{1}}, FieldCase{&kDecByte, "200", 8, Bytes{200}},
        FieldCase{&kDecByte, "254", 8, kRefused}, FieldCase{&kDecWord, "1", 4, kRefused}));

// The range runs from zero to all ones minus two, shown through the maker's format: 6 bits gives
// 63 − 2 = 61. For kVolts, 65533 × 0.05 = 3276.65.
TEST(FieldRange, ShowsTheUsableRangeOfTheField) {
    EXPECT_EQ(kDecByte.FieldRangeText(6), "0 to 61");
    EXPECT_EQ(kSec4Bit.FieldRangeText(4), "0 sec to 13 sec");
    EXPECT_EQ(kDecByte.FieldRangeText(8), "0 to 253");
    EXPECT_EQ(kVolts.FieldRangeText(16), "0.00 Vdc to 3276.65 Vdc");
}

// The refused formats have no real conversion, two conversions, a dangling %, a * width, or a
// width or precision of 100 or more.
TEST(FlexFormat, RefusesFormatsThatDoNotTakeOneReal) {
    for (const char* format : {"%d sec", "%s", "%0.1f %0.1f", "no number", "%0.1f %", "%*f",
                               "%100f", "%.100f", "%.0111111111111111f min", "%-0100.1f"}) {
        EXPECT_THROW(ValueMakerFlexWord(format, 1, 0), std::invalid_argument) << format;
    }
    EXPECT_NO_THROW(ValueMakerFlexWord("%0.1f %%", 1, 0));
    // A width and precision of 99 are still accepted: value 1 prints as "1." followed by 99
    // digits, 101 characters, longer than the left-justified width.
    EXPECT_EQ(FormatOf(ValueMakerFlexWord("%-099.99f", 1, 0), {1, 0}).size(), 101u);
    // Raw 3 × 0.5 = 1.5, padded to width 5 as "  1.5"; the doubled %% prints a single percent
    // sign.
    EXPECT_EQ(FormatOf(ValueMakerFlexWord("%5.1f %%", 0.5, 0), {3, 0}), "  1.5 %");
}

// A FlexByte's no-data code follows its bit width: 4 bits gives 15 and 8 bits gives 0xFF. kDecByte
// reports a BitCount of 0 even though it was built with 255.
TEST(FlexFormat, FlexByteReservedCodesFollowItsWidth) {
    EXPECT_EQ(kSec4Bit.no_data_byte(), 15);
    EXPECT_EQ(kSec4Bit.BitCount(), 4);
    EXPECT_EQ(kUnitByte.no_data_byte(), 0xFF);
    EXPECT_EQ(kVolts.BitCount(), 16);
    EXPECT_EQ(kMilliAmps.BitCount(), 32);
    EXPECT_EQ(kDecByte.BitCount(), 0);
}

// The base maker has no choices: CopyChoices returns false and leaves the caller's entry in place.
TEST(BaseValueMaker, AnswersAsAPlainFormatter) {
    ChoiceMap choices{{1, "kept"}};
    EXPECT_FALSE(kPlain.CopyChoices(choices));
    EXPECT_EQ(choices.size(), 1u);
    EXPECT_FALSE(kPlain.IsSelection());
    EXPECT_FALSE(kPlain.IsTwoBit());
}

// The window layer adopts the desktop's locale; values must still read with
// a decimal point.
TEST(NumberText, IgnoresTheProcessLocale) {
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    // Each locale is tried under two spellings because installed locale names vary between
    // systems; the loop stops at the first that is accepted.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        // No setlocale call has succeeded at this point, so skipping leaves the process locale
        // unchanged.
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    const std::string text = FormatOf(kVolts, {0x10, 0x01});
    const auto parsed = ParseOf(kVolts, "12.5", 2);
    // The locale is restored as soon as both calls have run and before any check, so later tests
    // in this process see the original locale whatever the results.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "13.60 Vdc");
    EXPECT_EQ(parsed, Bytes({250, 0}));
}

}  // namespace
}  // namespace qx::values::test
