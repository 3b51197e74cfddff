/*
 * Checks the program log that AppendLogLine, ClearLog, LogLines and SaveLogBox work on once
 * SetLogLimit has registered a QPlainTextEdit. It covers how embedded line ends split lines, how
 * the oldest lines are trimmed when the log is full, and how non-empty lines are saved with CRLF
 * through a file chooser. It also checks that nothing happens while no control is registered. Each
 * test gets its own registered control and a scratch folder for its files.
 */
#include "toolkit/ui/program_log.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/ui/qt_rig.h"

namespace qx::toolkit {

namespace {

using qx::rig::WaitFor;

// Zero-pads to four digits so every filler line has the same length; for example, 7 gives "0007".
// Sixteen bytes hold any int's digits, sign and terminator.
std::string Number(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", i);
    return text;
}

class ProgramLogTest : public qx::rig::QtTest {
  protected:
    // Registering in the constructor and unregistering in the destructor keeps the global log from
    // pointing at a control the fixture destroys.
    ProgramLogTest() { SetLogLimit(&log); }
    ~ProgramLogTest() override { SetLogLimit(nullptr); }
    std::string Path(const std::string& name) { return folder / name; }
    std::size_t Size() const {
        // QTextDocument counts one paragraph separator beyond its text, so one is taken off to get
        // the characters the log holds.
        return static_cast<std::size_t>(log.document()->characterCount() - 1);
    }

    QPlainTextEdit log;
    qx::kit::ScratchDir folder;
};

TEST_F(ProgramLogTest, LinesAppendInOrderAndEmbeddedLineEndsStartNewLines) {
    AppendLogLine("Compare Requested");
    AppendLogLine("");
    // A trailing "\n\n" gives two empty lines after the text, and "\r\n" splits the same way as
    // "\n".
    AppendLogLine("Done: PASS\n\n");
    AppendLogLine("Cloning Complete\r\nnext");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Compare Requested", "", "Done: PASS", "", "",
                                                    "Cloning Complete", "next"}));
    ClearLog();
    EXPECT_TRUE(LogLines().empty());
    AppendLogLine("after");
    EXPECT_EQ(LogLines(), std::vector<std::string>{"after"});
}

TEST_F(ProgramLogTest, WithoutARegisteredLogNothingHappens) {
    // With no control registered every log call is a no-op, and SaveLogBox does not even ask the
    // chooser.
    SetLogLimit(nullptr);
    AppendLogLine("lost");
    ClearLog();
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(log.toPlainText().isEmpty());
    qx::rig::FakeFileChooser files;
    SaveLogBox(files);
    EXPECT_TRUE(files.asks().empty());
}

TEST_F(ProgramLogTest, AFullLogDropsItsOldestLinesAndKeepsTheNewest) {
    // 99 characters and a line end each: 1,000 lines fill the log exactly.
    const std::string filler(95, 'x');
    for (int i = 0; i < 1000; ++i) {
        AppendLogLine(Number(i) + filler);
    }
    EXPECT_EQ(Size(), kLogCapacity);
    EXPECT_EQ(LogLines().front(), "0000" + filler);

    // These twelve characters make three lines: 999 old lines plus these three give the 1002
    // checked below, so exactly one old line made room.
    AppendLogLine("Done: FAIL\n\n");
    EXPECT_LE(Size(), kLogCapacity);
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Done: FAIL");
    EXPECT_EQ(lines.front(), "0001" + filler) << "only the oldest line went";
    EXPECT_EQ(lines.size(), 1002u);

    // A line longer than the whole log keeps its end.
    AppendLogLine(std::string(kLogCapacity + 10, 'y') + "END");
    EXPECT_LE(Size(), kLogCapacity);
    EXPECT_EQ(LogLines().back().substr(LogLines().back().size() - 3), "END");
}

TEST_F(ProgramLogTest, SavingWritesTheNonEmptyLinesWithCrLf) {
    AppendLogLine("Stage 2 Complete");
    AppendLogLine("");
    // The literal is split so the hex escape ends at B0 and does not swallow the F; that raw byte
    // must come back unchanged in the file.
    AppendLogLine(
        "Temp \xB0"
        "F=72");
    AppendLogLine("Done: PASS\n\n");
    const std::string path = Path("LogBox.txt");
    qx::rig::FakeFileChooser files;
    files.Answer(path);
    SaveLogBox(files);
    ASSERT_EQ(files.asks().size(), 1u);
    const auto ask = files.asks()[0];
    EXPECT_EQ(ask.mode, qx::platform::FileRequest::Mode::Save);
    EXPECT_EQ(ask.defaultExtension, "txt");
    EXPECT_EQ(ask.initial, "LogBox");
    EXPECT_EQ(ask.filter, "(*.txt)|*.txt||");
    EXPECT_TRUE(ask.promptOverwrite);
    // The empty line and the two trailing empty lines are left out of the file, and each kept line
    // ends in CRLF.
    EXPECT_EQ(qx::kit::ReadFile(path),
              "Stage 2 Complete\r\nTemp \xB0"
              "F=72\r\nDone: PASS\r\n");

    // Cancel writes nothing; an unwritable file is logged.
    files.Answer(std::nullopt);
    SaveLogBox(files);
    // Opening the file fails in the missing folder, and the failure is appended to the log itself
    // with the system's error text.
    EXPECT_FALSE(SaveLogFile(Path("missing/folder/x.txt")));
    EXPECT_EQ(LogLines().back(), "Could not write the log to " + Path("missing/folder/x.txt") +
                                     ": No such file or directory.");
}

}  // namespace

}  // namespace qx::toolkit
