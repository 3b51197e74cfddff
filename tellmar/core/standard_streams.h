// Standard input and output of the terminal program: when they may be used,
// the bridge that sends what arrives on standard input as typed lines, and
// the mirror that copies the node's text to standard output.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "platform/text_lines.h"

namespace qx::tellmar {

// True when `fd` is a pipe, a socket, a regular file, or a terminal whose
// foreground process group is ours. A program that another started from a
// terminal in a group of its own would be stopped by SIGTTIN (or SIGTTOU)
// if it used that terminal, and a device such as /dev/null carries nothing.
bool MayUseStream(int fd);

// Waits between the bridge's steps. The real one sleeps on the wake-up
// descriptor; tests step a FakeClock instead.
class BridgePause {
  public:
    virtual ~BridgePause() = default;
    // Waits `ms`; false when woken by `wakeFd` before that.
    virtual bool Wait(std::uint64_t ms, int wakeFd) = 0;
};

// One line of standard input as the terminal sends it, with what was done
// to it on the way.
struct BridgeLine {
    std::string text;  // without its line end or control bytes; a tab is a blank
    // Control bytes taken out of the line; line ends and tabs are not
    // counted.
    std::size_t droppedControls = 0;
    // Longer than a terminal line holds (`length` characters): not sent,
    // as a typed line would not be; `text` holds its start.
    bool tooLong = false;
    std::size_t length = 0;
    // Why the line is not sent: a character Windows-1252 cannot hold, or
    // input that is no 8-bit text (then nothing more is read).
    std::string refused;
    bool operator==(const BridgeLine&) const = default;
    // Whether the line goes to the node.
    bool Sendable() const { return !tooLong && refused.empty(); }
    // The log line on what was done, or empty.
    std::string Note() const;
};

// Cuts standard input into the lines the terminal sends, by the one line
// reader: LF, CR LF and a CR alone each end a line, a UTF-8 mark is
// skipped, a last line without an end is read, a tab is a blank, and a
// UTF-8 line (after a mark, or valid UTF-8 with a multi-byte character)
// becomes the Windows-1252 the node takes. UTF-16/32 input or a NUL byte
// ends the input with a refusal. However long a line is, it keeps at most
// a few terminal lines' worth of bytes.
class BridgeLines {
  public:
    BridgeLines();
    void Feed(std::string_view bytes);
    // The end of input: a last line without a line end.
    void End();
    // The next whole line, if any.
    std::optional<BridgeLine> Next();
    // Input was refused: nothing more of it is read.
    bool Refused() const { return refused_; }

  private:
    void Take(qx::platform::TextLine&& line);

    qx::platform::LineSplitter splitter_;
    std::deque<BridgeLine> ready_;
    bool started_ = false;
    bool refused_ = false;
};

// Reads standard input on a thread of its own and sends it line by line
// (BridgeLines):
// 500 ms after a line is complete it goes to the sink, and the next line
// comes a second after that. The bridge stops at the end of input (after
// a last line without a line feed) or on a read error, and Stop wakes it
// from any wait.
class StdinBridge {
  public:
    using LineSink = std::function<void(BridgeLine)>;

    static constexpr std::size_t kReadSize = 256;
    static constexpr std::uint64_t kSendDelayMs = 500;
    static constexpr std::uint64_t kReadGapMs = 1000;

    // Does not take ownership of `fd`. Null `clock` and `pause` are the
    // system clock and a real wait.
    StdinBridge(int fd, LineSink sink, const qx::platform::Clock* clock = nullptr,
                BridgePause* pause = nullptr);
    ~StdinBridge();  // Stop()
    StdinBridge(const StdinBridge&) = delete;
    StdinBridge& operator=(const StdinBridge&) = delete;

    // Starts the thread; false when the wake-up descriptor cannot be made.
    bool Start();
    // Wakes the thread and joins it. Safe to call more than once.
    void Stop();
    // True once the thread has ended on its own (end of input or an error).
    bool Finished() const;

  private:
    void Run();

    int fd_;
    LineSink sink_;
    const qx::platform::Clock& clock_;
    BridgePause* pause_;
    int wakeFd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    bool finished_ = false;
};

// Copies the node's text to standard output on a thread of its own, so a
// reader that stops reading never holds the window. Text that finds more
// than kMaxPending bytes waiting is dropped and counted. On a terminal the
// text is filtered (FilterForTerminal).
class StdoutMirror {
  public:
    static constexpr std::size_t kMaxPending = 1 << 20;

    // Does not take ownership of `fd`.
    StdoutMirror(int fd, bool filter);
    ~StdoutMirror();  // Stop()
    StdoutMirror(const StdoutMirror&) = delete;
    StdoutMirror& operator=(const StdoutMirror&) = delete;

    void Write(std::string_view text);
    // Writes what waits (within a short bound), then ends the thread.
    void Stop();
    std::size_t dropped() const;

  private:
    void Run();

    int fd_;
    bool filter_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    std::size_t dropped_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The terminal's use of the process's standard input and output: the
// bridge reads standard input only when MayUseStream allows it, and the
// node's text is mirrored to standard output under the same rule, filtered
// when it is a terminal. One instance for the program's run.
class PipeHandler {
  public:
    PipeHandler(int inputFd = 0, int outputFd = 1);
    ~PipeHandler();  // Stop()
    PipeHandler(const PipeHandler&) = delete;
    PipeHandler& operator=(const PipeHandler&) = delete;

    // Starts the bridge with `sink` receiving each line (on the bridge's
    // thread). False when standard input is not to be read.
    bool Attach(StdinBridge::LineSink sink);
    // Standard output's mirror, or null when it is not to be written.
    StdoutMirror* output() { return mirror_.get(); }
    bool reading() const { return bridge_ != nullptr; }
    // True once the bridge has stopped at the end of its input.
    bool finished() const { return bridge_ != nullptr && bridge_->Finished(); }
    void Stop();

  private:
    int inputFd_;
    std::unique_ptr<StdinBridge> bridge_;
    std::unique_ptr<StdoutMirror> mirror_;
};

}  // namespace qx::tellmar
