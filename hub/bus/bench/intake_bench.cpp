// Frames per second from a conduit's hand-over through intake and the
// modules' filters onto real mailslots, with 1 and 8 modules registered.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/mailslot_root.h"
#include "platform/mailslot.h"
#include "platform/settings.h"

namespace qx::hub {

namespace {

using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;

const MailslotRootForTests tempDir;

struct Module {
    std::unique_ptr<MailslotReader> slot;
    std::unique_ptr<MailslotWriter> hub;
};

void Drain(std::vector<Module>& modules) {
    for (auto& module : modules) {
        while (module.slot->Read()) {
        }
    }
}

void BM_IntakeToModules(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    qx::platform::SettingsStore settings(tempDir.path() + "/registry.txt");
    ConsoleOutput console;
    RVCManager::Options options;
    options.startPoll = false;
    RVCManager manager(settings, console, options);

    std::vector<Module> modules(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string name = "BENCH" + std::to_string(i);
        Module& module = modules[static_cast<std::size_t>(i)];
        module.slot = MailslotReader::Create(mailslot::ClientSlotName(name));
        module.hub = MailslotWriter::Open(mailslot::kServerSlotName);
        const auto reg = mailslot::EncodeRegisterClient(name);
        module.hub->Write(reg.data(), reg.size());
        manager.PollMailslot();
        const auto token = mailslot::DecodeClientRegistered(*module.slot->Read());
        const auto filter =
            mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, token.value_or(0), 0xFF);
        module.hub->Write(filter.data(), filter.size());
        manager.PollMailslot();
    }
    Drain(modules);

    rvc::RawFrameRecord record;
    record.dgn = 0x1FFB7;
    record.source = 0x42;
    record.length = 8;
    record.priority = 6;
    record.data = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint64_t frames = 0;
    for (auto _ : state) {
        ++record.timestamp;
        manager.InputFrame(record);
        if (++frames % 512 == 0) {
            // The modules read in their own processes; not part of the cost.
            state.PauseTiming();
            Drain(modules);
            state.ResumeTiming();
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Drain(modules);
}

BENCHMARK(BM_IntakeToModules)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace qx::hub
