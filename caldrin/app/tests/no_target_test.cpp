// Caldrin started by the hub with no device selected (target 255): the
// window says so, the schedule's requests and an edited setting never reach
// the module, and the refused write is logged. Its own test program: one
// tool application per process.
#include <algorithm>

#include "caldrin/app/tests/bench_window.h"
#include "toolkit/link/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/program_log.h"

namespace caldrin::test {
namespace {

using qx::rig::Patient;
using qx::rig::WaitFor;

std::size_t LogLinesWith(const std::string& text) {
    const auto lines = LogLines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(text) != std::string::npos;
    }));
}

TEST_F(BenchWindowTest, WithNoDeviceSelectedNothingReachesTheModule) {
    ASSERT_NO_FATAL_FAILURE(Open("255 255"));
    EXPECT_EQ(Edit(CaldrinDlg::kProductId), "No target device selected");
    EXPECT_TRUE(WaitFor([] {
        return LogLinesWith("No target device is selected: nothing is sent to a module") > 0;
    }));

    // An edit as the list makes it: the write is refused and said once.
    Datum* item = nullptr;
    {
        auto lock = LockModel();
        for (Datum* row : dialog->settings().rows()) {
            if (row->GetTitle() == "Resistive Sensor 1 Instance") {
                item = row;
            }
        }
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->SetFromText("20"));
    }
    EXPECT_TRUE(WaitFor([] { return LogLinesWith("No target device is selected: the frame") > 0; },
                        Patient(20s)));

    // The schedule goes round more than its longest period (200 ticks; the
    // heartbeat counts every tenth).
    const auto beats = [&] { return app.globals().heartbeat.load(); };
    const auto first = beats();
    EXPECT_TRUE(WaitFor([&] { return beats() - first > 25; }, Patient(60s)));

    // No property request or write went out, to the module or to every node.
    EXPECT_TRUE(bench.recorder().messages({.dgn = 0xEF00}).empty());
    EXPECT_TRUE(module.properties().empty()) << module.properties().size() << " properties";
    EXPECT_EQ(Edit(CaldrinDlg::kProductId), "No target device selected");
    EXPECT_EQ(LogLinesWith("No target device is selected: nothing is sent to a module"), 1u);
    EXPECT_EQ(LogLinesWith("No target device is selected: the frame"), 1u);
}

}  // namespace
}  // namespace caldrin::test
