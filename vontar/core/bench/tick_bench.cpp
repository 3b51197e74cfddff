// One 250 ms tick with 100 records waiting: drain, dispatch, page upkeep,
// re-send pass and polls must stay far below the tick.
#include <benchmark/benchmark.h>

#include <deque>

#include "rvc/mailslot_protocol.h"
#include "vontar/core/px300_session.h"
#include "vontar/core/tests/queued_records.h"

using namespace qx::rvc;

namespace {

using Queue = qx::vontar::testing::QueuedRecords;

// A view whose calls all do nothing, so the measured tick includes no drawing; SelectedTab always
// reports tab 0.
struct NullView : qx::vontar::MainView {
    void ShowMessages(std::string_view) override {}
    void ShowProductId(std::string_view) override {}
    void EnableModuleControls() override {}
    void SetRebootEnabled(bool) override {}
    void ShowSerialRows(const std::vector<qx::vontar::ReportItem*>&) override {}
    int SelectedTab() const override { return 0; }
    void RefreshPage(int) override {}
    void ShowHubGone(std::string_view) override {}
};

// Runs each piece of deferred work at once, inside the call, so any work the tick schedules is
// timed as part of it.
struct Now : qx::vontar::Later {
    void After(int, std::function<void()> work) override { work(); }
};

// Drops every message meant for the hub, so the polls and re-sends the tick makes cost nothing
// beyond building them.
struct Sink : qx::vontar::HubWriter {
    void WriteToHub(std::span<const std::uint8_t>) override {}
};

void BM_TickWith100Records(benchmark::State& state) {
    qx::vontar::VontarContext context;
    context.targetAddress = 0x80;
    Sink sink;
    context.hub = &sink;
    qx::vontar::Catalogue catalogue = qx::vontar::BuildCatalogue(context);
    Queue queue;
    NullView view;
    Now now;
    qx::vontar::Px300Session logic(context, catalogue, queue, view, now);
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < 100; ++i) {
        CookedFrameRecord r;
        r.dgn = 0xEFF9;
        r.source = 0x80;
        r.length = 8;
        // Every record is the same 0x1A page frame from source 0x80, the target address, with the
        // channel byte cycling 1 to 10: i = 13 gives channel 4.
        const std::uint8_t data[8] = {
            0x1A, static_cast<std::uint8_t>(i % 10 + 1), 0x53, 0xFF, 0x00, 25, 128, 15};
        std::copy(std::begin(data), std::end(data), r.data.begin());
        std::vector<std::uint8_t> bytes(16);
        qx::mailslot::EncodeCooked(r, bytes);
        records.push_back(bytes);
    }
    for (auto _ : state) {
        // The queue is refilled outside the timing, so each pass measures only Tick draining the
        // same 100 encoded records.
        state.PauseTiming();
        queue.records.assign(records.begin(), records.end());
        state.ResumeTiming();
        logic.Tick();
    }
}
BENCHMARK(BM_TickWith100Records)->Unit(benchmark::kMillisecond);

}  // namespace
