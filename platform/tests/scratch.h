// Test helpers of the platform layer: running a piece of a test in a child
// process, beside the test kit's scratch folder and environment overrides.
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include "tests/kit/env.h"
#include "tests/kit/scratch.h"

namespace qx::platform::testing {

// Forks; the child runs `body` and exits with its result. Returns the
// child's pid (the caller waits with WaitChild).
inline pid_t StartChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    return pid;
}

// The child's exit code, or -1 when it did not exit normally.
inline int WaitChild(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

inline int RunInChild(const std::function<int()>& body) {
    return WaitChild(StartChild(body));
}

// A pipe for telling a child (or a parent) to go on.
class Signal {
  public:
    Signal() {
        if (::pipe(fds_) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~Signal() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void Post() const {
        char c = 1;
        (void)!::write(fds_[1], &c, 1);
    }
    bool Await() const {
        char c = 0;
        return ::read(fds_[0], &c, 1) == 1;
    }

  private:
    int fds_[2];
};

}  // namespace qx::platform::testing
