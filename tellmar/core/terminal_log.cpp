#include "tellmar/core/terminal_log.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace qx::tellmar {

bool TerminalLog::Open(const std::string& path) {
    if (fd_ >= 0) {
        return true;
    }
    if (path.empty()) {
        return false;
    }
    // O_NONBLOCK: a named pipe without a reader fails at once instead of
    // holding the window.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0666);
    if (fd < 0) {
        return false;
    }
    fd_ = fd;
    return true;
}

void TerminalLog::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TerminalLog::LogLine(std::string_view line) {
    if (fd_ < 0) {
        return;
    }
    std::string bytes(line);
    bytes.push_back('\n');
    Write(bytes);
}

void TerminalLog::LogText(std::string_view text) {
    if (fd_ >= 0 && !text.empty()) {
        Write(text);
    }
}

void TerminalLog::Write(std::string_view bytes) {
    // One write per entry, so that with O_APPEND an entry stays whole beside
    // another program's writes.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace qx::tellmar
