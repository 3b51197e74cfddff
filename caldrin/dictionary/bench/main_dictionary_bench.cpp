// Building the main dictionary with its command twins and the merged
// criterion dictionary: every framework tool does it before its first window.
#include <benchmark/benchmark.h>

#include <memory>

#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/standalone_globals.h"

using namespace qx::caldrin;

namespace {

void BuildMainDictionary(benchmark::State& state) {
    const StandaloneGlobals globals;
    for (auto _ : state) {
        MainDictionary main;
        PropAGSDictionary ags;
        main.MergeFrom(ags);
        benchmark::DoNotOptimize(main.names().size());
    }
}
BENCHMARK(BuildMainDictionary)->Unit(benchmark::kMillisecond);

}  // namespace
