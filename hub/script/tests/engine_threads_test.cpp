// The engine on the window thread while adapter threads feed frames through
// the bus service: a script defines variables, formulas and events, reads
// them, loops (which frees them) and is closed and started again; run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/mailslot_root.h"
#include "hub/script/script_engine.h"
#include "hub/script/tests/adapter_threads.h"
#include "hub/script/tests/quiet_script_ui.h"
#include "platform/settings.h"

namespace qx::hub {

namespace {

// Built once at namespace scope, so the test uses its path both as the folder for the bus and as
// the place to write the script.
const MailslotRootForTests tempDir;

TEST(ScriptEngineThreads, DefinesLoopsAndClosesWhileAdapterThreadsFeedFrames) {
    ScriptBus bus(tempDir.path(), "ENGINETHREADS");
    RVCManager& manager = bus.manager;
    DatumList& variables = bus.variables;

    const std::string script = tempDir.path() + "/loop.scp";
    std::ofstream(script, std::ios::binary) << "DEFINE x 1FFFD:01 [B2]\n"
                                               "MONITOR v 1FFFD:02 [B2] \"Volts\"\n"
                                               "MONITOR w 1FFFD:03 [W2] $%5.1F$ \"Watts\"\n"
                                               "FORMULA f {X V +}\n"
                                               "ONEVENT seen [v == 7] {\"seven [v] [w]}\n"
                                               "SIMRX 45 1FFFD 02 07 00 00\n"
                                               "UPDATEMEAN f\n"
                                               "IF [x == 3] {\"three}\n"
                                               "LOOP\n";

    // Instances 1 to 3 of 0x1FFFD, their bytes 2 and 3 counting.
    AdapterThreads adapters(manager, 3, [](int t, unsigned n) {
        // n % 10 makes data bytes 1 and 2 run through 0 to 9 as frames go by. The value 7 keeps
        // returning, so the ONEVENT test "v == 7" can also fire from adapter frames.
        const auto value = static_cast<std::uint8_t>(n % 10);
        return decltype(rvc::RawFrameRecord::data){
            static_cast<std::uint8_t>(1 + t), value, value, 0, 4, 5, 6, 7};
    });

    QuietScriptHost host(&manager);
    QuietScriptUi ui;
    qx::platform::FakeClock clock;
    ScriptEngine engine(variables, host, ui, clock);
    std::size_t rows = 0;
    // Even runs abort and tick once before closing, while odd runs close straight out of the
    // running loop. Both shutdown paths therefore meet the adapter threads.
    for (int run = 0; run < 4; ++run) {
        engine.Start(script, "", 0x45);
        for (int tick = 0; tick < 150; ++tick) {
            // The fake clock moves only here, one tick length per Tick, so script timing follows
            // the loop count and not real time.
            clock.AdvanceMs(ScriptEngine::kTickMs);
            engine.Tick();
            bool rebuild = false;
            // Row updates are counted over all runs; the rebuild flag is taken but not checked.
            rows += engine.TakeRowUpdates(&rebuild).size();
        }
        if (run % 2 == 0) {
            engine.Abort();
            engine.Tick();
        }
        engine.Close();
    }
    // The adapter threads are stopped before the variables stop being a script sink, so no frame
    // is being fed while the sink is removed.
    adapters.Stop();
    manager.RemoveScriptSink(&variables);
    EXPECT_GT(rows, 0u);
    bool seven = false;
    for (const std::string& line : engine.logLines()) {
        // rfind at position 0 is a starts-with test, so only lines beginning with "seven" count.
        seven = seven || line.rfind("seven", 0) == 0;
    }
    EXPECT_TRUE(seven);
    // After the last Close, the list must be empty, so closing left none of the script's variables
    // behind.
    EXPECT_EQ(variables.Lock().items().size(), 0u);
}

}  // namespace

}  // namespace qx::hub
