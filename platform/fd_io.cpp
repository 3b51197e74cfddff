/*
 * Implements the descriptor helpers on plain POSIX calls. The three waiting helpers work as a
 * chain: DeadlineAfter fixes an end time once, MsUntil turns what is left of it into a poll()
 * time-out, and PollOne and WriteAll keep recomputing that time-out so that EINTR or partial
 * writes never stretch the total wait. OpenExclusive and CloseExclusive are meant as a pair around
 * a device's life. ReadLineSettings and ConfigureRaw translate between SerialSettings and termios
 * through the same kSpeeds table, so a baud rate absent from it can be neither read nor set.
 */
#include "platform/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/serial.h"

namespace qx::platform::detail {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 30);
    return Clock::now() + std::clamp(timeout, std::chrono::milliseconds::zero(), kLongest);
}

int MsUntil(Clock::time_point deadline) {
    // Rounding up matters: with 0.3 ms left, ceil gives 1 and poll still waits, where truncation
    // would give 0 and report a time-out before the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : left >= INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Leading, doubled and trailing separators all yield empty entries that are skipped, so "a;;b;"
// gives {"a", "b"} and ";" gives nothing.
std::vector<std::string> SplitList(std::string_view text, char separator) {
    std::vector<std::string> out;
    while (!text.empty()) {
        std::size_t end = text.find(separator);
        std::string_view entry = text.substr(0, end);
        if (!entry.empty()) {
            out.emplace_back(entry);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

// Only trailing digits count as the number, with leading zeros stripped, and numbers compare by
// length first: "2" (1 digit) beats "10" (2 digits). A name without digits has an empty number and
// sorts before its numbered siblings. Equal splits such as "tty07" and "tty7" fall back to plain
// text order, so the order stays strict for std::sort.
bool NameOrderLess(std::string_view a, std::string_view b) {
    auto split = [](std::string_view name) {
        std::size_t digits = name.size();
        while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') {
            --digits;
        }
        std::string_view number = name.substr(digits);
        // The size > 1 test keeps one digit, so "000" compares as "0".
        while (number.size() > 1 && number.front() == '0') {
            number.remove_prefix(1);
        }
        return std::pair{name.substr(0, digits), number};
    };
    auto [textA, numberA] = split(a);
    auto [textB, numberB] = split(b);
    if (textA != textB) {
        return textA < textB;
    }
    if (numberA.size() != numberB.size()) {
        return numberA.size() < numberB.size();
    }
    if (numberA != numberB) {
        return numberA < numberB;
    }
    return a < b;
}

std::string ErrnoText(std::string_view what, int err) {
    std::string text(what);
    text += ": ";
    text += std::strerror(err);
    return text;
}

// A negative timeoutMs is only clamped inside the deadline; timeoutMs itself is recomputed only
// when positive, so -1 keeps waiting without limit after EINTR and 0 keeps polling without
// waiting.
int PollOne(int fd, short events, int timeoutMs, short* revents) {
    Clock::time_point deadline = DeadlineAfter(std::chrono::milliseconds(timeoutMs));
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n >= 0) {
            *revents = p.revents;
            return n;
        }
        if (errno != EINTR) {
            *revents = 0;
            return -1;
        }
        if (timeoutMs > 0) {
            timeoutMs = MsUntil(deadline);
        }
    }
}

bool HungUp(int fd) {
    short revents = 0;
    // A failing poll counts as a hang-up too, so callers treat an unpollable descriptor as lost.
    if (PollOne(fd, POLLIN, 0, &revents) < 0) {
        return true;
    }
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A size of 0 returns Done without a system call. A write that returns 0 or EAGAIN falls through
// to the wait; EINTR retries at once. On TimedOut or Failed, `written` still tells how many bytes
// went out.
WriteOutcome WriteAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds timeout,
                      WriteLimit limit, bool socket) {
    WriteOutcome out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    Clock::time_point deadline = DeadlineAfter(timeout);
    while (out.written < size) {
        ssize_t n = socket ? ::send(fd, bytes + out.written, size - out.written, MSG_NOSIGNAL)
                           : ::write(fd, bytes + out.written, size - out.written);
        if (n > 0) {
            out.written += static_cast<std::size_t>(n);
            if (limit == WriteLimit::Stall) {
                // With Stall, each write that makes progress restarts the clock, so a slow but
                // moving device never times out.
                deadline = DeadlineAfter(timeout);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            out.kind = WriteOutcome::Failed;
            out.error = errno;
            return out;
        }
        // Checked before polling, so a poll that timed out leads back here via one more write
        // attempt: poll returns 0, the write gets EAGAIN again, and MsUntil now gives 0.
        int left = MsUntil(deadline);
        if (left == 0) {
            out.kind = WriteOutcome::TimedOut;
            return out;
        }
        short revents = 0;
        int ready = PollOne(fd, POLLOUT, left, &revents);
        if (ready < 0 || (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            out.kind = WriteOutcome::Failed;
            // Error events carry no errno, so a peer hang-up or device error is reported as EIO.
            out.error = ready < 0 ? errno : EIO;
            return out;
        }
    }
    out.kind = WriteOutcome::Done;
    return out;
}

// The shared lock taken by With keeps Release waiting until this write ends, at most about the
// time-out; writeMutex then keeps two callers' bytes from interleaving. A released descriptor
// gives false without writing.
bool SharedFd::WriteWhole(const void* data, std::size_t size, std::chrono::milliseconds timeout,
                          WriteLimit limit, bool socket) {
    return With(
        [&](int fd) {
            std::lock_guard write(writeMutex_);
            return WriteAll(fd, data, size, timeout, limit, socket).kind == WriteOutcome::Done;
        },
        false);
}

int OpenExclusive(const std::string& path, std::string* error) {
    // Non-blocking so that the open itself cannot wait for a modem line,
    // and so that no later read or write can hang on a dead device.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error) {
            *error = ErrnoText("Cannot open " + path, errno);
        }
        return -1;
    }
    // TIOCEXCL does not stop root from opening the port again, so the lock
    // is what keeps two users of this suite apart.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close may overwrite it.
        int err = errno;
        ::close(fd);
        if (error) {
            *error =
                err == EWOULDBLOCK ? path + " is in use" : ErrnoText("Cannot lock " + path, err);
        }
        return -1;
    }
    // ENOTTY and EINVAL are accepted so that devices that are not terminals still open, guarded by
    // the flock alone.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        int err = errno;
        ::close(fd);
        if (error) {
            *error = ErrnoText("Cannot take " + path + " exclusively", err);
        }
        return -1;
    }
    return fd;
}

// The TIOCNXCL result is ignored; closing also drops the flock, which belongs to this open
// description.
void CloseExclusive(int fd) {
    if (fd < 0) {
        return;
    }
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

namespace {

struct Speed {
    int baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

// Only the output speed is read; a speed not in kSpeeds leaves baud at 0. Parity reports only
// whether it is on, not odd or even, and any size other than CS5 to CS7 reads as 8 bits. `out` may
// be null to just test for a terminal.
bool ReadLineSettings(int fd, SerialSettings* out) {
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) {
        return false;
    }
    SerialSettings s;
    s.baud = 0;
    speed_t code = ::cfgetospeed(&t);
    for (const Speed& speed : kSpeeds) {
        if (speed.code == code) {
            s.baud = speed.baud;
        }
    }
    switch (t.c_cflag & CSIZE) {
        case CS5:
            s.dataBits = 5;
            break;
        case CS6:
            s.dataBits = 6;
            break;
        case CS7:
            s.dataBits = 7;
            break;
        default:
            s.dataBits = 8;
            break;
    }
    s.parity = (t.c_cflag & PARENB) != 0;
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    if (out) {
        *out = s;
    }
    return true;
}

bool ConfigureRaw(int fd, const SerialSettings& settings) {
    const Speed* speed = nullptr;
    for (const Speed& candidate : kSpeeds) {
        if (candidate.baud == settings.baud) {
            speed = &candidate;
        }
    }
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // All settings are checked before the device is touched, so invalid ones leave the line as it
    // was.
    if (!speed || settings.dataBits < 5 || settings.dataBits > 8 || settings.stopBits < 1 ||
        settings.stopBits > 2) {
        return false;
    }
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) {
        return false;
    }
    ::cfmakeraw(&t);
    // Clearing PARODD means that enabled parity is even parity; CRTSCTS is cleared for no hardware
    // flow control.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // kSizes is indexed by dataBits - 5, so 7 bits picks CS7. CLOCAL ignores modem control lines
    // and CREAD enables the receiver.
    t.c_cflag |= kSizes[settings.dataBits - 5] | CREAD | CLOCAL;
    if (settings.parity) {
        t.c_cflag |= PARENB;
    }
    if (settings.stopBits == 2) {
        t.c_cflag |= CSTOPB;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME of 0, together with O_NONBLOCK, make read return at once with whatever is
    // buffered.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed->code) != 0 || ::cfsetospeed(&t, speed->code) != 0) {
        return false;
    }
    // TCSANOW applies the change at once, without waiting for queued output to drain.
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace qx::platform::detail
