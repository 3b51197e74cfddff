/*
 * Tests the line reader: ReadText on bytes in memory, ReadTextFile on a path, and LineSplitter fed
 * in pieces. The cases check the line ends LF, CR LF and a lone CR, the UTF-8 mark, and tabs
 * becoming single spaces. For the encoding, unmarked valid UTF-8 is converted to Windows-1252
 * bytes while any other text is kept as it is, and UTF-16 is taken only when TextRules asks for
 * it. Refused input (UTF-16 when not asked for, UTF-32, NUL) yields no lines and a refusal text.
 * Lines record a character they could not hold in lost, and a line the file ends inside in
 * unended.
 */
#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/tests/scratch.h"

namespace qx::platform {
namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// Flattens lines to (number, text) pairs so a whole case compares in one EXPECT_EQ.
Lines Numbered(const TextFile& file) {
    Lines out;
    for (const TextLine& line : file.lines) {
        out.emplace_back(line.number, line.text);
    }
    return out;
}

TEST(TextLines, EveryEditorsFileReadsTheSame) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
        // Most cases read with no rules; the designated-initializer cases turn on utf16 or
        // windows1252.
        TextRules rules = {};
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"LF", "a\nb\n", {{1, "a"}, {2, "b"}}},
        {"CR LF", "a\r\nb\r\n", {{1, "a"}, {2, "b"}}},
        {"CR alone", "a\rb\r", {{1, "a"}, {2, "b"}}},
        {"no last end", "a\nb", {{1, "a"}, {2, "b"}}},
        {"blank lines count", "a\r\n\r\n\rb", {{1, "a"}, {2, ""}, {3, ""}, {4, "b"}}},
        {"mixed ends", "a\r\nb\rc\nd", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}},
        {"UTF-8 mark", "\xEF\xBB\xBF:SET a=1\r\n", {{1, ":SET a=1"}}},
        {"mark alone", "\xEF\xBB\xBF", {}},
        {"tabs", "SET\ta =\t1\n", {{1, "SET a = 1"}}},
        {"Windows-1252 as it is",
         "5\xB0"
         "C caf\xE9\n",
         {{1,
           "5\xB0"
           "C caf\xE9"}}},
        {"UTF-8 converted",
         "5\xC2\xB0"
         "C caf\xC3\xA9 \xE2\x82\xAC\n",
         {{1,
           "5\xB0"
           "C caf\xE9 \x80"}}},
        {"marked UTF-8",
         "\xEF\xBB\xBF"
         "\xC3\xA9",
         {{1, "\xE9"}}},
        // Only where a caller asks for it.
        {"UTF-16 little-endian",
         std::string("\xFF\xFE"
                     "a\0=\0\xE9\0\r\0\n\0\xAC\x20",
                     14),
         {{1, "a=\xE9"}, {2, "\x80"}},
         {.utf16 = true}},
        {"UTF-16 big-endian",
         std::string("\xFE\xFF\0a\0\r\0b", 8),
         {{1, "a"}, {2, "b"}},
         {.utf16 = true}},
        {"UTF-16 mark alone", "\xFF\xFE", {}, {.utf16 = true}},
        {"8-bit text where UTF-16 is taken", "a\r\n\xE9", {{1, "a"}, {2, "\xE9"}}, {.utf16 = true}},
        // Windows-1252 bytes that happen to be valid UTF-8, known by their
        // reader to be Windows-1252; its mark still says UTF-8.
        {"Windows-1252 known as such",
         "A\xE9\xB0\xB5\n",
         {{1, "A\xE9\xB0\xB5"}},
         {.windows1252 = true}},
        {"marked UTF-8 where Windows-1252 is known",
         "\xEF\xBB\xBF"
         "\xC3\xA9",
         {{1, "\xE9"}},
         {.windows1252 = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextFile file = ReadText(c.bytes, c.rules);
        EXPECT_TRUE(file.read()) << file.refusal;
        EXPECT_EQ(Numbered(file), c.lines);
        for (const TextLine& line : file.lines) {
            // Every character in these cases has a Windows-1252 byte, so no line may report a lost
            // character.
            EXPECT_EQ(line.lost, 0);
            // Only a last line the file ends inside has no line end.
            const bool last = &line == &file.lines.back();
            const char end = c.bytes.empty() ? '\0' : c.bytes.back();
            EXPECT_EQ(line.unended, last && end != '\n' && end != '\r') << line.number;
        }
    }
}

TEST(TextLines, NoEightBitTextIsRefusedWhole) {
    struct Case {
        std::string bytes;
        const char* why;
        TextRules rules = {};
    };
    // Positions count from 1: in "a\nb\0c\n" the NUL is byte 4, and in the UTF-16 text a, NUL, b
    // the NUL is character 2.
    const Case cases[] = {
        {std::string("\xFF\xFEs\0e\0t\0", 8), "UTF-16"},
        {std::string("\xFE\xFF\0s\0e", 6), "UTF-16"},
        {std::string("\xFF\xFE\0\0s\0\0\0", 8), "UTF-32"},
        {std::string("a\nb\0c\n", 6), "NUL byte (at byte 4)"},
        // A reader that takes UTF-16 still refuses UTF-32 and a NUL.
        {std::string("\xFF\xFE\0\0s\0\0\0", 8), "UTF-32", {.utf16 = true}},
        {std::string("\xFF\xFE"
                     "a\0\0\0b\0",
                     8),
         "NUL character (character 2)",
         {.utf16 = true}},
        {std::string("a\nb\0c\n", 6), "NUL byte (at byte 4)", {.utf16 = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const TextFile file = ReadText(c.bytes, c.rules);
        EXPECT_FALSE(file.read());
        // A refused file yields no lines at all, not the lines before the fault.
        EXPECT_TRUE(file.lines.empty());
        EXPECT_NE(file.refusal.find(c.why), std::string::npos) << file.refusal;
        // RefusalLine builds on the name the caller passes, and the test expects that name's last
        // word followed by "was not read: it".
        EXPECT_NE(file.RefusalLine("The clone file x.qcf").find("x.qcf was not read: it"),
                  std::string::npos);
    }
}

TEST(TextLines, ACharacterWindows1252CannotHoldMarksItsLine) {
    // Valid UTF-8 with a multi-byte character: the file is UTF-8.
    const TextFile file = ReadText("a=\xC3\xA9\nb=\xE4\xB8\xAD\n");
    ASSERT_EQ(file.lines.size(), 2u);
    EXPECT_EQ(file.lines[0].text, "a=\xE9");
    EXPECT_EQ(file.lines[0].lost, 0);
    // The second line's three-byte character has no Windows-1252 byte, so lost holds its code
    // point and LostNote names it with its line.
    EXPECT_EQ(file.lines[1].lost, 0x4E2D);
    EXPECT_EQ(file.lines[1].LostNote(),
              "line 2 holds the character U+4E2D, which this program cannot hold");
    // A marked file whose bytes are no UTF-8.
    const TextFile broken = ReadText("\xEF\xBB\xBFok\n5\xB0\n");
    EXPECT_EQ(broken.lines[0].lost, 0);
    // -1 in lost marks a line of a marked file whose bytes are not valid UTF-8, as distinct from a
    // code point that cannot be held.
    EXPECT_EQ(broken.lines[1].lost, -1);
    // Unmarked bytes that are no valid UTF-8 are Windows-1252: "5°6" stays.
    EXPECT_EQ(ReadText("x=5\xB0"
                       "6\xC3\xA9\xFF")
                  .lines[0]
                  .text,
              "x=5\xB0"
              "6\xC3\xA9\xFF");
}

TEST(TextLines, AStreamCutAnywhereSplitsAsAWhole) {
    const std::string bytes = "\xEF\xBB\xBFone\r\ntwo\rthree\nfour";
    // Every cut from 0 to the full size is tried, including cuts inside the three-byte mark and
    // between CR and LF; the latter must not produce an extra empty line when the LF arrives in
    // the next Feed.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::vector<std::string> lines;
        LineSplitter splitter([&](TextLine&& line) { lines.push_back(line.text); });
        splitter.Feed(std::string_view(bytes).substr(0, cut));
        splitter.Feed(std::string_view(bytes).substr(cut));
        splitter.End();
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"})) << cut;
        // The mark must still be recognised when the cut splits it across two Feeds.
        EXPECT_TRUE(splitter.utf8_mark());
    }
}

TEST(TextLines, ALongLineIsMarkedAndKeptShort) {
    std::vector<TextLine> lines;
    LineSplitter splitter([&](TextLine&& line) { lines.push_back(std::move(line)); }, 4);
    splitter.Feed("abcd\n" + std::string(100000, 'x') + "\nok");
    splitter.End();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].too_long);
    EXPECT_TRUE(lines[1].too_long);
    EXPECT_EQ(lines[1].text.size(), 5u);
    EXPECT_EQ(lines[2].number, 3);
    EXPECT_FALSE(lines[2].too_long);
}

TEST(TextLines, FilesAreNamedForWhatTheyAre) {
    kit::ScratchDir dir;
    const std::string path = dir.path() + "/file.txt";
    // The file ends in a line with no line end, and a lone CR splits its two lines.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFname=1\rnext=2";
    const TextFile file = ReadTextFile(path);
    ASSERT_TRUE(file.read()) << file.refusal;
    EXPECT_EQ(Numbered(file), (Lines{{1, "name=1"}, {2, "next=2"}}));

    EXPECT_EQ(ReadTextFile(dir.path()).refusal, "it is a folder, not a file");
    EXPECT_NE(ReadTextFile(dir.path() + "/none").refusal.find("cannot be opened"),
              std::string::npos);
    // With a size limit of 4 bytes the file is refused, and the refusal names the limit.
    EXPECT_NE(ReadTextFile(path, 4).refusal.find("more than the 4"), std::string::npos);
}

}  // namespace
}  // namespace qx::platform
