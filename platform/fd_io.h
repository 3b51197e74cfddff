// Small POSIX descriptor helpers shared by the serial, FTDI and TCP code of
// this folder. Not for use outside platform/ (the public headers include
// it only for their SharedFd members).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qx::platform {
struct SerialSettings;
}

namespace qx::platform::detail {

// Entries of a list such as "a;b;c"; empty entries are dropped.
std::vector<std::string> SplitList(std::string_view text, char separator);

// Orders device names by their text, then by the number they end in, so
// that ttyUSB2 comes before ttyUSB10.
bool NameOrderLess(std::string_view a, std::string_view b);

// "<what>: <strerror(err)>".
std::string ErrnoText(std::string_view what, int err);

// now + timeout, with negative time-outs as 0 and huge ones cut to a
// few weeks, so that the sum cannot overflow.
std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::milliseconds timeout);

// Milliseconds left until `deadline` as a poll() time-out: never negative,
// and never past what an int holds.
int MsUntil(std::chrono::steady_clock::time_point deadline);

// poll() on one descriptor, retried on EINTR with the remaining time.
// Returns poll's count (0 on time-out, -1 on failure); `revents` gets the
// events seen. timeoutMs < 0 waits without limit.
int PollOne(int fd, short events, int timeoutMs, short* revents);

// True when a poll without waiting reports that the other end hung up or the
// descriptor failed. A hung-up tty reads as empty, so this is how its loss
// is told from silence.
bool HungUp(int fd);

enum class WriteLimit {
    Stall,  // the time-out bounds each wait without progress
    Total,  // the time-out bounds the whole call
};

struct WriteOutcome {
    enum Kind { Done, TimedOut, Failed } kind = Failed;
    std::size_t written = 0;
    int error = 0;  // errno when Failed
};

// Writes every byte to a non-blocking descriptor, waiting for room as needed
// within `timeout`. Sockets are written with MSG_NOSIGNAL so a closed peer
// is an error, not a signal.
WriteOutcome WriteAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds timeout,
                      WriteLimit limit, bool socket);

// A descriptor that several threads use while one of them may close it:
// each use holds it shared, and Release waits for the uses in progress.
class SharedFd {
  public:
    explicit SharedFd(int fd) : fd_(fd) {}
    SharedFd(const SharedFd&) = delete;
    SharedFd& operator=(const SharedFd&) = delete;

    bool valid() const { return fd_ >= 0; }

    // use(fd) while the descriptor cannot be closed, or `closed` once it is.
    template <class Use, class Result>
    Result With(Use&& use, Result closed) {
        std::shared_lock lock(mutex_);
        int fd = fd_;
        return fd < 0 ? closed : use(fd);
    }

    // WriteAll, one caller at a time, so that each call's bytes stay whole.
    bool WriteWhole(const void* data, std::size_t size, std::chrono::milliseconds timeout,
                    WriteLimit limit, bool socket);

    // Takes the descriptor out (for the caller to close); later uses see it
    // closed. -1 when it was released already.
    int Release() {
        std::unique_lock lock(mutex_);
        return fd_.exchange(-1);
    }

  private:
    std::atomic<int> fd_;
    std::shared_mutex mutex_;
    std::mutex writeMutex_;
};

// Opens a device for reading and writing without becoming its controlling
// terminal, non-blocking, and takes it exclusively: flock (refused while
// anyone else holds it) plus TIOCEXCL for terminals. -1 on failure, with a
// message in `error`.
int OpenExclusive(const std::string& path, std::string* error);
// Drops the exclusive mode and closes.
void CloseExclusive(int fd);

// The line settings of a terminal; false for anything else.
bool ReadLineSettings(int fd, SerialSettings* out);
// Raw mode (no echo, no line editing, no translation) with these settings,
// no flow control, and reads that return at once with whatever has arrived.
bool ConfigureRaw(int fd, const SerialSettings& settings);

}  // namespace qx::platform::detail
