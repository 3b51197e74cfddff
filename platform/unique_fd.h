// A file descriptor that closes itself, and folder helpers shared by the
// mailslot, settings and single-instance code. Not for use outside platform/.
#pragma once

#include <string>
#include <utility>

namespace qx::platform::detail {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Creates `path` and any missing parent folders with `mode`. True when the
// folder exists afterwards (whoever made it).
bool MakeFolders(const std::string& path, unsigned mode);

// The folder part of a path ("." when it has none).
std::string ParentFolder(const std::string& path);

}  // namespace qx::platform::detail
