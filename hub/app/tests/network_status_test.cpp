// The network status window: the grid, the chosen address's texts, the
// counts, the activity strip and its "Run Module".
#include "hub/app/network_status_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "hub/app/list_boxes.h"
#include "hub/app/tests/ui_fixture.h"
#include "hub/bus/rvc_manager.h"
#include "platform/ui/dialog_units.h"

namespace qx::hub {

namespace {

TEST(StatusGridCtrl, SizeBecomesWholeCells) {
    struct Case {
        QSize before;
        QSize after;
    };
    const Case cases[] = {
        {{200, 150}, {208, 160}},
        {{192, 160}, {208, 176}},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, so one fit never starts from the size an earlier case left
        // behind.
        StatusGridCtrl grid;
        grid.resize(c.before);
        grid.FitToCells();
        // Each expected side is a multiple of 16, the number of cells per side (200 becomes 208,
        // or 13 cells). The second case shows that sides already at 192 and 160 still grow by one
        // cell.
        EXPECT_EQ(grid.size(), c.after);
    }
}

// Builds the window over the manager, list and dialogs that UiTest supplies. The run callback only
// records (address, path) into runs, so tests can check what Run Module asked for without starting
// anything.
class NetworkStatusTest : public UiTest {
  protected:
    NetworkStatusTest() {
        window = new NetworkStatusDlg(*manager, *list, dialogs,
                                      [this](std::uint8_t address, const std::string& path) {
                                          runs.emplace_back(address, path);
                                      });
        window->show();
        // Clicks and grabs below need a window that is actually shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // window is a QPointer, so after OkEndsTheWindow has destroyed the window, data() is null and
    // the delete does nothing.
    ~NetworkStatusTest() override { delete window.data(); }

    // Tries a line edit first and falls back to a plain text edit. The fallback is not checked, so
    // id must name one of the two.
    QString Text(int id) {
        if (auto* edit = platform::FindControlAs<QLineEdit>(window, id)) {
            return edit->text();
        }
        return platform::FindControlAs<QPlainTextEdit>(window, id)->toPlainText();
    }
    void Click(std::uint8_t address) {
        StatusGridCtrl* grid = window->grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(address).center());
    }
    // Two frames in the last steps make an address active.
    void MakeActive(std::uint8_t address) {
        Frame(0x1FFB7, address, {1, 2, 3, 4, 5, 6, 7, 8});
        Frame(0x1FFB7, address, {1, 2, 3, 4, 5, 6, 7, 8});
        // Frames only reach the counts once statistics are updated.
        manager->UpdateStatistics();
    }

    QPointer<NetworkStatusDlg> window;
    std::vector<std::pair<std::uint8_t, std::string>> runs;
};

TEST_F(NetworkStatusTest, ClickingACellChoosesItsAddress) {
    ProductId(137, "Acme*Load Center*9*1*");
    DmRv(137, 0x05, 140);
    DmRv(137, 0x05, 137);
    // Before any click, 249 is the chosen address.
    EXPECT_EQ(window->grid()->chosen(), 249);

    // 137 = 8 * 16 + 9, and the next check places the cell at column * (width / 16), row * (height
    // / 16).
    Click(137);  // row 8, column 9
    EXPECT_EQ(window->grid()->chosen(), 137);
    EXPECT_EQ(window->grid()->CellRect(137).topLeft(),
              QPoint(9 * (window->grid()->width() / 16), 8 * (window->grid()->height() / 16)));
    EXPECT_EQ(Text(NetworkStatusDlg::kNodeAddress), QStringLiteral("137 [89]"));
    EXPECT_EQ(
        Text(NetworkStatusDlg::kNodeText),
        QStringLiteral("Acme  Load Center \nDSA: 137 [89] AC Load \nDSA: 140 [8C] AC Source"));

    Click(0x10);  // nothing known there
    EXPECT_EQ(Text(NetworkStatusDlg::kNodeAddress), QStringLiteral("16 [10]"));
    EXPECT_EQ(Text(NetworkStatusDlg::kNodeText), QString());

    // A device reported with no product id gives a blank first line and an unknown type.
    DmRv(0x20, 0x05, 0x20);  // a device without a node
    Click(0x20);
    EXPECT_EQ(Text(NetworkStatusDlg::kNodeText),
              QStringLiteral(" \nDSA: 32 [20] Unknown Device Type"));
}

TEST_F(NetworkStatusTest, GridShowsActiveAddressesAndTheChosenOne) {
    MakeActive(137);
    MakeActive(249);
    Click(137);
    // Refresh before grabbing, so the activity from MakeActive is painted.
    window->Refresh();
    const QImage image = window->grid()->grab().toImage();
    const QRect cell137 = window->grid()->CellRect(137);
    const QRect cell249 = window->grid()->CellRect(249);
    const QRect cell5 = window->grid()->CellRect(5);
    // Sampling a corner and the centre of each cell tells a cell's fill apart from its mark.
    EXPECT_EQ(image.pixel(cell137.topLeft()), AddressColor(137).rgb());
    EXPECT_EQ(image.pixel(cell137.center()), qRgb(255, 255, 255));  // chosen and active
    EXPECT_EQ(image.pixel(cell249.center()), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(cell5.center()), qRgb(255, 255, 255));
    // A line of background between cells.
    EXPECT_EQ(image.pixel(cell5.right() + 1, cell5.top()), qRgb(0, 0, 0));

    // Choosing 5 moves the mark, so 137's centre goes back to its address colour.
    Click(5);  // chosen and idle: a black mark
    const QImage again = window->grid()->grab().toImage();
    EXPECT_EQ(again.pixel(cell5.center()), qRgb(0, 0, 0));
    EXPECT_EQ(again.pixel(cell5.topLeft()), qRgb(255, 255, 255));
    EXPECT_EQ(again.pixel(cell137.center()), AddressColor(137).rgb());
}

TEST_F(NetworkStatusTest, CountsOfTheNetworkAndTheChosenAddress) {
    Click(0x42);
    for (int i = 0; i < 3; ++i) {
        Frame(0x1FFB7, 0x42, {1, 2, 3, 4, 5, 6, 7, 8});
    }
    Frame(0x1FFB7, 0x43, {1, 2, 3, 4, 5, 6, 7, 8});
    manager->UpdateStatistics();
    window->Refresh();
    EXPECT_EQ(Text(NetworkStatusDlg::kNodeTraffic), QStringLiteral("3 frames"));
    // Three frames from 0x42 count for the chosen node, and the network adds the one from 0x43.
    EXPECT_EQ(Text(NetworkStatusDlg::kNetworkTraffic), QStringLiteral("4 frames"));
    EXPECT_EQ(Text(NetworkStatusDlg::kNodeAverage),
              QStringLiteral("%1 frames/s").arg(manager->Stats(0x42).rate));
    EXPECT_EQ(Text(NetworkStatusDlg::kNetworkAverage),
              QStringLiteral("%1 frames/s").arg(manager->Totals().rate));
}

TEST_F(NetworkStatusTest, StripDrawsOneColumnPerFrame) {
    Click(137);
    // Drains frames from earlier, so the strip's columns only see the three below.
    manager->TakeRecentAddresses();  // what came before
    ActivityGraphCtrl* strip = window->activity();
    const int h = strip->height();
    const int band = h / 5;
    strip->Step(1);
    // first is the column after one empty step, and column(k) wraps k columns past it around the
    // image width.
    const int first = strip->drawColumn();
    Frame(0x1FFB7, 137, {1});
    Frame(0x1FFB7, 0x42, {1});
    Frame(0x1FFB7, 137, {1});
    // Five steps draw three columns for the three frames in arrival order, then two with no frame
    // waiting.
    strip->Step(5);

    const QImage& image = strip->image();
    const int w = image.width();
    auto column = [&](int k) { return (first + k) % w; };
    // The chosen address over the full height, any other in the middle band.
    EXPECT_EQ(image.pixel(column(0), 0), AddressColor(137).rgb());
    EXPECT_EQ(image.pixel(column(1), 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(column(1), h / 2), AddressColor(0x42).rgb());
    // The other address fills only the middle band, so the row just above band stays black.
    EXPECT_EQ(image.pixel(column(1), band - 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(column(2), h - 1), AddressColor(137).rgb());
    // No frame waiting: a black middle band.
    EXPECT_EQ(image.pixel(column(3), h / 2), qRgb(0, 0, 0));
    // The grey sweep line runs 25 columns ahead.
    EXPECT_EQ(strip->sweepColumn(), (strip->drawColumn() + 25) % w);
    // column(4) is the last column drawn, so its sweep line is 25 columns further on.
    EXPECT_EQ(image.pixel((column(4) + 25) % w, 0), qRgb(128, 128, 128));
}

TEST_F(NetworkStatusTest, RunModuleStartsTheChosenFileForTheAddress) {
    Click(137);
    // Each ask takes the next entry: the first ask is cancelled, and the second returns a path.
    dialogs.files = {std::nullopt, std::string("/mods/Tool.EXE")};
    auto* run = platform::FindControlAs<QPushButton>(window, NetworkStatusDlg::kRunModule);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(runs.empty());  // cancelled
    QTest::mouseClick(run, Qt::LeftButton);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 137);
    EXPECT_EQ(runs[0].second, "/mods/Tool.EXE");
    // The filter uses |-separated description and pattern pairs, ended by "||". The next check
    // shows the file must already exist.
    EXPECT_EQ(dialogs.fileAsks.back().filter,
              "Modules (programs, *.exe)|*|Quexkit Modules (*.def)|*.def|Scripts (*.scr,*.scp)|"
              "*.scr;*.scp|All Files (*.*)|*.*||");
    EXPECT_EQ(dialogs.fileAsks.back().mode, HubDialogs::FileMode::Existing);
}

TEST_F(NetworkStatusTest, OkEndsTheWindow) {
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    QTest::mouseClick(platform::FindControlAs<QPushButton>(window, NetworkStatusDlg::kOk),
                      Qt::LeftButton);
    // Flushing deferred deletes lets a deletion that OK scheduled take effect before the QPointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

}  // namespace

}  // namespace qx::hub
