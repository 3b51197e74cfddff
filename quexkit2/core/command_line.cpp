#include "quexkit2/core/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "toolkit/link/command_line.h"

using namespace qx::toolkit;

namespace quexkit2 {

namespace {

// The next blank-delimited word, taken from the front of `text`.
std::string_view TakeWord(std::string_view& text) {
    const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

}  // namespace

QuexkitCommandLine ReadQuexkitCommandLine(std::string_view text) {
    QuexkitCommandLine result;
    result.target_address = AddressFromWord(TakeWord(text));
    result.default_address = AddressFromWord(TakeWord(text));
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    result.path = std::string(text);
    return result;
}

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

}  // namespace quexkit2
