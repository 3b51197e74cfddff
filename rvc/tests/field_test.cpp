/*
 * Exercises Field, the description of one value packed into the little-endian bit string of a
 * frame's bytes. The tests cover where its bits lie (RawIn, Place) and which raw values are codes
 * rather than values (KindOf). They cover how bytes become shown text (Decode, ExactText,
 * RangeText) and how typed or file text becomes one raw value or a refusal with a reason (Parse,
 * Encode). They also cover how a description that cannot work is named (Problem). The builder
 * functions set fields up the way each of three programs describes them, so each table compares
 * against that program's own words.
 */
#include "rvc/field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using qx::rvc::Field;
using qx::rvc::FieldCodes;
using qx::rvc::FieldRaw;
using qx::rvc::FieldRefusal;
using Bytes = std::vector<std::uint8_t>;

// Scales that were single-precision constants, widened as the framework
// holds them.
constexpr double kVoltStep = 0.05f;

// ---- The fields the programs describe ----

// The framework's 16-bit volts ("13.60 Vdc") and a byte of minutes, with
// its words for a number past either end.
Field FrameworkField(const char* title, int width, double scale, const char* format) {
    Field field;
    field.width = width;
    field.codes = FieldCodes::kNoReserved;
    field.scale = scale;
    field.format = format;
    // The title is copied into the lambda, so the words do not depend on the caller's string.
    // kBelow gives "is out of range for" and any other end gives "is not a valid setting for",
    // which is what the volts cases expect for "-0.05" and "3276.70".
    field.rangeWords = [title = std::string(title)](std::string_view typed, FieldRefusal end) {
        return "\"" + std::string(typed) +
               (end == FieldRefusal::kBelow ? "\" is out of range for "
                                            : "\" is not a valid setting for ") +
               title + ": nothing was sent";
    };
    return field;
}

// A Vontar item: single precision, "N/A", and one refusal for either end.
Field VontarField(int width, float scale, float offset, const char* format) {
    Field field;
    field.width = width;
    field.codes = FieldCodes::kNoReserved;
    field.scale = scale;
    field.offset = offset;
    // With single precision the scale and offset arithmetic is expected to run in float. The
    // Decode cases expect 8149 x 0.05625 - 459.4 to give -1.01875f.
    field.singlePrecision = true;
    field.format = format;
    field.noDataText = "N/A";
    // Code texts are padded to the width a value would take. For "%5.1f F" the N/A and Err cases
    // are expected as seven characters, "    N/A".
    field.alignCodeTexts = true;
    // Both arguments are ignored, so a value below the range and one above it get the same words.
    // The unitId and setPoint refusals expect exactly this text.
    field.rangeWords = [](std::string_view, FieldRefusal) {
        return "Value out of range";  // the item adds its range
    };
    return field;
}

// A Brisel setting typed in steps of `step` from `low` to `high`.
Field BriselField(int width, double step, std::int64_t low, std::int64_t high, const char* format) {
    Field field;
    field.width = width;
    // The step is the scale, while lowest and highest bound the raw value. Geometry, with step 0.1
    // and highest 65530, takes "6553"; cpi, from 1 to 250, refuses "0" and "251".
    field.scale = step;
    field.format = format;
    field.lowest = low;
    field.highest = high;
    field.noDataText = "N/A";
    // Codes stay at their default, so error and reserved values exist. Both show "---" while no
    // data shows "N/A", as the brisel Decode cases expect for 254, 251 and 255.
    field.errorText = "---";
    field.reservedText = "---";
    field.rangeWords = [](std::string_view, FieldRefusal) { return "enter a number in range."; };
    return field;
}

Field ListField(int width, std::vector<std::pair<std::uint32_t, std::string>> list) {
    Field field;
    field.width = width;
    field.codes = FieldCodes::kNoReserved;
    // Each pair maps a raw value to its text. With `unlisted` left untouched, a raw value with no
    // entry shows "Invalid" (months, 13); clearing it makes the number itself show.
    field.list = std::move(list);
    return field;
}

// Each bit of `data` that lies outside bits [from, from + count) of the
// little-endian bit string the bytes make.
std::vector<bool> BitsOutside(const Bytes& data, int from, int count) {
    std::vector<bool> outside;
    // Bit i is bit i % 8 of byte i / 8, so the string counts upward from bit 0 of byte 0. With
    // from 13 and count 3, bits 5 to 7 of byte 1 are left out.
    for (int i = 0; i < static_cast<int>(data.size()) * 8; ++i) {
        if (i < from || i >= from + count) {
            outside.push_back(((data[static_cast<std::size_t>(i / 8)] >> (i % 8)) & 1) != 0);
        }
    }
    return outside;
}

// ---- Where the bits are ----

TEST(FieldBits, EveryWidthAtEveryBitReadsBackWhatWasPlacedAndLeavesTheRest) {
    // The field always starts in byte 1, so its first bit is 8 + bit of the string. The widest
    // case, 32 bits from bit 7, ends at bit 46 in byte 5, which the seven-byte frames below still
    // hold.
    for (int width = 1; width <= 32; ++width) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE("width " + std::to_string(width) + " bit " + std::to_string(bit));
            Field field;
            field.byte = 1;
            field.bit = bit;
            field.width = width;
            // Each pattern is cut to the field's width by AllOnes. The mixed pattern checks bit
            // order, while all zeros and all ones check that no bit is lost or set beside the
            // field.
            for (const std::uint32_t pattern : {0x9E3779B9u, 0x00000000u, 0xFFFFFFFFu}) {
                const std::uint32_t raw = pattern & field.AllOnes();
                Bytes data = {0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F};
                const Bytes before = data;
                ASSERT_TRUE(field.Place(raw, data));
                EXPECT_EQ(field.RawIn(data), raw);
                // Bits beside the field must match the frame as it was, so Place may touch only
                // its own bits.
                EXPECT_EQ(BitsOutside(data, 8 + bit, width), BitsOutside(before, 8 + bit, width));
            }
            // A value wider than the field is refused, not cut.
            if (width < 32) {
                Bytes data(7, 0);
                EXPECT_FALSE(field.Place(field.AllOnes() + 1u, data));
                EXPECT_EQ(data, Bytes(7, 0));
            }
        }
    }
}

// Worked case "three bits across two bytes": bits 6 and 7 of byte 0 are 0 and 1, and bit 0 of byte
// 1 is 0, so the raw value is 0b010. Writing 0b111 sets bit 6 of 0x80 and bit 0 of 0xFE, giving
// 0xC0 and 0xFF. In "32 bits from bit 7", the top bit of 0x80 becomes bit 0 and the seven low bits
// of 0x7F become bits 25 to 31, giving 0xFE000001.
TEST(FieldBits, ReadsAndWritesExactBytes) {
    const struct {
        const char* what;
        int byte, bit, width;
        Bytes data;
        std::optional<std::uint32_t> raw;  // read from `data`
        std::uint32_t write;
        Bytes written;  // `data` after `write` is placed; empty: refused
    } cases[] = {
        {"a byte", 2, 0, 8, {0xFF, 0xFF, 0x12, 0xFF}, 0x12, 0xAB, {0xFF, 0xFF, 0xAB, 0xFF}},
        {"a nibble high in its byte", 1, 4, 4, {0x00, 0x7E}, 0x7, 0x5, {0x00, 0x5E}},
        {"two bits at bit 2", 0, 2, 2, {0b1111'0111}, 0b01, 0b10, {0b1111'1011}},
        {"three bits across two bytes", 0, 6, 3, {0x80, 0xFE}, 0b010, 0b111, {0xC0, 0xFF}},
        {"a word, least significant byte first",
         1,
         0,
         16,
         {0x00, 0x34, 0x12},
         0x1234,
         0xFFFD,
         {0x00, 0xFD, 0xFF}},
        {"24 bits",
         0,
         0,
         24,
         {0x56, 0x34, 0x12, 0x99},
         0x123456,
         0xABCDEF,
         {0xEF, 0xCD, 0xAB, 0x99}},
        {"32 bits at byte 4",
         4,
         0,
         32,
         {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12},
         0x12345678,
         0xFFFFFFFE,
         {0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"10 bits from bit 6", 0, 6, 10, {0xC0, 0xFF}, 0x3FF, 0x155, {0x40, 0x55}},
        {"32 bits from bit 7: five bytes",
         0,
         7,
         32,
         {0x80, 0x00, 0x00, 0x00, 0x7F},
         0xFE000001,
         0x00000002,
         {0x00, 0x01, 0x00, 0x00, 0x00}},
        {"a word past the frame's end", 7, 0, 16, Bytes(8, 0xFF), std::nullopt, 0, {}},
        {"a byte past the frame's end", 3, 0, 8, {1, 2, 3}, std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Field field;
        field.byte = c.byte;
        field.bit = c.bit;
        field.width = c.width;
        EXPECT_EQ(field.RawIn(c.data), c.raw);
        Bytes data = c.data;
        // In this table a refusal comes only from a field running past the data, the same cases
        // where RawIn gives nullopt. The frame must then be unchanged.
        EXPECT_EQ(field.Place(c.write, data), !c.written.empty());
        EXPECT_EQ(data, c.written.empty() ? c.data : c.written);
        // A frame too short for the field decodes as kAbsent, not as a value of whatever bits it
        // does hold.
        if (!c.raw) {
            EXPECT_EQ(field.Decode(c.data).kind, FieldRaw::kAbsent);
        }
    }
}

// ---- Which raw values are codes ----

TEST(FieldCodes, NoDataErrorAndTheReservedRangeAtEachWidth) {
    constexpr auto V = FieldRaw::kValue;
    constexpr auto N = FieldRaw::kNoData;
    constexpr auto E = FieldRaw::kError;
    constexpr auto R = FieldRaw::kReserved;
    // All ones is no data and one less is error from 2 bits up. From 3 to 7 bits the value just
    // below error is still a value. With kRvc at 8 bits and more, the three values below error are
    // reserved; at 16 bits these are 0xFFFB to 0xFFFD, leaving 0xFFFA as the highest value.
    // kNoReserved keeps only the two codes, and kNone makes these patterns values.
    const struct {
        int width;
        FieldCodes codes;
        std::vector<std::pair<std::uint32_t, FieldRaw>> raws;
    } cases[] = {
        // No room for codes in one bit.
        {1, FieldCodes::kRvc, {{0, V}, {1, V}}},
        {2, FieldCodes::kRvc, {{0, V}, {1, V}, {2, E}, {3, N}}},
        {3, FieldCodes::kRvc, {{5, V}, {6, E}, {7, N}}},
        {4, FieldCodes::kRvc, {{13, V}, {14, E}, {15, N}}},
        {5, FieldCodes::kRvc, {{29, V}, {30, E}, {31, N}}},
        {6, FieldCodes::kRvc, {{61, V}, {62, E}, {63, N}}},
        {7, FieldCodes::kRvc, {{125, V}, {126, E}, {127, N}}},
        {8, FieldCodes::kRvc, {{250, V}, {251, R}, {252, R}, {253, R}, {254, E}, {255, N}}},
        {8, FieldCodes::kNoReserved, {{251, V}, {253, V}, {254, E}, {255, N}}},
        {8, FieldCodes::kNone, {{254, V}, {255, V}}},
        {9, FieldCodes::kRvc, {{506, V}, {507, R}, {509, R}, {510, E}, {511, N}}},
        {12, FieldCodes::kRvc, {{0xFFA, V}, {0xFFB, R}, {0xFFE, E}, {0xFFF, N}}},
        {16, FieldCodes::kRvc, {{0xFFFA, V}, {0xFFFB, R}, {0xFFFD, R}, {0xFFFE, E}, {0xFFFF, N}}},
        {16, FieldCodes::kNoReserved, {{0xFFFD, V}, {0xFFFE, E}, {0xFFFF, N}}},
        {24, FieldCodes::kRvc, {{0xFFFFFA, V}, {0xFFFFFB, R}, {0xFFFFFE, E}, {0xFFFFFF, N}}},
        {31,
         FieldCodes::kRvc,
         {{0x7FFFFFFA, V}, {0x7FFFFFFD, R}, {0x7FFFFFFE, E}, {0x7FFFFFFF, N}}},
        {32,
         FieldCodes::kRvc,
         {{0xFFFFFFFA, V}, {0xFFFFFFFB, R}, {0xFFFFFFFD, R}, {0xFFFFFFFE, E}, {0xFFFFFFFF, N}}},
        {32, FieldCodes::kNoReserved, {{0xFFFFFFFD, V}, {0xFFFFFFFE, E}, {0xFFFFFFFF, N}}},
        {32, FieldCodes::kNone, {{0xFFFFFFFF, V}}},
    };
    for (const auto& c : cases) {
        Field field;
        field.width = c.width;
        field.codes = c.codes;
        for (const auto& [raw, kind] : c.raws) {
            EXPECT_EQ(field.KindOf(raw), kind) << c.width << " bits, raw " << raw;
        }
    }
}

// Through the bytes of a frame, at a start that crosses a byte boundary
// for most widths: all ones reads "no data", one less "error".
TEST(FieldCodes, EveryWidthShowsItsCodesFromTheFrame) {
    // Width 1 is skipped because one bit has no room for codes. Starting at bit 5 of byte 1 puts
    // most fields across a byte boundary. Each Place rewrites every bit of the field, so the three
    // steps can share one frame.
    for (int width = 2; width <= 32; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        Field field;
        field.byte = 1;
        field.bit = 5;
        field.width = width;
        Bytes data(7, 0x00);
        ASSERT_TRUE(field.Place(field.AllOnes(), data));
        EXPECT_EQ(field.Decode(data).kind, FieldRaw::kNoData);
        EXPECT_EQ(field.Decode(data).text, "N/D");
        ASSERT_TRUE(field.Place(field.AllOnes() - 1, data));
        EXPECT_EQ(field.Decode(data).text, "Err");
        // HighestPattern is expected to decode as a value at every width, below whatever reserved
        // range the default codes add.
        ASSERT_TRUE(field.Place(field.HighestPattern(), data));
        EXPECT_EQ(field.Decode(data).kind, FieldRaw::kValue);
    }
}

// ---- Decoding: bytes to the text shown ----

TEST(FieldDecode, BytesReadAsTheTextEachProgramShows) {
    const Field volts = FrameworkField("Trigger Value", 16, kVoltStep, "%0.2f Vdc");
    // The copy differs only in its codes. Under kRvc, 0xFFFB reads as reserved and shows "Err",
    // while the kNoReserved original still shows 0xFFFD as 3276.65 Vdc.
    Field voltsRvc = volts;
    voltsRvc.codes = FieldCodes::kRvc;
    Field tempF;  // a set point in Fahrenheit, 0.05625 per count from -459.4
    tempF = VontarField(16, 0.05625f, -459.4f, "%5.1f F");
    Field tempC;  // whole degrees from -40
    // Width and scale are left at their defaults, which the single-byte cases show are one byte
    // and 1. Raw 65 less 40 shows 25, and 253 falls in the reserved range.
    tempC.offset = -40;
    tempC.format = "%0.0f \260C";
    Field signedWord;
    signedWord.width = 32;
    signedWord.codes = FieldCodes::kNoReserved;
    // Read as two's complement, 0xFFFFFFFD is -3 and 0x80000000 is the most negative int, while
    // all ones stays no data.
    signedWord.twosComplement = true;
    signedWord.format = "%d";
    Field hexByte;
    hexByte.codes = FieldCodes::kNoReserved;
    hexByte.format = "%02X";
    Field counter;
    counter.width = 16;
    // The bytes are little-endian: 0xD2, 0x04 is 0x04D2, which is 1234. The brackets and the
    // six-wide padding of the format are kept in the text.
    counter.format = "[%6d]";
    Field flag = ListField(2, {{0, "Off"}, {1, "On"}});
    // At bit 2 the flag reads bits 2 and 3. 0b1111'0111 gives 01, "On"; 0b0000'1000 gives 10, the
    // error code; 0b0000'1100 gives 11, no data.
    flag.bit = 2;
    // The hub's two-bit field: its table names every raw value.
    Field hubFlag = flag;
    // The kind stays kNoData, but the list now names the code. Raw 3 has no entry, so the
    // `unlisted` text "Error" is shown instead of "N/D".
    hubFlag.listNamesCodes = true;
    hubFlag.unlisted = "Error";
    Field months = ListField(8, {{1, "January"}, {2, "February"}});
    Field options = months;
    options.unlisted.clear();  // Vontar names a value it has no entry for by its number
    Field brisel = BriselField(8, 1, 0, 250, "%g");
    const struct {
        const Field& field;
        Bytes data;
        FieldRaw kind;
        std::string text;
        double value = 0;
    } cases[] = {
        {volts, {0x10, 0x01}, FieldRaw::kValue, "13.60 Vdc", 272 * kVoltStep},
        {volts, {0xFF, 0xFF}, FieldRaw::kNoData, "N/D"},
        {volts, {0xFE, 0xFF}, FieldRaw::kError, "Err"},
        {volts, {0xFD, 0xFF}, FieldRaw::kValue, "3276.65 Vdc", 0xFFFD * kVoltStep},
        {voltsRvc, {0xFB, 0xFF}, FieldRaw::kReserved, "Err"},
        {voltsRvc, {0xFA, 0xFF}, FieldRaw::kValue, "3276.50 Vdc", 0xFFFA * kVoltStep},
        // 8149 x 0.05625 - 459.4 in single precision: -1.01875.
        {tempF, {0xD5, 0x1F}, FieldRaw::kValue, " -1.0 F", -1.01875f},
        // Set right as "  0.0 F" would stand.
        {tempF, {0xFF, 0xFF}, FieldRaw::kNoData, "    N/A"},
        {tempF, {0xFE, 0xFF}, FieldRaw::kError, "    Err"},
        {tempC, {0}, FieldRaw::kValue, "-40 \260C", -40},
        {tempC, {65}, FieldRaw::kValue, "25 \260C", 25},
        {tempC, {250}, FieldRaw::kValue, "210 \260C", 210},
        {tempC, {253}, FieldRaw::kReserved, "Err"},
        {signedWord, {0xFD, 0xFF, 0xFF, 0xFF}, FieldRaw::kValue, "-3", -3},
        {signedWord, {0x00, 0x00, 0x00, 0x80}, FieldRaw::kValue, "-2147483648", -2147483648.0},
        {signedWord, {0xFF, 0xFF, 0xFF, 0xFF}, FieldRaw::kNoData, "N/D"},
        {hexByte, {0x1A}, FieldRaw::kValue, "1A", 0x1A},
        {hexByte, {0xFE}, FieldRaw::kError, "Err"},
        {counter, {0xD2, 0x04}, FieldRaw::kValue, "[  1234]", 1234},
        {flag, {0b1111'0111}, FieldRaw::kValue, "On", 1},
        {flag, {0b0000'1000}, FieldRaw::kError, "Err"},
        {flag, {0b0000'1100}, FieldRaw::kNoData, "N/D"},
        {hubFlag, {0b0000'1100}, FieldRaw::kNoData, "Error"},
        {months, {2}, FieldRaw::kValue, "February", 2},
        {months, {13}, FieldRaw::kValue, "Invalid", 13},
        {months, {0xFF}, FieldRaw::kNoData, "N/D"},
        {options, {13}, FieldRaw::kValue, "13", 13},
        {brisel, {250}, FieldRaw::kValue, "250", 250},
        {brisel, {251}, FieldRaw::kReserved, "---"},
        {brisel, {254}, FieldRaw::kError, "---"},
        {brisel, {255}, FieldRaw::kNoData, "N/A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const qx::rvc::FieldReading reading = c.field.Decode(c.data);
        EXPECT_EQ(reading.kind, c.kind);
        EXPECT_EQ(reading.text, c.text);
        if (c.kind == FieldRaw::kValue) {
            // kVoltStep is 0.05f widened, not exactly 0.05, so values are compared within 1e-4.
            // For example, bytes 0x10, 0x01 are 272, and 272 steps show "13.60 Vdc".
            EXPECT_NEAR(reading.value, c.value, 1e-4);
        }
    }
}

// A value is written back as the shortest text that gives the same raw
// value, never as a rounded one another raw value would also show.
TEST(FieldDecode, ExactTextAndRangeReadBackAsTheSameRawValue) {
    // Raw 32001 is 32001 x 0.05 - 1600 = 0.05, which shown to one decimal would not read back as
    // 32001, so ExactText keeps the extra digit. Raw 32002 is 0.1 and needs none. RangeText runs
    // from raw 0 to the highest value, 0xFFFD under kNoReserved: 65533 x 0.05 - 1600 = 1676.65,
    // again with the digits it needs.
    Field amps;  // shown to a tenth, held to a twentieth
    amps.width = 16;
    amps.codes = FieldCodes::kNoReserved;
    amps.scale = kVoltStep;
    amps.offset = -1600;
    amps.format = "%0.1f Adc";
    const Field timeout = VontarField(16, 0.01f, 0, "%5.2f s");
    const Field setPoint = VontarField(16, 0.05625f, -459.4f, "%3.0f");
    const Field unitId = VontarField(8, 1, 0, "%3.0f");
    const Field minutes = FrameworkField("Run time", 8, 1, "%0.0f min");
    const Field flag = ListField(2, {{0, "Off"}, {1, "On"}});
    const struct {
        const Field& field;
        std::uint32_t raw;
        std::string exact;
        std::string range;
    } cases[] = {
        {amps, 32001, "0.05 Adc", "-1600.0 Adc to 1676.65 Adc"},
        {amps, 32002, "0.1 Adc", "-1600.0 Adc to 1676.65 Adc"},
        {timeout, 35, " 0.35 s", "0.00 s to 655.33 s"},
        {setPoint, 0, "-459.4", "-459.4 to 3226.83"},
        {unitId, 253, "253", "0 to 253"},
        {minutes, 12, "12 min", "0 min to 253 min"},
        {flag, 1, "On", ""},
    };
    // The format's padding and unit stay in the text (" 0.35 s"). The whole-degree setPoint still
    // shows "-459.4" for raw 0, since "-459" would not read back as raw 0; its top is 65533 x
    // 0.05625 - 459.4 = 3226.83. A list has no range, so its RangeText is empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exact);
        EXPECT_EQ(c.field.ExactText(c.raw), c.exact);
        EXPECT_EQ(c.field.RangeText(), c.range);
    }
}

// What a file carries for a value reads back as that raw value, for every
// value of a byte and a spread of wider ones: a clone file never moves a
// setting to its neighbour.
TEST(FieldDecode, EveryValueItsExactTextNamesReadsBackAsItsRawValue) {
    Field amps = FrameworkField("Current", 16, kVoltStep, "%0.1f Adc");
    amps.offset = -1600;
    const Field tempF = FrameworkField("Set Point", 16, 0.05625f, "%0.1f \260F");
    const Field level = VontarField(8, 0.4f, 0, "%4.1f V");
    const Field setPoint = VontarField(16, 0.05625f, -459.4f, "%3.0f");
    // Single precision holds 24 bits: a wider field is computed in double.
    Field hours = VontarField(32, 0.05f, 0, "%8.1f h");
    hours.singlePrecision = false;
    Field signedWord = FrameworkField("Offset", 32, 1, "%d");
    signedWord.twosComplement = true;
    // The raw value is bounded to 0..200 with offset -10 and a step of 0.1. The format shows a
    // forced sign and a literal percent sign.
    Field tenths = FrameworkField("Trim", 8, 0.1f, "%+0.1f%%");
    tenths.offset = -10;
    tenths.singlePrecision = true;
    tenths.lowest = 0;
    tenths.highest = 200;
    const Field geometry = BriselField(16, 0.1, 0, 65530, "%g");
    const Field* const fields[] = {&amps,  &tempF,      &level,  &setPoint,
                                   &hours, &signedWord, &tenths, &geometry};
    for (const Field* field : fields) {
        // The count is held in 64 bits because at 32 bits AllOnes() + 1 does not fit in 32.
        const std::uint64_t count = std::uint64_t{field->AllOnes()} + 1;
        // Up to 8 bits every raw value is tried. Wider fields take about 4099 evenly spaced
        // values, for example a step of 15 at 16 bits (65536 / 4099).
        const std::uint64_t stride = count <= 256 ? 1 : count / 4099;
        for (std::uint64_t pattern = 0; pattern < count; pattern += stride) {
            const auto raw = static_cast<std::uint32_t>(pattern);
            const std::int64_t n = field->NumberOf(raw);
            // Codes and raw values outside lowest..highest are skipped. value_or(n) makes a
            // missing bound compare n with itself, so that bound excludes nothing.
            if (field->KindOf(raw) != FieldRaw::kValue || n < field->lowest.value_or(n) ||
                n > field->highest.value_or(n)) {
                continue;
            }
            const std::string text = field->ExactText(raw);
            // The text ExactText gives must parse back to the very raw value it came from.
            EXPECT_EQ(field->Parse(text).raw, raw) << field->format << ": \"" << text << '"';
        }
    }
}

// ---- The one check of a typed or file value ----

TEST(FieldParse, ATypedValueGivesOneRawValueOrTheReasonItGivesNone) {
    // The bracketed suffix is part of the title, so it appears in the kBelow and kAbove refusals.
    const Field volts = FrameworkField("Trigger Value [  2]", 16, kVoltStep, "%0.2f Vdc");
    const Field minutes = FrameworkField("Run time [  2]", 8, 1, "%0.0f min");
    // Shown to a tenth, held to a twentieth: what it holds is taken, though
    // shown rounded.
    Field amps = FrameworkField("Current [  1]", 16, kVoltStep, "%0.1f Adc");
    amps.offset = -1600;
    const Field mode = ListField(8, {{0, "Off"}, {1, "On"}});
    // Two values of one text: the lower is the one taken.
    const Field twice = ListField(8, {{7, "Both"}, {3, "Both"}, {254, "Error"}});
    // The framework's list: an entry is its text as typed, its blanks included.
    Field asTyped = ListField(8, {{2, "Auto "}, {3, "March"}});
    asTyped.listTextsAsTyped = true;
    const Field unitId = VontarField(8, 1, 0, "%3.0f");
    const Field timeout = VontarField(16, 0.01f, 0, "%5.2f s");
    const Field level = VontarField(8, 0.4f, 0, "%4.1f V");  // shown to a tenth in steps of 0.4
    const Field setPoint = VontarField(16, 0.05625f, -459.4f, "%3.0f");
    Field options = ListField(8, {{0, "Off"}, {1, "Cool"}, {2, "Heat"}});
    // kListed takes a typed number only when it is a listed raw value ("2" yes, "3" no). kAny
    // takes any number but a code ("3" yes; "254", the error pattern of a byte, no). With the
    // default, as mode shows, a number is refused even when it is listed.
    options.listNumbers = Field::ListNumbers::kListed;
    Field toBeDefined = options;
    toBeDefined.listNumbers = Field::ListNumbers::kAny;
    const Field geometry = BriselField(16, 0.1, 0, 65530, "%g");
    const Field cpi = BriselField(8, 1, 1, 250, "%g");
    const Field percent = BriselField(8, 1, 0, 125, "%g %%");
    Field hexWord;
    hexWord.width = 16;
    hexWord.codes = FieldCodes::kNoReserved;
    hexWord.format = "%04X";
    Field signedWord;
    signedWord.width = 32;
    signedWord.codes = FieldCodes::kNoReserved;
    signedWord.twosComplement = true;
    signedWord.format = "%d";
    Field plain;  // RV-C's byte with the default words
    // Everything else is left at its default, a byte with RV-C's reserved range, so 250 is the
    // highest value that can be typed.
    plain.format = "%.0f";

    // The kNotOneValue words name the unit the format shows after its number, which is why volts
    // and minutes carry different texts.
    const std::string empty = "No value was typed: nothing was sent";
    const std::string notVolts =
        " is not one number (optionally followed by \"Vdc\"): nothing was sent";
    const std::string notMinutes =
        " is not one number (optionally followed by \"min\"): nothing was sent";
    const struct {
        const Field& field;
        const char* typed;
        std::optional<std::uint32_t> raw;
        FieldRefusal why;
        std::string refusal;
    } cases[] = {
        // The framework's words.
        {volts, "13.60", 272, FieldRefusal::kNone, ""},
        {volts, "13.6 V", 272, FieldRefusal::kNone, ""},
        {volts, " 13.65Vdc ", 273, FieldRefusal::kNone, ""},
        {volts, "13.600 vdc", 272, FieldRefusal::kNone, ""},
        {volts, "", {}, FieldRefusal::kEmpty, empty},
        {volts, " \t ", {}, FieldRefusal::kEmpty, empty},
        {volts, "abc", {}, FieldRefusal::kNotOneValue, "\"abc\"" + notVolts},
        {volts, "1e1", {}, FieldRefusal::kNotOneValue, "\"1e1\"" + notVolts},
        {volts, "13.6 A", {}, FieldRefusal::kNotOneValue, "\"13.6 A\"" + notVolts},
        {volts, "N/D", {}, FieldRefusal::kNotOneValue, "\"N/D\"" + notVolts},
        {volts,
         "13.63",
         {},
         FieldRefusal::kNotHeld,
         "13.63 is not a value this setting holds: the nearest are 13.60 Vdc and 13.65 Vdc; "
         "nothing was sent"},
        {volts,
         "13.6001",
         {},
         FieldRefusal::kNotHeld,
         "13.6001 is not a value this setting holds: the nearest are 13.60 Vdc and 13.65 Vdc; "
         "nothing was sent"},
        {volts,
         "-0.05",
         {},
         FieldRefusal::kBelow,
         "\"-0.05\" is out of range for Trigger Value [  2]: nothing was sent"},
        {volts, "3276.65", 0xFFFD, FieldRefusal::kNone, ""},
        {volts,
         "3276.70",
         {},
         FieldRefusal::kAbove,
         "\"3276.70\" is not a valid setting for Trigger Value [  2]: nothing was sent"},
        {minutes, "120", 120, FieldRefusal::kNone, ""},
        {minutes, "+120 min", 120, FieldRefusal::kNone, ""},
        {minutes, "120.0 MIN", 120, FieldRefusal::kNone, ""},
        {minutes, "2 h", {}, FieldRefusal::kNotOneValue, "\"2 h\"" + notMinutes},
        {minutes, "1,5", {}, FieldRefusal::kNotOneValue, "\"1,5\"" + notMinutes},
        {minutes, "0x10", {}, FieldRefusal::kNotOneValue, "\"0x10\"" + notMinutes},
        {minutes, "12abc", {}, FieldRefusal::kNotOneValue, "\"12abc\"" + notMinutes},
        {minutes, "4 2", {}, FieldRefusal::kNotOneValue, "\"4 2\"" + notMinutes},
        {minutes,
         "2.5",
         {},
         FieldRefusal::kNotHeld,
         "2.5 is not a value this setting holds: the nearest are 2 min and 3 min; nothing was "
         "sent"},
        {minutes,
         "-1",
         {},
         FieldRefusal::kBelow,
         "\"-1\" is out of range for Run time [  2]: nothing was sent"},
        {minutes, "253", 253, FieldRefusal::kNone, ""},
        // "Error" and "no data" are never typed into a field.
        {minutes,
         "254",
         {},
         FieldRefusal::kAbove,
         "\"254\" is not a valid setting for Run time [  2]: nothing was sent"},
        {minutes,
         "253.4",
         {},
         FieldRefusal::kAbove,
         "\"253.4\" is not a valid setting for Run time [  2]: nothing was sent"},
        {minutes,
         "300",
         {},
         FieldRefusal::kAbove,
         "\"300\" is not a valid setting for Run time [  2]: nothing was sent"},
        {minutes,
         "99999999999999999999999999999999",
         {},
         FieldRefusal::kAbove,
         "\"99999999999999999999999999999999\" is not a valid setting for Run time [  2]: "
         "nothing was sent"},
        {amps, "0.05", 32001, FieldRefusal::kNone, ""},
        {amps, "0.1 A", 32002, FieldRefusal::kNone, ""},
        {amps,
         "0.07",
         {},
         FieldRefusal::kNotHeld,
         "0.07 is not a value this setting holds: the nearest are 0.05 Adc and 0.1 Adc; "
         "nothing was sent"},
        {mode, "On", 1, FieldRefusal::kNone, ""},
        {mode, "off", 0, FieldRefusal::kNone, ""},
        {mode,
         "Maybe",
         {},
         FieldRefusal::kNotListed,
         "\"Maybe\" is not one of the list's entries: nothing was sent"},
        {mode,
         "1",
         {},
         FieldRefusal::kNotListed,
         "\"1\" is not one of the list's entries: nothing was sent"},
        {twice, "both", 3, FieldRefusal::kNone, ""},
        {twice,
         "Error",
         {},
         FieldRefusal::kNotListed,
         "\"Error\" is not one of the list's entries: nothing was sent"},
        {asTyped, "auto ", 2, FieldRefusal::kNone, ""},
        {asTyped,
         "Auto",
         {},
         FieldRefusal::kNotListed,
         "\"Auto\" is not one of the list's entries: nothing was sent"},
        {asTyped,
         " March",
         {},
         FieldRefusal::kNotListed,
         "\"March\" is not one of the list's entries: nothing was sent"},
        {mode, " On ", 1, FieldRefusal::kNone, ""},
        // Vontar's.
        {unitId, "12", 12, FieldRefusal::kNone, ""},
        {unitId, "-1", {}, FieldRefusal::kBelow, "Value out of range"},
        {unitId,
         "0x10",
         {},
         FieldRefusal::kNotOneValue,
         "\"0x10\" is not one number: nothing was sent"},
        {unitId,
         "2.7",
         {},
         FieldRefusal::kNotHeld,
         "2.7 is not a value this setting holds: the nearest are 2 and 3; nothing was sent"},
        {timeout, "0.35 s", 35, FieldRefusal::kNone, ""},
        {timeout,
         "1 min",
         {},
         FieldRefusal::kNotOneValue,
         "\"1 min\" is not one number (optionally followed by \"s\"): nothing was sent"},
        {timeout,
         "0.355",
         {},
         FieldRefusal::kNotHeld,
         "0.355 is not a value this setting holds: the nearest are 0.35 s and 0.36 s; "
         "nothing was sent"},
        {level,
         "3",
         {},
         FieldRefusal::kNotHeld,
         "3 is not a value this setting holds: the nearest are 2.8 V and 3.2 V; "
         "nothing was sent"},
        {level, "3.2 v", 8, FieldRefusal::kNone, ""},
        {level, "3.20", 8, FieldRefusal::kNone, ""},
        // A temperature from an offset: a whole degree below zero keeps its sign.
        {setPoint, "-1", 8149, FieldRefusal::kNone, ""},
        {setPoint, "-459.4", 0, FieldRefusal::kNone, ""},
        {setPoint, "-460", {}, FieldRefusal::kBelow, "Value out of range"},
        {options, "Heat", 2, FieldRefusal::kNone, ""},
        {options, "2", 2, FieldRefusal::kNone, ""},
        {options,
         "3",
         {},
         FieldRefusal::kNotListed,
         "\"3\" is not one of the list's entries: nothing was sent"},
        {toBeDefined, "3", 3, FieldRefusal::kNone, ""},
        {toBeDefined,
         "254",
         {},
         FieldRefusal::kNotListed,
         "\"254\" is not one of the list's entries: nothing was sent"},
        // Brisel's (its dialogs name the setting in front).
        {geometry, "12.3", 123, FieldRefusal::kNone, ""},
        {geometry,
         "12.34",
         {},
         FieldRefusal::kNotHeld,
         "12.34 is not a value this setting holds: the nearest are 12.3 and 12.4; nothing was "
         "sent"},
        {geometry,
         "0.04",
         {},
         FieldRefusal::kNotHeld,
         "0.04 is not a value this setting holds: the nearest are 0 and 0.1; nothing was sent"},
        {geometry, "6553", 65530, FieldRefusal::kNone, ""},
        {cpi,
         "12.5",
         {},
         FieldRefusal::kNotHeld,
         "12.5 is not a value this setting holds: the nearest are 12 and 13; nothing was sent"},
        {cpi, "0", {}, FieldRefusal::kBelow, "enter a number in range."},
        {cpi, "251", {}, FieldRefusal::kAbove, "enter a number in range."},
        {percent, "12 %", 12, FieldRefusal::kNone, ""},
        {percent,
         "12.5 %",
         {},
         FieldRefusal::kNotHeld,
         "12.5 % is not a value this setting holds: the nearest are 12 % and 13 %; nothing "
         "was sent"},
        // Hexadecimal and two's complement.
        {hexWord, "1F", 0x1F, FieldRefusal::kNone, ""},
        {hexWord, "0xfffd", 0xFFFD, FieldRefusal::kNone, ""},
        {hexWord,
         "FFFE",
         {},
         FieldRefusal::kAbove,
         "\"FFFE\" is out of range (0000 to FFFD): nothing was sent"},
        {hexWord,
         "1G",
         {},
         FieldRefusal::kNotOneValue,
         "\"1G\" is not one number: nothing was sent"},
        {hexWord,
         "-1",
         {},
         FieldRefusal::kBelow,
         "\"-1\" is out of range (0000 to FFFD): nothing was sent"},
        {signedWord, "-3", 0xFFFFFFFD, FieldRefusal::kNone, ""},
        {signedWord, "2147483647", 0x7FFFFFFF, FieldRefusal::kNone, ""},
        {signedWord,
         "-1",
         {},
         FieldRefusal::kNotHeld,
         "-1 is not a value this setting holds: the nearest are -3 and 0; nothing was sent"},
        {signedWord,
         "2147483648",
         {},
         FieldRefusal::kAbove,
         "\"2147483648\" is out of range (-2147483648 to 2147483647): nothing was sent"},
        // RV-C's reserved range is no value either.
        {plain, "250", 250, FieldRefusal::kNone, ""},
        {plain,
         "251",
         {},
         FieldRefusal::kAbove,
         "\"251\" is out of range (0 to 250): nothing was sent"},
    };
    // "13.63" is 272.6 steps, between 272 and 273, so it is refused with both neighbours' exact
    // texts, and "13.6001" gets no tolerance. "254" and "253.4" lie above 253, the highest minutes
    // value, and count as kAbove, not kNotHeld. For the signed word, -1 and -2 are the no-data and
    // error patterns, so "-1" is not held and its neighbours are -3 and 0. For level, 3 / 0.4 is
    // 7.5 steps, between 2.8 V and 3.2 V.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // List entries match regardless of case, and blanks around the typed text are dropped
        // ("off", " On "). With listTextsAsTyped the entry's own blanks must be typed, so "auto "
        // matches "Auto " but "Auto" does not. The refusal quotes the trimmed text. Of two entries
        // with one text, the lower raw value is taken.
        const qx::rvc::FieldParse parse = c.field.Parse(c.typed);
        EXPECT_EQ(parse.raw, c.raw);
        EXPECT_EQ(parse.why, c.why);
        // "0x10" is refused by decimal fields but "0xfffd" is taken by the "%04X" field. The
        // out-of-range words of the hex, signed and plain fields state the range in the field's
        // own format instead of calling rangeWords.
        EXPECT_EQ(parse.refusal, c.refusal);
    }
}

// A program that reads a field's text with the one value reader reads it
// as the field's Parse does: the same unit, the same digits.
TEST(FieldParse, ItsRulesAreItsUnitAndItsDigits) {
    const struct {
        const char* format;
        bool list;
        std::vector<std::string> units;
        bool hex;
    } cases[] = {
        {"%0.2f Vdc", false, {"Vdc"}, false},
        {"%5.1f %%", false, {"%"}, false},
        {"%3.0f\260", false, {"\260"}, false},
        {"%04X", false, {}, true},
        {"%d", false, {}, false},
        {"%0.1f Adc", true, {}, false},  // a list has no number
        {"%s", false, {}, false},        // nor has a format that shows none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Field field;
        field.format = c.format;
        if (c.list) {
            field.list = {{0, "Off"}};
        }
        // Rules is expected to carry the unit that follows the number, without its blank, and hex
        // only for an X conversion. A list, or a format with no number conversion, gives neither.
        const qx::rvc::ValueRules rules = field.Rules();
        EXPECT_EQ(rules.units, c.units);
        EXPECT_EQ(rules.hex, c.hex);
    }
}

// ---- Encoding: a value into a frame ----

TEST(FieldEncode, AValueLandsInItsBitsAndNowhereElse) {
    // For the nibble at bit 4 of byte 2, "5" sets the high half to 0101 and keeps the low half of
    // 0xFF, giving 0x5F; "14" is the four-bit error pattern and is refused. For the crossing
    // field, 3 bits from bit 6 of byte 1, 2 is 0b010: bit 6 of byte 1 is cleared (0xBF) and bit 0
    // of byte 2 is cleared (0xFE).
    Field nibble = VontarField(4, 1, 0, "%2.0f");
    nibble.byte = 2;
    nibble.bit = 4;
    Field crossing = nibble;
    crossing.byte = 1;
    crossing.bit = 6;
    crossing.width = 3;
    Field volts = FrameworkField("Trigger Value", 16, kVoltStep, "%0.2f Vdc");
    volts.byte = 1;
    Field setPoint = VontarField(16, 0.05625f, -459.4f, "%3.0f");
    setPoint.byte = 3;
    Field signedWord;
    signedWord.byte = 4;
    signedWord.width = 32;
    signedWord.codes = FieldCodes::kNoReserved;
    signedWord.twosComplement = true;
    signedWord.format = "%d";
    Field flag = ListField(2, {{0, "Off"}, {1, "On"}});
    flag.byte = 1;
    flag.bit = 2;
    const Bytes ones(8, 0xFF);
    const struct {
        const char* what;
        const Field& field;
        const char* typed;
        Bytes frame;  // after the text: the bytes before it are `ones`
        FieldRefusal why = FieldRefusal::kNone;
    } cases[] = {
        {"a nibble high in byte 2", nibble, "5", {0xFF, 0xFF, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"14 is error in four bits: refused, nothing written", nibble, "14", ones,
         FieldRefusal::kAbove},
        {"three bits across bytes 1 and 2",
         crossing,
         "2",
         {0xFF, 0xBF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a word of volts", volts, "13.60 Vdc", {0xFF, 0x10, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a rounded volt: refused, nothing written", volts, "13.63", ones, FieldRefusal::kNotHeld},
        {"a degree below zero", setPoint, "-1", {0xFF, 0xFF, 0xFF, 0xD5, 0x1F, 0xFF, 0xFF, 0xFF}},
        {"a negative 32-bit number",
         signedWord,
         "-3",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF}},
        {"a flag's entry", flag, "Off", {0xFF, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every frame starts as all ones, so a stray bit or a refused write shows as a difference
        // from `ones`. The setPoint's 8149 is 0x1FD5, written D5 1F from byte 3, and "Off" clears
        // bits 2 and 3 of byte 1, leaving 0xF3.
        Bytes frame = ones;
        EXPECT_EQ(c.field.Encode(c.typed, frame).why, c.why);
        EXPECT_EQ(frame, c.frame);
    }
    // A frame that ends inside the field takes nothing.
    Bytes shortFrame(2, 0xFF);
    // The volts word at byte 1 needs bytes 1 and 2, so a two-byte frame is too short even though
    // the text parses. Encode reports kBadField and leaves both bytes as they were.
    const qx::rvc::FieldParse parse = volts.Encode("13.60", shortFrame);
    EXPECT_EQ(parse.why, FieldRefusal::kBadField);
    EXPECT_EQ(parse.refusal, "the frame has no room for the field: nothing was sent");
    EXPECT_EQ(shortFrame, Bytes(2, 0xFF));
}

// ---- A description that cannot work ----

TEST(FieldProblem, AWrongDescriptionIsNamedAndNeverPrinted) {
    // Each field is built with designated initializers, the rest left at their defaults. Problem
    // returns the words naming what cannot work, or an empty string for a usable description. A
    // list needs no format, and a long double 'L' conversion is accepted.
    const struct {
        const char* what;
        Field field;
        std::string problem;
    } cases[] = {
        {"no bits", Field{.width = 0}, "a field is 1 to 32 bits wide, not 0"},
        {"too wide", Field{.width = 33}, "a field is 1 to 32 bits wide, not 33"},
        {"bit 8", Field{.bit = 8}, "a field starts at bit 0 to 7 of its byte, not 8"},
        {"scale 0", Field{.scale = 0},
         "a field's scale is a number other than 0, and its offset a number"},
        {"a text conversion", Field{.format = "%s"},
         "the format \"%s\" is not one number conversion"},
        {"two conversions", Field{.format = "%f %f"},
         "the format \"%f %f\" is not one number conversion"},
        {"a huge precision", Field{.format = "%.999f"},
         "the format \"%.999f\" is not one number conversion"},
        {"a signed field shown unsigned", Field{.twosComplement = true, .format = "%08X"},
         "the signed field's format \"%08X\" shows no sign"},
        {"a list entry wider than the field", Field{.width = 2, .list = {{0, "Off"}, {4, "On"}}},
         "the list's entry 4 does not fit 2 bits"},
        {"a long double is passed a double", Field{.format = "%0.3Lf A"}, ""},
        {"a list needs no format", Field{.format = "", .list = {{0, "Off"}}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.field.Problem(), c.problem);
    }
    // A bad format is shown as it stands, never handed to printf.
    const Field text{.format = "%s"};
    EXPECT_EQ(text.Text(12), "%s");
    EXPECT_EQ(text.Parse("12").why, FieldRefusal::kBadField);
    const Field milliamps{.width = 32, .scale = 0.001, .offset = -2000000, .format = "%0.3Lf A"};
    // The %Lf field still prints its value: 2000001234 x 0.001 - 2000000 is 1.234, shown to three
    // decimals.
    EXPECT_EQ(milliamps.Text(2000001234), "1.234 A");
}

}  // namespace
