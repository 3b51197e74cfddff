// The standard-input bridge's pacing on a fake clock, its stop, the rule for
// which streams it uses, and the standard-output mirror.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/tests/scratch.h"
#include "tellmar/core/standard_streams.h"
#include "tests/kit/wait.h"

namespace qx::tellmar {
namespace {

using namespace std::chrono_literals;

// Waits by stepping the fake clock, unless the bridge has been woken.
class FakePause final : public BridgePause {
  public:
    explicit FakePause(qx::platform::FakeClock& clock) : clock_(clock) {}
    // The wake descriptor is polled without blocking: if it is readable the wait ends at once with
    // false; otherwise the clock jumps ahead by the whole wait, so paced delivery costs no real
    // time.
    bool Wait(std::uint64_t ms, int wakeFd) override {
        pollfd wake{wakeFd, POLLIN, 0};
        if (::poll(&wake, 1, 0) > 0) {
            return false;
        }
        clock_.AdvanceMs(ms);
        return true;
    }

  private:
    qx::platform::FakeClock& clock_;
};

// Owns both ends of a close-on-exec pipe; Close sets a descriptor to -1, so a test can close one
// end early and the destructor skips it.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() { Close(fds[0]); }
    void CloseWrite() { Close(fds[1]); }
    static void Close(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    // The write must take the whole string in one call, or the assertion fails.
    void Put(const std::string& s) {
        ASSERT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size()));
    }
};

// What the bridge handed on, each with the fake time it came at.
using Timed = std::pair<std::uint64_t, BridgeLine>;
// Filled by the bridge's thread and read by the test's; Take returns a copy under the lock, so a
// comparison never sees a half-added entry.
struct Delivered {
    std::mutex mutex;
    std::vector<Timed> lines;
    std::vector<Timed> Take() {
        std::lock_guard lock(mutex);
        return lines;
    }
    void Add(std::uint64_t at, BridgeLine line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(at, std::move(line));
    }
};

// An ordinary line as the bridge hands it on: its length is the text's own size, so Line("ok") has
// length 2, and `dropped` counts control bytes removed.
BridgeLine Line(std::string text, std::size_t dropped = 0) {
    BridgeLine line;
    line.text = std::move(text);
    line.droppedControls = dropped;
    line.length = line.text.size();
    return line;
}

// An over-long line keeps only its start in the text, while length holds the whole line's count,
// e.g. 79 'y's with length 60000.
BridgeLine TooLong(std::string start, std::size_t length) {
    BridgeLine line;
    line.text = std::move(start);
    line.tooLong = true;
    line.length = length;
    return line;
}

// A refused input carries only its reason: no text and length zero.
BridgeLine Refused(std::string why) {
    BridgeLine line;
    line.refused = std::move(why);
    return line;
}

TEST(StdinBridge, SendsInputLineByLinePacedAndStopsAtEnd) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<Timed> expected;
    };
    // seventy cycles through a to z with no line end and fits the 79-character limit; hundred adds
    // its first 30 characters, giving 100.
    std::string seventy;
    for (int i = 0; i < 70; ++i) {
        seventy.push_back(static_cast<char>('a' + i % 26));
    }
    const std::string hundred = seventy + seventy.substr(0, 30);
    // The expected stamps show the pacing: the first line comes at 500 ms of the fake clock and
    // each later one 1500 ms after the one before, e.g. 500, 2000, 3500.
    const Case cases[] = {
        {"two lines, one longer than a read of old",
         "first line\nsecond, a line longer than thirty-two characters\n",
         {{500, Line("first line")},
          {2000, Line("second, a line longer than thirty-two characters")}}},
        {"three short lines written at once, CR LF and LF ends",
         "ver\r\nid\nreset\n",
         {{500, Line("ver")}, {2000, Line("id")}, {3500, Line("reset")}}},
        {"a last line without a line end", seventy, {{500, Line(seventy)}}},
        {"a line longer than a terminal line is refused whole, as a typed one",
         hundred + "\nnext\n",
         {{500, TooLong(hundred.substr(0, 79), 100)}, {2000, Line("next")}}},
        {"a 60 kB line is one refused line, never many sent ones",
         std::string(60000, 'y') + "\n",
         {{500, TooLong(std::string(79, 'y'), 60000)}}},
        {"control bytes go, the rest of the line stays",
         "ab\x01"
         "cd\x1b[1me\n",
         {{500, Line("abcd[1me", 2)}}},
        {"each line end ends a line: CR alone too",
         "alpha\rbeta\r",
         {{500, Line("alpha")}, {2000, Line("beta")}}},
        {"the UTF-8 mark is skipped, a tab is a blank",
         "\xEF\xBB\xBF"
         "al\tpha\n",
         {{500, Line("al pha")}}},
        {"UTF-8 goes as the Windows-1252 the node takes",
         "caf\xC3\xA9\n",
         {{500, Line("caf\xE9")}}},
        {"a character Windows-1252 cannot hold sends nothing of its line",
         "a\xE4\xB8\xAD\nok\n",
         {{500, Refused("the line holds the character U+4E2D, which this program cannot "
                        "hold, so it was not sent")},
          {2000, Line("ok")}}},
        {"UTF-16 is refused, its mark never sent",
         std::string("\xFF\xFEv\0e\0r\0\n\0", 10),
         {{500, Refused("it is UTF-16 text, not 8-bit text: nothing more of it is sent")}}},
        {"a NUL byte ends the input",
         std::string("ok\nab\0cd\n", 10),
         {{500, Line("ok")},
          {2000, Refused("it holds a NUL byte, so it is no 8-bit text: nothing more of it is "
                         "sent")}}},
        {"an empty line", "\n", {{500, Line("")}}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts its own clock at zero, so the expected stamps count from the bridge's
        // start.
        qx::platform::FakeClock clock(0, 0);
        FakePause pause(clock);
        Delivered out;
        Pipe in;
        // The whole input is written before the bridge reads, so each input, the 60000-byte one
        // included, must fit the pipe's buffer (64 KiB by default on Linux).
        in.Put(c.input);
        // Closing the write end gives the bridge end of input once it has read everything, which
        // is what lets Finished become true.
        in.CloseWrite();
        // The callback stamps each line with the fake clock's time, the same clock FakePause
        // advances.
        StdinBridge bridge(
            in.fds[0], [&](BridgeLine line) { out.Add(clock.MonotonicMs(), std::move(line)); },
            &clock, &pause);
        ASSERT_TRUE(bridge.Start());
        ASSERT_TRUE(qx::kit::WaitUntil([&] { return bridge.Finished(); }));
        bridge.Stop();
        // At the end of input nothing more comes: no empty lines.
        EXPECT_EQ(out.Take(), c.expected);
    }
}

// Text fed without a line end is held: Next answers nothing until End marks the input over, then
// the held text comes out as one line, with nothing after it.
TEST(StdinBridge, LinesWaitForTheirEndWithinABound) {
    BridgeLines lines;
    lines.Feed("abc");
    EXPECT_EQ(lines.Next(), std::nullopt);
    lines.End();
    EXPECT_EQ(lines.Next(), Line("abc"));
    EXPECT_EQ(lines.Next(), std::nullopt);

    // The too-long note compares the whole length with 79, in the same words as LineTooLongNote; a
    // line with no dropped controls has an empty note.
    EXPECT_EQ(TooLong("a", 100).Note(), "(line too long: 100 > 79, not sent)");
    EXPECT_EQ(Line("a", 2).Note(), "(standard input: 2 control bytes dropped from the line)");
    EXPECT_EQ(Line("a").Note(), "");
}

// No clock or pause is given here, so the bridge waits in real time and only Stop can end its
// waits.
TEST(StdinBridge, StopEndsEveryWait) {
    // Waiting for input that never comes, and waiting to send a piece.
    for (bool withInput : {false, true}) {
        SCOPED_TRACE(withInput);
        Pipe in;
        // "slow" has no line end, so no line is ever complete and the output stays empty in both
        // runs.
        if (withInput) {
            in.Put("slow");
        }
        Delivered out;
        StdinBridge bridge(in.fds[0], [&](BridgeLine line) { out.Add(0, std::move(line)); });
        ASSERT_TRUE(bridge.Start());
        std::this_thread::sleep_for(50ms);  // let it reach its wait
        auto start = std::chrono::steady_clock::now();
        bridge.Stop();
        // A stop that waited for the input would never return.
        EXPECT_LT(std::chrono::steady_clock::now() - start, qx::kit::Patient(1s));
        // The write end is still open, so the bridge never saw end of input and must not report
        // Finished after a stop.
        EXPECT_FALSE(bridge.Finished());
        EXPECT_TRUE(out.Take().empty());
    }
}

// With no fake clock the bridge paces in real time; the bounds 490 and 1490 are the 500 ms and
// 1500 ms gaps less 10 ms of slack.
TEST(StdinBridge, SendsTheNextLineASecondAfterEachWithRealTime) {
    Pipe in;
    Delivered out;
    StdinBridge bridge(in.fds[0], [&](BridgeLine line) {
        out.Add(qx::platform::SystemClock::Instance().MonotonicMs(), std::move(line));
    });
    auto start = qx::platform::SystemClock::Instance().MonotonicMs();
    in.Put(std::string(40, 'z') + "\n" + std::string(8, 'z') + "\n");
    ASSERT_TRUE(bridge.Start());
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return out.Take().size() == 2; }));
    auto lines = out.Take();
    EXPECT_EQ(lines[0].second, Line(std::string(40, 'z')));
    EXPECT_EQ(lines[1].second, Line(std::string(8, 'z')));
    // The stamps are taken in the callback, a little after each read, and a
    // slow first callback (a sanitizer on a busy machine) shortens the gap
    // seen between them: allow 10 ms for that, far below a missing wait.
    EXPECT_GE(lines[0].first - start, 490u);
    EXPECT_GE(lines[1].first - lines[0].first, 1490u);
    // Closing the write end lets the bridge reach end of input and finish before the pipe and
    // bridge leave scope.
    in.CloseWrite();
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return bridge.Finished(); }));
}

// Pipes at either end, a socket and a regular file are allowed; /dev/null and an invalid
// descriptor are refused.
TEST(MayUseStream, PipesFilesAndForegroundTerminalsOnly) {
    Pipe pipe;
    EXPECT_TRUE(MayUseStream(pipe.fds[0]));
    EXPECT_TRUE(MayUseStream(pipe.fds[1]));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_TRUE(MayUseStream(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    qx::kit::ScratchDir dir;
    int file = ::open((dir / "input.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_TRUE(MayUseStream(file));
    ::close(file);
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(MayUseStream(null));
    ::close(null);
    EXPECT_FALSE(MayUseStream(-1));

    // A terminal: usable by the foreground process group only. The child
    // starts a session on a new pseudo-terminal; its grandchild moves to a
    // group of its own, as a program started by another is.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    // The slave end is closed at once, so that the child, after setsid, opens the terminal by name
    // and it becomes the child's controlling terminal.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    // Each failing step returns its own code (10, 11, 12, 20, 21), so a nonzero result names the
    // check that failed; 0 means the session leader may use the terminal and a process in another
    // group may not.
    int result = qx::platform::testing::RunInChild([&] {
        if (::setsid() < 0) {
            return 10;
        }
        int tty = ::open(name, O_RDWR);  // becomes the controlling terminal
        if (tty < 0) {
            return 11;
        }
        if (!MayUseStream(tty)) {
            return 12;
        }
        int background = qx::platform::testing::RunInChild([&] {
            if (::setpgid(0, 0) != 0) {
                return 20;
            }
            // After setpgid the grandchild's group is not the terminal's foreground group, so
            // MayUseStream must refuse it.
            return MayUseStream(tty) ? 21 : 0;
        });
        return background;
    });
    ::close(master);
    EXPECT_EQ(result, 0);
}

// Reads until `want` bytes have come, the bound passes, or read reports end or error; each poll
// waits at most 50 ms, so the deadline is checked often.
std::string ReadAvailable(int fd, std::size_t want, std::chrono::milliseconds bound = 5s) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + bound;
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[65536];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return got;
}

// With filtering the escape byte and BEL are dropped while CR, LF, TAB and BS stay; without it the
// bytes arrive as written.
TEST(StdoutMirror, CopiesTextFilteredOnlyForTerminals) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter);
        Pipe out;
        StdoutMirror mirror(out.fds[1], filter);
        mirror.Write("ok\r\n");
        mirror.Write("\x1b[2J\x07");
        mirror.Write("bye\t\b\n");
        std::string expected = filter ? "ok\r\n[2Jbye\t\b\n"
                                      : "ok\r\n\x1b[2J\x07"
                                        "bye\t\b\n";
        EXPECT_EQ(ReadAvailable(out.fds[0], expected.size()), expected);
        mirror.Stop();
        EXPECT_EQ(mirror.dropped(), 0u);
    }
}

// Forty 64 KiB writes, 2.5 MiB, go to a pipe nobody drains: Write must return within a second and
// count something dropped rather than block, and Stop must end within the bound too.
TEST(StdoutMirror, ReaderThatStopsReadingOrGoesNeverHoldsTheWriter) {
    {
        Pipe out;  // nobody reads
        StdoutMirror mirror(out.fds[1], false);
        auto start = std::chrono::steady_clock::now();
        std::string chunk(64 * 1024, 'n');
        for (int i = 0; i < 40; ++i) {
            mirror.Write(chunk);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_GT(mirror.dropped(), 0u);
        mirror.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    }
    {
        Pipe out;
        out.CloseRead();  // the reader has gone: no SIGPIPE ends the test
        StdoutMirror mirror(out.fds[1], false);
        mirror.Write("lost");
        // dropped() is polled rather than read once, since the failed write shows up there only
        // some time after Write returns.
        ASSERT_TRUE(qx::kit::WaitUntil([&] { return mirror.dropped() > 0; }));
        mirror.Stop();
    }
}

}  // namespace
}  // namespace qx::tellmar

namespace qx::tellmar {
namespace {

// With /dev/null for both streams Attach refuses and there is no output; with pipes it starts the
// bridge and a mirror that does not filter, since a pipe is no terminal.
TEST(PipeHandler, UsesOnlyStreamsTheRuleAllows) {
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    Pipe in;
    Pipe out;
    {
        PipeHandler handler(null, null);
        EXPECT_FALSE(handler.Attach([](BridgeLine) {}));
        EXPECT_EQ(handler.output(), nullptr);
    }
    {
        PipeHandler handler(in.fds[0], out.fds[1]);
        std::mutex mutex;
        std::vector<std::string> lines;
        ASSERT_TRUE(handler.Attach([&](BridgeLine line) {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line.text));
        }));
        ASSERT_NE(handler.output(), nullptr);
        in.Put("ping\n");
        ASSERT_TRUE(qx::kit::WaitUntil([&] {
            std::lock_guard lock(mutex);
            return lines.size() == 1;
        }));
        EXPECT_EQ(lines[0], "ping");
        handler.output()->Write("\x1b[1mok\r\n");  // a pipe gets the text unfiltered
        EXPECT_EQ(ReadAvailable(out.fds[0], 8), "\x1b[1mok\r\n");
        // The handler is stopped while both pipes are still open.
        handler.Stop();
    }
    ::close(null);
}

}  // namespace
}  // namespace qx::tellmar
