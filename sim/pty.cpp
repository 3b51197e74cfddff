/*
 * Presents a pseudo-terminal whose slave path a host program can open as if it were a serial port,
 * while the simulator holds the master side. Open creates the master, makes the slave raw, makes
 * an eventfd for wake-ups and starts Run on its own thread. Write queues bytes under the mutex and
 * wakes that thread, which polls the master, hands bytes it reads to the receiver and writes out
 * the queue. Until someone opens the slave, and again after they close it, the port counts as hung
 * up: Write drops bytes and the queue is emptied. PtyAdapter plugs such a port in and out.
 */
#include "sim/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qx::sim {

namespace {

// While nobody has the slave open, how often to look whether someone has.
constexpr int kHangUpPollMs = 5;

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The host configures the port itself, but until it does the line
// discipline must not echo, translate or buffer lines; the setting stays
// with the pseudo-terminal across opens of its slave.
bool MakeSlaveRaw(const char* path, std::string* error) {
    const int slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error = Errno(path);
        return false;
    }
    termios settings{};
    bool ok = ::tcgetattr(slave, &settings) == 0;
    if (ok) {
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B9600);
        ok = ::tcsetattr(slave, TCSANOW, &settings) == 0;
    }
    if (!ok) {
        *error = Errno("tcsetattr");
    }
    ::close(slave);
    return ok;
}

}  // namespace

PtyPort::~PtyPort() {
    Close();
}

bool PtyPort::Open(Receiver receiver, std::string* error) {
    std::string ignored;
    // error may be null; messages then go to a local string that is thrown away.
    std::string& message = error ? *error : ignored;
    if (isOpen()) {
        message = "already open";
        return false;
    }
    // O_NONBLOCK lets Run read the master until it is empty without blocking.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        message = Errno("posix_openpt");
        return false;
    }
    char path[128] = {};
    // ptsname_r writes the path into this buffer instead of a shared static one.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, path, sizeof path) != 0) {
        message = Errno("pseudo-terminal set-up");
        ::close(master);
        return false;
    }
    if (!MakeSlaveRaw(path, &message)) {
        ::close(master);
        return false;
    }
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        message = Errno("eventfd");
        ::close(master);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        master_ = master;
        wake_ = wake;
        slavePath_ = path;
        out_.clear();
        // hungUp_ starts true because nothing has the slave open yet, so Write drops bytes until
        // Run sees someone open it.
        hungUp_ = true;
        open_ = true;
    }
    // receiver_ is set before the thread starts and is called only from Run, so it needs no lock.
    receiver_ = std::move(receiver);
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

// open_ is cleared under the lock first, so a concurrent Write stops queuing and a second Close
// returns at once. The descriptors are closed only after the join, because Run works on copies of
// them.
void PtyPort::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            return;
        }
        open_ = false;
    }
    stop_.store(true);
    Wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    ::close(master_);
    ::close(wake_);
    master_ = wake_ = -1;
    slavePath_.clear();
    out_.clear();
}

bool PtyPort::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::string PtyPort::slavePath() const {
    std::lock_guard lock(mutex_);
    return slavePath_;
}

std::size_t PtyPort::pendingBytes() const {
    std::lock_guard lock(mutex_);
    return out_.size();
}

void PtyPort::Write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // A write that would push the queue past kMaxPending is dropped whole, not partly queued: with
    // one byte of room left, a two-byte write queues nothing.
    if (!open_ || hungUp_ || out_.size() + bytes.size() > kMaxPending) {
        return;
    }
    out_.append(bytes);
    const std::uint64_t one = 1;
    // The eventfd write ends Run's indefinite poll, so its next round asks for POLLOUT on the new
    // bytes.
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

void PtyPort::Wake() {
    std::lock_guard lock(mutex_);
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    }
}

void PtyPort::Run() {
    // master_ and wake_ change only while this thread is not running.
    const int master = master_;
    const int wake = wake_;
    std::uint8_t buffer[4096];
    // hungUp is the thread's own copy; hungUp_ mirrors it under the lock for Write.
    bool hungUp = true;
    while (!stop_.load()) {
        if (hungUp) {
            pollfd probe{master, POLLIN, 0};
            // A zero-timeout poll of the master: no POLLHUP means a host has opened the slave.
            if (::poll(&probe, 1, 0) >= 0 && (probe.revents & POLLHUP) == 0) {
                hungUp = false;
                std::lock_guard lock(mutex_);
                hungUp_ = false;
            } else {
                // While hung up, the thread sleeps up to kHangUpPollMs or until woken, then drains
                // the eventfd so it does not stay readable.
                pollfd idle{wake, POLLIN, 0};
                ::poll(&idle, 1, kHangUpPollMs);
                std::uint64_t count;
                [[maybe_unused]] ssize_t n = ::read(wake, &count, sizeof count);
                continue;
            }
        }
        bool pending;
        {
            std::lock_guard lock(mutex_);
            pending = !out_.empty();
        }
        pollfd fds[2] = {{wake, POLLIN, 0},
                         {master, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;  // EINTR
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wake, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) {
            // Reads until the master is empty; a negative return ends the loop, and EIO, which the
            // master gives once the slave is closed, counts as a hang-up.
            for (;;) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0) {
                    receiver_(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EIO) {
                    fds[1].revents |= POLLHUP;
                }
                break;
            }
        }
        // On a hang-up the queue is emptied, so a host that opens the port later gets no stale
        // bytes.
        if (fds[1].revents & POLLHUP) {
            hungUp = true;
            std::lock_guard lock(mutex_);
            hungUp_ = true;
            out_.clear();
            continue;
        }
        if (fds[1].revents & POLLOUT) {
            std::lock_guard lock(mutex_);
            // A partial write removes only what was written; the rest waits for the next POLLOUT.
            const ssize_t n = ::write(master, out_.data(), out_.size());
            if (n > 0) {
                out_.erase(0, static_cast<std::size_t>(n));
            }
        }
    }
}

// ---- PtyAdapter ----

PtyAdapter::~PtyAdapter() {
    Shutdown();
}

// Plugging a port that is already open succeeds without reopening it, so the slave path stays the
// same.
bool PtyAdapter::Plug(std::string* error) {
    if (port_.isOpen()) {
        return true;
    }
    return port_.Open(
        [this](const std::uint8_t* data, std::size_t size) { OnHostBytes(data, size); }, error);
}

void PtyAdapter::Unplug() {
    port_.Close();
}

// Unlike Unplug, this also leaves the segment before closing the port; the destructor calls it.
void PtyAdapter::Shutdown() {
    DetachFromSegment();
    port_.Close();
}

}  // namespace qx::sim
