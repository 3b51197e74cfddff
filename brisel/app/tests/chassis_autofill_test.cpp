// The chassis and autofill dialogs in the main window, on a fake hub link.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "brisel/app/autofill_dlg.h"
#include "brisel/app/chassis_dlg.h"
#include "brisel/app/tests/app_fixture.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel::test {
namespace {

// Checks that the chassis dialog polls, lists reported devices, keeps what is typed across
// refreshes, and checks the address before sending.
TEST_F(MainWindowTest, ChassisListsBridgedDevicesAndChecksTheTypedAddress) {
    auto* chassis = OpenDialog<ChassisDlg>(MainButton::J1939);
    ASSERT_NE(chassis, nullptr);
    EXPECT_EQ(chassis->windowTitle(), "Chassis Mobility and Bridge Settings");

    const std::size_t before = hub.written.size();
    chassis->TickNow();  // the poll
    // One tick sends exactly one frame, the one Command(0xF6) builds.
    EXPECT_EQ(SentFrames(before), std::vector<SentFrame>{Command(0xF6)});
    hub.QueueFrame(0xEFF9, {0xF6, 11, 0, 3, X, X, X, X});
    hub.QueueFrame(0x1FFF4, {0x70, 0x17, 0x00, 0x0B, 0xFD, X, X, X});
    // The two queued reports reach the session only when it is pumped.
    window->logic().Pump();
    chassis->TickNow();
    // The tick right after the pump does not fill the list yet; the next one does.
    EXPECT_EQ(chassis->devices()->count(), 0);  // not before the refresh
    chassis->TickNow();
    QListWidget* list = chassis->devices();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "11");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(chassis, 1050)->text(), "   750 RPM");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(chassis, 1426)->text(), "   6.8 MPH");
    EXPECT_EQ(platform::FindControlAs<QCheckBox>(chassis, 1427)->checkState(), Qt::Checked);

    // Choosing an entry puts it in the address box; the refresh keeps what is typed.
    auto* address = platform::FindControlAs<QLineEdit>(chassis, 1431);
    // Picking row 1 copies that entry into the address box.
    list->setCurrentRow(1);
    EXPECT_EQ(address->text(), "3");
    address->setText("70");
    // Even a forced core Update followed by three ticks leaves the typed 70 in place.
    chassis->core().Update();
    for (int tick = 0; tick < 3; ++tick) {
        chassis->TickNow();
    }
    EXPECT_EQ(address->text(), "70");

    // Empty, above the range, a word, negative and hex are each refused with one box and nothing
    // sent.
    for (const char* typed : {"", "254", "seventy", "-70", "0x10"}) {
        address->setText(typed);
        const std::size_t sent = hub.written.size();
        const std::size_t boxes = prompts.asks().size();
        platform::FindControlAs<QPushButton>(chassis, 1432)->click();
        const auto shown = BoxesFrom(boxes);
        ASSERT_EQ(shown.size(), 1u) << typed;
        EXPECT_EQ(shown[0].text, "Device Address: enter a whole number from 0 to 253.") << typed;
        EXPECT_EQ(hub.written.size(), sent) << typed;
    }
    address->setText("70");
    platform::FindControlAs<QPushButton>(chassis, 1432)->click();
    // A valid 70 goes out; the check is on the raw bytes written to the hub.
    EXPECT_EQ(hub.written.back(), Bytes({0x00, 0xFA, 0xEF, 0x00, 0x00, 0x06, 0x08, 0x00, 0xF8, 0x46,
                                         X, X, X, X, X, X}));
    platform::FindControlAs<QPushButton>(chassis, 1433)->click();
    // Button 1433 sends the typed 70 as the second byte of a frame on 0xEFFA.
    EXPECT_EQ(SentFrames().back(), Built(0xEFFA, {0xF7, 70}));
    window->hide();
}

// Checks that the charge bridge sends nothing before the module reports, then shows the reports
// and sends changes.
TEST_F(MainWindowTest, ChargeBridgeShowsItsSettingsAndTogglesFromTheModulesValue) {
    auto* bridge = OpenDialog(MainButton::ChargeBridge);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->windowTitle(), "Chassis Charge Bridge");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1483)->text(),
              "---");  // the opening's refresh

    // Nothing goes out before the module reported what a button changes.
    auto* feedback = platform::FindControlAs<QCheckBox>(bridge, 1601);
    // Partially checked is the state before any report.
    EXPECT_EQ(feedback->checkState(), Qt::PartiallyChecked);
    std::size_t before = hub.written.size();
    feedback->click();
    platform::FindControlAs<QPushButton>(bridge, 1484)->click();
    // Neither the check box nor the + button wrote anything, and the box did not change.
    EXPECT_EQ(hub.written.size(), before);
    EXPECT_EQ(feedback->checkState(), Qt::PartiallyChecked);

    hub.QueueFrame(0xEFF9, {0xBE, 0xFA, 0x00, 0x2C, 0x01, 0xFA, 0x00, 0x1E});
    hub.QueueFrame(0xEFF9, {0xAF, 0x80, 0x0C, 0x08, 0x01, 0x00, 0x01, 0xB4});
    hub.QueueFrame(0xEFF9, {0xFA, 0x01, 100, X, X, X, X, X});
    hub.QueueFrame(0xEFF9, {0xC1, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 50});
    // Four reports on one DGN are pumped, and a single tick shows them all.
    window->logic().Pump();
    bridge->TickNow();
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1486)->text(), "15.00");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1492)->text(), "30");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1498)->text(), "400");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1519)->text(), " 90 %");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1522)->text(), "50.0 %");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1024)->text(), "Off");
    EXPECT_EQ(feedback->checkState(), Qt::Checked);
    auto* ignore = platform::FindControlAs<QCheckBox>(bridge, 1602);
    EXPECT_EQ(ignore->checkState(), Qt::Checked);

    // "+" and a toggle (after the unlock frame) both leave the box with the
    // module's value until the module answers.
    before = hub.written.size();
    platform::FindControlAs<QPushButton>(bridge, 1484)->click();
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(bridge, 1483)->text(), "12.50");
    feedback->click();
    EXPECT_EQ(feedback->checkState(), Qt::Checked);
    ignore->click();
    // The + frame goes out alone, while each toggle's frame is preceded by the unlock frame.
    EXPECT_EQ(SentFrames(before),
              (std::vector<SentFrame>{Built(0xEFFA, {0xC0, 0xFB, 0x00}), LockCodes{}.UnlockFrame(),
                                      Built(0xEFFA, {0xC3, X, X, X, X, 0xF3}),
                                      LockCodes{}.UnlockFrame(), Built(0xEFFA, {0xFC, 0x00})}));
    window->hide();
}

// Checks that autofill settings reload on a fixed tick count, typed values then persist, off-grid
// values are refused, and the controls send their frames.
TEST_F(MainWindowTest, AutofillKeepsTypedSettingsRefusesBadOnesAndFollowsTheModule) {
    auto* fill = OpenDialog<AutofillDlg>(MainButton::PumpFill);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->windowTitle(), "AutoFill Configuration");
    auto* start2 = platform::FindControlAs<QPushButton>(fill, 1070);
    EXPECT_TRUE(start2->isEnabled());  // not greyed before the module said
    auto* cutoff = platform::FindControlAs<QLineEdit>(fill, 1058);
    EXPECT_EQ(cutoff->text(), "---");
    // -1 means the combo box has no selection before any report.
    EXPECT_EQ(platform::FindControlAs<QComboBox>(fill, 1623)->currentIndex(), -1);
    auto* pump = platform::FindControlAs<QLineEdit>(fill, 1054);

    hub.QueueFrame(0xEFF9, {0xED, 190, 30, 20, 50, 0x41, 1, 180});
    hub.QueueFrame(0xEFF9, {0xC1, 0x40, 0x40, 0x00, 0x00, 0x00, 0x01, 50});
    hub.QueueFrame(0xEFF9, {0x7D, 1, 9, X, X, X, X, X});
    hub.QueueFrame(0x1FFB3, {0xDD, 0x1F, 0x0C, X, X, X, X, X});
    // The four queued reports on two DGNs go in with one pump.
    window->logic().Pump();
    std::size_t before = hub.written.size();
    for (int tick = 1; tick <= 4; ++tick) {
        fill->TickNow();
    }
    EXPECT_EQ(hub.written.size(), before + 4);  // one poll a tick
    EXPECT_EQ(cutoff->text(), "95");            // reloaded on the fourth tick
    EXPECT_EQ(pump->text(), "");                // the status waits for its redraw

    // From now on what is typed stays; the status is redrawn on the sixth tick.
    cutoff->setText("12.5");
    for (int tick = 5; tick <= 12; ++tick) {
        fill->TickNow();
    }
    EXPECT_EQ(cutoff->text(), "12.5");
    // The status text keeps its trailing padding.
    EXPECT_EQ(pump->text(), "On     ");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(fill, 1304)->text(), "    45.0");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(fill, 1490)->text(), "Detected");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(fill, 1587)->text(), "90 %");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(fill, 1590)->text(), "9");
    EXPECT_TRUE(platform::FindControlAs<QPushButton>(fill, 1591)->isEnabled());
    EXPECT_EQ(platform::FindControlAs<QComboBox>(fill, 1623)->currentIndex(), 1);
    EXPECT_TRUE(start2->isEnabled());
    auto* cancel = platform::FindControlAs<QCheckBox>(fill, 1452);
    EXPECT_EQ(cancel->checkState(), Qt::Checked);

    before = hub.written.size();
    const std::size_t boxes = prompts.asks().size();
    // Button 1061 sends the typed settings; 12.5 is off the setting's grid, so one box names the
    // nearest values and nothing is written.
    platform::FindControlAs<QPushButton>(fill, 1061)->click();
    const auto shown = BoxesFrom(boxes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0].text,
        "Cutoff Level: 12.5 is not a value this setting holds: the nearest are 12 % and 13 %; "
        "nothing was sent");
    EXPECT_EQ(hub.written.size(), before);
    cutoff->setText("12");
    platform::FindControlAs<QPushButton>(fill, 1061)->click();
    // A value on the grid goes out; the check is on the raw bytes written.
    EXPECT_EQ(hub.written.back(), Bytes({0x00, 0xFA, 0xEF, 0x00, 0x00, 0x06, 0x08, 0x00, 0xEE, 24,
                                         30, 20, 50, 0xFF, 1, 0xFF}));
    for (int tick = 1; tick <= 4; ++tick) {
        fill->TickNow();
    }
    // Four ticks after the command, the typed value still stands.
    EXPECT_EQ(cutoff->text(), "12");
    fill->TickNow();
    // With no new report queued, the reload brings back the last reported value.
    EXPECT_EQ(cutoff->text(), "95");  // five ticks after the command

    cancel->click();
    EXPECT_EQ(SentFrames().back(), Built(0xEFFA, {0xEE, X, X, X, X, 0xFC}));
    // The signal is emitted directly, as a user choosing entry 0 would trigger it.
    emit platform::FindControlAs<QComboBox>(fill, 1623)->activated(0);
    EXPECT_EQ(SentFrames().back(), Built(0xEFFA, {0x7C, 0x00}));
    window->hide();
}

// Checks that an option check box is disabled and sends nothing until the module has reported.
TEST_F(MainWindowTest, AutofillOptionsWaitForTheModulesReport) {
    auto* fill = OpenDialog(MainButton::PumpFill);
    ASSERT_NE(fill, nullptr);
    auto* check = platform::FindControlAs<QCheckBox>(fill, 1571);
    // Not offered before the module has said which it is.
    EXPECT_FALSE(check->isEnabled());
    const std::size_t before = hub.written.size();
    check->click();
    EXPECT_FALSE(check->isChecked());
    // The click neither checked the box nor wrote a frame.
    EXPECT_EQ(hub.written.size(), before);
    window->hide();
}

}  // namespace
}  // namespace qx::brisel::test
