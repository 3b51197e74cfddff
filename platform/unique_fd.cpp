/*
 * Closes a held descriptor before taking a new one, and builds a folder path by creating each
 * missing parent first, recursing toward the root through ParentFolder.
 */
#include "platform/unique_fd.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace qx::platform::detail {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) {
        return false;
    }
    // A path that already exists only counts when it is a folder, not a file.
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (errno != ENOENT) {
        return false;
    }
    std::string parent = ParentFolder(path);
    // Stops at the root or a bare relative name, where no further parent can be made.
    if (parent == path || parent == "." || !MakeFolders(parent, mode)) {
        return false;
    }
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

std::string ParentFolder(const std::string& path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return "/";
    }
    std::size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) {
        return ".";
    }
    // Trailing slashes of the parent are dropped: "a//b" gives "a", "/a" gives "/".
    std::size_t keep = path.find_last_not_of('/', slash);
    return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

}  // namespace qx::platform::detail
