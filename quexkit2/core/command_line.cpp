#include "quexkit2/core/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qx::quexkit2 {

std::string DefinitionFileProblem(const std::string& path) {
    // Reading is all the program does with the file, so a read-only file
    // is as good as any. Opened without waiting: a named pipe would hold
    // the start until something wrote to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    bool regular = true;
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            error = errno;
        } else if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
        } else {
            regular = S_ISREG(info.st_mode);
        }
        ::close(fd);
    }
    if (error != 0) {
        return path + ": " + std::strerror(error);
    }
    // A pipe or a device (/dev/zero) never ends, or ends when it likes.
    return regular ? std::string() : path + ": not a regular file";
}

}  // namespace qx::quexkit2
