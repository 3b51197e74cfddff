#include "rvc/text_helpers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace qx::rvc;

namespace {

using namespace std::string_literals;

// Every line ReadFileLine gives, and whether each ended in a line feed.
std::vector<std::pair<std::string, bool>> ReadAll(const std::string& bytes) {
    std::istringstream in(bytes);
    std::vector<std::pair<std::string, bool>> lines;
    std::string line;
    for (;;) {
        const bool ended = ReadFileLine(in, line);
        lines.emplace_back(line, ended);
        if (!ended) {
            return lines;
        }
    }
}

TEST(ReadFileLine, LinesAndTheBytesTheyKeep) {
    using Lines = std::vector<std::pair<std::string, bool>>;
    // A device-list line with CR LF, then a last line without a line feed.
    EXPECT_EQ(ReadAll("DSA  66 *Not Found*Not Found*\r\nDSA  70 *A*B*"),
              (Lines{{"DSA  66 *Not Found*Not Found*", true}, {"DSA  70 *A*B*", false}}));
    // Tabs, CR and NUL go; Windows-1252 letters (0xE9, 0xB0) and 0x10 stay.
    EXPECT_EQ(ReadAll("a\tb\r\0c\xE9\xB0\x10\x7F\n"s),
              (Lines{{std::string("abc\xE9\xB0\x10\x7F"), true}, {"", false}}));
    EXPECT_EQ(ReadAll(""), (Lines{{"", false}}));
    EXPECT_EQ(ReadAll("\n\n"), (Lines{{"", true}, {"", true}, {"", false}}));
    // A UTF-8 byte-order mark starts no key; only the file's start has one.
    EXPECT_EQ(ReadAll("\xEF\xBB\xBF"
                      "Description=Pump\r\n\xEF\xBB\xBF"
                      "x"),
              (Lines{{"Description=Pump", true},
                     {"\xEF\xBB\xBF"
                      "x",
                      false}}));
    EXPECT_EQ(ReadAll("\xEF\xBB\xBF"), (Lines{{"", false}}));
}

TEST(ReadFileLine, DoesNotAskTheFileWhereItIsOnEveryLine) {
    // Asking a file its position is a system call: one a line made a
    // script of short lines take seconds to read.
    struct CountingBuffer : std::stringbuf {
        using std::stringbuf::stringbuf;
        pos_type seekoff(off_type off, std::ios::seekdir way, std::ios::openmode which) override {
            ++seeks;
            return std::stringbuf::seekoff(off, way, which);
        }
        int seeks = 0;
    };
    CountingBuffer buffer(std::string(1000, '\n') + "\xEF\xBB\xBFx\n");
    std::istream in(&buffer);
    std::string line;
    std::string last;
    int lines = 0;
    while (ReadFileLine(in, line)) {
        ++lines;
        last = line;
    }
    EXPECT_EQ(lines, 1001);
    EXPECT_EQ(last, "\xEF\xBB\xBFx");  // not the file's start: the mark stays
    EXPECT_LE(buffer.seeks, 1);        // for that line alone
}

TEST(ReadFileLine, AStreamThatIsNotGoodReadsNothing) {
    std::istringstream in("line\n");
    in.setstate(std::ios::failbit);
    std::string line = "old";
    EXPECT_FALSE(ReadFileLine(in, line));
    EXPECT_EQ(line, "");
}

TEST(ParseFrameText, DgnAndDataWords) {
    using R = FrameText::Result;
    struct Case {
        const char* text;
        std::uint8_t target;
        R result;
        std::uint32_t dgn;
        std::vector<std::uint8_t> data;
        bool allHex = true;
        bool withinByte = true;
    };
    const Case cases[] = {
        {"1FEDA 01 FF", 0x42, R::Ok, 0x1FEDA, {0x01, 0xFF}},
        {"EFXX 81", 0x42, R::Ok, 0xEF42, {0x81}},
        {"00000 01", 0x42, R::Ok, 0, {0x01}},
        {"   1FEDA   1FF  XX 3 ", 0x42, R::Ok, 0x1FEDA, {0x00, 0x00, 0x03}, false, false},
        {"1FEDA 01 GG", 0x42, R::Ok, 0x1FEDA, {0x01, 0x00}, false},
        {"1FEDA 1g", 0x42, R::Ok, 0x1FEDA, {0x00}, false},
        {"1FEDA 100 FF", 0x42, R::Ok, 0x1FEDA, {0x00, 0xFF}, true, false},
        {"1FEDAx 01", 0x42, R::Ok, 0x1FEDA, {0x01}},
        {"123456789 01", 0x42, R::DgnTooLarge, 0, {}},
        {"ZZ 01", 0x42, R::BadDgn, 0, {}},
        {"0 01", 0x42, R::BadDgn, 0, {}},
        {"1FEDA", 0x42, R::NoData, 0x1FEDA, {}},
        {"1FEDA   ", 0x42, R::NoData, 0x1FEDA, {}},
    };
    for (const Case& c : cases) {
        const FrameText frame = ParseFrameText(c.text, c.target);
        EXPECT_EQ(frame.result, c.result) << c.text;
        if (c.result != R::BadDgn) {
            EXPECT_EQ(frame.dgn, c.dgn) << c.text;
        }
        EXPECT_EQ(frame.data, c.data) << c.text;
        EXPECT_EQ(frame.wordsAllHex, c.allHex) << c.text;
        EXPECT_EQ(frame.wordsWithinByte, c.withinByte) << c.text;
    }
}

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
