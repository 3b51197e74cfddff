// The misbehaviour commands on one generic device of a hand-ticked bus, and
// the control pipe that carries them to a running simulator.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "sim/control_pipe.h"
#include "sim/misbehaviour.h"
#include "sim/tests/sim_test.h"
#include "sim/vehicle.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"

namespace qx::sim {
namespace {

using Texts = std::vector<std::string>;

// The DGN of the generic device's status message and of the request kAsk sends; with priority 6
// and source 41, its frames read 19FFDC41 in the recorded texts.
constexpr std::uint32_t kCommandBusStatus = 0x1FFDC;

// The device at 0x41, which command lines call 65, shares a segment with a recorder and a tool at
// 0xF9. Nothing runs by itself: each After call moves the shared clock `now` on by hand, and the
// device's state carries over from one Apply to the next.
struct CommandBus : ::testing::Test {
    Segment segment;
    test::Recorder tap;
    test::Listener tool{0xF9};
    // Its five data bytes, 00 11 22 33 44, are what an untouched status carries; the set commands
    // below replace single bits of them in what it sends.
    GenericDevice device{
        0x41, "SIMCO*GEN*G1*1*", kCommandBusStatus, {0x00, 0x11, 0x22, 0x33, 0x44}, 0};
    // Milliseconds. It is never reset, so every After starts where the one before stopped and the
    // bus clock only moves forward.
    std::uint64_t now = 0;

    void SetUp() override {
        device.SetDmRvPeriodMs(0);
        segment.Attach(tap);
        segment.Attach(tool);
        segment.Attach(device);
    }
    // The lookup knows only 0x41 and maps every other address to nullptr, which is how "silent 66"
    // comes to fail with no simulated device at 66.
    MisbehaviourResult Apply(const std::string& line) {
        return ApplyMisbehaviour(
            line, [this](std::uint8_t address) { return address == 0x41 ? &device : nullptr; });
    }
    // What the device sends in 250 ms after `act`.
    enum Act { kNothing, kAsk, kWrite02, kWrite03 };
    // Clears the tap, performs `act` at the current time, then ticks 50 times 5 ms apart (now to
    // now + 245) and leaves `now` 250 ms on. A reply scheduled 300 ms out therefore lands in the
    // next call's window.
    Texts After(Act act) {
        tap.Clear();
        if (act == kAsk) {
            tool.Ask(kCommandBusStatus, 0x41, now);
        } else if (act != kNothing) {
            // Both writes are one-byte frames on EF00 to 0x41 and differ only in that byte, 2 or
            // 3, which is what the :02 and :03 refuse rules tell apart.
            tool.Send(0xEF00, 0x41, {static_cast<std::uint8_t>(act == kWrite02 ? 2 : 3)}, now);
        }
        for (const std::uint64_t end = now + 250; now < end; now += 5) {
            segment.Tick(now);
        }
        Texts out;
        for (const std::string& text : tap.texts()) {
            // Characters 6 and 7 of a frame text are the source address, as 41 in 19FFDC41; this
            // keeps the device's frames and drops the tool's own requests and writes, whose source
            // is F9.
            if (text.substr(6, 2) == "41") {
                out.push_back(text);
            }
        }
        return out;
    }
};

// The README lists the commands as qxsim's help does: the block below its
// line that ends "as `qxsim --help` lists them:", each line indented two
// more spaces.
TEST(MisbehaviourHelp, TheReadmeListsTheCommandsAsTheHelpDoes) {
    const std::string readme = kit::ReadFile(QX_README);
    ASSERT_FALSE(readme.empty()) << QX_README;
    std::string expected;
    std::istringstream help(MisbehaviourHelp());
    for (std::string line; std::getline(help, line);) {
        expected += "  " + line + "\n";
    }
    const std::string anchor = "as `qxsim --help` lists them:\n\n";
    const std::size_t start = readme.find(anchor);
    ASSERT_NE(start, std::string::npos) << "the README has no line ending \"" << anchor << "\"";
    const std::size_t from = start + anchor.size();
    // The block runs to the next blank line, and end + 1 keeps its last newline because every
    // expected line ends with one; with no blank line after it, the rest of the file is taken.
    const std::size_t end = readme.find("\n\n", from);
    const std::string listed =
        readme.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    EXPECT_EQ(listed, expected) << "the README's list should read:\n" << expected;
}

// The steps run in order on one device, so each starts from the state the line before left. Only
// as many leading frames as a step lists are compared, so any further frames in the window do not
// matter.
TEST_F(CommandBus, EachCommandSwitchesItsBehaviour) {
    const std::string status = "19FFDC41#00 11 22 33 44";
    // Traced: "refuse 65 all 6" answers the write with 06 as the first byte, and with no code
    // (EF00:02) that byte is 01. "delay 65 0.3s" pushes the answer past the 250 ms window into the
    // next step. "1 8 nodata" fills byte 1 with FF, and "2.4 4 0xA" puts A into bits 4 to 7 of
    // byte 2, turning 22 into A2. The :01 set leaves the status, whose first byte is 00, as it
    // was.
    const struct Step {
        const char* line;
        CommandBus::Act act;
        Texts heard;  // its first frames
    } steps[] = {
        {"silent 65", kAsk, {}},
        {"resume 0x41", kAsk, {status}},
        {"silent 65 after 1", kAsk, {status}},
        {"resume 65", kAsk, {status}},
        {"refuse 65 all 6", kWrite03, {"18E8F941#06 FF FF FF F9 41 EF 00"}},
        {"accept 65", kWrite03, {}},
        {"refuse 65 EF00:02", kWrite02, {"18E8F941#01 FF FF FF F9 41 EF 00"}},
        {"refuse 65 EF41:02", kWrite03, {}},
        {"accept 65", kWrite02, {}},
        {"delay 65 0.3s", kAsk, {}},
        {"delay 65 0", kAsk, {status, status}},  // the late answer, then this one
        {"loss 65 1 9", kAsk, {}},
        {"loss 65 0", kAsk, {status}},
        {"set 65 1FFDC 1 8 nodata", kAsk, {"19FFDC41#00 FF 22 33 44"}},
        {"set 65 1FFDC:00 2.4 4 0xA", kAsk, {"19FFDC41#00 FF A2 33 44"}},
        {"set 65 1FFDC:01 3 8 error", kAsk, {"19FFDC41#00 FF A2 33 44"}},
        {"set 65 1FFDC 1784.7 1 1", kNothing, {}},  // the longest message's last bit
        {"unset 65", kAsk, {status}},
        {"reboot 65 100ms", kNothing, {"18EEFF41#41 00 C1 FF 00 41 00 80"}},
        {"silent 65", kNothing, {}},
        {"normal 65", kAsk, {status}},
    };
    // "1784.7 1 1" is accepted as the last bit of a 1785-byte message, bytes 0 to 1784; "unset"
    // then brings back the plain status.
    for (const Step& step : steps) {
        const MisbehaviourResult result = Apply(step.line);
        EXPECT_TRUE(result.ok) << step.line << ": " << result.message;
        Texts heard = After(step.act);
        heard.resize(std::min(heard.size(), step.heard.size()));
        EXPECT_EQ(heard, step.heard) << step.line;
    }
    // One reboot line ran, and exactly two writes were refused: the 03 under "refuse all 6" and
    // the 02 under EF00:02.
    EXPECT_EQ(device.reboots(), 1u);
    EXPECT_EQ(device.refusedWrites(), 2u);
}

// Each line must fail with a message containing its phrase. At the end the device is not silent
// and still answers with its untouched status, so no rejected line changed anything along the way.
TEST_F(CommandBus, AWrongLineChangesNothingAndSaysWhy) {
    const struct Row {
        const char* line;
        const char* why;
    } rows[] = {
        {"", "expected a command"},
        {"silent", "expected a command"},
        {"silent 254", "no device address"},
        {"silent 0x100", "no device address"},
        {"silent 66", "no simulated device at 66"},
        {"silent 65 after", "cannot make sense"},
        {"silent 65 after -1", "cannot make sense"},
        {"refuse 65 XYZ", "neither all nor"},
        {"refuse 65 all 256", "no acknowledgement code"},
        {"delay 65 -3s", "cannot make sense"},
        {"delay 65 soon", "cannot make sense"},
        {"loss 65 1.5", "no fraction"},
        {"loss 65 0.5 -1", "no seed"},
        {"reboot 65 3s later", "cannot make sense"},
        {"set 65 1FFDC 2 0 1", "BITS (1 to 32)"},
        {"set 65 1FFDC 2.8 4 1", "BYTE[.BIT]"},
        {"set 65 1FFDC 2 4 16", "no value of 4 bits"},
        {"set 65 1FFDC:1G 2 4 1", "no DGN"},
        {"set 65 1FFDC 1784 16 1", "ends past byte 1785"},
        {"set 65 1FFDC 1784.1 8 1", "ends past byte 1785"},
        {"status 65", "cannot make sense"},
        {"status 65 every 0", "expected every TIME (above 0) or onchange"},
        {"status 65 every soon", "expected every TIME (above 0) or onchange"},
        {"status 65 sometimes", "expected every TIME (above 0) or onchange"},
        {"jump 65", "cannot make sense"},
    };
    // Traced: 254 and 0x100 (256) are both refused as device addresses; bit 8 in 2.8 lies past a
    // byte's bits 0 to 7; 16 needs five bits, not four; 1784 with 16 bits, or 1784.1 with 8,
    // reaches into byte 1785, past the 1785-byte limit.
    for (const Row& row : rows) {
        const MisbehaviourResult result = Apply(row.line);
        EXPECT_FALSE(result.ok) << row.line;
        EXPECT_NE(result.message.find(row.why), std::string::npos)
            << row.line << ": " << result.message;
    }
    EXPECT_FALSE(device.silent());
    EXPECT_EQ(After(kAsk), Texts{"19FFDC41#00 11 22 33 44"});
}

// A status at a period of one's choice, or only when it changes (and when
// asked); "normal" gives the device its own period back.
TEST_F(CommandBus, AStatusComesAtTheChosenPeriodOrOnlyOnChange) {
    const std::string status = "19FFDC41#00 11 22 33 44";
    const std::string changed = "19FFDC41#01 11 22 33 44";
    EXPECT_TRUE(Apply("status 65 every 100ms").ok);
    // A 100 ms period gives three statuses within the 250 ms window.
    EXPECT_EQ(After(kNothing), (Texts{status, status, status}));
    // Onchange sends nothing until the data changes. The first SetData turns byte 0 from 00 to 01
    // and sends once, the same data again sends nothing, and an ask is still answered.
    EXPECT_TRUE(Apply("status 0x41 onchange").ok);
    EXPECT_EQ(After(kNothing), Texts{});
    device.SetData({0x01, 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(After(kNothing), Texts{changed});
    device.SetData({0x01, 0x11, 0x22, 0x33, 0x44});  // the same again: no change
    EXPECT_EQ(After(kNothing), Texts{});
    EXPECT_EQ(After(kAsk), Texts{changed});
    EXPECT_TRUE(Apply("status 65 every 100ms").ok);
    EXPECT_TRUE(Apply("normal 65").ok);  // made with no period
    EXPECT_EQ(After(kNothing), Texts{});

    // A device that sends nothing unasked says so and changes nothing.
    DeviceModel plain(0x42, "SIMCO*PLAIN*P1*1*");
    plain.SetDmRvPeriodMs(0);
    const MisbehaviourResult result =
        ApplyMisbehaviour("status 66 onchange",
                          [&](std::uint8_t address) { return address == 0x42 ? &plain : nullptr; });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "the device at 66 sends nothing unasked");
}

// "normal" undoes every misbehaviour, whichever is on: each shows, then
// the device answers as it did before it.
TEST_F(CommandBus, NormalUndoesEachMisbehaviour) {
    const struct Row {
        const char* line;
        CommandBus::Act act;  // what shows it
    } rows[] = {
        {"silent 65", kAsk},
        {"silent 65 after 0", kAsk},
        {"refuse 65 all", kWrite03},
        {"refuse 65 EF00:03 7", kWrite03},
        {"delay 65 1s", kAsk},
        {"loss 65 1", kAsk},
        {"set 65 1FFDC 1 8 error", kAsk},
        {"status 65 every 100ms", kNothing},
    };
    // `healthy` is measured afresh for each row. The line must then change what the act shows, and
    // "normal 65" must bring back exactly the same frames.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const Texts healthy = After(row.act);
        ASSERT_TRUE(Apply(row.line).ok);
        EXPECT_NE(After(row.act), healthy);
        ASSERT_TRUE(Apply("normal 65").ok);
        // Eight empty windows make 2 s, longer than the 1 s delay row, so an answer still owed
        // from before "normal" goes out here and not in the final comparison.
        for (int i = 0; i < 8; ++i) {
            After(kNothing);  // what it still owed from before (a late answer)
        }
        EXPECT_EQ(After(row.act), healthy);
    }
}

struct PipeDir : ::testing::Test {
    // Fails the test at once if the scratch directory has no path, before any pipe is placed in
    // it.
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    kit::ScratchDir dir;
};

// Open makes the named pipe and calls the line callback for each accepted line and the refusal
// callback for each refused one. Both lists sit behind one mutex because lines arrive while the
// test thread is still writing and waiting.
TEST_F(PipeDir, HandsOverEachLineAndGoesAwayWhenClosed) {
    const std::string path = dir / "control";
    std::mutex mutex;
    Texts lines;
    Texts refusals;
    ControlPipe pipe;
    std::string error;
    ASSERT_TRUE(pipe.Open(
        path,
        [&](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        },
        &error,
        [&](const std::string& why) {
            std::lock_guard lock(mutex);
            refusals.push_back(why);
        }))
        << error;
    // Two writers one after the other, as two echo commands are. A line with
    // a NUL inside or over the limit goes whole: no part of it is carried out.
    using namespace std::string_literals;
    // Traced: the blank line and the # note give no lines, and the leading spaces and the \r
    // around resume 69 are dropped. The "refu" that ends the first write joins "se 81 all" from
    // the second. Lines of kMaxLine + 10 bytes and with a NUL are refused, while one of exactly
    // kMaxLine bytes is delivered.
    for (const std::string& text :
         {"silent 69\n\n# a note\n  resume 69\r\nrefu"s,
          "se 81 all\n" + std::string(ControlPipe::kMaxLine + 10, 'x') +
              "\nsilent 251\0junk\x1b[2J\n"s + std::string(ControlPipe::kMaxLine, 'y') +
              "\nreboot 250 3s\n"}) {
        // O_NONBLOCK makes open fail rather than wait when no reader has the pipe open, so this
        // also checks that Open holds it open for reading.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
    const Texts expected = {"silent 69", "resume 69", "refuse 81 all",
                            std::string(ControlPipe::kMaxLine, 'y'), "reboot 250 3s"};
    EXPECT_TRUE(test::WaitFor([&] {
        std::lock_guard lock(mutex);
        return lines.size() >= expected.size();
    }));
    // 4106 is kMaxLine + 10, so kMaxLine is 4096. A refusal quotes the first 40 bytes followed by
    // "...", and shows the NUL and the escape byte as \x00 and \x1B.
    const Texts refused = {
        "line of 4106 bytes refused (at most 4096): " + std::string(40, 'x') + "...",
        "line with a NUL byte refused: silent 251\\x00junk\\x1B[2J"};
    pipe.Close();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(refusals, refused);
    struct stat info {};
    EXPECT_NE(::lstat(path.c_str(), &info), 0) << "the pipe is gone";

    // A file that is no pipe is left alone.
    const std::string file = dir / "file";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    // The refusal callback, the fourth argument, can be left out.
    EXPECT_FALSE(pipe.Open(
        file, [](const std::string&) {}, &error));
    EXPECT_NE(error.find("no named pipe"), std::string::npos) << error;
    EXPECT_EQ(::lstat(file.c_str(), &info), 0);
}

// From the rows: control bytes such as 00, 09, 0D, 1B and 7F become \x with two uppercase hex
// digits, a typed backslash is doubled so it cannot read as an escape, and bytes from 0x80 up are
// left as they are.
TEST(EscapeControlBytes, LeavesPrintableTextAndEscapesTheRest) {
    const struct Row {
        std::string in, out;
    } rows[] = {
        {"silent 65", "silent 65"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\r\x1b\x7f", "\\x09\\x0D\\x1B\\x7F"},
        {"C:\\x00", "C:\\\\x00"},  // a backslash typed is not an escape
        {"\xc3\xa9", "\xc3\xa9"},  // UTF-8 passes as it is
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EscapeControlBytes(row.in), row.out) << row.out;
    }
}

}  // namespace
}  // namespace qx::sim
