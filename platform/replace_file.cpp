#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/unique_fd.h"

namespace qx::platform {

using detail::UniqueFd;

namespace {

bool WriteWhole(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// A new file beside `path`, named so that no other writer (thread or
// process) picks the same name. Made with `mode`, which the kernel reduces
// by the umask; reading the umask would mean setting it, racing the
// program's other threads.
UniqueFd CreateTemp(const std::string& path, mode_t mode, std::string* temp) {
    static std::atomic<unsigned> next{0};
    for (int tries = 0; tries < 100; ++tries) {
        *temp = path + "." + std::to_string(::getpid()) + "." + std::to_string(next++) + ".tmp";
        UniqueFd fd(
            ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    return UniqueFd();
}

FileWrite Failed(int error) {
    errno = error;
    return FileWrite{error};
}

// The file a link at `path` names, so that the link stays a link as it
// would for a write into the file; `path` itself otherwise.
std::string Followed(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return path;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string target = real;
    std::free(real);
    return target;
}

}  // namespace

std::string FileWrite::Reason() const {
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

FileWrite ReplaceFile(const std::string& named, std::string_view bytes, unsigned newFileMode) {
    const std::string path = Followed(named);
    bool replacing = false;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return Failed(EISDIR);
        }
        // The rename would put a plain file where a device or pipe was.
        if (!S_ISREG(existing.st_mode)) {
            return Failed(EINVAL);
        }
        // The rename would also replace a write-protected file the user
        // meant to keep; it is refused as a write into it would be (even
        // for root, who passes the access check).
        if ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
            return Failed(EACCES);
        }
        replacing = true;
    } else if (errno != ENOENT) {
        return Failed(errno);
    }

    std::string temp;
    UniqueFd out = CreateTemp(path, static_cast<mode_t>(newFileMode & 07777), &temp);
    if (!out) {
        return Failed(errno);
    }
    int error = 0;
    if ((replacing && ::fchmod(out.get(), existing.st_mode & 07777) != 0) ||
        !WriteWhole(out.get(), bytes) || ::fsync(out.get()) != 0) {
        error = errno;
    }
    if (::close(out.Release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return Failed(error);
    }
    // The rename itself lasts only once the folder is on disk; the file is
    // whole either way, so a failure here is not the caller's concern.
    UniqueFd dir(::open(detail::ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::fsync(dir.get());
    }
    return FileWrite{};
}

}  // namespace qx::platform
