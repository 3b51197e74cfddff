// Frames per second through the bus service's intake with the script
// variables as its sink: no variables, 100 that the frame does not match,
// and 100 of which ten match.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/mailslot_root.h"
#include "hub/script/rvc_datum.h"
#include "hub/script/script_engine.h"
#include "hub/script/tests/quiet_script_ui.h"
#include "platform/settings.h"

namespace qx::hub {

namespace {

const MailslotRootForTests tempDir;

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

    rvc::RawFrameRecord record;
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

// One 100 ms tick of an idle script with 100 visible variables, after the
// 200 frames that 2,000 frames/s bring in a tick have changed all of them:
// the engine's step and the rows it hands the window to redraw.
void BM_TickWithChangingVariables(benchmark::State& state) {
    DatumList variables;
    QuietScriptHost host;
    QuietScriptUi ui;
    qx::platform::FakeClock clock;
    ScriptEngine engine(variables, host, ui, clock);
    const std::string path = tempDir.path() + "/bench.scr";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fputs("ONEVENT hot [V0 == 1000] {\"hot\nIDLE\n", file);
        std::fclose(file);
    }
    engine.Start(path, "", 0x45);
    for (int i = 0; i < 100; ++i) {
        engine.ExecuteLine("MONITOR V" + std::to_string(i) + " 1FF" + std::to_string(10 + i % 50) +
                           ":" + std::to_string(i / 50) + " [W2 *0.1] \"Value " +
                           std::to_string(i) + "\"");
    }
    clock.AdvanceMs(100);
    engine.Tick();
    bool rebuild = false;
    engine.TakeRowUpdates(&rebuild);
    rvc::CookedFrameRecord record{};
    record.length = 8;
    std::uint16_t value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int f = 0; f < 200; ++f) {
            record.dgn = 0x1FF10 + static_cast<std::uint32_t>(f % 50);
            record.data[0] = static_cast<std::uint8_t>((f / 50) % 2);
            ++value;
            record.data[1] = static_cast<std::uint8_t>(value);
            record.data[2] = static_cast<std::uint8_t>(value >> 8 & 0x7F);
            variables.OnFrame(record);
        }
        state.ResumeTiming();
        clock.AdvanceMs(100);
        engine.Tick();
        benchmark::DoNotOptimize(engine.TakeRowUpdates(&rebuild));
    }
}

BENCHMARK(BM_TickWithChangingVariables)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace qx::hub
