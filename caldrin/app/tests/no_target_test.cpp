// Caldrin started by the hub with no device selected (target 255): the
// window says so, the schedule's requests and an edited setting never reach
// the module, and the refused write is logged. Its own test program: one
// tool application per process.
#include <algorithm>
#include <array>

#include "caldrin/app/tests/bench_window.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/program_log.h"

using namespace std::chrono_literals;

using namespace qx::toolkit;

namespace qx::caldrin::test {
namespace {

using qx::rig::WaitFor;

std::size_t LogLinesWith(const std::string& text) {
    const auto lines = LogLines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(text) != std::string::npos;
    }));
}

TEST_F(BenchWindowTest, WithNoDeviceSelectedNothingReachesTheModule) {
    ASSERT_NO_FATAL_FAILURE(Open("255 255"));
    EXPECT_TRUE(WaitFor([&] {
        return Edit(CaldrinDlg::kProductId) == "No target device selected";
    })) << Edit(CaldrinDlg::kProductId);
    EXPECT_TRUE(WaitFor(
        [] { return LogLinesWith("No target device selected: nothing is sent to a module") > 0; }));
    const std::array<std::uint8_t, 8> criterion = module.criterion(7);

    // Edits as the list makes them, to the module and to every node: refused
    // before they are pending, and said.
    {
        auto lock = LockModel();
        for (const auto& [title, text] :
             {std::pair{"Resistive Sensor 1 Instance", "20"}, {"Enabled [007]", "Enabled"}}) {
            Datum* item = nullptr;
            for (Datum* row : dialog->settings().rows()) {
                if (row->GetTitle() == title) {
                    item = row;
                }
            }
            ASSERT_NE(item, nullptr) << title;
            EXPECT_FALSE(item->SetFromText(text)) << title;
        }
    }
    EXPECT_TRUE(WaitFor([] {
        return LogLinesWith(
                   "No target device selected: Resistive Sensor 1 Instance was not written.") > 0;
    }));

    // The schedule goes round more than its longest period (200 ticks; the
    // heartbeat counts every tenth).
    const auto beats = [&] { return app.globals().heartbeat.load(); };
    const auto first = beats();
    EXPECT_TRUE(WaitFor([&] { return beats() - first > 25; }, 60s));

    // No property request or write went out, to the module or to every
    // node, and the module's broadcasts are not shown as if they were the
    // selected device's (its clock).
    EXPECT_TRUE(bench.recorder().messages({.dgn = 0xEF00}).empty());
    EXPECT_TRUE(bench.recorder().messages({.dgn = 0x1FEFD}).empty());
    EXPECT_TRUE(module.properties().empty()) << module.properties().size() << " properties";
    EXPECT_EQ(module.criterion(7), criterion);
    EXPECT_EQ(Edit(CaldrinDlg::kClock), "---");
    EXPECT_EQ(Edit(CaldrinDlg::kProductId), "No target device selected");
    EXPECT_EQ(LogLinesWith("No target device selected: nothing is sent to a module"), 1u);
}

}  // namespace
}  // namespace qx::caldrin::test
