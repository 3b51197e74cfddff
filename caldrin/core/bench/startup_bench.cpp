// What Caldrin builds before its window shows anything: the main dictionary
// with the criterion dictionary merged, the KV2200 and clock dictionaries,
// the request schedule and the whole settings list.
#include <benchmark/benchmark.h>

#include <memory>

#include "caldrin/core/request_schedule.h"
#include "caldrin/core/settings_list.h"
#include "caldrin/dictionary/clock_dictionary.h"
#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/standalone_globals.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"

using namespace qx::caldrin;

using namespace qx::toolkit;

namespace {

// Each iteration rebuilds the parser, scheduler, dictionaries, scheduled requests and settings
// list from nothing; only the globals are built once, outside the timed loop.
void BuildEverythingBeforeTheWindow(benchmark::State& state) {
    StandaloneGlobals globals(0x90);
    for (auto _ : state) {
        QXMasterParser master{nullptr};
        MessageSender scheduler{nullptr};
        // Points the shared globals at this iteration's parser; it is cleared at the end because
        // master is destroyed when the iteration ends.
        globals.globals.master_parser = &master;
        MainDictionary main;
        PropAGSDictionary ags;
        main.MergeFrom(ags);
        KV2200Dictionary kv2200;
        ClockDictionary clock;
        auto clock_item = clock.LookupForParents("Clock_All", {});
        // The vector owns the senders while the scheduler holds only raw pointers to them, so they
        // stay alive through Build.
        std::vector<std::unique_ptr<qx::caldrin::TargetSender>> requests;
        for (const auto& r : qx::caldrin::ModuleRequests(KV2200AlarmCatalog())) {
            requests.push_back(qx::caldrin::Schedule(scheduler, globals.target, r));
        }
        ItemList list(ItemList::Form::kReport, {});
        qx::caldrin::SettingsList::Sources s;
        s.list = &list;
        s.kv2200 = &kv2200;
        s.main = &main;
        s.parser = &master;
        s.scheduler = &scheduler;
        s.target = &globals.target;
        s.default_address = &globals.globals.default_address;
        qx::caldrin::SettingsList settings(s);
        settings.Build();
        // Using the row count keeps the whole build from being optimized away.
        benchmark::DoNotOptimize(list.RowCount());
        globals.globals.master_parser = nullptr;
    }
}
BENCHMARK(BuildEverythingBeforeTheWindow)->Unit(benchmark::kMillisecond);

}  // namespace
