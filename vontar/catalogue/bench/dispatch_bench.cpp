// How long one received frame takes to reach the catalogue's items.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vontar/catalogue/catalogue.h"
#include "vontar/items/report_item.h"

namespace {

// Times DispatchFrame on a fully built catalogue; the setup before the loop is not timed.
void BM_DispatchChannelPage(benchmark::State& state) {
    qx::vontar::VontarContext context;
    context.targetAddress = 0x80;
    qx::vontar::BuildCatalogue(context);
    std::uint8_t frame[8] = {0x1A, 0x01, 0x53, 0xFF, 0x00, 25, 128, 15};
    for (auto _ : state) {
        // Cycles byte 1 through 1 to 10, so successive iterations dispatch different frames.
        frame[1] = static_cast<std::uint8_t>(frame[1] % 10 + 1);
        qx::vontar::DispatchFrame(context, 0xEFF9, frame);
        // Keeps the dispatch's writes from being optimized away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DispatchChannelPage);

void BM_DispatchUnwatchedDgn(benchmark::State& state) {
    qx::vontar::VontarContext context;
    context.targetAddress = 0x80;
    qx::vontar::BuildCatalogue(context);
    const std::uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        // Uses 0x1FFFF, which appears in no row's monitor spec, with the same setup as above.
        qx::vontar::DispatchFrame(context, 0x1FFFF, frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DispatchUnwatchedDgn);

}  // namespace
