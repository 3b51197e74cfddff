// Caldrin against a KV2200 that stops answering: the window must not go on
// showing what the module said before, nor judge the module by it. Its own
// test program: one tool application per process.
#include <QElapsedTimer>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "caldrin/app/tests/bench_window.h"
#include "tests/kit/scratch.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/target_watch.h"
#include "toolkit/ui/program_log.h"
#include "toolkit/ui/sniff_box.h"

using namespace std::chrono_literals;

using namespace qx::toolkit;

namespace qx::caldrin::test {
namespace {

using qx::kit::Patient;
using qx::rig::WaitFor;

bool Logged(const std::string& line) {
    const auto lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

Datum* FindIn(Datum* item, const std::string& title) {
    if (item->GetTitle() == title) {
        return item;
    }
    for (Datum* child : item->GetChildren()) {
        if (Datum* found = FindIn(child, title)) {
            return found;
        }
    }
    return nullptr;
}

// Within a few seconds of the module's silence the window says so, every
// value it showed reads as not available and nothing that acts on them is
// offered; once the module answers again the window says so, the values
// come back and so do the controls.
TEST_F(BenchWindowTest, AModuleThatStopsAnsweringIsSeenToHaveStopped) {
    ASSERT_NO_FATAL_FAILURE(Open("68 68"));
    const std::string title = "Resistive Sensor 1 Instance";
    const auto value = [&] {
        auto lock = LockModel();
        for (Datum* row : dialog->settings().rows()) {
            if (Datum* item = FindIn(row, title)) {
                return item->FormatValue();
            }
        }
        return std::string("(no such item)");
    };
    ASSERT_TRUE(WaitFor([&] { return value() == "0"; }, 60s)) << value();
    ASSERT_TRUE(
        WaitFor([&] { return Edit(CaldrinDlg::kClock).find(':') != std::string::npos; }, 30s))
        << Edit(CaldrinDlg::kClock);
    ItemList& list = dialog->list();
    std::vector<int> shown;  // rows that showed a value of the module
    // The rows show what came at the window's next refresh, which a loaded
    // machine may hold back a moment behind the value itself.
    ASSERT_TRUE(WaitFor(
        [&] {
            shown.clear();
            for (int r = 0; r < list.RowCount(); ++r) {
                const std::string text = list.ViewOf(r).value;
                if (!text.empty() && text != "N/D") {
                    shown.push_back(r);
                }
            }
            return !shown.empty();
        },
        30s));
    qx::kit::ScratchDir dir;
    const std::string clone = dir / "coach.qcf";
    std::ofstream(clone, std::ios::binary) << ":SET " << title << "=0\r\n";

    module.SetSilent(true);
    QElapsedTimer silent;
    silent.start();
    ASSERT_TRUE(WaitFor([] { return Logged(TargetQuietWatch::kQuietLine); }, 30s));
    EXPECT_LT(silent.elapsed(), Patient(8s).count()) << "said within a few seconds";
    // The window's views follow on their own refreshes: waited for.
    EXPECT_TRUE(WaitFor([&] { return value() == "N/D"; })) << value();
    EXPECT_TRUE(WaitFor([&] { return Edit(CaldrinDlg::kClock) == "---"; }))
        << Edit(CaldrinDlg::kClock);
    EXPECT_TRUE(WaitFor([&] {
        return std::all_of(shown.begin(), shown.end(),
                           [&](int r) { return list.ViewOf(r).value == "N/D"; });
    }));
    for (int r : shown) {
        EXPECT_EQ(list.ViewOf(r).value, "N/D") << list.ViewOf(r).description;
    }
    // The frame view no longer shows what the module last sent as current.
    const QTreeWidget& frames = *dialog->sniffView();
    ASSERT_GT(frames.topLevelItemCount(), 0);
    const auto frameShown = [&](int r) {
        return frames.topLevelItem(r)->text(1).trimmed() == QStringLiteral("N/D");
    };
    EXPECT_TRUE(WaitFor([&] {
        for (int r = 0; r < frames.topLevelItemCount(); ++r) {
            if (!frameShown(r)) {
                return false;
            }
        }
        return true;
    }));
    for (int r = 0; r < frames.topLevelItemCount(); ++r) {
        EXPECT_TRUE(frameShown(r)) << frames.topLevelItem(r)->text(0).toStdString();
    }

    // Nothing that acts on the module's values is offered meanwhile: no
    // compare, save, load or reboot; Done is.
    const auto offered = [&](int id) { return qx::rig::FindById(*dialog, id)->isEnabled(); };
    const int acting[] = {CaldrinDlg::kCompare, CaldrinDlg::kSave, CaldrinDlg::kLoad,
                          CaldrinDlg::kReboot};
    const auto noneOffered = [&] {
        return std::none_of(std::begin(acting), std::end(acting), offered);
    };
    EXPECT_TRUE(WaitFor(noneOffered));
    for (const int id : acting) {
        EXPECT_FALSE(offered(id)) << id;
    }
    EXPECT_TRUE(offered(CaldrinDlg::kDone));

    module.SetSilent(false);
    EXPECT_TRUE(WaitFor([] { return Logged(TargetQuietWatch::kBackLine); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return value() == "0"; }, 60s)) << value();
    EXPECT_TRUE(
        WaitFor([&] { return std::all_of(std::begin(acting), std::end(acting), offered); }));
    for (const int id : acting) {
        EXPECT_TRUE(offered(id)) << id;
    }

    // And a compare now judges the module as it is.
    files.Answer(clone);
    ASSERT_TRUE(qx::rig::Click(qx::rig::FindById(*dialog, CaldrinDlg::kCompare)));
    ASSERT_TRUE(WaitFor([] { return Logged("Done: FAIL") || Logged("Done: PASS"); }, 60s))
        << ::testing::PrintToString(LogLines());
    EXPECT_TRUE(Logged("Done: PASS")) << ::testing::PrintToString(LogLines());
}

}  // namespace
}  // namespace qx::caldrin::test
