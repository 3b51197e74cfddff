// One pump tick drains a burst of 2,000 frame records: the dispatcher and
// the decoder for a mix of status frames, as a busy bus delivers them.
#include <benchmark/benchmark.h>

#include "brisel/core/kv214_session.h"
#include "brisel/core/tests/brisel_fixture.h"

namespace {

class NullView : public qx::brisel::MainView {
  public:
    void WriteLog(const std::string&) override {}
    Answer AskUnlock() override { return Answer::No; }
    void ShowUnlockAttempt() override {}
    void UpdateButtons() override {}
};

void BM_PumpBurstOf2000(benchmark::State& state) {
    const std::vector<std::vector<std::uint8_t>> mix = {
        qx::brisel::test::CookedRecord(0xEFF9, {0xF0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}),
        qx::brisel::test::CookedRecord(0x1FFDC, {1, 2, 3, 4, 5, 6, 7, 8}),
        qx::brisel::test::CookedRecord(0x1FFB7, {1, 50, 100, 3, 0, 151, 0, 0xFF}),
        qx::brisel::test::CookedRecord(0x1FEFE, {1, 0xF5, 0xFF, 1, 2, 3, 4, 5}),
    };
    qx::brisel::test::FakeHub hub;
    NullView view;
    qx::brisel::Kv214Session main(hub, view, qx::brisel::MainConfig{{0xFA, 0xFA}, "KV2bench", {}});
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 2000; ++i) {
            hub.Queue(mix[i % mix.size()]);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(main.Pump());
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PumpBurstOf2000)->Unit(benchmark::kMicrosecond);

}  // namespace
