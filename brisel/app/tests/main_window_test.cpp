/*
 * Tests of the main window and its feature dialogs, run against the fixture's fake hub link. Most
 * tests follow one order: queue frames with `hub.QueueFrame`, call `window->logic().Pump()` so the
 * window reads them, then `TickNow` a dialog so it shows what was read. After that they check
 * controls and the bytes in `hub.written`. Every test uses the same fixture members: `hub.written`
 * holds the raw writes, `prompts` records every box asked and gives it a preset answer, and
 * `clock` moves only when `AdvanceMs` is called. Timed behaviour waits on `clock`, and real waits
 * such as `qWait` only let queued timers run. The numbered controls are dialog ids found with
 * `FindControl`.
 */
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brisel/app/clock_vin_dlg.h"
#include "brisel/app/features_dlg.h"
#include "brisel/app/generator_dlg.h"
#include "brisel/app/genstart_dlg.h"
#include "brisel/app/outputs_dlg.h"
#include "brisel/app/tanks_dlg.h"
#include "brisel/app/tests/app_fixture.h"
#include "brisel/app/window_script.h"
#include "platform/ui/window_script.h"
#include "tests/kit/wait.h"
#include "tests/support/ui/paint_count.h"
#include "tests/support/ui/qt_rig.h"
#include "tests/support/ui/screen_fit.h"

namespace qx::brisel::test {
namespace {

using B = MainButton;

// Covers the state straight after the fixture builds the window, before any frame is queued.
TEST_F(MainWindowTest, StartsRegisteredUnlockedWithTheAlwaysButtons) {
    // There are three raw writes. The first starts with 0xFF, and `SentFrames` gives only the
    // other two: the unlock and command 0xDD.
    ASSERT_EQ(hub.written.size(), 3u);
    EXPECT_EQ(hub.written[0][0], 0xFF);
    EXPECT_EQ(SentFrames(), (std::vector<SentFrame>{LockCodes{}.UnlockFrame(), Command(0xDD)}));
    for (const auto& info : MainButtons()) {
        // A button with no condition is offered from the start. Every other button waits for a
        // flag from the module.
        EXPECT_EQ(window->button(info.button)->isEnabled(), info.condition == nullptr) << info.text;
        EXPECT_EQ(window->button(info.button)->text().toStdString(), info.text);
    }
    // The version in the title must match the one in the About box checked at 1000.
    EXPECT_EQ(window->windowTitle().toStdString(), "Quillmarsh KV-214 Tool v3.32");
}

// On a 1366 x 768 laptop the window, its menu bar included, opens within
// the screen with every button and the log in sight, the focus on the first
// feature button rather than on Done; a right double click on the controls'
// area still shows every button.
TEST_F(MainWindowTest, FitsALaptopScreenAndStartsOnTheFirstFeature) {
    // `FitProblems` lists every way the shown window overflows the screen, so an empty list means
    // it fits.
    ASSERT_TRUE(qx::rig::ShowActive(*window));
    EXPECT_EQ(qx::rig::FitProblems(*window), std::vector<std::string>{});
    EXPECT_EQ(qx::rig::FocusedControl(*window), "1037");
    // The double click goes to `client()` rather than to the window, as at 649. This shows the
    // controls' area passes it on too.
    QTest::mouseDClick(window->client(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(window->logic().showAll());
}

// Tests one flags frame, then how the right double click toggles showing every button.
TEST_F(MainWindowTest, FlagsEnableButtonsAndRightDoubleClickShowsAll) {
    // GenStart on, and the generator through Onan.
    hub.QueueFrame(0xEFF9, {0xF0, 0xF7, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    // Only the buttons whose flags the frame sets are offered; Awning stays greyed.
    EXPECT_TRUE(window->button(B::GenStart)->isEnabled());
    EXPECT_TRUE(window->button(B::Generator)->isEnabled());
    EXPECT_FALSE(window->button(B::Awning)->isEnabled());

    QTest::mouseDClick(window.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(window->logic().showAll());
    for (const auto& info : MainButtons()) {
        EXPECT_TRUE(window->button(info.button)->isEnabled()) << info.text;
    }
    // A second right double click toggles show-all back off, so the flags decide again.
    QTest::mouseDClick(window.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(window->button(B::Awning)->isEnabled());
    // The left button does nothing.
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(window->logic().showAll());
}

// The refused PGN is read from bytes 5-7 low byte first: 0xD8, 0xFF, 0x01 gives 1FFD8, and byte 0
// gives code 4. No frame of that PGN was sent here, and the line carries the other-program note.
// The refusal at 680 follows a `SendChange` and has no such note.
TEST_F(MainWindowTest, LogLinesSplitAndStayOpenAtTheEnd) {
    hub.QueueFrame(0xE8F9, {4, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0xFF, 0x01});
    window->logic().Pump();
    CInfo* log = window->log();
    // The second line is the empty open line left after the refusal's text.
    ASSERT_EQ(log->count(), 2);
    EXPECT_EQ(log->item(0)->text().toStdString(),
              "Response Rcvd : PGN 1FFD8  Code 4 - Invalid Command Format. (of a frame another "
              "program sent)");
    EXPECT_EQ(log->item(1)->text().toStdString(), "");
    // Appended text fills the open line first and splits at "\r\n": "a" takes index 1 and "b"
    // becomes a third line.
    log->AppendText("a\r\nb");
    EXPECT_EQ(log->count(), 3);
    EXPECT_EQ(log->item(1)->text().toStdString(), "a");
    EXPECT_EQ(log->item(2)->text().toStdString(), "b");
}

// The preset Yes answers the first box. The second box then confirms the unlock attempt, and only
// then is the unlock frame sent.
TEST_F(MainWindowTest, LockedModulePromptsAndYesUnlocks) {
    prompts.Answer(platform::BoxAnswer::Yes);
    SendChange(0xEFE0);
    const std::size_t before = hub.written.size();
    // Bytes 5-7, 0xE0 0xEF 0x00, give PGN EFE0, which matches the change sent at 678; byte 0 is
    // code 6.
    hub.QueueFrame(0xE8F9, {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0xEF, 0x00});
    window->logic().Pump();
    const std::string program = QApplication::applicationName().toStdString();
    EXPECT_EQ(
        prompts.asks(),
        (std::vector<platform::BoxRequest>{
            {"Unit is Locked", "Operation failed.  KV-214 is locked.  Do you want to unlock it?",
             platform::BoxButtons::YesNoCancel, platform::BoxIcon::Warning},
            {program, "Attempting to unlock the KV-214.  Please retry your change.",
             platform::BoxButtons::Ok, platform::BoxIcon::Information}}));
    EXPECT_EQ(SentFrames(before), std::vector<SentFrame>{LockCodes{}.UnlockFrame()});
    EXPECT_EQ(window->log()->item(0)->text().toStdString(),
              "Response Rcvd : PGN  EFE0  Code 6 - Security Password Required.");
}

// Qt's own boxes, for what happens while one is open.
class MainWindowWithQtBoxes : public MainWindowTest {
  protected:
    // Setting this in the constructor takes effect before the fixture's set-up builds the window.
    MainWindowWithQtBoxes() { qtBoxes = true; }
};

// No/Cancel answer the prompt as Esc does, and nothing is sent.
TEST_F(MainWindowTest, LockedModulePromptAnsweredNoOrCancelSendsNothing) {
    // Each pass records the box count first, so `BoxesFrom` sees only that pass's boxes.
    for (const auto answer : {platform::BoxAnswer::No, platform::BoxAnswer::Cancel}) {
        prompts.Answer(answer);
        const std::size_t boxes = prompts.asks().size();
        SendChange(0xEFE0);
        const std::size_t before = hub.written.size();
        hub.QueueFrame(0xE8F9, {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0xEF, 0x00});
        window->logic().Pump();
        EXPECT_EQ(BoxesFrom(boxes).size(), 1u) << "the prompt alone";
        EXPECT_TRUE(SentFrames(before).empty());
    }
}

// Uses real modal boxes, watched by a 5 ms timer, because a modal box blocks the test's own flow.
TEST_F(MainWindowWithQtBoxes, ThePumpGoesOnWhileThePromptIsOpen) {
    // Three refusals of one "Set" arrive together, as the module sends them,
    // then a status frame. The pump runs from its timer, as in the program.
    qx::rig::ModalGuard guard;
    // The guard is set up first so that a box left open cannot block the test.
    Register(7);
    int boxes = 0;
    bool decodedDuringPrompt = false;
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // A box with Yes is the unlock prompt. A tank frame is queued while it is open, and Yes is
        // clicked only once the frame has been decoded, which shows the pump runs under the modal
        // box.
        if (box->button(QMessageBox::Yes) != nullptr) {
            // Frames that come while the prompt is open are read and decoded.
            hub.QueueFrame(0x1FFB7, {1, 25, 100, 28, 0, 113, 0, 0xFF});
            if (!QTest::qWaitFor(
                    [&] { return window->logic().state.TankStatus[1].TankSize.received(); },
                    qx::kit::PatientMs(1000))) {
                return;
            }
            decodedDuringPrompt = true;
            ++boxes;
            box->button(QMessageBox::Yes)->click();
        } else if (box->button(QMessageBox::Ok) != nullptr) {
            ++boxes;
            box->button(QMessageBox::Ok)->click();
        }
    });
    watch->start(5);
    // Three parts are sent. Each refusal at 747 names PGN EFFA in bytes 5-7 with code 6, as the
    // module sends them.
    SendChange(0xEFFA, 3);
    for (std::uint8_t part = 0; part < 3; ++part) {
        hub.QueueFrame(0xE8F9, {6, 0xFF, 0xFF, 0xFF, 0xF9, 0xFA, 0xEF, 0x00});
    }
    // The timer is started only after every frame is queued, so the pump meets all the refusals
    // together.
    window->pumpTimer().start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->log()->count() >= 4; }, qx::kit::PatientMs(5000)));
    // This extra real wait lets a wrongly repeated prompt show before the counts are checked.
    QTest::qWait(100);
    EXPECT_TRUE(decodedDuringPrompt);
    EXPECT_EQ(boxes, 2);  // one prompt and its follow-up message, not one per refusal
    EXPECT_EQ(window->log()->count(), 4);  // three lines and the open one
    watch->stop();
}

// A change the module refuses is said in the dialog the technician made it
// in, at its foot, as well as in the main window's log behind it.
TEST_F(MainWindowTest, ARefusalIsSaidInTheDialogInUse) {
    Register(7);
    hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 50});
    window->logic().Pump();
    auto* clock = OpenDialog<ClockDlg>(B::Clock);
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(qx::rig::ShowActive(*clock));
    EXPECT_EQ(qx::rig::FitProblems(*clock), std::vector<std::string>{});
    ASSERT_TRUE(qx::rig::Click(platform::FindControl(clock, 1596)));
    hub.QueueFrame(0xE8F9, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0xFA, 0xEF, 0x00});
    window->logic().Pump();
    const std::string said = "Response Rcvd : PGN  EFFA  Code 1 - NAK: CAN Watchdog <5.1 sec>";
    // `outcome()` is the dialog's own line at its foot, and the same text must also be in the main
    // window's log.
    EXPECT_EQ(clock->outcome()->text().toStdString(), said);
    EXPECT_FALSE(window->log()->findItems(QString::fromStdString(said), Qt::MatchExactly).empty());
    // `ClippedTexts` lists any text the refusal made too long for its control.
    EXPECT_EQ(qx::rig::ClippedTexts(*clock), std::vector<std::string>{});
}

// Each button maps to one dialog object: a second click reuses it and does not add a `ClockDlg`
// child.
TEST_F(MainWindowTest, OneInstancePerDialogPollingOnlyWhileShown) {
    window->show();
    window->button(B::Clock)->click();
    auto* clock = dynamic_cast<ClockDlg*>(window->dialog(B::Clock));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
    EXPECT_TRUE(clock->pollTimer().isActive());
    window->button(B::Clock)->click();
    EXPECT_EQ(window->dialog(B::Clock), clock);
    EXPECT_EQ(window->findChildren<ClockDlg*>().size(), 1);

    // Done hides it and stops its timer; a generator dialog hidden by Esc
    // sends nothing more.
    platform::FindControlAs<QPushButton>(clock, 1)->click();
    EXPECT_FALSE(clock->isVisible());
    EXPECT_FALSE(clock->pollTimer().isActive());

    window->logic().ToggleShowAll();
    window->button(B::Generator)->click();
    auto* generator = window->dialog(B::Generator);
    // Escape hides the generator dialog like Done. The 250 ms real wait leaves time for a poll
    // that should no longer happen.
    QTest::keyClick(generator, Qt::Key_Escape);
    EXPECT_FALSE(generator->isVisible());
    const std::size_t before = hub.written.size();
    QTest::qWait(250);
    EXPECT_EQ(hub.written.size(), before);
    // Shown again, it starts over and polls.
    window->button(B::Generator)->click();
    // More than four new writes within 2 s means the reopened dialog polls again from the start.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return hub.written.size() > before + 4; }, qx::kit::PatientMs(2000)));
    window->hide();
}

// The token 0x01020304 goes out low byte first, so the unregister at 821 reads 0xFE, 4, 3, 2, 1.
TEST_F(MainWindowTest, DoneLocksUnregistersAndClosesOnTheAnswer) {
    Register(0x01020304);
    window->show();
    const std::size_t before = hub.written.size();
    window->button(B::Clock)->click();
    auto* clock = window->dialog(B::Clock);
    platform::FindControlAs<QPushButton>(window.get(), 1)->click();
    EXPECT_TRUE(window->exiting());
    EXPECT_FALSE(clock->isVisible());
    // Opening the clock sent four feature requests. Done then adds exactly two writes: the lock,
    // whose byte 8 is 0xD3, and the unregister.
    ASSERT_EQ(hub.written.size(), before + 4 + 2);  // feature requests, lock, unregister
    EXPECT_EQ(test::SendRequestIn(hub.written[before + 4])[8], 0xD3);
    EXPECT_EQ(hub.written[before + 5], Bytes({0xFE, 4, 3, 2, 1}));
    // The window waits for the hub's 0xFE answer before it closes, and closing clears the token to
    // 0.
    EXPECT_TRUE(window->isVisible());
    hub.Queue(Bytes({0xFE}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, qx::kit::PatientMs(1000)));
    EXPECT_EQ(window->logic().token(), 0u);
}

TEST_F(MainWindowTest, EscapeAndTheCloseBoxTakeTheDonePath) {
    // `SetUp` is called again at the start of each pass, and a token is registered, before Escape
    // or the close box is tried.
    for (bool escape : {true, false}) {
        SetUp();
        Register(9);
        window->show();
        const std::size_t before = hub.written.size();
        if (escape) {
            QTest::keyClick(window.get(), Qt::Key_Escape);
        } else {
            window->close();
        }
        // Both ways write exactly two frames, the second being the 0xFE unregister, as Done does.
        ASSERT_EQ(hub.written.size(), before + 2) << escape;
        EXPECT_EQ(hub.written[before + 1][0], 0xFE);
        // A hub that never answers: the window still closes, within the bound,
        // on a clock that moves as a real one does.
        QElapsedTimer real;
        real.start();
        // `moved` is the total already fed to the fake clock, so each poll advances it only by the
        // new real time. For example, polls at 40 ms and 95 ms advance it by 40 and then 55.
        std::uint64_t moved = 0;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto elapsed = static_cast<std::uint64_t>(real.elapsed());
                clock.AdvanceMs(elapsed - moved);
                moved = elapsed;
                return !window->isVisible();
            },
            qx::kit::PatientMs(3000)));
        // Exactly one "Hub did not answer" line shows the close came from the bound and not from
        // an answer.
        EXPECT_EQ(window->log()->findItems("Hub did not answer", Qt::MatchExactly).size(), 1);
    }
}

// Counts frames whose first data byte is 0xC3 or 0xF5, the series' commands, among writes made
// after `before`.
TEST_F(MainWindowTest, FeaturesSeriesDisablesItsButtonsUntilTheModuleShowsItTaken) {
    window->show();
    window->button(B::Features)->click();
    auto* features = dynamic_cast<FeaturesDlg*>(window->dialog(B::Features));
    ASSERT_NE(features, nullptr);
    auto* plus = platform::FindControlAs<QPushButton>(features, 1045);  // "+" of "DC Disconnect"
    auto* reset = platform::FindControlAs<QPushButton>(features, 1104);
    const std::size_t before = hub.written.size();
    auto commands = [&] {
        std::size_t n = 0;
        for (const auto& f : SentFrames(before)) {
            n += f.data[0] == 0xC3 || f.data[0] == 0xF5 ? 1 : 0;
        }
        return n;
    };
    plus->click();
    EXPECT_EQ(commands(), 1u);
    // While a series runs, reset and the pressed "+" stay greyed, so a second series cannot start
    // on top of it.
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(plus->isEnabled());
    // Each further command waits for a full second on the clock.
    for (std::size_t sent = 2; sent <= 4; ++sent) {
        // The 60 ms real wait checks that real time alone sends nothing. Only the 1000 ms on the
        // fake clock lets the next command out.
        QTest::qWait(60);
        EXPECT_EQ(commands(), sent - 1);
        clock.AdvanceMs(1000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return commands() == sent; }, qx::kit::PatientMs(2000)))
            << sent;
    }
    // Then the module's next status is read: the disconnect on, the
    // awning, the water heater and the floor heat off.
    QTest::qWait(60);
    EXPECT_FALSE(reset->isEnabled());
    // After the fourth command, the module's status is checked only once `kCheckAfterMs` has
    // passed on the clock.
    clock.AdvanceMs(brisel::FeaturesCore::kCheckAfterMs);
    QTest::qWait(60);
    hub.QueueFrame(0xEFF9, {0xF0, 0xFF, 0x3F, 0xFF, 0xFF, 0xFC, 0x3F, 0xFF});
    hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reset->isEnabled(); }, qx::kit::PatientMs(1000)));
    // Both statuses show every step taken, so nothing is resent and no "Features:" line is logged.
    EXPECT_EQ(commands(), 4u) << "all taken: nothing sent again";
    EXPECT_TRUE(window->log()->findItems("Features:", Qt::MatchStartsWith).empty());
    EXPECT_TRUE(plus->isEnabled());
    platform::FindControlAs<QPushButton>(features, 1)->click();
    EXPECT_FALSE(features->isVisible());
    // Closing the features dialog leaves the unlock frame as the last one sent.
    EXPECT_EQ(SentFrames().back(), LockCodes{}.UnlockFrame());
    window->hide();
}

// The "+" at 909 starts a four-command series before the exit, and `before` is taken after it.
TEST_F(MainWindowTest, ExitDuringAFeaturesSeriesKeepsItsPaceThenLocksWithinTheBound) {
    Register(4);
    window->show();
    window->button(B::Features)->click();
    auto* features = window->dialog(B::Features);
    platform::FindControlAs<QPushButton>(features, 1045)
        ->click();  // "+" of "DC Disconnect": 4 commands
    const std::size_t before = hub.written.size();
    const auto codes = [&] {
        std::vector<std::uint8_t> out;
        for (const auto& f : SentFrames(before)) {
            out.push_back(f.data[0]);
        }
        return out;
    };
    using Codes = std::vector<std::uint8_t>;
    platform::FindControlAs<QPushButton>(window.get(), 1)->click();
    EXPECT_FALSE(features->isVisible());
    // The exit waits for the series: each command a second after the one
    // before, each after its unlock, and no lock meanwhile.
    QTest::qWait(120);
    // After 120 ms of real time the clock has not moved, so exit sends nothing before the series'
    // next step.
    EXPECT_EQ(codes(), Codes{});
    clock.AdvanceMs(1000);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The first step is a pair: 0xD2 and then the command 0xF5.
            return codes() == Codes({0xD2, 0xF5});
        },
        qx::kit::PatientMs(1000)));
    // The bound (within the hub's grace period): the commands left go at
    // once, and the lock closes the series.
    clock.AdvanceMs(CBriselDlg::kExitSeriesMs - 1000);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return codes() == Codes({0xD2, 0xF5, 0xD2, 0xF5, 0xD2, 0xF5, 0xD3});
        },
        qx::kit::PatientMs(1000)))
        << codes().size();
    EXPECT_EQ(window->log()
                  ->findItems("Features: the last 2 commands went out without their pause (exit)",
                              Qt::MatchExactly)
                  .size(),
              1);
    // Even 5 s later the lock is still the last frame, and the window still closes on the hub's
    // 0xFE.
    clock.AdvanceMs(5000);
    QTest::qWait(150);
    EXPECT_EQ(SentFrames().back(), LockCodes{}.LockFrame());
    hub.Queue(Bytes({0xFE}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, qx::kit::PatientMs(1000)));
}

TEST_F(MainWindowWithQtBoxes, ATerminationSignalClosesTheOpenPromptAndExitsWithTheLock) {
    // The awning extends when the module refuses a change: the prompt stops
    // it at once, and the signal ends the prompt and the program.
    Register(6);
    window->logic().ToggleShowAll();
    window->show();
    window->button(B::Awning)->click();
    platform::FindControlAs<QPushButton>(window->dialog(B::Awning), 1576)->click();  // Extend
    // The extend frame is kept so the test can check that it never follows the stop.
    const auto extend = Built(0x1FEF2, {1, 0xFF, 1});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return SentFrames().back() == extend; }, qx::kit::PatientMs(1000)));
    bool promptSeen = false;
    std::size_t atPrompt = 0;
    QTimer watch;
    // Calls `RequestExit` once, as a termination signal would, the moment the prompt opens, and
    // records the write count at that moment.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!promptSeen && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            promptSeen = true;
            atPrompt = hub.written.size();
            CBriselDlg::RequestExit();
        }
    });
    watch.start(5);
    SendChange(0xEFFA);
    hub.QueueFrame(0xE8F9, {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFA, 0xEF, 0x00});
    window->pumpTimer().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->exiting(); }, qx::kit::PatientMs(3000)));
    // Called with false once the window is exiting, before the checks run.
    CBriselDlg::RequestExit(false);
    EXPECT_TRUE(promptSeen);
    // The prompt is closed by the exit, not by an answer.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const auto sent = SentFrames(0);
    // The stop went out as the prompt opened; no extend after it; the lock last.
    const auto stop = std::find(sent.begin(), sent.end(), Built(0x1FEF2, {1, 0xFF, 0}));
    ASSERT_NE(stop, sent.end());
    EXPECT_EQ(std::find(stop, sent.end(), extend), sent.end());
    EXPECT_EQ(sent.back(), LockCodes{}.LockFrame());
    // At most one frame after the prompt opened: the lock. The stop had already gone out as the
    // prompt opened.
    EXPECT_LE(SentFrames(atPrompt).size(), 1u);  // at most the lock after the prompt opened
    EXPECT_TRUE(window->log()
                    ->findItems("Response Rcvd : PGN  EFFA  Code 6 - Security Password "
                                "Required.",
                                Qt::MatchExactly)
                    .size() == 1);
    hub.Queue(Bytes({0xFE}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, qx::kit::PatientMs(1000)));
}

TEST_F(MainWindowTest, HelpMenuOpensTheAboutBox) {
    ASSERT_NE(window->aboutAction(), nullptr);
    EXPECT_EQ(window->aboutAction()->text().toStdString(), "&About Brisel...");
    window->aboutAction()->trigger();
    // The version the title shows.
    EXPECT_EQ(prompts.asks(), (std::vector<platform::BoxRequest>{
                                  {"About Brisel", "KV-214 Configuration Tool\nVersion 3.32"}}));
}

// A run time that is not a number is refused with a warning box captioned with the dialog's title,
// and no 0xE1 frame goes out.
TEST_F(MainWindowTest, RunTimeResetRefusesTextThatIsNoNumber) {
    window->logic().ToggleShowAll();
    window->show();
    window->button(B::Generator)->click();
    auto* generator = window->dialog(B::Generator);
    platform::FindControlAs<QLineEdit>(generator, 1033)->setText("ten");
    const std::size_t before = SentFrames().size();
    platform::FindControlAs<QPushButton>(generator, 1032)->click();
    ASSERT_EQ(prompts.asks().size(), 1u);
    EXPECT_EQ(prompts.asks()[0].caption, generator->windowTitle().toStdString());
    EXPECT_EQ(prompts.asks()[0].icon, platform::BoxIcon::Warning);
    EXPECT_NE(prompts.asks()[0].text.find("Run Time"), std::string::npos);
    for (const auto& f : SentFrames(0)) {
        EXPECT_NE(f.data[0], 0xE1);
    }
    platform::FindControlAs<QLineEdit>(generator, 1033)->setText("1.95");
    platform::FindControlAs<QPushButton>(generator, 1032)->click();
    const auto sent = SentFrames();
    ASSERT_GT(sent.size(), before);
    // The 117 expected is 1.95 × 60, sent in byte 1 after the 0xE1 code.
    EXPECT_EQ(sent.back(), Built(0xEFFA, {0xE1, 117, 0, 0, 0}));
    window->hide();
}

// Each dialog's timer shows what the module sent; a tick in which nothing
// new arrived (the module's statuses as before, or nothing) draws nothing,
// in the main window or in any dialog.
TEST_F(MainWindowTest, ATickWithNothingNewDrawsNothing) {
    // `X` fills the bytes that these status frames leave unused.
    constexpr std::uint8_t X = 0xFF;
    // Queues the same set of statuses each time it is called, so repeating it brings nothing new.
    const auto statuses = [&] {
        hub.QueueFrame(0x1FFB7, {1, 25, 100, 28, 0, 113, 0, X});
        hub.QueueFrame(0xEFF9, {0xE2, 0x20, 0x25, 0x60, 0x24, 250, 3, 0xFC});
        hub.QueueFrame(0xEFF9, {0xDE, 2, 10, 11, 12, 13, 14, 20});
        hub.QueueFrame(0x1FFFD, {249, 100, 0x08, 0x01, X, X, X, X});
        hub.QueueFrame(0x1FFF4, {0x70, 0x17, 0x00, 0x0B, 0xFD, X, X, X});
        hub.QueueFrame(0xEFF9, {0xC1, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 50});
    };
    // Opening the features dialog first turns on show-all, so every button below can be clicked.
    ASSERT_NE(OpenDialog(B::Features), nullptr);  // every button shown from here on
    for (const auto& info : MainButtons()) {
        SCOPED_TRACE(info.text);
        window->button(info.button)->click();
        auto* dialog = dynamic_cast<FeatureDialog*>(window->dialog(info.button));
        ASSERT_NE(dialog, nullptr);
        // The poll timer is stopped so that only `TimerTickNow` drives the ticks counted below.
        dialog->pollTimer().stop();
        // A window that becomes the active one is drawn anew: not a tick's doing.
        ASSERT_TRUE(qx::rig::ShowActive(*dialog));
        // Past each dialog's first showing of what it has (nothing yet).
        for (int tick = 0; tick < 12; ++tick) {
            statuses();
            window->logic().Pump();
            dialog->TimerTickNow();
            qx::rig::SettlePaints();
        }
        // The window and its dialogs.
        const qx::rig::PaintCount paints(*window);
        for (int tick = 0; tick < 12; ++tick) {
            // Statuses are queued only on even ticks, so the counted ticks get either the same
            // statuses again or nothing.
            if (tick % 2 == 0) {
                statuses();
            }
            window->logic().Pump();
            dialog->TimerTickNow();
            qx::rig::SettlePaints();
        }
        // Any paint of the window or its dialogs during the counted ticks is a failure.
        EXPECT_EQ(paints.seen(), std::vector<std::string>{});
        dialog->hide();
    }
}

TEST_F(MainWindowTest, TanksKeepWhatIsTypedAndCheckItBeforeSending) {
    auto* tanks = OpenDialog<TanksDlg>(B::AnalogTanks);
    ASSERT_NE(tanks, nullptr);
    auto* size = platform::FindControlAs<QLineEdit>(tanks, 1165);  // black
    EXPECT_EQ(size->text(), "---");                                // not reported yet

    // Typing survives the ticks until the reload, then the module's value returns.
    hub.QueueFrame(0x1FFB7, {1, 25, 100, 28, 0, 113, 0, 0xFF});
    window->logic().Pump();
    // After the frame is pumped, "40" is typed over the size box before any tick redraws it.
    size->setText("40");
    for (int tick = 0; tick < 4; ++tick) {
        tanks->TickNow();
    }
    EXPECT_EQ(size->text(), "40");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(tanks, 1169)->text(), "   7 Gal");
    // The fifth tick is the reload: the typed "40" gives way to the module's value.
    tanks->TickNow();
    EXPECT_EQ(size->text(), "    30");

    size->setText("-40");
    // "-40" is outside 0.3 to 17311 gal, so a warning box opens and no 0x1FFB6 frame goes out.
    platform::FindControlAs<QPushButton>(tanks, 1166)->click();
    EXPECT_EQ(prompts.asks(), (std::vector<platform::BoxRequest>{
                                  {tanks->windowTitle().toStdString(),
                                   "Tank Size: enter a number from 0.3 to 17311 gal.",
                                   platform::BoxButtons::Ok, platform::BoxIcon::Warning}}));
    for (const auto& f : SentFrames()) {
        EXPECT_NE(f.dgn, 0x1FFB6u);
    }
    size->setText("40");
    platform::FindControlAs<QPushButton>(tanks, 1166)->click();
    EXPECT_EQ(SentFrames().back(), Built(0x1FFB6, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0x00}));

    // The geometry goes as one long message: 8 header bytes and 19 data bytes.
    // (The module reported no geometry: every box is typed.)
    for (const auto& [id, typed] :
         {std::pair{1129, "0"}, std::pair{1130, "12.3"}, std::pair{1131, "20"},
          std::pair{1132, "30"}, std::pair{kTankCpiEdit, "25"}}) {
        platform::FindControlAs<QLineEdit>(tanks, id)->setText(typed);
    }
    // Sends one 27-byte write: an 8-byte header and 19 data bytes. Byte 6 holds that 19, and data
    // byte 8 holds 123, which is "12.3" from box 1130 times ten.
    platform::FindControlAs<QPushButton>(tanks, 1142)->click();
    const auto& last = hub.written.back();
    ASSERT_EQ(last.size(), 27u);
    EXPECT_EQ(last[1], 0xB4);
    EXPECT_EQ(last[6], 19);
    EXPECT_EQ(last[8 + 8], 123);
    window->hide();
}

TEST_F(MainWindowTest, WaterHeaterModesFollowTheFeatureFlag) {
    auto* heater = OpenDialog(B::WaterHeater);
    ASSERT_NE(heater, nullptr);
    auto* gas = platform::FindControlAs<QPushButton>(heater, 1512);
    // Before any flags, the gas mode is offered and the mode box shows "---".
    heater->TickNow();
    EXPECT_TRUE(gas->isEnabled()) << "not greyed before the module said";
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heater, 1509)->text(), "---");
    // A zero in flags byte 6 greys gas and shows "Disabled". With 0x40 at 1134, gas is offered
    // again.
    hub.QueueFrame(0xEFF9, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF});
    window->logic().Pump();
    heater->TickNow();
    EXPECT_FALSE(gas->isEnabled());
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heater, 1509)->text(), "Disabled");

    hub.QueueFrame(0xEFF9, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0xFF});
    hub.QueueFrame(0x1FFF7, {1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD});
    window->logic().Pump();
    heater->TickNow();
    EXPECT_TRUE(gas->isEnabled());
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heater, 1509)->text(), "Electric");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(heater, 1510)->text(), "Fault");
    gas->click();
    EXPECT_EQ(SentFrames().back(), Built(0x1FFF6, {0x01, 0x01}));
    window->hide();
}

TEST_F(MainWindowTest, OutputTestOpensOnlyOverAccessiblePins) {
    window->show();
    window->button(B::DigitalOutputs)->click();
    auto* outputs = static_cast<DigitalOutputDlg*>(window->dialog(B::DigitalOutputs));
    // With no outputs status yet, the test is refused with an information box, and no test dialog
    // is made.
    platform::FindControlAs<QPushButton>(outputs, 1556)->click();
    EXPECT_EQ(
        prompts.asks(),
        (std::vector<platform::BoxRequest>{
            {"Test Not Allowed", "KV-214 configuration does not currently allow access to outputs",
             platform::BoxButtons::Ok, platform::BoxIcon::Information}}));
    EXPECT_EQ(outputs->test(), nullptr);
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(outputs, 1541)->text(), "---");

    hub.QueueFrame(0xEFF9, {0xB4, 250, 0, 16, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    outputs->TickNow();
    // After the 0xB4 status, box 1542 shows 235, and the first test row below names pin 235.
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(outputs, 1542)->text(), "235");
    platform::FindControlAs<QPushButton>(outputs, 1556)->click();
    OutputTestDlg* test = outputs->test();
    ASSERT_NE(test, nullptr);
    test->pollTimer().stop();
    test->TickNow();
    test->TickNow();
    ASSERT_EQ(test->list()->count(), 16);
    EXPECT_EQ(test->list()->item(0)->text(), "235  KV214    Pin 15 [0F] Status = --- [ ---]");
    // A double click on a row sends a command for that row's 235.
    emit test->list()->itemDoubleClicked(test->list()->item(0));
    EXPECT_EQ(SentFrames().back(), Built(0x1FFBC, {235, 0xFF, 200}));
    // Accepting the outputs dialog hides its test dialog too.
    outputs->accept();  // the test goes with its dialog
    EXPECT_FALSE(test->isVisible());
    window->hide();
}

TEST_F(MainWindowTest, ClockAndVinShowTheModuleState) {
    hub.QueueFrame(0x1FFFF, {31, 1, 5, 1, 0, 5, 9});
    // The VIN frame's text is split at '*', and box 1436 shows the "VIN1" part.
    hub.QueueFrame(0xFEEB, {'Q', '*', 'K', 'V', '2', '1', '4', '*', 'V', 'I', 'N', '1', '*'});
    hub.QueueFrame(0xEFF9, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 25});
    window->logic().Pump();
    window->show();
    window->button(B::Clock)->click();
    window->button(B::Vin)->click();
    auto* clock = window->dialog(B::Clock);
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(clock, 1111)->text().toStdString(), "12:05:09 AM");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(clock, 1110)->text().toStdString(), "SUN  1/5/31");
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(clock, 1595)->text().toStdString(), "  2.5 sec");
    auto* vin = window->dialog(B::Vin);
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(vin, 1436)->text().toStdString(), "VIN1");
    // A VIN that is not one is refused with a box that says why, and nothing is sent.
    platform::FindControlAs<QLineEdit>(vin, 1437)->setText("1ab-2");
    std::size_t before = hub.written.size();
    // "1ab-2" is 5 characters, not 17, so a box says why and nothing goes out.
    platform::FindControlAs<QPushButton>(vin, 1438)->click();
    ASSERT_EQ(prompts.asks().size(), 1u);
    EXPECT_EQ(prompts.asks()[0].text, "A VIN has 17 characters; this one has 5.");
    EXPECT_TRUE(SentFrames(before).empty());
    // Spaces at both ends are trimmed and letters go out upper case, as the 'F', 'T', 'F', 'W' in
    // the first of the three frames show.
    platform::FindControlAs<QLineEdit>(vin, 1437)->setText(" 1ftfw1et5dfc10312 ");
    before = hub.written.size();
    platform::FindControlAs<QPushButton>(vin, 1438)->click();
    const auto sent = SentFrames(before);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], Built(0xEFFA, {0xE0, 0, '1', 'F', 'T', 'F', 'W', '1'}));
    window->hide();
}

}  // namespace
}  // namespace qx::brisel::test

namespace qx::brisel::test {
namespace {

TEST_F(MainWindowTest, GenStartArmsFromItsRowsAndShowsTheModulesAnswer) {
    hub.QueueFrame(0xEFF9, {0xF0, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    window->show();
    window->button(MainButton::GenStart)->click();
    auto* genStart = window->dialog(MainButton::GenStart);
    ASSERT_NE(genStart, nullptr);
    const std::size_t before = hub.written.size();
    // A single press writes one 16-byte message straight away, before any status has come back.
    platform::FindControlAs<QPushButton>(genStart, 1325)->click();  // "+" of "AutoCharger #1"
    ASSERT_EQ(hub.written.size(), before + 1);
    EXPECT_EQ(hub.written.back(), Bytes({0x00, 0xFD, 0xFE, 0x01, 0x00, 0x06, 0x08, 0x00, 0x01, 0xF4,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    auto* armed = platform::FindControlAs<QCheckBox>(genStart, 1326);
    // The half-ticked state means nothing has been heard; the 0x1FEFE status at 1228 ticks the
    // box.
    EXPECT_EQ(armed->checkState(), Qt::PartiallyChecked) << "no status yet";
    hub.QueueFrame(0x1FEFE, {1, 0xF4, 0xFF, 1, 0x18, 0x01, 30, 0xFF});
    window->logic().Pump();
    EXPECT_TRUE(QTest::qWaitFor([&] { return armed->checkState() == Qt::Checked; },
                                qx::kit::PatientMs(1000)));

    platform::FindControlAs<QPushButton>(genStart, 1292)->click();  // its "Settings"
    auto* settings = static_cast<GenStartDlg*>(genStart)->settingsDialog(1292);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle().toStdString(), "Main Autocharger");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return platform::FindControlAs<QLineEdit>(settings, 1398)->text() == " 14.00 V"; },
        qx::kit::PatientMs(1000)));
    // Done on GenStart also hides its settings dialog and stops its poll timer.
    platform::FindControlAs<QPushButton>(genStart, 1)->click();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(static_cast<FeatureDialog*>(genStart)->pollTimer().isActive());
    window->hide();
}

// A box shown half-ticked has heard nothing from the module; Qt counts it
// as checked all the same. The script's wait-checked must not: the end-to-end
// tests wait with it for the module's answer to a command.
TEST_F(MainWindowTest, TheScriptsWaitCheckedIsNotSatisfiedByAHalfTickedBox) {
    hub.QueueFrame(0xEFF9, {0xF0, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF});
    window->logic().Pump();
    window->show();
    // Per the script's own lines: open 1021, the GenStart dialog checked at 1265, then wait 200 ms
    // for box 1326 ticked. The `fail` line is reached only if the wait passes.
    const std::string script = ::testing::TempDir() + "brisel_half_tick.script";
    ASSERT_TRUE(platform::ScriptRunner::WriteLines(
        script, {"open 1021", "wait-checked 200 1326", "fail the half-ticked box passed"}));
    ::setenv("QX_BRISEL_SCRIPT", script.c_str(), 1);
    ::testing::internal::CaptureStderr();
    // The variable is set only around this call, so it does not outlive the test. Stderr is
    // captured so the script's message can be checked.
    BriselScript::StartFromEnvironment(*window);
    ::unsetenv("QX_BRISEL_SCRIPT");
    // The window exits when the script ends, so exiting means the script has finished.
    const bool ended =
        QTest::qWaitFor([&] { return window->exiting(); }, qx::kit::PatientMs(10000));
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << said;
    // The message confirms the wait failed on the box, which was still half-ticked, as 1267 shows.
    EXPECT_NE(said.find("check box 1326 ticked not seen after 200 ms"), std::string::npos) << said;
    auto* genStart = window->dialog(MainButton::GenStart);
    ASSERT_NE(genStart, nullptr);
    EXPECT_EQ(platform::FindControlAs<QCheckBox>(genStart, 1326)->checkState(),
              Qt::PartiallyChecked);
    window->hide();
}

}  // namespace
}  // namespace qx::brisel::test

namespace qx::brisel::test {
namespace {

TEST_F(MainWindowTest, HidingTheAwningStopsItAndSendsNothingMore) {
    window->logic().ToggleShowAll();
    window->show();
    window->button(MainButton::Awning)->click();
    auto* awning = window->dialog(MainButton::Awning);
    platform::FindControlAs<QPushButton>(awning, 1576)->click();  // Extend
    const auto extend = Built(0x1FEF2, {1, 0xFF, 1});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return SentFrames().back() == extend; }, qx::kit::PatientMs(1000)));
    // Escape sends the stop, data byte 2 = 0, at once after the extend. In the 200 ms that follow,
    // nothing more is sent.
    QTest::keyClick(awning, Qt::Key_Escape);
    EXPECT_EQ(SentFrames().back(), Built(0x1FEF2, {1, 0xFF, 0}));
    const std::size_t after = hub.written.size();
    QTest::qWait(200);
    EXPECT_EQ(hub.written.size(), after);
    window->hide();
}

TEST_F(MainWindowTest, ExitWithASlideMovingStopsItBeforeTheLock) {
    Register(3);
    window->logic().ToggleShowAll();
    window->show();
    window->button(MainButton::SlideRooms)->click();
    auto* slides = window->dialog(MainButton::SlideRooms);
    platform::FindControlAs<QPushButton>(slides, 1533)->click();  // slide 2 Retract
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Retract for slide 2 is data byte 2 = 2, and data byte 0 = 2 names the slide.
            return SentFrames().back() == Built(0x1FFE7, {2, 0xFF, 2});
        },
        qx::kit::PatientMs(1000)));
    const std::size_t before = hub.written.size();
    // Done writes exactly two frames before its unregister: the slide's stop, then the lock. The
    // unregister, which starts with 0xFE, comes after them.
    platform::FindControlAs<QPushButton>(window.get(), 1)->click();
    const auto sent = SentFrames(before);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Built(0x1FFE7, {2, 0xFF, 0}));
    EXPECT_EQ(sent[1], LockCodes{}.LockFrame());
    EXPECT_EQ(hub.written.back()[0], 0xFE);
    hub.Queue(Bytes({0xFE}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, qx::kit::PatientMs(1000)));
}

}  // namespace
}  // namespace qx::brisel::test

namespace qx::brisel::test {
namespace {

TEST_F(MainWindowTest, ThermostatSetPointStaysInItsRange) {
    hub.QueueFrame(0xEFF9, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF});  // HeatControl
    hub.QueueFrame(0xEFF9, {0xDE, 0, 1, 2, 3, 4, 5, 20});
    window->logic().Pump();
    window->show();
    window->button(MainButton::TempSensors)->click();
    auto* thermo = window->dialog(MainButton::TempSensors);
    auto* minus = platform::FindControlAs<QPushButton>(thermo, 1220);
    std::size_t before = hub.written.size();
    // With no thermostat status, the stepper has no value to step from, so nothing goes out.
    minus->click();  // before any thermostat status: nothing
    EXPECT_EQ(SentFrames(before).size(), 0u);
    // Bytes 0x24, 0x1D read low byte first give 0x1D24 = 7460, the heat set point.
    hub.QueueFrame(0x1FFE2, {20, 0xF2, 0xFF, 0x24, 0x1D, 0xFF, 0xFF});  // heat 7460
    window->logic().Pump();
    // The stepper picks up the reported value only on the tick after the pump.
    static_cast<FeatureDialog*>(thermo)->TickNow();  // the stepper follows on the tick
    before = hub.written.size();
    minus->click();
    const auto sent = SentFrames(before);
    ASSERT_FALSE(sent.empty());
    // 0x20, 0x1D gives 0x1D20 = 7456: one "-" from 7460 steps down by 4.
    EXPECT_EQ(sent.back(), Built(0x1FEF9, {20, 0xFF, 0xFF, 0x20, 0x1D}));  // 7456
    window->hide();
}

}  // namespace
}  // namespace qx::brisel::test
