// Single-instance lock: an exclusive flock on <mailslot root>/quexarion.lock,
// held for the life of the object (and released by the kernel if the
// process dies).
#pragma once

#include <memory>
#include <string>

namespace qx::platform {

class InstanceLock {
  public:
    // nullptr when another process holds the lock, or when the lock cannot
    // be taken at all (then `error`, when given, says why; it stays empty
    // for a lock held by another process).
    static std::unique_ptr<InstanceLock> TryAcquire(const std::string& name = "quexarion.lock",
                                                    std::string* error = nullptr);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace qx::platform
