/*
 * Serves a named pipe of text commands. Open creates or reuses the FIFO and starts a reader thread
 * that polls it together with the read end of a wake pipe. The thread splits the bytes into lines
 * and, on that thread, passes each line that is neither blank nor a '#' comment to onLine_, with
 * leading blanks removed. Over-long lines and lines holding a NUL go to onRefused_ instead. Close
 * wakes and joins the thread, closes the descriptors and removes the FIFO; Open calls Close first,
 * so a reopen is allowed.
 */
#include "sim/control_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx::sim {

std::string EscapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL become \xNN and a backslash is doubled, so a shown line stays on
        // one line and an escape cannot be mistaken for a literal backslash; a tab, for example,
        // shows as \x09.
        if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

ControlPipe::~ControlPipe() {
    Close();
}

bool ControlPipe::Open(const std::string& path, LineHandler onLine, std::string* error,
                       RefusalHandler onRefused) {
    Close();
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at the path is refused rather than used.
    // error is written without a check and must not be null when Open fails.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISFIFO(info.st_mode)) {
            *error = path + " exists and is no named pipe";
            return false;
        }
    } else if (::mkfifo(path.c_str(), 0600) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // Read and write: the pipe always has a writer, so a writer that comes
    // and goes never leaves it at end of file.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // On failure Close releases whatever was opened. path_ is still empty at that point, so Close
    // removes no file.
    if (fd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        *error = path + ": " + std::strerror(errno);
        Close();
        return false;
    }
    path_ = path;
    // The handlers are stored before the thread starts because Read calls them.
    onLine_ = std::move(onLine);
    onRefused_ = std::move(onRefused);
    reader_ = std::thread([this] { Read(); });
    return true;
}

void ControlPipe::Close() {
    if (reader_.joinable()) {
        const char stop = 0;
        (void)!::write(wake_[1], &stop, 1);
        reader_.join();
    }
    for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

void ControlPipe::Read() {
    // What is kept of an over-long line, to name it in the refusal.
    constexpr std::size_t kShown = 40;
    std::string line;
    std::size_t length = 0;  // the whole line's, past what is kept
    const auto refuse = [this](const std::string& why) {
        if (onRefused_) {
            onRefused_(why);
        }
    };
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The stop is checked before the data, so Close ends the thread even while input is
        // pending.
        if (fds[1].revents != 0) {
            return;
        }
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // With O_NONBLOCK a read can find nothing after poll returns; the loop then polls again.
        if (n <= 0) {
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // A partial line without its newline stays buffered across reads until the newline
            // arrives.
            if (c != '\n') {
                // line keeps at most kMaxLine bytes while length counts all of them, so an
                // over-long line is measured without growing memory.
                if (line.size() < kMaxLine) {
                    line += c;
                }
                ++length;
                continue;
            }
            // A CR is stripped only when nothing was cut off, so "ab\r\n" yields "ab".
            if (length == line.size() && !line.empty() && line.back() == '\r') {
                line.pop_back();
                --length;
            }
            const std::size_t start = line.find_first_not_of(" \t");
            if (length > kMaxLine) {
                refuse("line of " + std::to_string(length) + " bytes refused (at most " +
                       std::to_string(kMaxLine) +
                       "): " + EscapeControlBytes(line.substr(0, kShown)) + "...");
            } else if (line.find('\0') != std::string::npos) {
                refuse("line with a NUL byte refused: " + EscapeControlBytes(line));
            } else if (start != std::string::npos && line[start] != '#') {
                // onLine_ is called without a check, so Open must be given a handler.
                onLine_(line.substr(start));
            }
            line.clear();
            length = 0;
        }
    }
}

}  // namespace qx::sim
