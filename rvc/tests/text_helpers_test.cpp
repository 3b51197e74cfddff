/*
 * Tests ParseFrameText, which splits a frame's text into a DGN word and data words, with the given
 * target address taking the place of "XX" in the DGN. The DGN word must read whole: any refusal
 * gives BadDgn or DgnTooLarge and names the word in dgnReason. Each data word becomes one byte,
 * and a word that is not all hex or is above FF becomes 0 and clears wordsAllHex or
 * wordsWithinByte. A DGN with no data is NoData, and more data than one full transfer is TooLong.
 */
#include "rvc/text_helpers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace qx::rvc;

namespace {

using namespace std::string_literals;

TEST(ParseFrameText, DgnAndDataWords) {
    using R = FrameText::Result;
    struct Case {
        const char* text;
        std::uint8_t target;
        R result;
        std::uint32_t dgn;
        std::vector<std::uint8_t> data;
        // Both flags default to true, and only the cases with odd data words lower them.
        bool allHex = true;
        bool withinByte = true;
    };
    // "1g" is 0 as a whole word rather than its leading 1. "XX" is no data digit, and "1FF" or
    // "100" is hex but above a byte. A lone "0" is expected to be refused as a DGN while "00000"
    // is taken.
    const Case cases[] = {
        {"1FEDA 01 FF", 0x42, R::Ok, 0x1FEDA, {0x01, 0xFF}},
        {"EFXX 81", 0x42, R::Ok, 0xEF42, {0x81}},
        {"00000 01", 0x42, R::Ok, 0, {0x01}},
        {"   1FEDA   1FF  XX 3 ", 0x42, R::Ok, 0x1FEDA, {0x00, 0x00, 0x03}, false, false},
        {"1FEDA 01 GG", 0x42, R::Ok, 0x1FEDA, {0x01, 0x00}, false},
        {"1FEDA 1g", 0x42, R::Ok, 0x1FEDA, {0x00}, false},
        {"1FEDA 100 FF", 0x42, R::Ok, 0x1FEDA, {0x00, 0xFF}, true, false},
        // The DGN is read whole, never by its leading digits.
        {"1FEDAx 01", 0x42, R::BadDgn, 0, {}},
        {"1FEDBQ 0B FF", 0x42, R::BadDgn, 0, {}},
        {"EFXXQ 81", 0x42, R::BadDgn, 0, {}},
        {"0x1FEDA 01", 0x42, R::BadDgn, 0, {}},
        {"-1FEDA 01", 0x42, R::BadDgn, 0, {}},
        {"123456789 01", 0x42, R::DgnTooLarge, 0, {}},
        {"ZZ 01", 0x42, R::BadDgn, 0, {}},
        {"0 01", 0x42, R::BadDgn, 0, {}},
        {"1FEDA", 0x42, R::NoData, 0x1FEDA, {}},
        {"1FEDA   ", 0x42, R::NoData, 0x1FEDA, {}},
    };
    for (const Case& c : cases) {
        const FrameText frame = ParseFrameText(c.text, c.target);
        EXPECT_EQ(frame.result, c.result) << c.text;
        // A BadDgn frame's dgn is not checked, but its data must still be empty.
        if (c.result != R::BadDgn) {
            EXPECT_EQ(frame.dgn, c.dgn) << c.text;
        }
        EXPECT_EQ(frame.data, c.data) << c.text;
        EXPECT_EQ(frame.wordsAllHex, c.allHex) << c.text;
        EXPECT_EQ(frame.wordsWithinByte, c.withinByte) << c.text;
    }
}

TEST(ParseFrameText, ARefusedDgnIsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"1FEDBQ 0B FF", "\"1FEDBQ\" is no hexadecimal number"},
        {"ZZ 01", "\"ZZ\" is no hexadecimal number"},
        {"-1FEDA 01", "\"-1FEDA\" has a sign"},
        {"1FEDB 0B FF", ""},
    };
    for (const auto& [text, reason] : cases) {
        EXPECT_EQ(ParseFrameText(text, 0x42).dgnReason, reason) << text;
    }
}

// 1785 data words are the most accepted. One more makes the frame TooLong, and all the data read
// so far is dropped.
TEST(ParseFrameText, AtMostOneFullTransferOfData) {
    std::string text = "1FEDA";
    for (int i = 0; i < 1785; ++i) {
        text += " 5A";
    }
    const FrameText full = ParseFrameText(text, 0);
    EXPECT_EQ(full.result, FrameText::Result::Ok);
    EXPECT_EQ(full.data.size(), 1785u);
    const FrameText over = ParseFrameText(text + " 01", 0);
    EXPECT_EQ(over.result, FrameText::Result::TooLong);
    EXPECT_TRUE(over.data.empty());
}

}  // namespace
