// Waiting on a condition with a bound, never a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace qx::rig {

using namespace std::chrono_literals;

// Polls `done` (every few milliseconds) until it holds or `limit` passes;
// its last answer.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s,
               std::chrono::milliseconds poll = 5ms);

// How long a bound should be under the sanitizers, which run programs
// several times slower: `limit`, times 3 in an ASan or TSan build.
std::chrono::milliseconds Patient(std::chrono::milliseconds limit);

}  // namespace qx::rig
