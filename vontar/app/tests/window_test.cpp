/*
 * Drives the main service-tool window through a fake clock, a queue of incoming hub records and a
 * recorder of outgoing hub messages, with the window's own timer stopped so that each Tick() is
 * one step of its logic. Module() queues a registration and the module's frames. Tests then click
 * buttons, emit combo activations or call page methods, and check the controls, the text fields
 * 1023 to 1025 and the hex of what went to the hub. Modal dialogs are answered by timers that poll
 * the top-level widgets, because the calls that open them block. Layout tests check that no text
 * is clipped or drawn over a sibling, and that every window fits a laptop screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>

#include "platform/clock.h"
#include "platform/ui/dialog_units.h"
#include "rvc/mailslot_protocol.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/support/ui/paint_count.h"
#include "tests/support/ui/qt_rig.h"
#include "tests/support/ui/screen_fit.h"
#include "vontar/app/main_window.h"
#include "vontar/clone/tests/module_frames.h"
#include "vontar/core/tests/queued_records.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

using namespace qx::platform;
using namespace qx::vontar;

namespace {

using qx::vontar::testing::Hex;

// Every test calls this from SetUp before any widget is made, because Qt widgets need a
// QApplication to exist.
QApplication& App() {
    return qx::rig::Application();
}

using Records = qx::vontar::testing::QueuedRecords;

// Records every message the window writes to the hub, in order, so tests can compare what was sent
// as hex text.
struct Writes : qx::vontar::HubWriter {
    std::vector<std::vector<std::uint8_t>> messages;
    void WriteToHub(std::span<const std::uint8_t> m) override {
        // The bytes are copied because the span only views the caller's buffer for the length of
        // the call.
        messages.emplace_back(m.begin(), m.end());
    }
    // The messages whose bytes begin with `prefix`, a send request as the
    // stamp (token and epoch) wraps it: a tick's delayed poll frames may land
    // between any two steps of a test.
    std::vector<std::string> Hexes(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            // A message that decodes as a stamped send is shown as its inner request, and any
            // other as its raw bytes. Prefixes therefore match the request header, whatever stamp
            // it carried.
            const auto stamped = qx::mailslot::DecodeSendInEpoch(m);
            const std::string hex =
                stamped ? Hex({stamped->request.begin(), stamped->request.end()}) : Hex(m);
            // An rfind from position 0 is a starts-with test: prefix "01 " keeps "01 F9 80 …" and
            // drops "00 80 EF …", and the empty default keeps every message.
            if (hex.rfind(prefix, 0) == 0) {
                out.push_back(hex);
            }
        }
        return out;
    }
};

// Answers the window's save and open pickers with preset paths and ignores the parent widget; a
// field left unset answers with no path.
struct Paths : ClonePaths {
    std::optional<std::string> save;
    std::optional<std::string> open;
    std::optional<std::string> SavePath(QWidget*) override { return save; }
    std::optional<std::string> OpenPath(QWidget*) override { return open; }
};

// Tests queue these as records from the module, with source 0x80 matching the fixture's target
// address.
std::vector<std::uint8_t> Cooked(std::uint32_t dgn, std::uint8_t source,
                                 const std::vector<std::uint8_t>& data) {
    return qx::mailslot::EncodeCookedMessage(dgn, source, data);
}

// Texts drawn over a neighbour: the part of a label or check box that its
// text takes, where it meets another visible control beside it (group
// boxes frame controls, they do not cover them).
std::vector<std::string> CoveredTexts(const QWidget& root) {
    std::vector<std::string> out;
    for (const QWidget* w : root.findChildren<const QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(w);
        const auto* check = qobject_cast<const QCheckBox*>(w);
        if ((label == nullptr && check == nullptr) || !w->isVisible()) {
            continue;
        }
        const QRect g = w->geometry();
        // The text is taken to fill the control's size hint from its leading edge. A label 200
        // wide with a hint of 80 is checked over its first 80 pixels, or over its last 80 when
        // right-to-left.
        const int used = std::min(w->sizeHint().width(), g.width());
        const QRect text = w->layoutDirection() == Qt::RightToLeft
                               ? QRect(g.right() - used + 1, g.top(), used, g.height())
                               : QRect(g.left(), g.top(), used, g.height());
        // Only siblings are compared, because geometry() is in the parent's coordinates and
        // controls under different parents cannot be compared that way.
        for (const QWidget* other :
             w->parentWidget()->findChildren<const QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != w && other->isVisible() &&
                qobject_cast<const QGroupBox*>(other) == nullptr &&
                text.intersects(other->geometry())) {
                // Each hit reads as the text, then "under", then the covering control's class and
                // object name.
                out.push_back((label ? label->text() : check->text()).toStdString() + " under " +
                              other->metaObject()->className() + " " +
                              other->objectName().toStdString());
            }
        }
    }
    return out;
}

class VontarWindow : public ::testing::Test {
  protected:
    // The target 0x80 matches the source of the module frames the tests queue. The clock and hub
    // are wired into the context before the window is built from it.
    void SetUp() override {
        App();
        context.targetAddress = 0x80;
        context.hub = &hub;
        context.clock = &clock;
        window = std::make_unique<CVontarDlg>(context, records, "PX3000742", paths);
        window->tickTimer().stop();  // the test ticks
        window->show();
    }
    // A tick of the window's timer at a healthy pace (the test ticks).
    void Tick() {
        // The clock moves on first, so the logic's tick sees one timer period of time pass, as the
        // stopped timer would have given.
        clock.AdvanceMs(qx::vontar::kTickMs);
        window->logic().Tick();
    }
    // A registration record followed by every module frame from source 0x80, all consumed by one
    // tick; afterwards the tabs are enabled and the pages hold the module's rows.
    void Module() {
        auto registered = qx::mailslot::EncodeClientRegistered(3);
        records.records.emplace_back(registered.begin(), registered.end());
        for (const auto& [dgn, data] : qx::vontar::testing::ModuleFrames()) {
            records.records.push_back(Cooked(dgn, 0x80, data));
        }
        Tick();
    }
    // Reads a line edit by control id; the tests read the three text fields 1023 to 1025 this way,
    // with 1025 holding the status line.
    QString Text(int id) { return FindControlAs<QLineEdit>(window.get(), id)->text(); }
    // Saves a screenshot under the artefacts directory; create_directories does nothing when the
    // folder already exists.
    void Grab(QWidget* widget, const char* name) {
        const std::filesystem::path dir =
            std::filesystem::path(QX_VONTAR_ARTEFACTS_DIR) / "vontar_window";
        std::filesystem::create_directories(dir);
        widget->grab().save(QString::fromStdString((dir / name).string()));
    }

    qx::platform::FakeClock clock{1'700'000'000};
    qx::vontar::VontarContext context;
    Records records;
    Writes hub;
    Paths paths;
    // Held by pointer so that a test can build the window again with another context.
    std::unique_ptr<CVontarDlg> window;
};

// Before any record arrives, the only message sent is the registration request, and the tabs and
// buttons 1018 and 1019 stay disabled.
TEST_F(VontarWindow, StartsRegisteredWithTheModuleControlsDisabled) {
    EXPECT_EQ(window->windowTitle(), "PX300 RV-C Service Tool - 1.16");
    EXPECT_EQ(hub.Hexes(), (std::vector<std::string>{"FF 50 58 33 30 30 30 37 34 32 00"}));
    EXPECT_FALSE(window->tabs()->isEnabled());
    EXPECT_FALSE(FindControl(window.get(), 1018)->isEnabled());
    EXPECT_FALSE(FindControl(window.get(), 1019)->isEnabled());
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(Text(1023), "No Message");
    EXPECT_EQ(Text(1024), "No Message");
    EXPECT_EQ(Text(1025), "Opening Mailslot");
    EXPECT_EQ(window->highSide().viewList()->topLevelItemCount(), 0);
    EXPECT_EQ(window->highSide().currentChannel(), -1);
}

TEST_F(VontarWindow, PagesShowTheLiveModule) {
    Module();
    EXPECT_TRUE(window->tabs()->isEnabled());
    EXPECT_TRUE(FindControl(window.get(), 1018)->isEnabled());
    EXPECT_EQ(window->serial().settings()->topLevelItemCount(), 15);

    TabHighSideDlg& page = window->highSide();
    // Button 1037 fills the view list; the Outputs box holds its entries only after the next tick.
    QTest::mouseClick(FindControlAs<QPushButton>(&page, 1037), Qt::LeftButton);
    EXPECT_EQ(page.viewList()->topLevelItemCount(), 11);
    EXPECT_EQ(page.viewList()->topLevelItem(0)->text(1), "7");
    Tick();
    ASSERT_EQ(page.outputs()->count(), 10);
    EXPECT_EQ(page.outputs()->itemText(1), "02: DC Load");
    // Emitting activated stands for a user's pick. Entry 1 is channel 1, whose status list holds
    // 13 lines, the first of them 46 characters long.
    emit page.outputs()->activated(1);
    EXPECT_EQ(page.currentChannel(), 1);
    EXPECT_EQ(page.viewList()->topLevelItemCount(), 11);
    EXPECT_EQ(page.statusList()->count(), 13);
    EXPECT_EQ(page.statusList()->item(0)->text().size(), 46);
    EXPECT_TRUE(FindControl(&page, 1072)->isEnabled());
    Grab(window.get(), "high_side.png");

    hub.messages.clear();
    // Ticks also send poll frames, so the button's request is picked out by its header prefix.
    QTest::mouseClick(FindControlAs<QPushButton>(&page, 1034), Qt::LeftButton);
    EXPECT_EQ(hub.Hexes("00 80 EF 00 00 06 08 00 1B"),
              (std::vector<std::string>{"00 80 EF 00 00 06 08 00 1B 02 FF FF FD FF FF FF"}));

    window->tabs()->setCurrentIndex(1);
    Tick();
    auto* selector = FindControlAs<QComboBox>(&window->climate(), 1096);
    // The climate selector holds as many entries as the Outputs box, ten here.
    ASSERT_EQ(selector->count(), 10);
    EXPECT_EQ(selector->currentIndex(), 0);
    Grab(window.get(), "climate.png");

    window->tabs()->setCurrentIndex(2);
    Tick();
    EXPECT_EQ(window->serial().settings()->topLevelItem(0)->text(0), " Hella IBS Instance");
    EXPECT_EQ(window->serial().settings()->topLevelItem(0)->text(1), "2");
    Grab(window.get(), "serial.png");
}

TEST_F(VontarWindow, ATickThatChangesNothingDrawsNothingOnAnyPage) {
    Module();
    const struct {
        const char* page;
        int tab;
        int channel;  // shown on the high side page, -1 for none
    } cases[] = {
        {"high side", 0, -1},
        {"high side, a channel", 0, 1},
        {"climate", 1, -1},
        {"serial", 2, -1},
    };
    // Each case waits two ticks after switching page (and picking a channel) so that the page is
    // filled. It then settles queued paints and counts the paints made over one more tick.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        window->tabs()->setCurrentIndex(c.tab);
        Tick();
        if (c.channel >= 0) {
            emit window->highSide().outputs()->activated(c.channel);
        }
        Tick();
        qx::rig::SettlePaints();
        const qx::rig::PaintCount paints(*window);
        Tick();
        qx::rig::SettlePaints();
        EXPECT_EQ(paints.seen(), std::vector<std::string>{});
        // What the module sends anew is drawn at the next tick.
        records.records.push_back(
            Cooked(0xEFF9, 0x80, {0x1A, static_cast<std::uint8_t>(&c - cases + 1), 0x53}));
        // The record just queued carries &c - cases + 1, the case's position counted from 1, so
        // each case sends a value the last one did not; the climate case sends 3.
        Tick();
        qx::rig::SettlePaints();
        EXPECT_NE(paints.seen(), std::vector<std::string>{});
    }
}

TEST_F(VontarWindow, NoTextIsCutOrCoveredOnAnyPage) {
    Module();
    const std::vector<std::string> none;
    QTest::mouseClick(FindControlAs<QPushButton>(&window->highSide(), 1037), Qt::LeftButton);
    for (int tab = 0; tab < 3; ++tab) {
        window->tabs()->setCurrentIndex(tab);
        Tick();
        EXPECT_EQ(qx::rig::ClippedTexts(*window), none) << "tab " << tab;
        EXPECT_EQ(CoveredTexts(*window), none) << "tab " << tab;
    }
    // A channel's own view, and the climate page on a thermostat.
    window->tabs()->setCurrentIndex(0);
    emit window->highSide().outputs()->activated(6);
    Tick();
    EXPECT_EQ(qx::rig::ClippedTexts(*window), none);
    window->tabs()->setCurrentIndex(1);
    auto* selector = FindControlAs<QComboBox>(&window->climate(), 1096);
    selector->setCurrentIndex(6);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's pick, so the test
    // emits it to make the page show the thermostat.
    emit selector->activated(6);
    Tick();
    EXPECT_EQ(qx::rig::ClippedTexts(*window), none);
    EXPECT_EQ(CoveredTexts(*window), none);

    bool seen = false;
    // ShowAbout blocks in its modal dialog. This callback inspects the dialog and accepts it so
    // that the call returns, and seen proves the callback ran.
    qx::rig::WhenModal([&](QWidget& about) {
        seen = true;
        EXPECT_EQ(qx::rig::ClippedTexts(about), none);
        EXPECT_EQ(CoveredTexts(about), none);
        qx::rig::Grab(about, "vontar_about");
        static_cast<QDialog&>(about).accept();
    });
    window->ShowAbout();
    EXPECT_TRUE(seen);
}

// Every window on a 1366 x 768 laptop: the main window (each page, with the
// module's rows in its lists) opens within the screen with its Status line in
// sight, and so do its dialogs; each starts with the focus where the
// technician begins. The main window made as small as it goes still holds
// every control apart and in sight.
TEST_F(VontarWindow, EveryWindowFitsALaptopScreen) {
    // Waits for the window to be active before reading where the focus starts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(qx::rig::FocusedControl(*window), "1") << "Done, the default button";
    Module();
    QTest::mouseClick(FindControlAs<QPushButton>(&window->highSide(), 1037), Qt::LeftButton);
    Tick();
    const std::vector<std::string> fits;
    // Each page is checked at the opening size and again at the minimum size. WaitFor retries
    // because a resize and a page switch may settle over several events.
    for (const QSize size : {window->size(), window->minimumSize()}) {
        window->resize(size);
        for (int tab = 0; tab < 3; ++tab) {
            window->tabs()->setCurrentIndex(tab);
            Tick();
            ASSERT_TRUE(qx::rig::WaitFor([&] { return qx::rig::FitProblems(*window) == fits; }))
                << "tab " << tab << " at " << size.width() << " x " << size.height() << ":\n"
                << ::testing::PrintToString(qx::rig::FitProblems(*window));
        }
    }

    // Each ChangeSettingTexts holds six strings. The choices are written as #value=text, and the
    // third box's long choice tests the dialog's width.
    ChangeSettingTexts number{"unit_id  ", "Unit ID", "  7", "7", "", ""};
    ChangeSettingTexts options{
        "tstat_opmode  ", "Thermostat Operating Mode", "Heat", "#0=Off#1=--#2=Heat", "", ""};
    ChangeSettingTexts types{"channel_02_type  ",
                             "Channel 02 Type",
                             "Webasto T90 Furnc",
                             "#0=None#1=Dimmer#15=Webasto Tstat#16=Webasto T90 Furnc",
                             "",
                             ""};
    const struct {
        const char* what;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* focus;
    } dialogs[] = {
        {"Change Setting, a number",
         [&] { return std::make_unique<ConfigurationDlg>(window.get(), number); }, "1003"},
        {"Change Setting, a choice",
         [&] { return std::make_unique<ConfigurationDlg>(window.get(), options); }, "1066"},
        {"Change Setting, a long choice",
         [&] { return std::make_unique<ConfigurationDlg>(window.get(), types); }, "1066"},
        {"About", [&] { return std::make_unique<CAboutDlg>(window.get()); }, "1"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.what);
        std::unique_ptr<QDialog> dialog = d.make();
        EXPECT_TRUE(qx::rig::ShowActive(*dialog));
        EXPECT_EQ(qx::rig::FitProblems(*dialog), fits);
        EXPECT_EQ(qx::rig::ClippedTexts(*dialog), fits);
        // A number starts in its edit box, 1003, and a choice starts in its combo box, 1066.
        EXPECT_EQ(qx::rig::FocusedControl(*dialog), d.focus);
    }
}

TEST_F(VontarWindow, ChangeSettingDialogSendsTheNewValue) {
    Module();
    TabHighSideDlg& page = window->highSide();
    QTest::mouseClick(FindControlAs<QPushButton>(&page, 1037), Qt::LeftButton);
    hub.messages.clear();
    bool seen = false;
    // Answers the box once it is up (polled, so a slow start cannot miss it).
    QTimer answer;
    answer.setInterval(10);
    // ActivateRow blocks in the dialog's own event loop, so the answer comes from this timer. It
    // fires inside that loop every 10 ms until it finds the visible box.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        ConfigurationDlg* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<ConfigurationDlg*>(w); d != nullptr && d->isVisible()) {
                dialog = d;
            }
        }
        if (dialog == nullptr) {
            return;
        }
        answer.stop();
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Change Setting");
        // The setting by the title its row shows, not its catalogue name.
        EXPECT_EQ(FindControlAs<QLineEdit>(dialog, 1027)->text(), "Unit ID");
        EXPECT_EQ(FindControlAs<QLineEdit>(dialog, 1026)->text(), "  7");
        // Typing replaces the new value at once.
        EXPECT_EQ(dialog->focusWidget(), FindControl(dialog, 1003));
        EXPECT_EQ(FindControlAs<QLineEdit>(dialog, 1003)->selectedText(), "7");
        EXPECT_EQ(qx::rig::ClippedTexts(*dialog), std::vector<std::string>{});
        EXPECT_EQ(CoveredTexts(*dialog), std::vector<std::string>{});
        qx::rig::Grab(*dialog, "vontar_change_setting");
        // Typing 9 and accepting sends the setting with the byte 09 after its header.
        FindControlAs<QLineEdit>(dialog, 1003)->setText("9");
        dialog->accept();
    });
    answer.start();
    page.ActivateRow(0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(hub.Hexes("01 "),
              (std::vector<std::string>{"01 F9 80 EF 00 00 06 08 00 1D 09 FF FF FF FF FF FF"}));
    // After the next tick, the row's title carries a leading asterisk.
    Tick();
    EXPECT_EQ(page.viewList()->topLevelItem(0)->text(0), "*Unit ID");
}

// A character Windows-1252 cannot hold, typed or in a choice's box, is
// named with the answer, so that the setting refuses it rather than send '?'.
TEST_F(VontarWindow, ChangeSettingNamesACharacterItCannotSend) {
    const struct {
        const char* what;
        ChangeSettingTexts texts;
        int control;
        const char* typed;  // UTF-8
        const char* unheld;
    } cases[] = {
        {"a number",
         {"unit_id  ", "Unit ID", "  7", "7", "", ""},
         1003,
         "7\xE4\xB8\xAD",
         "the character U+4E2D"},
        {"a choice",
         {"tstat_opmode  ", "Mode", "Heat", "#0=Off#2=Heat", "", ""},
         1066,
         "Heat\xE2\x86\x92",
         "the character U+2192"},
        {"a number held", {"unit_id  ", "Unit ID", "  7", "7", "", ""}, 1003, "7\xC2\xB0", ""},
    };
    // The third case types a character that Windows-1252 holds, so no character is named.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case, never shown: Answer() reads the typed text without the box
        // being accepted.
        ConfigurationDlg dialog(window.get(), c.texts);
        if (auto* box = qobject_cast<QComboBox*>(FindControl(&dialog, c.control))) {
            box->setEditText(QString::fromUtf8(c.typed));
        } else {
            FindControlAs<QLineEdit>(&dialog, c.control)->setText(QString::fromUtf8(c.typed));
        }
        EXPECT_EQ(dialog.Answer().unheld, c.unheld);
    }
}

// Answers every Change Setting box with `typed` and every message box with
// its default button, noting the message boxes' texts, while it lives.
struct BoxAnswers {
    explicit BoxAnswers(std::string typed) : value(std::move(typed)) {
        timer.setInterval(10);
        // Scans the visible top-level windows every 10 ms, which also runs inside a modal dialog's
        // loop; the timer stops when the object goes out of scope.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) {
                    continue;
                }
                if (auto* d = dynamic_cast<ConfigurationDlg*>(w)) {
                    FindControlAs<QLineEdit>(d, 1003)->setText(QString::fromStdString(value));
                    d->accept();
                } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    messages.push_back(box->text().toStdString());
                    box->accept();
                }
            }
        });
        timer.start();
    }
    std::string value;
    std::vector<std::string> messages;
    QTimer timer;
};

TEST_F(VontarWindow, AnEmptyOrNegativeSetPointIsRefused) {
    Module();
    window->tabs()->setCurrentIndex(2);
    Tick();
    TabSerialDlg& page = window->serial();
    int row = -1;
    // Rows are found by their title with the leading space trimmed; the last match wins.
    for (int i = 0; i < page.settings()->topLevelItemCount(); ++i) {
        if (page.settings()->topLevelItem(i)->text(0).trimmed() == "Waterheater Heat Setpoint") {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    const struct {
        const char* typed;
        const char* refusal;
    } cases[] = {{"", "No value was typed: nothing was sent"},
                 {"-1.5", "Value out of range: -459.4 to 3226.83; nothing was sent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        hub.messages.clear();
        // A new answerer for each case, so each case sees only its own refusal.
        BoxAnswers answers(c.typed);
        page.ActivateRow(row);
        EXPECT_EQ(answers.messages, (std::vector<std::string>{c.refusal}));
        EXPECT_EQ(hub.Hexes("01 "), std::vector<std::string>{});
    }
}

TEST_F(VontarWindow, GroupSyncKeepsItsSelectionWhileAGroupIsMaster) {
    Module();  // group 1 reads Master
    TabHighSideDlg& page = window->highSide();
    page.OnGroupSync();
    QTreeWidget& view = *page.viewList();
    ASSERT_GT(view.topLevelItemCount(), 1);
    QTreeWidgetItem* first = view.topLevelItem(0);
    EXPECT_EQ(first->text(1), "Master");
    view.setCurrentItem(view.topLevelItem(1));
    QTreeWidgetItem* picked = view.currentItem();
    for (int tick = 0; tick < 3; ++tick) {
        Tick();
    }
    // The same rows, not rebuilt ones.
    EXPECT_EQ(view.topLevelItem(0), first);
    EXPECT_EQ(view.currentItem(), picked);

    // A value that moves rebuilds the view once; the pick stays on its row.
    records.records.push_back(Cooked(0xEFF9, 0x80, {0x1C, 7, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    Tick();
    EXPECT_EQ(view.topLevelItem(0)->text(1), "Slave/Local");
    EXPECT_EQ(view.indexOfTopLevelItem(view.currentItem()), 1);
}

// Each dimmer group's row and box read its value one way: a member, no
// member, or no data (a box that cannot say is half-ticked and shut).
TEST_F(VontarWindow, EachGroupRowAndItsBoxSayTheSame) {
    Module();  // channel 1 is a dimmer
    // A record for channel 1's dimmer groups, which is read once the next tick has run.
    records.records.push_back(Cooked(0xEFF9, 0x80, {0x18, 1, 252, 0xFB, 200, 21, 0xFE, 0xFF}));
    Tick();
    TabHighSideDlg& page = window->highSide();
    emit page.outputs()->activated(0);
    const struct {
        const char* row;
        Qt::CheckState box;
        bool enabled;
    } groups[] = {
        {"-----", Qt::Unchecked, true},       {"N/A", Qt::PartiallyChecked, false},
        {"100.0 %", Qt::Checked, true},       {"10.5 %", Qt::Checked, true},
        {"N/A", Qt::PartiallyChecked, false}, {"N/A", Qt::PartiallyChecked, false},
    };
    QTreeWidget& view = *page.viewList();
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k + 1);
        // Rows are found by their exact title, which has a leading space; box k has id 1065 + k.
        const QString label = QString(" Group %1").arg(k + 1);
        const auto rows = view.findItems(label, Qt::MatchExactly, 0);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]->text(1).toStdString(), groups[k].row);
        auto* box = FindControlAs<QCheckBox>(&page, 1065 + k);
        EXPECT_EQ(box->checkState(), groups[k].box);
        EXPECT_EQ(box->isEnabled(), groups[k].enabled);
    }
}

TEST_F(VontarWindow, ARefusedInterlockIsSaidAndTheBoxesShowTheModule) {
    Module();
    // Channel 2, a DC load, whose flags byte the module reports in error:
    // a change of either box has no raw value to send.
    records.records.push_back(Cooked(0xEFF9, 0x80, {0x1E, 2, 2, 22, 0xFE, 21, 31, 0xFF}));
    Tick();
    TabHighSideDlg& page = window->highSide();
    emit page.outputs()->activated(1);
    auto* ignition = FindControlAs<QCheckBox>(&page, 1072);
    ASSERT_TRUE(ignition->isEnabled());
    ASSERT_TRUE(ignition->isChecked());
    hub.messages.clear();
    // The click is refused: nothing goes to the hub, the status line names the range, and the
    // boxes go back to what the module reported.
    ignition->click();
    EXPECT_EQ(hub.Hexes("01 "), std::vector<std::string>{});
    EXPECT_EQ(Text(1025), "Interlock not changed: Value out of range: 0 to 253");
    EXPECT_TRUE(ignition->isEnabled());
    EXPECT_TRUE(ignition->isChecked());
    EXPECT_FALSE(FindControlAs<QCheckBox>(&page, 1073)->isChecked());
}

TEST_F(VontarWindow, WithoutATargetTheStatusSaysSoAndNoFilterIsAsked) {
    context.targetAddress = qx::vontar::kNoTarget;
    window = std::make_unique<CVontarDlg>(context, records, "PX3000742", paths);
    window->tickTimer().stop();
    // Cleared after the window is replaced, so that only the new window's later messages count.
    hub.messages.clear();
    auto registered = qx::mailslot::EncodeClientRegistered(3);
    records.records.emplace_back(registered.begin(), registered.end());
    // Six ticks after registration give the window time to ask for a filter or a poll, which it
    // must not do.
    for (int tick = 0; tick < 6; ++tick) {
        Tick();
    }
    EXPECT_EQ(Text(1025), "No target device selected");
    // No filter (0x80 ...), no poll, nothing.
    EXPECT_EQ(hub.Hexes(), std::vector<std::string>{});
}

TEST_F(VontarWindow, SaveAndCloneButtonsUseTheChosenFiles) {
    Module();
    const qx::kit::ScratchDir dir;
    // The save picker answers with a scratch file, and button 1018 writes it.
    paths.save = dir / "a.scp";
    QTest::mouseClick(FindControlAs<QPushButton>(window.get(), 1018), Qt::LeftButton);
    // Written at once: the module has reported every setting.
    ASSERT_TRUE(std::filesystem::exists(*paths.save));
    EXPECT_TRUE(Text(1025).toStdString().starts_with("Clone File Saved: " + *paths.save))
        << Text(1025).toStdString();
    // The same file is then opened through button 1019, which starts the clone.
    paths.open = paths.save;
    hub.messages.clear();
    QTest::mouseClick(FindControlAs<QPushButton>(window.get(), 1019), Qt::LeftButton);
    // Settings go out for the blocks that hold a value (values that moved to
    // another instance since they were read hold none).
    EXPECT_GT(hub.Hexes("01 F9 ").size(), 150u);
    EXPECT_TRUE(context.cloning);
}

// The clone's outcome, with the line it did not clone, is in the status
// field, whole in its tip, and still there after ten seconds of the hub's
// identification polls.
TEST_F(VontarWindow, ACloneOutcomeStaysInTheStatusField) {
    Module();
    const qx::kit::ScratchDir dir;
    paths.open = dir / "b.scp";
    // A clone file of two lines, the second of which is reported as not cloned.
    ASSERT_TRUE(qx::kit::WriteFile(*paths.open,
                                   ":PX300SET [unit_id  ] TO <9>\r\n"
                                   ":PX300SET [LIN_frame_interval  ] TO <fast>\r\n"));
    QTest::mouseClick(FindControlAs<QPushButton>(window.get(), 1019), Qt::LeftButton);
    // A module record follows, and five ticks let the clone finish.
    records.records.push_back(Cooked(0xEFF9, 0x80, {0x1C, 9, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (int tick = 0; tick < 5; ++tick) {
        Tick();
    }
    const QString outcome = "Finished Cloning, 1 line not cloned: LIN_frame_interval <fast>";
    ASSERT_EQ(Text(1025), outcome);
    EXPECT_EQ(FindControlAs<QLineEdit>(window.get(), 1025)->toolTip(), outcome);
    // Forty ticks with an identification record on every tenth. These fill field 1023 but must not
    // overwrite the clone's outcome.
    for (int tick = 1; tick <= 40; ++tick) {
        if (tick % 10 == 0) {
            records.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0'}));
        }
        Tick();
    }
    EXPECT_EQ(Text(1025), outcome);
    EXPECT_EQ(Text(1023), "PX300");
}

TEST_F(VontarWindow, EscapeUnregistersAndTheCloseIsBounded) {
    Module();
    hub.messages.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    // Escape sends the unregister message, but the window stays up until the hub answers or its
    // two seconds pass.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(hub.Hexes("FE "), (std::vector<std::string>{"FE 03 00 00 00"}));
    EXPECT_TRUE(window->isVisible());
    // The window gives the hub two seconds of the program's clock, here
    // moved on while the window's close polls run; the rest is room for a
    // loaded machine, not for a close that hangs.
    EXPECT_TRUE(qx::rig::WaitFor(
        [&] {
            // Each poll moves the fake clock on by 10 ms, so about 200 polls use up the hub's two
            // seconds with no answer queued.
            clock.AdvanceMs(10);
            return !window->isVisible();
        },
        std::chrono::milliseconds(10000)));
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_EQ(Text(1025), "Hub did not answer");
}

TEST_F(VontarWindow, DoneClosesWhenTheHubAnswers) {
    Module();
    QTest::mouseClick(FindControlAs<QPushButton>(window.get(), 1), Qt::LeftButton);
    // A single 0xFE byte, queued as the hub's answer, lets the window close; QTRY processes events
    // while it waits.
    records.records.push_back({0xFE});
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 1000);
    EXPECT_EQ(Text(1025), "Mailslot Closed");
}

}  // namespace
