// Console ports of benches that run side by side in separate processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/bench.h"

namespace qx::rig {
namespace {

// Whether a child process (another test program, as far as the lock can
// tell) gets the lease of `port`.
bool AnotherProcessTakes(std::uint16_t port) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(PortLease::Take(port).port() == port ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PortLease, APortIsHeldByOneLeaseUntilItEnds) {
    PortLease first = FreePort();
    ASSERT_NE(first.port(), 0);
    const std::uint16_t port = first.port();
    EXPECT_EQ(PortLease::Take(port).port(), 0) << "a second lease in this process";
    EXPECT_FALSE(AnotherProcessTakes(port));

    PortLease moved = std::move(first);
    EXPECT_EQ(moved.port(), port);
    EXPECT_FALSE(AnotherProcessTakes(port)) << "moving the lease let go of the port";

    moved = PortLease();
    EXPECT_TRUE(AnotherProcessTakes(port));
}

}  // namespace
}  // namespace qx::rig
