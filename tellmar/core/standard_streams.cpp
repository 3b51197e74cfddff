/*
 * Governs and drives the program's standard streams. MayUseStream decides whether a descriptor may
 * be touched. PipeHandler uses it to make a StdoutMirror for output and, on Attach, a StdinBridge
 * for input. The bridge's thread reads bytes, BridgeLines turns them into checked BridgeLine
 * records, and each record goes to the sink at a pace set through a BridgePause; an eventfd
 * written by Stop wakes every wait. The mirror's thread drains a bounded pending buffer to the
 * output in PIPE_BUF chunks, and gives up on an output that has gone or a reader that has stalled.
 */
#include "tellmar/core/standard_streams.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <optional>

#include "tellmar/core/terminal_text.h"

namespace qx::tellmar {

bool MayUseStream(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return false;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode)) {
        return true;
    }
    if (::isatty(fd)) {
        // tcgetpgrp gives -1 on failure, so the terminal is refused unless its foreground group is
        // this process's group.
        pid_t foreground = ::tcgetpgrp(fd);
        return foreground > 0 && foreground == ::getpgrp();
    }
    return false;
}

namespace {

// Polls for `events` on `fd` and on the wake-up descriptor. Returns 1 when
// `fd` is ready, 0 on time-out, -1 when woken or on failure.
int PollWithWake(int fd, short events, int wakeFd, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    // A negative wake descriptor, as the mirror passes, polls `fd` alone.
    nfds_t count = wakeFd >= 0 ? 2 : 1;
    for (;;) {
        int n = ::poll(fds, count, timeoutMs);
        // An interrupted poll starts again with the full timeout.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A wake-up wins even when `fd` is ready at the same time.
        if (n < 0 || (count == 2 && fds[1].revents != 0)) {
            return -1;
        }
        return n == 0 ? 0 : 1;
    }
}

class RealPause final : public BridgePause {
  public:
    // The time left is recomputed after each poll, so an interrupted Wait(1000) at 300 ms polls
    // again for about 700.
    bool Wait(std::uint64_t ms, int wakeFd) override {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return true;
            }
            pollfd wake{wakeFd, POLLIN, 0};
            int n = ::poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
            // The eventfd is never read, so once Stop has written it every later wait returns
            // false at once.
            if (n > 0) {
                return false;
            }
            if (n < 0 && errno != EINTR) {
                return false;
            }
        }
    }
};

RealPause& DefaultPause() {
    static RealPause pause;
    return pause;
}

}  // namespace

// `clock_` is a reference, so a given clock must outlive the bridge.
StdinBridge::StdinBridge(int fd, LineSink sink, const qx::platform::Clock* clock,
                         BridgePause* pause)
    : fd_(fd),
      sink_(std::move(sink)),
      clock_(clock ? *clock : qx::platform::SystemClock::Instance()),
      pause_(pause ? pause : &DefaultPause()) {}

StdinBridge::~StdinBridge() {
    Stop();
}

bool StdinBridge::Start() {
    if (thread_.joinable()) {
        return true;
    }
    // Stop writes to this descriptor to wake the thread from any poll or pause.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void StdinBridge::Stop() {
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        // An eventfd write of 1 cannot fail short of overflow.
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // Closed only after the join, so the thread never polls a closed descriptor.
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

bool StdinBridge::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::string BridgeLine::Note() const {
    // Refusal outranks length, and length outranks dropped controls: one note per line, such as "3
    // control bytes dropped".
    if (!refused.empty()) {
        return "(standard input: " + refused + ")";
    }
    if (tooLong) {
        return LineTooLongNote(length);  // as for a typed line
    }
    if (droppedControls > 0) {
        return "(standard input: " + std::to_string(droppedControls) + " control byte" +
               (droppedControls == 1 ? "" : "s") + " dropped from the line)";
    }
    return {};
}

// A UTF-8 character takes up to four bytes: a line of kMaxLineLength
// characters may take four times as many.
BridgeLines::BridgeLines()
    : splitter_([this](qx::platform::TextLine&& line) { Take(std::move(line)); },
                4 * kMaxLineLength) {}

void BridgeLines::Feed(std::string_view bytes) {
    if (refused_) {
        return;
    }
    // A mark of UTF-16/32 comes first; a NUL byte anywhere.
    std::string why = started_ ? std::string() : qx::platform::NotEightBitText(bytes.substr(0, 4));
    started_ = true;
    const std::size_t nul = bytes.find('\0');
    if (why.empty() && nul != std::string_view::npos) {
        // The bytes before the NUL still go to the splitter before the refusal is queued.
        splitter_.Feed(bytes.substr(0, nul));
        why = "it holds a NUL byte, so it is no 8-bit text";
    }
    if (!why.empty()) {
        // Once refused, later Feed and End do nothing, and Run finishes when the queue is empty.
        refused_ = true;
        BridgeLine line;
        line.refused = why + ": nothing more of it is sent";
        ready_.push_back(std::move(line));
        return;
    }
    splitter_.Feed(bytes);
}

void BridgeLines::End() {
    if (!refused_) {
        splitter_.End();
    }
}

std::optional<BridgeLine> BridgeLines::Next() {
    if (ready_.empty()) {
        return std::nullopt;
    }
    BridgeLine line = std::move(ready_.front());
    ready_.pop_front();
    return line;
}

void BridgeLines::Take(qx::platform::TextLine&& raw) {
    BridgeLine line;
    const bool cut = raw.too_long;
    // Decoded as UTF-8 when the stream began with a UTF-8 mark or IsUtf8Text accepts this line.
    qx::platform::DecodeLine(raw, splitter_.utf8_mark() || qx::platform::IsUtf8Text(raw.text));
    if (raw.lost != 0) {
        const std::string note = raw.LostNote();
        line.refused = "the line " + note.substr(note.find("holds")) + ", so it was not sent";
        ready_.push_back(std::move(line));
        return;
    }
    for (const char c : raw.text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL are removed and counted; bytes from 0x80 up stay.
        if (byte < 0x20 || byte == 0x7F) {
            ++line.droppedControls;
        } else {
            line.text.push_back(c);
        }
    }
    line.length = line.text.size();
    if (cut || line.text.size() > kMaxLineLength) {
        line.tooLong = true;
        // A line cut by the splitter reports its full raw length; otherwise, for example, 120
        // filtered characters keep the first kMaxLineLength with length 120.
        line.length = cut ? raw.length : line.text.size();
        line.text.resize(std::min(line.text.size(), kMaxLineLength));
        // Zeroed so that Note reports only the length.
        line.droppedControls = 0;
    }
    ready_.push_back(std::move(line));
}

void StdinBridge::Run() {
    // Starting at now means the first line waits only the send delay.
    std::uint64_t nextLine = clock_.MonotonicMs();
    BridgeLines lines;
    bool ended = false;
    for (;;) {
        std::optional<BridgeLine> line = lines.Next();
        if (!line) {
            // After the end or a refusal, the thread finishes only once every queued line has gone
            // out.
            if (ended || lines.Refused()) {
                std::lock_guard lock(mutex_);
                finished_ = true;
                return;
            }
            if (PollWithWake(fd_, POLLIN, wakeFd_, -1) < 0) {
                return;  // stopped
            }
            char buffer[kReadSize];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // EAGAIN covers a nonblocking input with nothing ready; the loop polls again.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                // End of input, or a stream that fails: every later read
                // would do the same, so what is left goes out as a last line.
                lines.End();
                ended = true;
                continue;
            }
            lines.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        // The pace of a person at the keyboard: each line half a second
        // after it is there, and at least a second after the one before.
        std::uint64_t now = clock_.MonotonicMs();
        // A line sent at 1000 sets nextLine to 2000; a line ready at 1200 waits 800 and then 500,
        // and goes at about 2500. A wake in either wait drops it unsent.
        if (now < nextLine && !pause_->Wait(nextLine - now, wakeFd_)) {
            return;  // stopped
        }
        if (!pause_->Wait(kSendDelayMs, wakeFd_)) {
            return;
        }
        sink_(std::move(*line));
        // Measured after the sink returns, so a slow sink pushes the next line later.
        nextLine = clock_.MonotonicMs() + kReadGapMs;
    }
}

StdoutMirror::StdoutMirror(int fd, bool filter) : fd_(fd), filter_(filter) {
    thread_ = std::thread([this] { Run(); });
}

StdoutMirror::~StdoutMirror() {
    Stop();
}

void StdoutMirror::Write(std::string_view text) {
    // Filtered before the lock; text that filters to nothing is not counted as dropped.
    std::string out = filter_ ? FilterForTerminal(text) : std::string(text);
    if (out.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // The whole write is dropped, not cut, and `dropped_` counts writes rather than bytes; after
    // Stop every Write is dropped.
    if (stopping_ || pending_.size() + out.size() > kMaxPending) {
        ++dropped_;
        return;
    }
    pending_ += out;
    wake_.notify_one();
}

void StdoutMirror::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::size_t StdoutMirror::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void StdoutMirror::Run() {
    // A reader that has gone is an error of the write, not a signal that
    // ends the program: SIGPIPE raised by this thread stays blocked here.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Only this thread blocks SIGPIPE, so a write to a closed pipe fails with EPIPE and sets
    // `gone`.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    // After Stop, what waits still goes out, but a reader that has stopped
    // reading gets only this long.
    constexpr int kFinalFlushMs = 500;
    std::optional<std::chrono::steady_clock::time_point> flushEnd;
    std::unique_lock lock(mutex_);
    for (;;) {
        // With `stopping_` set and nothing pending, the thread ends; an output found gone also
        // sets `stopping_`, so it ends too.
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;
        }
        if (stopping_ && !flushEnd) {
            flushEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinalFlushMs);
        }
        // One pipe buffer at a time: after POLLOUT such a write never blocks.
        std::string chunk = pending_.substr(0, std::min<std::size_t>(pending_.size(), PIPE_BUF));
        lock.unlock();
        // Before Stop, a 100 ms poll lets the loop look again; afterwards the timeout is what
        // remains of the bound, zero once it has passed.
        int timeout = 100;
        if (flushEnd) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *flushEnd - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        bool gone = false;
        ssize_t written = 0;
        int ready = PollWithWake(fd_, POLLOUT, -1, timeout);
        if (ready < 0) {
            gone = true;
        } else if (ready > 0) {
            written = ::write(fd_, chunk.data(), chunk.size());
            gone = written < 0 && errno != EAGAIN && errno != EINTR;
        }
        lock.lock();
        // A partial write removes only what went out; the rest stays at the front.
        if (written > 0) {
            pending_.erase(0, static_cast<std::size_t>(written));
        } else if (gone || (flushEnd && std::chrono::steady_clock::now() >= *flushEnd)) {
            // Standard output has gone, or its reader stopped reading past
            // the exit's bound: what waits is lost.
            ++dropped_;
            pending_.clear();
            stopping_ = stopping_ || gone;
        }
    }
}

PipeHandler::PipeHandler(int inputFd, int outputFd) : inputFd_(inputFd) {
    if (MayUseStream(outputFd)) {
        // Text is filtered only for a terminal; pipes and files get it as it is.
        mirror_ = std::make_unique<StdoutMirror>(outputFd, ::isatty(outputFd) != 0);
    }
}

PipeHandler::~PipeHandler() {
    Stop();
}

bool PipeHandler::Attach(StdinBridge::LineSink sink) {
    if (bridge_ != nullptr || !MayUseStream(inputFd_)) {
        return false;
    }
    bridge_ = std::make_unique<StdinBridge>(inputFd_, std::move(sink));
    if (!bridge_->Start()) {
        // A bridge that cannot start is discarded, so reading() stays false.
        bridge_.reset();
        return false;
    }
    return true;
}

void PipeHandler::Stop() {
    // The bridge stops first, so no more of its lines arrive while the mirror flushes.
    if (bridge_ != nullptr) {
        bridge_->Stop();
    }
    if (mirror_ != nullptr) {
        mirror_->Stop();
    }
}

}  // namespace qx::tellmar
