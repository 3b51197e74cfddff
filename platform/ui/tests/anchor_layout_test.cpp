// Anchored controls below their template's size: how far a layout can
// shrink before controls meet, leave the client area or lose their use; and
// a resizing dialog whose template is taller than the screen.
#include "platform/ui/anchor_layout.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog_units.h"
#include "platform/ui/resizing_dialog.h"
#include "tests/support/ui/qt_rig.h"
#include "tests/support/ui/screen_fit.h"

namespace qx::platform {
namespace {

AnchoredControl Control(QRect rect, std::uint32_t flags, QSize least = {}) {
    return {rect, ShareOf(flags), least};
}

TEST(AnchorFloor, StopsWhereControlsWouldMeetLeaveOrLoseTheirUse) {
    const QSize size(400, 300);
    const struct {
        const char* what;
        std::vector<AnchoredControl> controls;
        QSize floor;
    } cases[] = {
        {"nothing anchored: as far as the controls reach",
         {Control({10, 10, 100, 20}, 0), Control({10, 40, 50, 200}, 0)},
         {110, 240}},
        {"a list that stretches keeps its least extent",
         {Control({10, 10, 380, 200}, kAnchorStretchRight | kAnchorStretchDown, {100, 80})},
         {120, 180}},
        {"a button that moves down stops at the fixed one above it",
         {Control({10, 10, 80, 100}, 0), Control({10, 250, 80, 20}, kAnchorMoveDown)},
         {90, 160}},
        {"a button that moves right stops at the edit beside it",
         {Control({10, 10, 200, 20}, 0), Control({300, 10, 80, 20}, kAnchorMoveRight)},
         {310, 30}},
        {"a frame and what it holds overlap already: no concern",
         {Control({5, 5, 390, 290}, kAnchorStretchRight | kAnchorStretchDown, {50, 50}),
          Control({20, 20, 60, 20}, 0)},
         {80, 60}},
        {"stacked lists without anchors keep their places",
         {Control({10, 10, 380, 100}, 0, {0, 50}), Control({10, 120, 380, 170}, 0, {0, 85})},
         {390, 290}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnchorFloor(c.controls, size), c.floor) << c.what;
    }
    // The stacked lists with shares: the upper one's bottom and the lower
    // one's top move by half the change, so both shrink.
    const std::vector<AnchoredControl> shared = {
        {{10, 10, 380, 100}, EdgeShare{.right = 1, .bottom = 0.5}, {0, 50}},
        {{10, 120, 380, 170}, EdgeShare{.top = 0.5, .right = 1, .bottom = 1}, {0, 85}},
    };
    const QSize floor = AnchorFloor(shared, size);
    EXPECT_EQ(floor.height(), 200);
    EXPECT_TRUE(AnchorsFit(shared, size, floor));
    EXPECT_FALSE(AnchorsFit(shared, size, floor - QSize(0, 1)));
}

// A template taller than any laptop: a log that stretches, a button row
// under it that follows the bottom edge, a button that keeps to the right.
class TallDialog : public CResizingDialog {
  public:
    explicit TallDialog(SettingsStore& store) : CResizingDialog(102, nullptr, store, "Test") {
        SetTemplateSize(300, 400);
        SetRememberSize(false);
        PlaceControl(client(), new QListWidget, 1006, 7, 7, 286, 360);
        PlaceControl(client(), new QPushButton("Save"), 1018, 7, 375, 60, 14);
        PlaceControl(client(), new QPushButton("Done"), 1, 233, 375, 60, 14);
        AddAnchor(1006, kStretchRight | kStretchDown);
        AddAnchor(1018, kMoveDown);
        AddAnchor(1, kMoveRight | kMoveDown);
    }
};

class ResizingDialogFit : public qx::rig::QtTest {
  protected:
    SettingsStore store{std::string()};
};

TEST_F(ResizingDialogFit, ATallTemplateOpensWithinTheScreenAndScrollsBelowItsFloor) {
    TallDialog dialog(store);
    ASSERT_TRUE(qx::rig::ShowActive(dialog));
    ASSERT_GT(DluSize(300, 400).height(), qx::rig::kLaptopFrameRoom.height());
    EXPECT_EQ(qx::rig::FitProblems(dialog), std::vector<std::string>{});
    EXPECT_EQ(dialog.minimumSize(), dialog.size()) << "never smaller than it opened";
    EXPECT_EQ(dialog.client()->size(), dialog.size()) << "no scroll bar while it fits";

    // Forced smaller than its controls can go (a smaller screen, a window
    // manager that ignores the minimum): they stay laid out at the floor,
    // apart, and the client area scrolls to each.
    dialog.setMinimumSize(0, 0);
    dialog.resize(dialog.layoutFloor() - QSize(100, 100));
    QWidget* done = FindControl(dialog.client(), 1);
    ASSERT_TRUE(qx::rig::WaitFor([&] { return dialog.client()->size() == dialog.layoutFloor(); }))
        << dialog.client()->width() << " x " << dialog.client()->height();
    const std::vector<std::string> hidden = qx::rig::FitProblems(dialog);
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), "QPushButton 1 is out of sight"),
              hidden.end());
    for (const std::string& problem : hidden) {
        EXPECT_EQ(problem.find("overlap"), std::string::npos) << problem;
    }
    dialog.findChild<QScrollArea*>()->ensureWidgetVisible(done);
    EXPECT_TRUE(qx::rig::Click(done));
}

}  // namespace
}  // namespace qx::platform
