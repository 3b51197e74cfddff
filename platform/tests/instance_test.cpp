/*
 * Checks InstanceLock, which lets one holder at a time have a lock file in the folder
 * QX_MAILSLOT_DIR names; the fixture points that at a scratch folder for each test.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>

#include "platform/tests/scratch.h"

namespace qx::platform {
namespace {

class InstanceLockTest : public ::testing::Test {
  protected:
    kit::ScratchDir dir;
    kit::ScopedEnv env{"QX_MAILSLOT_DIR", dir / "slots"};
};

TEST_F(InstanceLockTest, OneHolderAtATime) {
    auto lock = InstanceLock::TryAcquire();
    ASSERT_TRUE(lock);
    EXPECT_EQ(::access((dir / "slots/quexarion.lock").c_str(), F_OK), 0);
    // A second try in this process is refused like any other.
    EXPECT_FALSE(InstanceLock::TryAcquire());
    // So is another process.
    EXPECT_EQ(testing::RunInChild([] { return InstanceLock::TryAcquire() ? 1 : 0; }), 0);
    lock.reset();
    // RunInChild gives back the child's exit code, and each child returns 0 for the expected
    // outcome; once the reset has released the lock, a child does get it.
    EXPECT_EQ(testing::RunInChild([] { return InstanceLock::TryAcquire() ? 0 : 1; }), 0);
    EXPECT_TRUE(InstanceLock::TryAcquire());
}

TEST_F(InstanceLockTest, HeldByAnotherProcessUntilItEnds) {
    testing::Signal held;
    testing::Signal release;
    pid_t child = testing::StartChild([&] {
        auto lock = InstanceLock::TryAcquire();
        held.Post();
        release.Await();
        // Ends without releasing: the kernel does it.
        ::_exit(lock ? 0 : 1);
        // Never reached after _exit; it gives the lambda its int return type.
        return 2;
    });
    ASSERT_TRUE(held.Await());
    EXPECT_FALSE(InstanceLock::TryAcquire());
    release.Post();
    EXPECT_EQ(testing::WaitChild(child), 0);
    EXPECT_TRUE(InstanceLock::TryAcquire());
}

TEST_F(InstanceLockTest, RefusesNamesOutsideTheRoot) {
    // An empty name, the dot names and any name with a slash would name the folder itself or reach
    // outside it.
    for (const char* name : {"", ".", "..", "../escape.lock", "sub/x.lock"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(InstanceLock::TryAcquire(name));
    }
    EXPECT_TRUE(InstanceLock::TryAcquire("other.lock"));
}

TEST_F(InstanceLockTest, UnsafeRootGivesNoLock) {
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    // The root given is a symbolic link, which TryAcquire refuses.
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    kit::ScopedEnv linked("QX_MAILSLOT_DIR", dir / "link");
    EXPECT_FALSE(InstanceLock::TryAcquire());
}

}  // namespace
}  // namespace qx::platform
