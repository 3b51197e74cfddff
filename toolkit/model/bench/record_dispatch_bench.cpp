// Records per second from the tool's slot to its data items, with 1,500
// items registered (a saturated bus carries about 1,900 frames per second).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tests/link_fixture.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/tests/model_fixture.h"

namespace qx::toolkit {

namespace {

// Builds a hub on a fake mailslot, registers 1,500 items with one master parser, then times only
// how long Poll takes to dispatch each batch of 1,000 records.
void BM_RecordDispatch1500Items(benchmark::State& state) {
    LinkMailslotRoot root;
    ModelGlobals g;
    FakeHub fake;
    HubConnection::Options manual;
    // With no worker, the hub moves records only when this function calls Poll.
    manual.start_worker = false;
    HubConnection hub(g.globals, "BENCH", manual);
    g.globals.hub = &hub;
    QXMasterParser master(&hub);
    g.globals.master_parser = &master;
    // The hub is registered with the fake and delivery is enabled before any record is fed.
    fake.Next();
    fake.Send(hub.module_name(), mailslot::EncodeClientRegistered(1));
    hub.Poll();
    hub.EnableDelivery();

    // 1,500 items over 150 DGNs and 10 instances each, as a dictionary makes them.
    std::vector<std::unique_ptr<SpecByInstance>> specs;
    std::vector<std::unique_ptr<Datum>> items;
    for (int i = 0; i < 1500; ++i) {
        // DGN 0x1FE00 plus i % 150 and instance byte i / 150 give each DGN ten instances: i = 151
        // gives DGN 0x1FE01, instance 1.
        const DgnRef dgn =
            ResolveDgnRef(g.broadcast_record, 0x1FE00u + static_cast<std::uint32_t>(i % 150));
        specs.push_back(std::make_unique<SpecByInstance>(
            &g.broadcast_record, dgn,
            std::vector<ByteRef>{Fixed(static_cast<std::uint8_t>(i / 150))},
            std::vector<ParamRef>{}, 0));
        if (i % 2 == 0) {
            items.push_back(std::make_unique<DatumByte>("b", 1 + i % 7, specs.back().get(),
                                                        g.makers->VmDecByte));
        } else {
            items.push_back(std::make_unique<DatumWord>("w", 1 + i % 6, specs.back().get(), nullptr,
                                                        g.makers->VmDecWord));
        }
        master.AddReceiver(items.back().get());
    }

    constexpr int kBatch = 1000;
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < kBatch; ++i) {
        const auto n = static_cast<std::uint8_t>(i);
        // The first data byte i % 10 stays within the instance bytes 0 to 9 the specs carry; n
        // wraps, so i = 300 gives 44.
        records.push_back(CookedRecord(0x1FE00u + static_cast<std::uint32_t>(i % 150), 0x40,
                                       {static_cast<std::uint8_t>(i % 10), n,
                                        static_cast<std::uint8_t>(n + 1), 3, 4, 5, 6, 7}));
    }
    for (auto _ : state) {
        // Feeding the fake is left out of the timing.
        state.PauseTiming();
        for (const auto& r : records)
            fake.Send(hub.module_name(), r);
        state.ResumeTiming();
        hub.Poll();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The globals are reset before the hub and parser go out of scope with this function.
    g.globals.hub = nullptr;
    g.globals.master_parser = &g.master;
}
BENCHMARK(BM_RecordDispatch1500Items)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace qx::toolkit
