// The terminal's frames and received text, as exact bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "rvc/mailslot_protocol.h"
#include "tellmar/core/terminal_line.h"
#include "tellmar/core/terminal_log.h"
#include "tellmar/core/terminal_text.h"
#include "tests/kit/files.h"

namespace qx::tellmar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qx::toolkit::HubFrame;

// Builds the request expected for one frame: nine fixed header bytes with the own and target
// addresses at positions 1 and 2, then the data unchanged, so callers pass the frame's eight bytes
// already zero-padded.
Bytes Frame(std::uint8_t own, std::uint8_t target, const Bytes& data) {
    Bytes frame;
    frame.reserve(9 + data.size());
    for (std::uint8_t b :
         {std::uint8_t{0x01}, own, target, std::uint8_t{0x7E}, std::uint8_t{0x01},
          std::uint8_t{0x00}, std::uint8_t{0x07}, std::uint8_t{0x08}, std::uint8_t{0x00}}) {
        frame.push_back(b);
    }
    for (std::uint8_t b : data) {
        frame.push_back(b);
    }
    return frame;
}

using qx::kit::ReadFile;

// A terminal line on target 0x42 whose frames and log are kept.
struct LineBench {
    qx::kit::ScratchDir dir;
    TerminalLog log;
    std::vector<Bytes> sent;
    // Each frame is encoded as the hub's send-from-address request (a frame with no source encodes
    // source 0), and an empty return tells the line the frame was taken.
    TerminalLine line{0x42,
                      [this](const HubFrame& f) -> std::string {
                          // As the hub reads it.
                          sent.push_back(mailslot::EncodeSendFromAddress(
                              f.source.value_or(0), f.dgn, f.priority, f.data));
                          return {};
                      },
                      log};
    // EXPECT rather than ASSERT, because a constructor cannot return early; a failed open is still
    // reported.
    LineBench() { EXPECT_TRUE(log.Open(dir / "terminal.log")); }
    // Joins what Type returns for each key, which is the note the window would show; no note gives
    // an empty string.
    std::string Typed(const std::string& keys) {
        std::string shown;
        for (char c : keys) {
            shown += line.Type(c);
        }
        return shown;
    }
    std::string Logged() { return ReadFile(dir / "terminal.log"); }
};

TEST(TerminalLine, SevenCharactersAndEnterMakeOneFrame) {
    LineBench bench;
    // Seven characters plus the carriage return fill exactly one eight-byte frame, so no zero
    // padding follows.
    EXPECT_EQ(bench.Typed("abcdefg\r"), "");
    ASSERT_EQ(bench.sent.size(), 1u);
    EXPECT_EQ(bench.sent[0], (Bytes{0x01, 0xF9, 0x42, 0x7E, 0x01, 0x00, 0x07, 0x08, 0x00, 0x61,
                                    0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x0D}));
    EXPECT_EQ(bench.line.line(), "");
    EXPECT_EQ(bench.Logged(), "abcdefg\n");
}

// The line plus its carriage return is cut into eight-byte frames, and the last one is padded with
// zeros: 8 characters make 9 bytes, which is 2 frames with the CR alone in the second; 79 make 80
// bytes, exactly 10 full frames.
TEST(TerminalLine, FramesPerLineLength) {
    struct Case {
        std::size_t length;
        std::size_t frames;
        Bytes last;  // data of the last frame
    };
    const Case cases[] = {
        {1, 1, {'x', 0x0D, 0, 0, 0, 0, 0, 0}},
        {8, 2, {0x0D, 0, 0, 0, 0, 0, 0, 0}},
        {15, 2, {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0x0D}},
        {16, 3, {0x0D, 0, 0, 0, 0, 0, 0, 0}},
        {79, 10, {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0x0D}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        LineBench bench;
        bench.Typed(std::string(c.length, 'x') + "\r");
        ASSERT_EQ(bench.sent.size(), c.frames);
        // Every frame but the last carries eight full 'x' bytes.
        for (std::size_t i = 0; i + 1 < c.frames; ++i) {
            EXPECT_EQ(bench.sent[i], Frame(0xF9, 0x42, Bytes(8, 'x')));
        }
        EXPECT_EQ(bench.sent.back(), Frame(0xF9, 0x42, c.last));
    }
}

TEST(TerminalLine, EmptyLineIsOnlyLogged) {
    LineBench bench;
    // Each Enter on an empty line writes a "\n" to the log, but no frame is sent.
    EXPECT_EQ(bench.Typed("\r\r"), "");
    EXPECT_TRUE(bench.sent.empty());
    EXPECT_EQ(bench.Logged(), "\n\n");
}

TEST(TerminalLine, LineOverLimitIsKeptNotedAndSentOnceShortened) {
    LineBench bench;
    // 79 characters is the limit: 80 are refused with a note, and the line stays in place to be
    // edited.
    EXPECT_EQ(bench.Typed(std::string(80, 'y') + "\r"), "(line too long: 80 > 79, not sent)");
    EXPECT_TRUE(bench.sent.empty());
    EXPECT_EQ(bench.line.line(), std::string(80, 'y'));

    // One backspace brings it down to 79 characters, which go in ten frames, the last ending with
    // the carriage return.
    EXPECT_EQ(bench.Typed("\b\r"), "");
    ASSERT_EQ(bench.sent.size(), 10u);
    EXPECT_EQ(bench.sent.back(), Frame(0xF9, 0x42, {'y', 'y', 'y', 'y', 'y', 'y', 'y', 0x0D}));
    EXPECT_EQ(bench.line.line(), "");
    // The log says the long line did not go, as the window does.
    EXPECT_EQ(bench.Logged(), std::string(80, 'y') + "\n(line too long: 80 > 79, not sent)\n" +
                                  std::string(79, 'y') + "\n");
}

TEST(TerminalLine, EditingKeysAndControlCharacters) {
    LineBench bench;
    // The two leading backspaces do nothing; \x01 goes on the line like any character, and the
    // next two backspaces remove it and 'b', leaving "ac\t".
    bench.Typed("\b\bab\x01\b\bc\t");  // Backspace on an empty line does nothing
    EXPECT_EQ(bench.line.line(), "ac\t");
    // Three backspaces empty "ac\t"; "piece\n" is six bytes, and with the CR it is seven, padded
    // to eight with one zero.
    bench.Typed("\b\b\bpiece\n\r");  // a line feed is a character like any other
    ASSERT_EQ(bench.sent.size(), 1u);
    EXPECT_EQ(bench.sent[0], Frame(0xF9, 0x42, {'p', 'i', 'e', 'c', 'e', '\n', 0x0D, 0}));
}

// A typed character goes on the line as the one byte the window shows of
// it, or not at all.
TEST(TerminalLine, TypedCharactersAreWhatTheWindowShows) {
    // A case with no refused text expects an empty note: Windows-1252 characters give their byte,
    // tab gives a blank, and controls give no byte and no note. Only characters outside the code
    // page give no byte along with a note naming their U+ code.
    struct Case {
        char32_t typed;
        std::optional<char> byte;
        const char* refused = "";
    } cases[] = {
        {U'a', 'a'},
        {U'\u00B0', '\xB0'},  // the degree sign, one byte as in piped text
        {U'\u00E9', '\xE9'},
        {U'\u20AC', '\x80'},  // Windows-1252's own above 7F
        {U'\u0153', '\x9C'},
        {U'\t', ' '},  // a blank, as piped input has it
        {U'\x1B', std::nullopt},
        {U'\x01', std::nullopt},
        {U'\x7F', std::nullopt},
        {U'\u0081', std::nullopt},  // a C1 control shows nothing either
        {U'\u4E2D', std::nullopt,
         "(the character U+4E2D cannot be sent: the terminal sends Windows-1252 text)"},
        {U'\U0001F600', std::nullopt,
         "(the character U+1F600 cannot be sent: the terminal sends Windows-1252 text)"},
    };
    for (const Case& c : cases) {
        const TypedCharacter typed = TypeCharacter(c.typed);
        // The cast makes gtest print the char32_t as a number when a case fails.
        EXPECT_EQ(typed.byte, c.byte) << static_cast<unsigned long>(c.typed);
        EXPECT_EQ(typed.refused, c.refused) << static_cast<unsigned long>(c.typed);
    }
}

// A piped line arriving mid-typing goes out as a line of its own; the typed
// part stays and is sent, whole, on Enter.
TEST(TerminalLine, LineSentApartKeepsTheTypedLine) {
    LineBench bench;
    bench.Typed("typed-by");
    // The piped line is sent at once as its own frames, ending with its carriage return, while the
    // half-typed line stays untouched.
    EXPECT_EQ(bench.line.SendApart("piped"), "");
    EXPECT_EQ(bench.line.line(), "typed-by");
    bench.Typed("-hand\r");
    // "typed-by-hand" plus its CR is 14 bytes, so it takes two frames after the one for "piped".
    ASSERT_EQ(bench.sent.size(), 3u);
    EXPECT_EQ(bench.sent[0], Frame(0xF9, 0x42, {'p', 'i', 'p', 'e', 'd', 0x0D, 0, 0}));
    EXPECT_EQ(bench.sent[1], Frame(0xF9, 0x42, {'t', 'y', 'p', 'e', 'd', '-', 'b', 'y'}));
    EXPECT_EQ(bench.sent[2], Frame(0xF9, 0x42, {'-', 'h', 'a', 'n', 'd', 0x0D, 0, 0}));
    EXPECT_EQ(bench.Logged(), "piped\ntyped-by-hand\n");

    bench.line.SetTargetAddress(kNoTargetAddress);
    bench.Typed("kept");
    // With no target, SendApart returns the note and still keeps what was typed.
    EXPECT_EQ(bench.line.SendApart("reset"), "(No target device selected: the line was not sent)");
    EXPECT_EQ(bench.line.line(), "kept");
}

TEST(TerminalLine, OldStyleAddressingSendsFromFD) {
    LineBench bench;
    bench.line.SetOwnAddress(kOldStyleAddress);
    bench.Typed("v\r");
    ASSERT_EQ(bench.sent.size(), 1u);
    EXPECT_EQ(bench.sent[0], Frame(0xFD, 0x42, {'v', 0x0D, 0, 0, 0, 0, 0, 0}));
}

TEST(TerminalLine, WithoutATargetNothingGoesToEveryNode) {
    LineBench bench;
    bench.line.SetTargetAddress(kNoTargetAddress);
    // With no target, Enter still empties the line and logs it, adding the note, but no frame is
    // sent to any node.
    EXPECT_EQ(bench.Typed("reset\r"), "(No target device selected: the line was not sent)");
    EXPECT_TRUE(bench.sent.empty());
    EXPECT_EQ(bench.line.line(), "");
    EXPECT_EQ(bench.Logged(), "reset\n(No target device selected: the line was not sent)\n");
}

// A line the hub does not take is emptied, as one sent is, and the window
// and the log say that it did not go and why; the frames after the first
// refused one stay back.
TEST(TerminalLine, ALineTheHubDoesNotTakeIsNotedAsNotSent) {
    struct Case {
        const char* what;
        // With -1 the writer is left empty, so the line cannot send anything and gives its "not
        // running" reason without calling a writer.
        int framesTaken;  // before the hub refuses one (-1: no writer)
        std::string why;
        std::size_t written;
    };
    const Case cases[] = {
        {"no hub at all", -1, "Quexarion is not running", 0},
        {"hub gone", 0, "Quexarion is not running", 1},
        {"not yet connected", 0, "Not connected to Quexarion yet", 1},
        {"refused mid-line", 1, "Quexarion did not take the line", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx::kit::ScratchDir dir;
        TerminalLog log;
        ASSERT_TRUE(log.Open(dir / "t.log"));
        std::size_t written = 0;
        TerminalLine::FrameWriter writer;
        if (c.framesTaken >= 0) {
            writer = [&](const HubFrame&) -> std::string {
                // Counts every call, then takes frames until framesTaken have gone and returns the
                // reason for the next one: "hello, node" plus its CR is 12 bytes, two frames, so
                // "refused mid-line" has two calls and no third.
                return static_cast<int>(written++) < c.framesTaken ? "" : c.why;
            };
        }
        TerminalLine line(0x42, writer, log);
        std::string shown;
        for (char ch : std::string("hello, node\r")) {
            shown += line.Type(ch);
        }
        // Whatever the reason, the window and the log get the same note: the reason inside
        // parentheses, followed by "the line was not sent".
        const std::string note = "(" + c.why + ": the line was not sent)";
        EXPECT_EQ(shown, note);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(line.line(), "");
        EXPECT_EQ(ReadFile(dir / "t.log"), "hello, node\n" + note + "\n");
    }
}

// A line feed becomes "\r\n" and a carriage return is dropped; 0xB0, 0x80 or a zero byte ends the
// text there, and other control bytes pass through unchanged.
TEST(TerminalText, DecodedText) {
    struct Case {
        const char* what;
        Bytes data;
        std::string shown;
    };
    const Case cases[] = {
        {"line feed", {0x4F, 0x4B, 0x0A}, "OK\r\n"},
        {"carriage return dropped", {0x41, 0x0D, 0x42}, "AB"},
        {"0xB0 ends the text", {'1', 0xB0, '2'}, "1"},
        {"0x80 ends the text", {'1', 0x80}, "1"},
        {"zero ends the text", {'a', 0, 'b'}, "a"},
        {"controls stay", {0x1B, '[', 'm', 0x7F}, "\x1b[m\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeTerminalText(c.data), c.shown);
    }
}

// Of 0x00 to 0x7F, only backspace, tab, line feed, carriage return and 0x20 to 0x7F (DEL included)
// survive; in the escape sequence only ESC and BEL are removed, and the rest stays as plain text.
TEST(TerminalText, FilterForTerminalKeepsOnlyHarmlessControls) {
    std::string all;
    for (int c = 0; c < 0x80; ++c) {
        all.push_back(static_cast<char>(c));
    }
    std::string expected = "\b\t\n\r";
    for (int c = 0x20; c < 0x80; ++c) {
        expected.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(FilterForTerminal(all), expected);
    EXPECT_EQ(FilterForTerminal("\x1b]0;owned\x07red\x1b[31m"), "]0;ownedred[31m");
}

TEST(TerminalLog, AppendsAcrossRunsAndRefusesBadPaths) {
    qx::kit::ScratchDir dir;
    std::string path = dir / "session.log";
    // Each run opens the same path again, and the second run's lines follow the first's, so Open
    // appends rather than truncates.
    for (const char* run : {"first", "second"}) {
        TerminalLog log;
        ASSERT_TRUE(log.Open(path));
        EXPECT_TRUE(log.IsLogging());
        EXPECT_TRUE(log.Open(path));  // already open: stays open
        log.LogLine(run);
        log.LogText("node\r\n");
        // LogText writes its text verbatim, so an empty text adds nothing; LogLine adds the "\n".
        log.LogText("");
    }
    EXPECT_EQ(ReadFile(path), "first\nnode\r\nsecond\nnode\r\n");

    TerminalLog log;
    // An empty path, a directory and a file in a folder that does not exist all fail to open, and
    // the log stays closed.
    EXPECT_FALSE(log.Open(""));
    EXPECT_FALSE(log.Open(dir.path()));
    EXPECT_FALSE(log.Open(dir / "missing/folder.log"));
    EXPECT_FALSE(log.IsLogging());
    log.LogLine("nowhere");  // no file: nothing happens

    TerminalLog closing;
    ASSERT_TRUE(closing.Open(path));
    closing.Close();
    // After Close, LogLine writes nothing, so the file keeps its earlier content.
    closing.LogLine("after close");
    EXPECT_EQ(ReadFile(path), "first\nnode\r\nsecond\nnode\r\n");
}

TEST(TerminalLog, SharedWithAnotherWriter) {
    qx::kit::ScratchDir dir;
    std::string path = dir / "shared.log";
    TerminalLog a;
    TerminalLog b;
    ASSERT_TRUE(a.Open(path));
    ASSERT_TRUE(b.Open(path));
    a.LogLine("one");
    b.LogLine("two");
    a.LogLine("three");
    // Two logs on one file interleave in the order of their calls, so each line reaches the file
    // when it is logged.
    EXPECT_EQ(ReadFile(path), "one\ntwo\nthree\n");
}

}  // namespace
}  // namespace qx::tellmar
