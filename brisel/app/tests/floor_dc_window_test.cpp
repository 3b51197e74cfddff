// The floor heat and DC dialogs on the main window's fake hub link.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "brisel/app/dc_dlg.h"
#include "brisel/app/floor_heat_dlg.h"
#include "brisel/app/tests/app_fixture.h"
#include "tests/kit/wait.h"

namespace qx::brisel::test {
namespace {

using B = MainButton;

TEST_F(MainWindowTest, FloorHeatFollowsTheSecondSensorAndResetsAfterTheSwitch) {
    auto* heat = OpenDialog<FloorHeatDlg>(B::TileHeat);
    ASSERT_NE(heat, nullptr);
    EXPECT_EQ(heat->windowTitle(), "Floor Heat Configuration");
    EXPECT_EQ(heat->pollTimer().interval(), 100);
    std::size_t before = hub.written.size();
    heat->TickNow();
    EXPECT_EQ(SentFrames(before), (std::vector<SentFrame>{Command(0xE4), Command(0xEB)}));

    // Before the module said whether there is a second sensor its zone is
    // not greyed, the box is neither ticked nor clear, and no value shows.
    // (Its set point steppers wait for the set point too: see below.)
    const int secondaryOnly[] = {1302, 1303, 1277, 1278, 1309, 1208, 1210, 1206, 1212, 1221};
    const int alwaysOn[] = {1201, 1242, 1243, 1244, 1300};
    auto enabled = [&](int id) { return platform::FindControl(heat, id)->isEnabled(); };
    for (int id : secondaryOnly) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    auto* dual = platform::FindControlAs<QCheckBox>(heat, 1570);
    EXPECT_EQ(dual->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heat, 1211)->text(), "---");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heat, 1251)->text(), "---");

    // Without the second sensor its zone works only in part.
    hub.QueueFrame(0xEFF9, {0xE2, 0x20, 0x25, 0x60, 0x24, 250, 3, 0xFC});
    window->logic().Pump();
    heat->TickNow();
    for (int id : secondaryOnly) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    for (int id : alwaysOn) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_EQ(dual->checkState(), Qt::Unchecked);

    hub.QueueFrame(0xEFF9, {0xE2, 0x20, 0x25, 0x60, 0x24, 250, 3, 0xFD});
    window->logic().Pump();
    heat->TickNow();
    for (int id : secondaryOnly) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_EQ(dual->checkState(), Qt::Checked);
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heat, 1233)->text(), "1250");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heat, 1260)->text(), "  75.2 F");

    // The switch goes out at once, the reset 250 ms later on the clock; the
    // box keeps the module's word and waits.
    before = hub.written.size();
    dual->click();
    EXPECT_EQ(SentFrames(before), std::vector<SentFrame>{Built(
                                      0xEFFA, {0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC})});
    EXPECT_EQ(dual->checkState(), Qt::Checked);
    EXPECT_FALSE(dual->isEnabled());
    QTest::qWait(100);
    EXPECT_EQ(SentFrames(before).size(), 1u);  // the clock has not moved
    clock.AdvanceMs(250);
    const SentFrame reset = Built(0x17FFA, {0xFD});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return SentFrames(before).size() == 2; }, qx::kit::PatientMs(5000)));
    EXPECT_EQ(SentFrames(before).back(), reset);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dual->isEnabled(); }, qx::kit::PatientMs(5000)));

    // Hidden between the switch and its reset, the dialog sends the reset
    // before it goes.
    hub.QueueFrame(0xEFF9, {0xE2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC});
    window->logic().Pump();
    heat->TickNow();
    before = hub.written.size();
    dual->click();
    platform::FindControlAs<QPushButton>(heat, 1)->click();  // Done
    EXPECT_FALSE(heat->isVisible());
    EXPECT_EQ(SentFrames(before),
              (std::vector<SentFrame>{
                  Built(0xEFFA, {0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}), reset}));
    EXPECT_FALSE(heat->resetTimer().isActive());
    clock.AdvanceMs(250);
    QTest::qWait(100);
    EXPECT_EQ(SentFrames(before).size(), 2u);  // once
    window->button(B::TileHeat)->click();
    heat->pollTimer().stop();
    // The reset made the module's word old: the box waits for it anew.
    EXPECT_FALSE(dual->isEnabled());
    EXPECT_EQ(dual->checkState(), Qt::PartiallyChecked);
    hub.QueueFrame(0xEFF9, {0xE2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC});
    window->logic().Pump();
    heat->TickNow();
    EXPECT_TRUE(dual->isEnabled());

    before = hub.written.size();
    EXPECT_FALSE(enabled(1302));                                // the module reports one sensor now
    platform::FindControlAs<QPushButton>(heat, 1300)->click();  // main "Force On"
    // The set point was never reported: its stepper waits for it.
    EXPECT_FALSE(enabled(1217));
    EXPECT_EQ(SentFrames(before), std::vector<SentFrame>{Built(0x1FEFB, {0x01, 0xF5})});
    window->hide();
}

// Every stepper waits for the module's value it steps from: not offered
// before the module reports it, nor after the module restarted (its address
// claim), when the boxes show no value until it reports again.
TEST_F(MainWindowTest, FloorHeatSteppersWaitForTheModulesValueAfterARestart) {
    auto* heat = OpenDialog<FloorHeatDlg>(B::TileHeat);
    ASSERT_NE(heat, nullptr);
    heat->pollTimer().stop();
    auto enabled = [&](int id) { return platform::FindControl(heat, id)->isEnabled(); };
    auto text = [&](int id) {
        return platform::FindControlAs<QLineEdit>(heat, id)->text().toStdString();
    };
    // Main set point "+" and "-", day/morning begin "+" and "-", its setting
    // "+" and "-", main dwell "+" and "-".
    const int steppers[] = {1217, 1218, 1252, 1253, 1261, 1262, 1234, 1235};
    const auto steppersOffered = [&](bool offered) {
        for (int id : steppers) {
            EXPECT_EQ(enabled(id), offered) << id;
        }
    };
    heat->TickNow();
    steppersOffered(false);
    const auto report = [&] {
        // Main zone status: set point 9440 (22.0 C) in bytes 5-6.
        hub.QueueFrame(0x1FEFC, {0x01, 0x00, 0xFF, 0xFF, 0xE0, 0x24, 0xFF, 0xFF});
        hub.QueueFrame(0xEFF9, {0xE2, 0x20, 0x25, 0x60, 0x24, 250, 3, 0xFD});
        hub.QueueFrame(0xEFF9, {0xE3, 6, 30, 24, 60, 0xFF, 0xFF, 0xFF});
        window->logic().Pump();
        heat->TickNow();
    };
    report();
    steppersOffered(true);
    EXPECT_EQ(text(1216), "  71.6 F");

    // Rebooted: it claims its address. Nothing it said before shows or is
    // stepped from.
    hub.QueueFrame(0xEEFF, {0x00, 0x00, 0x00, 0x0E, 0x00, 0xFA, 0x00, 0x00});
    window->logic().Pump();
    heat->TickNow();
    EXPECT_EQ(text(1216), "---");
    EXPECT_EQ(text(1251), "---");
    steppersOffered(false);
    report();
    steppersOffered(true);
    // Down from the disabled night/away begin lands on a time of day.
    std::size_t before = hub.written.size();
    platform::FindControlAs<QPushButton>(heat, 1256)->click();
    EXPECT_EQ(SentFrames(before),
              std::vector<SentFrame>{Built(0xEFFA, {0xE6, 0xFF, 0xFF, 23, 45, 0xFF, 0xFF, 0xFF})});

    // The dialog's own module reset restarts the module: the same holds
    // from the reset on, before the module is heard again.
    before = hub.written.size();
    platform::FindControlAs<QCheckBox>(heat, 1570)->click();
    clock.AdvanceMs(250);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return SentFrames(before).size() == 2; }, qx::kit::PatientMs(5000)));
    EXPECT_EQ(SentFrames(before).back(), Built(0x17FFA, {0xFD}));
    heat->TickNow();
    EXPECT_EQ(text(1216), "---");
    EXPECT_EQ(text(1260), "---");
    steppersOffered(false);
    report();
    EXPECT_EQ(text(1216), "  71.6 F");
    steppersOffered(true);
    window->hide();
}

// An opening answer that was lost is asked again every second while the
// dialog is open, and only what has not come; after the module's address
// claim everything is asked again and shown as not received until it comes.
TEST_F(MainWindowTest, DcMonitoringAsksAgainForWhatDidNotComeAndAfterARestart) {
    auto* dc = OpenDialog<DCSourceDlg>(B::DcSource);
    ASSERT_NE(dc, nullptr);
    auto text = [&](int id) {
        return platform::FindControlAs<QLineEdit>(dc, id)->text().toStdString();
    };
    const auto second = [&] {
        const std::size_t before = hub.written.size();
        for (int tick = 0; tick < 10; ++tick) {  // 100 ms each
            dc->TimerTickNow();
        }
        return SentFrames(before);
    };
    EXPECT_EQ(second(), (std::vector<SentFrame>{Command(0xDD), Command(0xB9), Command(0xA6)}));
    hub.QueueFrame(0xEFF9, {0xDE, 2, 10, 11, 12, 13, 14, 20});
    window->logic().Pump();
    EXPECT_EQ(second(), (std::vector<SentFrame>{Command(0xB9), Command(0xA6)}));
    hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 180, 250, 0xFF});
    hub.QueueFrame(0xEFF9, {0xA7, 0xFF, 0xFF, 0x85, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    EXPECT_TRUE(second().empty());
    EXPECT_EQ(text(1107), "2");
    EXPECT_EQ(text(1119), "8");

    // Rebooted with its defaults: it claims its address.
    hub.QueueFrame(0xEEFF, {0x00, 0x00, 0x00, 0x0E, 0x00, 0xFA, 0x00, 0x00});
    window->logic().Pump();
    std::size_t before = hub.written.size();
    dc->TimerTickNow();
    EXPECT_EQ(SentFrames(before),
              (std::vector<SentFrame>{Command(0xDD), Command(0xB9), Command(0xA6)}));
    EXPECT_EQ(text(1107), "---");
    EXPECT_EQ(text(1119), "---");
    hub.QueueFrame(0xEFF9, {0xDE, 1, 10, 11, 12, 13, 14, 20});
    window->logic().Pump();
    dc->TimerTickNow();
    EXPECT_EQ(text(1107), "1");
    window->hide();
}

TEST_F(MainWindowTest, DcMonitoringQueriesOnOpeningAndStepsFromTheModule) {
    auto* dc = OpenDialog<DCSourceDlg>(B::DcSource);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->windowTitle(), "DC Monitoring");
    EXPECT_EQ(dc->pollTimer().interval(), 100);
    auto sent = SentFrames();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(std::vector<SentFrame>(sent.end() - 3, sent.end()),
              (std::vector<SentFrame>{Command(0xDD), Command(0xB9), Command(0xA6)}));
    auto text = [&](int id) {
        return platform::FindControlAs<QLineEdit>(dc, id)->text().toStdString();
    };
    EXPECT_EQ(text(1040), "---");
    EXPECT_EQ(text(1106), "---");

    std::size_t before = hub.written.size();
    // Not yet read: not offered, and nothing goes.
    EXPECT_FALSE(platform::FindControl(dc, 1108)->isEnabled());
    platform::FindControlAs<QPushButton>(dc, 1108)->click();
    EXPECT_TRUE(SentFrames(before).empty());

    hub.QueueFrame(0xEFF9, {0xDE, 249, 10, 11, 12, 13, 14, 20});
    hub.QueueFrame(0x1FFFD, {249, 100, 0x08, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    hub.QueueFrame(0x1FFC7, {1, 0x1A, 0x01, 0xFF, 0xFF, 0xFF, 2, 0xFF});
    hub.QueueFrame(0xEFF9, {0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 197, 250, 0xFF});
    hub.QueueFrame(0xEFF9, {0xA7, 0xFF, 0xFF, 0x85, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    before = hub.written.size();
    dc->TickNow();
    EXPECT_TRUE(SentFrames(before).empty());  // its ticks poll nothing
    EXPECT_EQ(text(1040), "13.20 V");
    EXPECT_EQ(text(1105), "14.10 V");
    EXPECT_EQ(text(1106), "Bulk");
    EXPECT_EQ(text(1107), "249");
    EXPECT_EQ(text(1113), " 98 %");
    EXPECT_EQ(text(1116), "1250 min");
    EXPECT_EQ(text(1119), "8");
    for (int id : {1108, 1114, 1117, 1120, 1121}) {
        platform::FindControlAs<QPushButton>(dc, id)->click();
    }
    EXPECT_EQ(SentFrames(before),
              (std::vector<SentFrame>{Built(0xEFFA, {0x02, 0xFD, 0x00, 0x01}),
                                      Built(0xEFFA, {0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 200}),
                                      Built(0xEFFA, {0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 250}),
                                      Built(0xEFFA, {0xA6, 0xFF, 0xFF, 0x75})}));
    window->hide();
}

TEST_F(MainWindowTest, DcDisconnectLampsFollowTheRelayAndItsButtonsCommandIt) {
    auto* relay = OpenDialog<DisconnectDlg>(B::DcDisconnect);
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(relay->windowTitle(), "DC Disconnect");
    EXPECT_EQ(relay->pollTimer().interval(), 80);
    auto* power = platform::FindControlAs<QCheckBox>(relay, 1599);
    auto* bypass = platform::FindControlAs<QCheckBox>(relay, 1600);
    EXPECT_FALSE(power->isEnabled());  // lamps, not switches
    hub.QueueFrame(0x1FED0, {1, 0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    relay->TickNow();
    EXPECT_EQ(power->checkState(), Qt::Checked);
    EXPECT_EQ(bypass->checkState(), Qt::Checked);
    hub.QueueFrame(0x1FED0, {1, 0xCC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    relay->TickNow();
    EXPECT_FALSE(power->isChecked());
    EXPECT_FALSE(bypass->isChecked());
    const std::size_t before = hub.written.size();
    platform::FindControlAs<QPushButton>(relay, 1044)->click();
    platform::FindControlAs<QPushButton>(relay, 1598)->click();
    EXPECT_EQ(SentFrames(before),
              (std::vector<SentFrame>{Built(0x1FECF, {0x01, 0xFC}), Built(0x1FECF, {0x01, 0xFD})}));
    window->hide();
}

}  // namespace
}  // namespace qx::brisel::test
