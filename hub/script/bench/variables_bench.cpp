// Frames per second through the bus service's intake with the script
// variables as its sink: no variables, 100 that the frame does not match,
// and 100 of which ten match.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/mailslot_root.h"
#include "hub/script/rvc_datum.h"
#include "platform/settings.h"

namespace {

const MailslotRootForTests tempDir("/tmp/qx-script-bench-XXXXXX");

void BM_IntakeWithVariables(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto matching = static_cast<int>(state.range(1));
    qx::platform::SettingsStore settings(tempDir.path() + "/registry.txt");
    ConsoleOutput console;
    RVCManager::Options options;
    options.startPoll = false;
    RVCManager manager(settings, console, options);
    DatumList variables;
    manager.AddScriptSink(&variables);
    {
        auto vars = variables.Lock();
        for (int i = 0; i < count; ++i) {
            // The matching ones follow the frame's DGN and instance; the
            // others watch other DGNs of the same family.
            const std::string dgn = i < matching ? "1FFB7:01" : "1FF" + std::to_string(10 + i);
            vars.Add(std::make_shared<RVCDatumMonitor>(
                "V" + std::to_string(i) + " " + dgn + " [W2 *0.1]", true, nullptr));
        }
    }

    RawFrameRecord record;
    record.dgn = 0x1FFB7;
    record.source = 0x42;
    record.length = 8;
    record.priority = 6;
    record.data = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        ++record.timestamp;
        record.data[1] = static_cast<std::uint8_t>(record.timestamp);
        manager.InputFrame(record);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    manager.RemoveScriptSink(&variables);
}

BENCHMARK(BM_IntakeWithVariables)
    ->Args({0, 0})
    ->Args({100, 0})
    ->Args({100, 10})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
