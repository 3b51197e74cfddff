// The readers every definition line and SCP setting line goes through.
#include <gtest/gtest.h>

#include "quexkit2/core/text_readers.h"

namespace qx::quexkit2 {
namespace {

// Each case holds the line, the delimiter set, the word expected and what must remain; the
// delimiter after a word stays, so ", 0.5 0" first skips the leading comma and blank to yield
// "0.5".
TEST(TextReaders, NextTokenTakesOneWordAndLeavesTheDelimiterAfterIt) {
    struct Case {
        const char* line;
        const char* delimiters;
        const char* word;
        const char* rest;
    } cases[] = {
        {"  SET 8 \"x\"", " ", "SET", " 8 \"x\""},
        {"8, 0.5", ", ", "8", ", 0.5"},
        {", 0.5 0", ", ", "0.5", " 0"},
        {", 01", " ", ",", " 01"},  // a comma starts the next blank-delimited word
        {"", " ", "", ""},
        {"    ", " ", "", ""},
        {"word", " ", "word", ""},
        {"#0=Off#1=Low", "#", "0=Off", "#1=Low"},
        {"1FEF1:01:FF", ":", "1FEF1", ":01:FF"},
    };
    // Each case works on its own copy, since NextToken shortens the string it is given and the
    // second check reads what remains.
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(NextToken(line, c.delimiters), c.word) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

// A close missing, as in " \"open only", or no open at all empties the line and yields empty text;
// blanks inside a pair are kept as typed.
TEST(TextReaders, TakeDelimitedSkipsToTheNextPairAndEmptiesTheLineWithoutOne) {
    struct Case {
        const char* line;
        const char* text;
        const char* rest;
    } cases[] = {
        {R"( "Fan mode" "#0=Off")", "Fan mode", R"( "#0=Off")"},
        {R"(skipped "a" b)", "a", " b"},
        {R"("" "x")", "", R"( "x")"},
        {R"( "open only)", "", ""},
        {"no quotes at all", "", ""},
        {R"("  blanks kept  ")", "  blanks kept  ", ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(TakeDelimited(line, '"', '"'), c.text) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
    // Two calls on one line: the first takes " unit_id " and leaves " TO < 5 >", so the second
    // finds the angle pair in what is left.
    std::string scp = ":PX300SET [ unit_id ] TO < 5 >";
    EXPECT_EQ(TakeDelimited(scp, '[', ']'), " unit_id ");
    EXPECT_EQ(TakeDelimited(scp, '<', '>'), " 5 ");
}

TEST(TextReaders, TrimBlanksTrimsOnlyBlanks) {
    EXPECT_EQ(TrimBlanks("  a b  "), "a b");
    EXPECT_EQ(TrimBlanks("   "), "");
    // A tab is not a blank to TrimBlanks, so it stays on both ends.
    EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");
}

// Hex words read up to the first non-hex character ("12G4" is 0x12, "0EF##" is 0xEF), an
// unreadable word is 0, and a negative number or one past 32 bits is refused; decimal bytes wrap,
// so 264 is 8 and -1 is 255.
TEST(TextReaders, Numbers) {
    struct Hex {
        const char* word;
        std::optional<std::uint32_t> value;
    } hexes[] = {{"1FEF7", 0x1FEF7},
                 {"0x1f", 0x1F},
                 {"ff", 0xFF},
                 {"1FF", 0x1FF},
                 {"zz", 0},
                 {"", 0},
                 {"-1", std::nullopt},
                 {"0EF##", 0xEF},
                 {"12G4", 0x12},
                 {"0x", 0},
                 {"-0", 0},
                 {"-FFFFFFFF", std::nullopt},
                 {"100000000", std::nullopt}};
    for (const Hex& h : hexes) {
        EXPECT_EQ(ParseDefHex(h.word), h.value) << h.word;
    }
    // With a limit of 0xFF, "1FF" is refused rather than cut to its low byte, while "0FF" still
    // fits.
    EXPECT_EQ(ParseDefHex("1FF", 0xFF), std::nullopt) << "a byte is not cut";
    EXPECT_EQ(ParseDefHex("0FF", 0xFF), 0xFFu);
    struct Dec {
        const char* word;
        std::uint8_t value;
    } decs[] = {{"8", 8}, {"264", 8}, {"-1", 255}, {"x", 0}, {"", 0}, {"48abc", 48}};
    for (const Dec& d : decs) {
        EXPECT_EQ(ParseDefByte(d.word), d.value) << d.word;
    }
    EXPECT_FLOAT_EQ(ParseDefFloat("0.05"), 0.05f);
    EXPECT_FLOAT_EQ(ParseDefFloat("-1.5e2"), -150.0f);
    EXPECT_FLOAT_EQ(ParseDefFloat("abc"), 0.0f);
    EXPECT_FLOAT_EQ(ParseDefFloat("1"), 1.0f);
}

// Each index is the character's code minus '1': '3' gives 2, '9' gives 8, and a trailing blank
// gives ' ' - '1', a negative index.
TEST(TextReaders, PositionCharacters) {
    EXPECT_EQ(LastDigitIndex("0EF## 02 3"), 2);
    EXPECT_EQ(LastDigitIndex(""), 0);
    EXPECT_EQ(LastDigitIndex("0EF## 02 9"), 8) << "outside 0..7: for the caller to refuse";
    EXPECT_EQ(LastDigitIndex("0EF## 02 "), ' ' - '1');
    // "0EF## 03 2.5" has '2' third from the end, giving 1; "25" is too short and gives 0.
    EXPECT_EQ(ThirdFromEndDigitIndex("0EF## 03 2.5"), 1);
    EXPECT_EQ(ThirdFromEndDigitIndex("25"), 0);
    struct Case {
        const char* rule;
        int byte;
        int bit;
    } cases[] = {{"0EFF9:81 [B2]", 1, 0}, {"0EFF9:81 [B37]", 2, 6}, {"0EFF9:81", 0, 0},
                 {"x [B]", 0, 0},         {"x [B2", 0, 0},          {"x [a8] [b1]", 7, 0}};
    // Inside "[B37]" the second character '3' gives 2 and the third '7' gives 6; "[B2]" has no
    // third, so BracketDigit2 is 0, and "x [a8] [b1]" uses only the first pair, giving 7.
    for (const Case& c : cases) {
        EXPECT_EQ(BracketDigit1(c.rule), c.byte) << c.rule;
        EXPECT_EQ(BracketDigit2(c.rule), c.bit) << c.rule;
    }
}

}  // namespace
}  // namespace qx::quexkit2
