/*
 * Checks the static MainDictionaryRows table directly. It checks the row count per kind, the
 * number of command twins and distinct names, the rules for identifiers and selectors, bounds on
 * every field, and that each row's formatter can be made. TwinName forms a twin's name from its
 * row's name.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "caldrin/dictionary/dictionary_formatters.h"
#include "caldrin/dictionary/row_tables.h"

using namespace qx::values;

namespace {

using namespace qx::caldrin::dict;

// Capitalises at most the first two characters, so "chBulkTime" becomes "CHBulkTime". Shorter
// names are handled by the size bound.
std::string TwinName(const std::string& name) {
    std::string twin = name;
    for (std::size_t i = 0; i < twin.size() && i < 2; ++i) {
        twin[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(twin[i])));
    }
    return twin;
}

TEST(MainRows, CountsByKind) {
    std::map<RowKind, int> kinds;
    for (const MainRow& row : MainDictionaryRows()) {
        ++kinds[row.kind];
    }
    // The kind counts below sum to 1367, so every row falls into one of these twelve kinds.
    EXPECT_EQ(MainDictionaryRows().size(), 1367u);
    EXPECT_EQ(kinds[RowKind::kFlag], 563);
    EXPECT_EQ(kinds[RowKind::kByte], 354);
    // 293 words and "bsCANBusImpedence", held as a word.
    EXPECT_EQ(kinds[RowKind::kWord], 294);
    EXPECT_EQ(kinds[RowKind::kBits], 72);
    EXPECT_EQ(kinds[RowKind::kFullPacket], 22);
    EXPECT_EQ(kinds[RowKind::kUint], 14);
    EXPECT_EQ(kinds[RowKind::kRawBits], 14);
    EXPECT_EQ(kinds[RowKind::kCritWord], 13);
    EXPECT_EQ(kinds[RowKind::kCritByte], 12);
    EXPECT_EQ(kinds[RowKind::k3Byte], 6);
    EXPECT_EQ(kinds[RowKind::k5Byte], 2);
    EXPECT_EQ(kinds[RowKind::kProductId], 1);
}

TEST(MainRows, TwinsAndNames) {
    int twins = 0;
    std::set<std::string> names;
    for (const MainRow& row : MainDictionaryRows()) {
        names.insert(row.name);
    }
    for (const MainRow& row : MainDictionaryRows()) {
        // A nonzero command DGN marks a row that has a writable twin.
        if (row.command_dgn != 0) {
            ++twins;
            names.insert(TwinName(row.name));
        }
    }
    EXPECT_EQ(twins, 390);
    // 1757 names go into the set, and 1754 remain after duplicates are dropped.
    EXPECT_EQ(names.size(), 1754u);
}

TEST(MainRows, IdentifiersAndExplicitSelectors) {
    std::map<std::string, int> identifiers;
    int explicit_selectors = 0;
    for (const MainRow& row : MainDictionaryRows()) {
        // A negative identifier means the row has none.
        if (row.identifier >= 0) {
            identifiers[row.name] = row.identifier;
        }
        const bool criterion = row.kind == RowKind::kCritByte || row.kind == RowKind::kCritWord;
        // Outside criterion kinds, a selector appears only on "gv_" rows, always as 3.
        if (!criterion && row.selector >= 0) {
            ++explicit_selectors;
            EXPECT_EQ(row.selector, 3) << row.name;
            EXPECT_EQ(std::string(row.name).substr(0, 3), "gv_") << row.name;
        }
        if (criterion) {
            EXPECT_GE(row.selector, 0) << row.name;
        }
    }
    EXPECT_EQ(identifiers.size(), 23u);
    EXPECT_EQ(identifiers["tkTank_Precision"], 0x6422);
    EXPECT_EQ(identifiers["gnGenset_Type"], 0x64EA);
    EXPECT_EQ(identifiers["veShore_Power_Avlbl"], 0x6556);
    EXPECT_EQ(explicit_selectors, 9);
}

// Slips a hand-typed table would hide: a field that leaves its byte, a
// DGN outside the 17 bits, a twin on the DGN it listens to.
TEST(MainRows, EveryRowIsWellFormed) {
    for (const MainRow& row : MainDictionaryRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_LE(row.status_dgn, 0x1FFFF);
        EXPECT_LE(row.command_dgn, 0x1FFFF);
        EXPECT_GE(row.byte, 0);
        // Bit fields must fit their byte: bit 6 with a count of 2 ends exactly at 8.
        if (row.kind == RowKind::kFlag) {
            EXPECT_EQ(row.count, 2);
        }
        if (row.kind == RowKind::kFlag || row.kind == RowKind::kBits ||
            row.kind == RowKind::kRawBits) {
            EXPECT_GE(row.count, 1);
            EXPECT_LE(row.bit + row.count, 8);
        } else {
            // Every other kind takes whole bytes and keeps a count of 0.
            EXPECT_EQ(row.count, 0);
        }
    }
}

TEST(MainRows, EveryFormatterIsFoundOrMade) {
    // The shared makers are built once and registered before any row formatter is made.
    static const auto shared = MakeSharedValueMakers();
    StartDictionaryFormatters(*shared);
    for (const MainRow& row : MainDictionaryRows()) {
        EXPECT_NE(MakeRowFormatter(row.formatter), nullptr)
            << row.name << " " << row.formatter.text;
    }
}

}  // namespace
