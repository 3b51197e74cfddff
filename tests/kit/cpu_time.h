// What a piece of work costs the processor, as against how long it took:
// a bound on the wall clock fails whenever the machine is busy with other
// work, one on the thread's own processor time does not.
#pragma once

#include <time.h>

#include <chrono>

namespace qx::kit {

// The processor time the calling thread has used so far.
inline std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace qx::kit
