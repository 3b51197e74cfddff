/*
 * Checks the static KV2200 row table and the prefix and DGN readers it relies on. Rows must be
 * numbered 1 to 420 in order, with fixed counts per kind. Every prefix or DGN text must read, bit
 * fields must fit their byte, and every fixed formatter must be made.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "caldrin/dictionary/dictionary_formatters.h"
#include "caldrin/kv2200/kv2200_rows.h"
#include "caldrin/kv2200/kv2200_selections.h"
#include "caldrin/kv2200/prefix.h"

using namespace qx::caldrin;

using namespace qx::values;

namespace {

using namespace qx::caldrin::kv2200;

TEST(KV2200Rows, RowsInOrderWithTheirKinds) {
    std::map<PropKind, int> kinds;
    int expected = 1;
    for (const PropRow& row : KV2200Rows()) {
        // Row numbers run from 1 without gaps or repeats.
        EXPECT_EQ(row.row, expected++);
        ++kinds[row.kind];
    }
    EXPECT_EQ(KV2200Rows().size(), 420u);
    EXPECT_EQ(kinds[PropKind::kByteProp], 158);
    EXPECT_EQ(kinds[PropKind::kFlagProp], 123);
    EXPECT_EQ(kinds[PropKind::kWordProp], 56);
    EXPECT_EQ(kinds[PropKind::kBitsProp], 44);
    EXPECT_EQ(kinds[PropKind::kWord], 12);
    EXPECT_EQ(kinds[PropKind::kByte], 8);
    EXPECT_EQ(kinds[PropKind::kUintProp], 7);
    EXPECT_EQ(kinds[PropKind::kExplicitFlag], 4);
    EXPECT_EQ(kinds[PropKind::kFlag], 2);
    EXPECT_EQ(kinds[PropKind::kBits], 2);
    EXPECT_EQ(kinds[PropKind::kString36CharProp], 1);
    EXPECT_EQ(kinds[PropKind::kExplicitWord], 1);
    EXPECT_EQ(kinds[PropKind::kCritByte], 1);
    EXPECT_EQ(kinds[PropKind::k3ByteProp], 1);
}

// Every prefix and DGN reads, every field starts in its byte, and a Prop
// row's prefixes are one to four bytes (the command prefix may be empty).
TEST(KV2200Rows, EveryRowIsWellFormed) {
    // Placeholder values inside a byte, with n at 1 so that "n-1" gives 0 and not a refusal.
    const PrefixValues any{.n = 1, .q = 1, .code = 0xFA, .group = 0x48};
    for (const PropRow& row : KV2200Rows()) {
        SCOPED_TRACE(row.row);
        if (IsProp(row.kind)) {
            const auto answer = ParsePrefix(row.answer, any);
            const auto command = ParsePrefix(row.command, any);
            ASSERT_TRUE(answer && command);
            EXPECT_GE(answer->size(), 1u);
            EXPECT_LE(answer->size(), 4u);
            EXPECT_LE(command->size(), 4u);
        } else {
            EXPECT_TRUE(ParseDgn(row.answer));
            // A non-Prop row may leave its command text empty, checked through its first
            // character.
            EXPECT_TRUE(row.command[0] == '\0' || ParseDgn(row.command));
        }
        // A field starts in its byte; "Load Shedding Type" (three bits from
        // bit 6) runs past it, and its top bit reads and writes as nothing.
        if (row.count != 0) {
            EXPECT_LT(row.bit, 8);
            // Row 166 alone may reach one bit past its byte.
            EXPECT_LE(row.bit + row.count, row.row == 166 ? 9 : 8);
        }
    }
}

TEST(KV2200Rows, EveryFormatterIsFoundOrMade) {
    // The shared makers are static so that they outlive every formatter made from them.
    // StartDictionaryFormatters must run before MakeRowFormatter is called.
    static const auto shared = MakeSharedValueMakers();
    qx::caldrin::dict::StartDictionaryFormatters(*shared);
    for (const PropRow& row : KV2200Rows()) {
        if (row.formatter.kind == qx::caldrin::dict::FormatterKind::kShared &&
            row.formatter.text == nullptr) {
            continue;  // the alarm loop chooses it
        }
        EXPECT_NE(qx::caldrin::dict::MakeRowFormatter(row.formatter, &MakeKV2200Selection), nullptr)
            << row.row << " " << row.formatter.text;
    }
}

TEST(KV2200Prefix, ReadsBytesAndPlaceholders) {
    const PrefixValues values{.n = 3, .q = 9, .code = 0xF7, .group = 0x48};
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(ParsePrefix("01 00", values), (Bytes{0x01, 0x00}));
    EXPECT_EQ(ParsePrefix("22 00 n-1", values), (Bytes{0x22, 0x00, 0x02}));
    EXPECT_EQ(ParsePrefix("05 06 n", values), (Bytes{0x05, 0x06, 0x03}));
    EXPECT_EQ(ParsePrefix("0A 01 code group", values), (Bytes{0x0A, 0x01, 0xF7, 0x48}));
    EXPECT_EQ(ParsePrefix("17 03 q", values), (Bytes{0x17, 0x03, 0x09}));
    EXPECT_EQ(ParsePrefix("", values), Bytes{});
    EXPECT_EQ(ParsePrefix("A7"), Bytes{0xA7});
    // With n at 0, "n-1" is -1, which fails the byte range check.
    EXPECT_EQ(ParsePrefix("22 00 n-1", PrefixValues{.n = 0}), std::nullopt);
    EXPECT_EQ(ParsePrefix("1 00"), std::nullopt);
    // The double space leaves an empty token between the bytes.
    EXPECT_EQ(ParsePrefix("01  00"), std::nullopt);
    EXPECT_EQ(ParsePrefix("GG"), std::nullopt);
    EXPECT_EQ(ParseDgn("1FFE2"), 0x1FFE2);
    EXPECT_EQ(ParseDgn(""), std::nullopt);
    EXPECT_EQ(ParseDgn("1FFE2X"), std::nullopt);
}

}  // namespace
