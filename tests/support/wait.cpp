/*
 * Polls a condition until it holds or a time limit passes, and triples limits in address- or
 * thread-sanitizer builds.
 */
#include "tests/support/wait.h"

#include <thread>

#include "tests/support/sanitizers.h"

namespace qx::rig {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // One last check after the deadline still counts a condition that came true during the
            // final sleep.
            return done();
        }
        std::this_thread::sleep_for(poll);
    }
}

std::chrono::milliseconds Patient(std::chrono::milliseconds limit) {
#if defined(QX_UNDER_ASAN) || defined(QX_UNDER_TSAN)
    return limit * 3;
#else
    return limit;
#endif
}

}  // namespace qx::rig
