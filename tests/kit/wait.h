// Waiting on a condition with a bound, never a fixed sleep.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/kit/sanitizers.h"

namespace qx::kit {

// Asks `done` until it holds or `limit` passes, calling `pause` between two
// questions (a test with an event loop turns it there); `done`'s last answer.
template <class Done, std::invocable Pause>
bool WaitUntil(Done&& done, std::chrono::milliseconds limit, Pause&& pause) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        pause();
    }
}

// Polls `done` every `poll` until it holds or `limit` passes; its last answer.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    return WaitUntil(done, limit, [poll] { std::this_thread::sleep_for(poll); });
}

// How many times a bound stretches for the load this run shares its cores
// with: QX_TEST_PATIENCE, a whole number from 1 to 20 (scripts/test sets it
// when it runs more tests at once than there are cores); 1 when unset.
inline int LoadPatience() {
    const char* text = std::getenv("QX_TEST_PATIENCE");
    const int value = text != nullptr ? std::atoi(text) : 1;
    return value >= 1 && value <= 20 ? value : 1;
}

// How long a bound on work that must end (never a pace, nor a wait that
// must pass) should be on this run: `limit`, times 3 in an ASan or TSan
// build, which runs programs several times slower, and times LoadPatience().
inline std::chrono::milliseconds Patient(std::chrono::milliseconds limit) {
#if defined(QX_UNDER_ASAN) || defined(QX_UNDER_TSAN)
    limit *= 3;
#endif
    return limit * LoadPatience();
}

// Patient() in whole milliseconds, for a wait that takes them as an int
// (QTest::qWaitFor).
inline int PatientMs(int limit_ms) {
    return static_cast<int>(Patient(std::chrono::milliseconds(limit_ms)).count());
}

}  // namespace qx::kit
