/*
 * Takes a single-instance lock: a file of the given name in the mailslot root, created when
 * missing (0600, links refused), held by a non-blocking exclusive flock. The returned object owns
 * the descriptor, and its destructor's close releases the lock.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/mailslot.h"

namespace qx::platform {

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& name,
                                                       std::string* error) {
    auto fail = [&](std::string why) {
        if (error) {
            *error = std::move(why);
        }
        return nullptr;
    };
    if (error) {
        error->clear();
    }
    // A name holding '/' or being "." or ".." could reach outside the root folder, so it is
    // refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return fail("invalid lock name " + name);
    }
    SlotError rootError = SlotError::None;
    auto root = MailslotRoot(&rootError);
    if (!root) {
        return fail(SlotErrorText(rootError));
    }
    std::string path = *root + "/" + name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fail("cannot open " + path + ": " + std::strerror(errno));
    }
    // The kernel drops the lock with the last descriptor, so a crashed
    // instance never blocks the next start.
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // errno is saved first because close may overwrite it.
        const int failure = errno;
        ::close(fd);
        if (failure == EWOULDBLOCK) {
            // No text is set, so `error` stays empty, as cleared above.
            return nullptr;  // another instance runs
        }
        return fail("cannot lock " + path + ": " + std::strerror(failure));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace qx::platform
