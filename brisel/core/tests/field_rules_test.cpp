/*
 * Checks Decode, which reads one field out of a frame's bytes at a place and writes it into a
 * Byte, Word, Dword or Real holder. A place is either a byte, bit offset and width, or a scaled
 * place. Decode returns whether the value was stored, flagged as an error, or absent. The tables
 * show each width's rule: the top code means no data and leaves the holder's value alone, the
 * codes just below it mean error and zero the value, and every lower code is stored. A last test
 * pins the texts TwoBitText gives for two-bit codes.
 */
#include "brisel/core/field_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx::brisel {
namespace {

// Each width's codes into a field that held 7: one byte (a 2-bit switch,
// 4 and 6 bits) and wider, stored as the value, zero with the error, or
// kept.
TEST(FieldRules, EachWidthStoresZeroesOrKeeps) {
    // Each case names its rule for the trace and gives the place, one raw byte, and the expected
    // outcome and value after decoding into a holder that held 7.
    struct Case {
        const char* rule;
        rvc::Field place;
        std::uint8_t raw;
        Outcome outcome;
        std::uint8_t value;
    };
    // For 8 bits, 0..250 are stored, 251..254 are errors and 255 is no data. At bit 2, 0xF3 has
    // bits 2-3 = 00 and stores 0 though the other bits are set, so only the placed bits count.
    // There 0x08 gives 10, the error code, and 0xFF gives 11, no data. 0xD0 at bit 4 is 13, the
    // largest stored 4-bit value, and 61 is the largest stored 6-bit one.
    const Case cases[] = {
        {"u8", Bits(0, 0, 8), 0, Outcome::Stored, 0},
        {"u8", Bits(0, 0, 8), 250, Outcome::Stored, 250},
        {"u8", Bits(0, 0, 8), 251, Outcome::Error, 0},
        {"u8", Bits(0, 0, 8), 254, Outcome::Error, 0},
        {"u8", Bits(0, 0, 8), 255, Outcome::NoData, 7},
        {"2bit@2", Bits(0, 2, 2), 0x01 << 2, Outcome::Stored, 1},
        {"2bit@2", Bits(0, 2, 2), 0xF3, Outcome::Stored, 0},
        {"2bit@2", Bits(0, 2, 2), 0x02 << 2, Outcome::Error, 0},
        {"2bit@2", Bits(0, 2, 2), 0xFF, Outcome::NoData, 7},
        {"4bit@4", Bits(0, 4, 4), 0xD0, Outcome::Stored, 13},
        {"4bit@4", Bits(0, 4, 4), 0xE0, Outcome::Error, 0},
        {"4bit@4", Bits(0, 4, 4), 0xF0, Outcome::NoData, 7},
        {"6bit@0", Bits(0, 0, 6), 61, Outcome::Stored, 61},
        {"6bit@0", Bits(0, 0, 6), 62, Outcome::Error, 0},
        {"6bit@0", Bits(0, 0, 6), 0xFF, Outcome::NoData, 7},
    };
    for (const auto& c : cases) {
        // A fresh holder with value 7 for each case lets a kept value be told apart from a zeroed
        // one.
        Byte field{7, {}};
        SCOPED_TRACE(std::string(c.rule) + " raw " + std::to_string(c.raw));
        EXPECT_EQ(Decode(field, c.place, std::span(&c.raw, 1)), c.outcome);
        EXPECT_EQ(field.value, c.value);
        // received() is false only after no data; an error still counts as received.
        EXPECT_EQ(field.received(), c.outcome != Outcome::NoData);
    }
}

// Wider fields read little-endian: {0xFA, 0xFF} is 0xFFFA and is stored, 0xFFFB is the first error
// code, and all ones is no data, which leaves the 9.
TEST(FieldRules, WideAndScaledRules) {
    const std::uint8_t u16[][2] = {{0xFA, 0xFF}, {0xFB, 0xFF}, {0xFF, 0xFF}};
    const Outcome u16Outcomes[] = {Outcome::Stored, Outcome::Error, Outcome::NoData};
    for (int i = 0; i < 3; ++i) {
        Word w{9, {}};
        EXPECT_EQ(Decode(w, Bits(0, 0, 16), u16[i]), u16Outcomes[i]);
        EXPECT_EQ(w.value, i == 0 ? 0xFFFA : i == 1 ? 0 : 9);
    }
    const std::uint8_t u32[][4] = {
        {0xFA, 0xFF, 0xFF, 0xFF}, {0xFB, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
    for (int i = 0; i < 3; ++i) {
        Dword d{9, {}};
        // The 32-bit codes follow the same pattern, so the 16-bit outcome table is reused.
        EXPECT_EQ(Decode(d, Bits(0, 0, 32), u32[i]), u16Outcomes[i]);
        EXPECT_EQ(d.value, i == 0 ? 0xFFFFFFFAu : i == 1 ? 0u : 9u);
    }
    Real r{5.0f, {}};
    const std::uint8_t coolant = 251;
    // Scaled takes byte, width, factor and offset, and the raw code is judged before scaling: 251
    // is an error and zeroes the float rather than giving 211.
    EXPECT_EQ(Decode(r, Scaled(0, 8, 1.0f, -40.0f), std::span(&coolant, 1)), Outcome::Error);
    EXPECT_FLOAT_EQ(r.value, 0.0f);
    const std::uint8_t c100 = 100;
    // 100 × 1.0 − 40 = 60.
    EXPECT_EQ(Decode(r, Scaled(0, 8, 1.0f, -40.0f), std::span(&c100, 1)), Outcome::Stored);
    EXPECT_FLOAT_EQ(r.value, 60.0f);
    const std::uint8_t volts[] = {0x00, 0x01};
    // Raw {0x00, 0x01} is 256, and 256 × 0.05 = 12.8.
    EXPECT_EQ(Decode(r, Scaled(0, 16, 0.05f), volts), Outcome::Stored);
    EXPECT_FLOAT_EQ(r.value, 12.8f);
    // One byte under the 8-bit rule into a 16-bit field, zero-extended.
    Word into{3, {}};
    const std::uint8_t keep = 255, err = 252, ok = 0x50;
    // The rule's width, not the holder's, picks the codes, so 255 is no data and 252 an error even
    // in a 16-bit holder.
    EXPECT_EQ(Decode(into, Bits(0, 0, 8), std::span(&keep, 1)), Outcome::NoData);
    EXPECT_EQ(into.value, 3);
    EXPECT_EQ(Decode(into, Bits(0, 0, 8), std::span(&err, 1)), Outcome::Error);
    EXPECT_EQ(into.value, 0);
    EXPECT_EQ(Decode(into, Bits(0, 0, 8), std::span(&ok, 1)), Outcome::Stored);
    EXPECT_EQ(into.value, 0x50);
}

// The one decode at any place of a frame: bits at an offset, words across
// bytes, RV-C's codes by width, float arithmetic as the state holds it, and
// a frame that ends before the field keeps what the field holds.
TEST(FieldRules, TheOneDecodeReadsEachPlaceOfAFrame) {
    enum class Into { kByte, kWord, kFloat };
    struct Row {
        const char* what;
        rvc::Field place;
        Into into;
        std::vector<std::uint8_t> data;
        Outcome outcome;
        double value;  // after decoding into a field that held 7
    } rows[] = {
        {"byte 3", Bits(3, 0, 8), Into::kByte, {0, 0, 0, 250, 0}, Outcome::Stored, 250},
        {"reserved byte", Bits(3, 0, 8), Into::kByte, {0, 0, 0, 253}, Outcome::Error, 0},
        {"2 bits at bit 6", Bits(1, 6, 2), Into::kByte, {0xFF, 0x7F}, Outcome::Stored, 1},
        {"2 bits, error", Bits(1, 6, 2), Into::kByte, {0xFF, 0xBF}, Outcome::Error, 0},
        {"word at byte 5",
         Bits(5, 0, 16),
         Into::kWord,
         {0, 0, 0, 0, 0, 0x34, 0x12},
         Outcome::Stored,
         0x1234},
        {"reserved word",
         Bits(5, 0, 16),
         Into::kWord,
         {0, 0, 0, 0, 0, 0xFD, 0xFF},
         Outcome::Error,
         0},
        {"word cut short", Bits(5, 0, 16), Into::kWord, {0, 0, 0, 0, 0, 0x34}, Outcome::NoData, 7},
        {"volts",
         Scaled(1, 16, 0.05f),
         Into::kFloat,
         {0, 0x11, 0x01},
         Outcome::Stored,
         273 * 0.05f},
        {"coolant", Scaled(1, 8, 1.0f, -40.0f), Into::kFloat, {0, 0}, Outcome::Stored, -40},
        {"coolant, no data",
         Scaled(1, 8, 1.0f, -40.0f),
         Into::kFloat,
         {0, 0xFF},
         Outcome::NoData,
         7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.into == Into::kByte) {
            Byte field{7, {}};
            EXPECT_EQ(Decode(field, row.place, row.data), row.outcome);
            EXPECT_EQ(field.value, row.value);
            // The error flag is set only with the error outcome.
            EXPECT_EQ(field.error, row.outcome == Outcome::Error);
        } else if (row.into == Into::kWord) {
            Word field{7, {}};
            EXPECT_EQ(Decode(field, row.place, row.data), row.outcome);
            EXPECT_EQ(field.value, row.value);
        } else {
            Real field{7, {}};
            EXPECT_EQ(Decode(field, row.place, row.data), row.outcome);
            // The row's double is cast to float so the comparison is exact against float
            // arithmetic, as with 273 × 0.05f.
            EXPECT_EQ(field.value, static_cast<float>(row.value)) << "exactly as a float";
        }
    }
}

TEST(FieldRules, TwoBitTexts) {
    EXPECT_EQ(TwoBitText(0), "Off");
    // The texts have different padded widths and must match exactly, spaces included.
    EXPECT_EQ(TwoBitText(1), "On     ");
    EXPECT_EQ(TwoBitText(2), "Err  ");
    EXPECT_EQ(TwoBitText(3), "No Data");
    // Any value above 3 also reads as No Data.
    EXPECT_EQ(TwoBitText(200), "No Data");
}

}  // namespace
}  // namespace qx::brisel
