// Waiting on a condition with a bound, never a fixed sleep.
#pragma once

#include <chrono>
#include <concepts>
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

// How long a bound should be under the sanitizers, which run programs
// several times slower: `limit`, times 3 in an ASan or TSan build.
inline std::chrono::milliseconds Patient(std::chrono::milliseconds limit) {
#if defined(QX_UNDER_ASAN) || defined(QX_UNDER_TSAN)
    return limit * 3;
#else
    return limit;
#endif
}

}  // namespace qx::kit
