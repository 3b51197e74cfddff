// How long Caldrin takes to clone a healthy KV2200 (1-s reboots, three
// stages): seconds from Load to "Cloning Complete" and to the verdict, as
// counters (not run by CTest; one run is one clone of about 20 s).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tests/e2e/steps.h"

namespace {

void BM_HealthyCaldrinClone(benchmark::State& state) {
    // The programs of this build, unless the caller names others.
    ::setenv("QX_BIN_DIR", QX_PROGRAMS_DIR, 0);
    for (auto _ : state) {
        const qx::rig::CloneTimes times = qx::rig::TimeHealthyCaldrinClone();
        if (times.verdict < 0) {
            state.SkipWithError("the clone never ended");
            break;
        }
        state.SetIterationTime(times.verdict);
        state.counters["complete_s"] = times.complete;
        state.counters["verdict_s"] = times.verdict;
    }
}
BENCHMARK(BM_HealthyCaldrinClone)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
