/*
 * Tests that clone-file bytes become the same lines whatever wrote them, and that the line reader
 * then sorts each line. The first test feeds raw bytes with an expected header to ReadCloneText
 * and compares the line texts, covering CR LF, LF or CR alone, byte-order marks, Windows-1252 and
 * UTF-8. The second test runs grammar rows through the shared ExpectCloneLines check with the QCF
 * reader.
 */
#include "toolkit/clone/clone_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/tests/clone_line_cases.h"

namespace qx::toolkit {
namespace {

using Kind = CloneLine::Kind;

// The program's own header; a case whose bytes start with it has its text taken as Windows-1252
// even where the bytes are also valid UTF-8, while under another or no header such a character
// becomes "?".
constexpr std::string_view kOwnHeader = ":Program KV2200TOOL\r\n";

// The lines of a clone file as every program reads them, before any grammar.
TEST(CloneLines, AFileFromAnyEditorGivesTheSameLines) {
    // Each case gives the bytes, the line texts expected and the header passed to the reader; the
    // last case passes an empty header for a program that writes none.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        std::string_view header = kOwnHeader;
    } cases[] = {
        {"CR LF", ":SET A=1\r\n:SET B=2\r\n", {":SET A=1", ":SET B=2"}},
        {"LF and CR alone", ":SET A=1\n:SET B=2\r:SET C=3", {":SET A=1", ":SET B=2", ":SET C=3"}},
        {"a UTF-8 mark", "\xEF\xBB\xBF:SET A=1\r\n", {":SET A=1"}},
        {"UTF-16 with its mark",
         std::string("\xFF\xFE:\0S\0E\0T\0 \0A\0=\0\xE9\0", 18),
         {":SET A=\xE9"}},
        {"Windows-1252 with the encoding line",
         std::string(kOwnHeader) + ":SKIP Windows-1252 \xB0\r\n:SET A=5\xB0\r\n",
         {":Program KV2200TOOL", ":SKIP Windows-1252 \xB0", ":SET A=5\xB0"}},
        {"saved whole as UTF-8 by an editor, the encoding line with it",
         std::string(kOwnHeader) + ":SKIP Windows-1252 \xC2\xB0\r\n:SET A=A\xC3\xA9\xC2\xB0\r\n",
         {":Program KV2200TOOL", ":SKIP Windows-1252 \xB0", ":SET A=A\xE9\xB0"}},
        // The program's own bytes "A\xE9\xB0\xB5" are valid UTF-8 (U+9C35):
        // its header says they are Windows-1252.
        {"the program's own file without the encoding line",
         std::string(kOwnHeader) + ":SET Label=A\xE9\xB0\xB5\r\n",
         {":Program KV2200TOOL", ":SET Label=A\xE9\xB0\xB5"}},
        {"its own header with a hand edit in UTF-8 the program can hold",
         std::string(kOwnHeader) + ":SET Temp=25 \xC2\xB0" + "C\r\n",
         {":Program KV2200TOOL", ":SET Temp=25 \xB0" + std::string("C")}},
        {"another program's header",
         ":Program OTHER\r\n:SET Label=A\xE9\xB0\xB5\r\n",
         {":Program OTHER", ":SET Label=A?"}},
        {"a program that writes no header", ":SET Label=A\xE9\xB0\xB5\r\n", {":SET Label=A?"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Line endings, marks and the encoding are worked out inside ReadCloneText; the test sees
        // only the decoded lines.
        const qx::platform::TextFile file = ReadCloneText(c.bytes, c.header);
        // A refused file stops the case and prints the reader's reason, since comparing its empty
        // lines would say nothing.
        ASSERT_TRUE(file.read()) << file.refusal;
        std::vector<std::string> lines;
        for (const qx::platform::TextLine& line : file.lines) {
            lines.push_back(line.text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// The framework programs' lines through the one reader: what each is,
// and what a setting line gives.
TEST(CloneLines, EachLineIsASettingACommentOrNamed) {
    using Kind = qx::toolkit::CloneLine::Kind;
    // A nonzero `lost` marks a character the reader could not hold: a comment line stays a
    // comment, any other line becomes unreadable. The tag must be upper case, start the line and
    // be followed by a space, and a setting body keeps its spaces as written.
    const qx::toolkit::testing::CloneLineCase cases[] = {
        {":SET Alpha=5", 0, Kind::kSetting, "Alpha=5"},
        {":SET Beta = 6 ", 0, Kind::kSetting, "Beta = 6 "},
        {"", 0, Kind::kBlank, ""},
        {"    ", 0, Kind::kBlank, ""},
        {"# :SET Alpha=5", 0, Kind::kComment, ""},
        {"   # coach 12", 0, Kind::kComment, ""},
        {"# ? a comment may hold anything", 0x4E2D, Kind::kComment, ""},
        {":Program KV2200TOOL", 0, Kind::kOther, ""},
        {":COMPARE Rev=4", 0, Kind::kOther, ""},
        {":set Alpha=5", 0, Kind::kUnreadable, ""},
        {" :SET Alpha=5", 0, Kind::kUnreadable, ""},
        {":SETAlpha=5", 0, Kind::kUnreadable, ""},
        {":SET Alpha=?", 0x4E2D, Kind::kUnreadable, ""},
        {":Created ?", 0x4E2D, Kind::kUnreadable, ""},
    };
    // Besides kind and body, each row is checked to carry the line's lost-character note only when
    // it is unreadable with a lost character.
    qx::toolkit::testing::ExpectCloneLines(clone_text::QcfLineReader(), cases);
}

}  // namespace
}  // namespace qx::toolkit
