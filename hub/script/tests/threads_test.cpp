// Frames reach the variables on adapter threads while the window thread
// makes, reads, changes and deletes them; run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <vector>

#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/mailslot_root.h"
#include "hub/script/script_language.h"
#include "hub/script/tests/adapter_threads.h"
#include "hub/script/tests/quiet_script_ui.h"
#include "platform/settings.h"

namespace qx::hub {

namespace {

const MailslotRootForTests scriptThreadsDir;

struct NullLog : ScriptLog {
    void AppendLine(std::string_view) override { ++lines; }
    int lines = 0;
};

TEST(ScriptVariablesThreads, FramesWhileTheWindowThreadChangesTheList) {
    ScriptBus bus(scriptThreadsDir.path(), "SCRIPTTHREADS");
    RVCManager& manager = bus.manager;
    DatumList& variables = bus.variables;

    AdapterThreads adapters(manager, 3, [](int, unsigned n) {
        const auto value = static_cast<std::uint8_t>(n % 250);
        return decltype(rvc::RawFrameRecord::data){1, value, 2, value, 3, 4, 5, 6};
    });

    ScriptRunState state;
    NullLog log;
    // SIMRX goes through the bus service, so the window thread takes the
    // intake lock and then the variables' lock, as the adapter threads do.
    QuietScriptHost host(&manager);
    qx::platform::FakeClock clock;
    ScriptLanguage language(variables, state, log, host, clock);
    int updates = 0;
    for (int round = 0; round < 200; ++round) {
        {
            auto vars = variables.Lock();
            vars.Add(std::make_shared<RVCDatumMonitor>("v 1FFFD:01 [B2]", true, nullptr));
            vars.Add(std::make_shared<RVCDatumMonitor>("w 1FFFD [W3] $%5.1F$", true, nullptr));
            vars.Add(std::make_shared<RVCDatumFormula>("f {V W +}"));
        }
        language.SimulateReceive("45 1FFFD 01 07 00 00");
        language.ExpandTags("[v] [w] [f]");
        language.EvaluateExpression("v == 7");
        {
            auto vars = variables.Lock();
            vars.FindDatum("F")->UpdateMean(vars);
            for (const auto& datum : vars.items()) {
                datum->FormatLine();
                datum->changed = false;
            }
            updates += vars.FindDatum("V")->updateCount;
            if (round % 2 == 0) {
                vars.Clear();
            }
        }
    }
    adapters.Stop();
    manager.RemoveScriptSink(&variables);
    EXPECT_GT(updates, 0);
    EXPECT_EQ(log.lines, 0);
}

}  // namespace

}  // namespace qx::hub
