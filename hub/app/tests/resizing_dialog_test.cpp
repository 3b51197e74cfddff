// The resizing dialog base: anchors, minimum size, the size grip and the
// size kept in the application profile.
#include "platform/ui/resizing_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "platform/tests/scratch.h"
#include "platform/ui/dialog_units.h"

namespace qx::hub {

namespace {

using qx::kit::ScratchDir;
using qx::platform::SettingsStore;

// One control for each kind of anchor, and an anchor whose control is
// missing.
class AnchoredDialog : public platform::CResizingDialog {
  public:
    // Lays seven 15 by 15 labels side by side at y 5, each 20 dialog units right of the one before
    // (x 5, 25, 45 and on), with ids 10 to 16, so control 10+i carries flags[i]; for example, id
    // 11 sits at DluRect(25, 5, 15, 15) with kMoveRight.
    AnchoredDialog(SettingsStore& store, bool remember)
        : platform::CResizingDialog(221, nullptr, store) {
        // The template size is both the client's size on opening (checked against DluSize(200,
        // 100)) and the smallest size the window accepts.
        SetTemplateSize(200, 100);
        // With remember set, a size the window was resized to is written under the profile section
        // when the dialog closes.
        SetRememberSize(remember);
        // Entry 0 has no flags, so its control must never move; the combined entries show the two
        // axes are anchored independently of each other.
        const std::uint32_t flags[] = {0,
                                       kMoveRight,
                                       kMoveDown,
                                       kStretchRight,
                                       kStretchDown,
                                       kMoveRight | kMoveDown,
                                       kStretchRight | kStretchDown};
        for (int i = 0; i < 7; ++i) {
            platform::PlaceControl(client(), new QLabel(QStringLiteral("x")), 10 + i, 5 + 20 * i, 5,
                                   15, 15);
            AddAnchor(10 + i, flags[i]);
        }
        AddAnchor(99, kMoveRight);
    }
    // The rectangle is in the client's coordinates, found by id among the client's children.
    QRect Geometry(int id) const { return platform::FindControl(client(), id)->geometry(); }
};

// The 10 ms wait lets the resize events and the dialog's re-anchoring run before the test reads
// any geometry.
void ResizeAndSettle(QWidget& window, QSize size) {
    window.resize(size);
    QTest::qWait(10);
}

class ResizingDialogTest : public ::testing::Test {
  protected:
    ScratchDir dir;
    // The store's file sits under the scratch folder, so what a test writes stays in that folder.
    SettingsStore store{dir / "registry.txt"};
};

// The client grows by exactly what the window grows by, so each control's move or stretch equals
// that same 100 by 50.
TEST_F(ResizingDialogTest, AnchorsMoveAndStretchWithTheClientSize) {
    AnchoredDialog dialog(store, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.client()->size(), platform::DluSize(200, 100));
    // Baseline rectangles at the opening size, which every expectation below is taken from.
    QRect before[7];
    for (int i = 0; i < 7; ++i) {
        before[i] = dialog.Geometry(10 + i);
    }

    ResizeAndSettle(dialog, dialog.size() + QSize(100, 50));
    ASSERT_EQ(dialog.client()->size(), platform::DluSize(200, 100) + QSize(100, 50));
    // Move flags shift the whole rectangle; stretch flags push only its right or bottom edge, so
    // control 13 keeps its x and grows 100 wider.
    const QRect expected[7] = {
        before[0],
        before[1].translated(100, 0),
        before[2].translated(0, 50),
        before[3].adjusted(0, 0, 100, 0),
        before[4].adjusted(0, 0, 0, 50),
        before[5].translated(100, 50),
        before[6].adjusted(0, 0, 100, 50),
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(dialog.Geometry(10 + i), expected[i]) << "control " << 10 + i;
    }
    // Back again: every control where it began.
    ResizeAndSettle(dialog, dialog.size() - QSize(100, 50));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(dialog.Geometry(10 + i), before[i]) << "control " << 10 + i;
    }
}

// Asking for 50 by 30 less than the opening size is refused outright: the window stays at the
// opened size, which is also the kept minimum.
TEST_F(ResizingDialogTest, TheTemplateSizeIsTheMinimum) {
    AnchoredDialog dialog(store, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize opened = dialog.size();
    EXPECT_EQ(dialog.minimumKept(), opened);
    ResizeAndSettle(dialog, opened - QSize(50, 30));
    EXPECT_EQ(dialog.size(), opened);
}

TEST_F(ResizingDialogTest, DraggingTheGripResizesTheWindow) {
    AnchoredDialog dialog(store, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize opened = dialog.size();
    QWidget* grip = dialog.sizeGrip();
    ASSERT_TRUE(grip->isVisible());
    // The grip's bottom-right corner is the client's bottom-right corner.
    EXPECT_EQ(grip->geometry().bottomRight(), dialog.client()->rect().bottomRight());

    // The press, move and release use points relative to the grip, so the drag is 40 right and 25
    // down from its centre.
    const QPoint start = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    QTest::mouseMove(grip, start + QPoint(40, 25));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(40, 25));
    QTest::qWait(10);
    EXPECT_EQ(dialog.size(), opened + QSize(40, 25));
}

TEST_F(ResizingDialogTest, ASizeIsKeptOnlyWhenTheWindowWasResized) {
    // The store's key is the application's section joined to the dialog's profile section "dd".
    const std::string section = "Quexarion\\dd";
    {
        AnchoredDialog untouched(store, true);
        EXPECT_EQ(untouched.GetProfileSection(), "dd");
        untouched.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&untouched));
        untouched.accept();
    }
    // Opening and accepting with no resize writes no width at all.
    EXPECT_FALSE(store.ReadDword(section, "CX"));

    QSize resized;
    {
        AnchoredDialog dialog(store, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ResizeAndSettle(dialog, dialog.size() + QSize(60, 40));
        resized = dialog.size();
        // Closing with reject still keeps the size, so the way the dialog is left does not matter.
        dialog.reject();
    }
    // CX and CY hold the whole window's width and height, not the client's.
    EXPECT_EQ(store.ReadDword(section, "CX"), static_cast<std::uint32_t>(resized.width()));
    EXPECT_EQ(store.ReadDword(section, "CY"), static_cast<std::uint32_t>(resized.height()));

    // The next run opens at the kept size, its controls placed for it.
    AnchoredDialog again(store, true);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::qWait(10);
    EXPECT_EQ(again.size(), resized);
    // Control 11 has kMoveRight, so at the kept size it opens already shifted by the 60 the width
    // grew.
    EXPECT_EQ(again.Geometry(11), platform::DluRect(25, 5, 15, 15).translated(60, 0));
    // The minimum is still the template size, the kept size less the 60 by 40 added earlier.
    EXPECT_EQ(again.minimumKept(), resized - QSize(60, 40));
}

// Without remember set, neither value is written, even after a resize and an accept.
TEST_F(ResizingDialogTest, WithoutRememberingNothingIsStored) {
    {
        AnchoredDialog dialog(store, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ResizeAndSettle(dialog, dialog.size() + QSize(60, 40));
        dialog.accept();
    }
    EXPECT_FALSE(store.ReadDword("Quexarion\\dd", "CX"));
    EXPECT_FALSE(store.ReadDword("Quexarion\\dd", "CY"));
}

}  // namespace

}  // namespace qx::hub
