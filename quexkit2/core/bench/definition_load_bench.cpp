// Loading a definition of 2,000 lines, as the main window does while it
// opens: settings with selections and scaled values, report values under
// parent rows, instance links and periodic senders.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "quexkit2/core/module_definition.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/tests/model_fixture.h"

using namespace qx::toolkit;

namespace {

// Each pass adds four lines, so 499 passes give 1996 lines; with the two header lines and the two
// SEND lines that makes 2000.
std::string Definition2000() {
    std::string text = "SOURCEADDRESS F9\nKEY \"Live values\"\n";
    for (int i = 0; i < 499; ++i) {
        const std::string n = std::to_string(i);
        text += "SET 8 \"Mode " + n +
                "\" \"#0=Off#1=Low#2=High\" \"0EF## 02 2\" \"0EFF9:82 [B2]\" 1 0\n";
        text += "SET 16 \"Level " + n + "\" \"%.1f V\" \"1FEF0 01 2\" \"1FEF1:01 [B2]\" 0.1 0\n";
        text +=
            "REP 2 \"Fault " + n + "\" \"\" \"0EFF9:81 [B37]\" \"Yes\" \"No\" \"Live values\"\n";
        text += "INST \"Level " + n + "\" \"1FEF1 [B1]\"\n";
    }
    text += "SEND1 FF 0EF## 80 FF FF FF FF FF FF FF\n";
    text += "SEND5 FF 1FFFF 01 02 03 04 05 06 07 08\n";
    return text;
}

void BM_Load2000LineDefinition(benchmark::State& state) {
    const std::string text = Definition2000();
    // The text is built once outside the timed loop. Each iteration makes fresh globals, a fresh
    // sender and a fresh definition, so no state carries from one load into the next.
    for (auto _ : state) {
        ModelGlobals g(0x11);
        MessageSender scheduler(nullptr);
        g.globals.message_sender = &scheduler;
        qx::quexkit2::ModuleDefinition definition;
        std::istringstream in(text);
        qx::quexkit2::LoadModuleDefinition(in, definition);
        // Using the row count keeps the load from being optimized away.
        benchmark::DoNotOptimize(definition.settings_rows().size());
    }
}
BENCHMARK(BM_Load2000LineDefinition)->Unit(benchmark::kMillisecond);

}  // namespace
