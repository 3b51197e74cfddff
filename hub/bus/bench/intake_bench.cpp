// Frames per second from a conduit's hand-over through intake and the
// modules' filters onto real mailslots, with 1 and 8 modules registered,
// and with one module beside another that has stopped reading.
#include <benchmark/benchmark.h>

#include <cstdint>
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

// A hub's intake that the benchmark polls itself.
struct Intake {
    static RVCManager::Options Unpolled() {
        RVCManager::Options options;
        options.startPoll = false;
        return options;
    }
    qx::platform::SettingsStore settings{tempDir.path() + "/registry.txt"};
    ConsoleOutput console;
    RVCManager manager{settings, console, Unpolled()};
};

// Registers a module named `name` on `slot` with a filter of each code in
// `filters`, each for every source address.
Module Registered(RVCManager& manager, const std::string& name,
                  std::unique_ptr<MailslotReader> slot, const std::vector<std::uint8_t>& filters) {
    Module module{std::move(slot), MailslotWriter::Open(mailslot::kServerSlotName)};
    const auto reg = mailslot::EncodeRegisterClient(name);
    module.hub->Write(reg.data(), reg.size());
    manager.PollMailslot();
    const auto token = mailslot::DecodeClientRegistered(*module.slot->Read());
    for (const std::uint8_t code : filters) {
        const auto filter = mailslot::EncodeAddressFilterRequest(code, token.value_or(0), 0xFF);
        module.hub->Write(filter.data(), filter.size());
        manager.PollMailslot();
    }
    return module;
}

rvc::RawFrameRecord BenchFrame() {
    rvc::RawFrameRecord record;
    record.dgn = 0x1FFB7;
    record.source = 0x42;
    record.length = 8;
    record.priority = 6;
    record.data = {1, 2, 3, 4, 5, 6, 7, 8};
    return record;
}

// The timed loop: one frame an iteration into intake, and `modules`
// drained now and then outside the timing.
void FeedFrames(benchmark::State& state, RVCManager& manager, std::vector<Module>& modules) {
    rvc::RawFrameRecord record = BenchFrame();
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

void BM_IntakeToModules(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    Intake intake;
    RVCManager& manager = intake.manager;

    std::vector<Module> modules;
    for (int i = 0; i < count; ++i) {
        const std::string name = "BENCH" + std::to_string(i);
        modules.push_back(Registered(manager, name,
                                     MailslotReader::Create(mailslot::ClientSlotName(name)),
                                     {mailslot::kAddSAFilter}));
    }
    Drain(modules);

    FeedFrames(state, manager, modules);
}

// The cost of a frame to a reading module while another module, registered
// with five filters, has stopped reading: its slot is full, so each of its
// records is dropped without a wait (a wait would cost 5 ms a filter).
void BM_IntakeBesideAStalledModule(benchmark::State& state) {
    Intake intake;
    RVCManager& manager = intake.manager;

    std::vector<Module> reading;
    reading.push_back(Registered(manager, "READER",
                                 MailslotReader::Create(mailslot::ClientSlotName("READER")),
                                 {mailslot::kAddRawFilter}));
    MailslotReader::Options tiny;
    tiny.maxQueuedMessages = 1;
    const Module stalled = Registered(
        manager, "STALLED", MailslotReader::Create(mailslot::ClientSlotName("STALLED"), tiny),
        {mailslot::kAddRawFilter, mailslot::kAddRawFilter, mailslot::kAddRawFilter,
         mailslot::kAddRawFilter, mailslot::kAddSAFilter});
    Drain(reading);

    FeedFrames(state, manager, reading);
}

BENCHMARK(BM_IntakeToModules)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntakeBesideAStalledModule)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace qx::hub
