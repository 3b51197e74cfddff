/*
 * Drives the item-list views, the sniffer report and the clone warning through real clicks and
 * keys. Each modal dialog is answered from a WhenModal handler queued before the click that opens
 * it. DatumBoxTest builds Settings over a ModelGlobals, makes each a receiver of g.master, and
 * registers a QPlainTextEdit as the program log for the fixture's life. StuckStageTest adds a fake
 * clock, a simulated module that never confirms one setting and a report over two settings,
 * stepping refresh cycles until the clone warning appears. The tests check click zones, dialog
 * contents, pending writes, log lines and that no text is clipped.
 */
#include "toolkit/ui/datum_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/dialog_units.h"
#include "platform/ui/prompts_qt.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/kit/wait.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/ui/fake_window_prompter.h"
#include "tests/support/ui/qt_rig.h"
#include "toolkit/clone/tests/clone_fixture.h"
#include "toolkit/ui/item_dialogs.h"
#include "toolkit/ui/program_log.h"
#include "toolkit/ui/sniff_box.h"

using namespace qx::values;

namespace qx::toolkit {

namespace {

using qx::rig::FindByIdAs;
using qx::rig::WaitFor;
using qx::rig::WhenModal;

// Item lists over settings of the simulated module's kind, with the real
// input dialogs run modally and answered as a person would.
class DatumBoxTest : public qx::rig::QtTest {
  protected:
    // The log is registered so AppendLogLine and SaveLogBox have a control; the destructor
    // unregisters it before the member `log` is destroyed.
    DatumBoxTest() { SetLogLimit(&log); }
    ~DatumBoxTest() override { SetLogLimit(nullptr); }

    Setting& Add(std::uint8_t instance, const std::string& title,
                 const ValueMaker* maker = nullptr) {
        // Each setting belongs to the target record under the given instance, uses VmDecByte
        // unless a maker is given, and is handed `sent`; adding it as a receiver lets g.master
        // deliver reports to it.
        items.push_back(std::make_unique<Setting>(g.target_record, instance, title,
                                                  maker ? maker : g.makers->VmDecByte, &sent));
        g.master.AddReceiver(items.back().get());
        return *items.back();
    }
    // A click at fortieth `p` of the row's width.
    static void ClickAt(QListWidget& box, int row, int p, bool twice = false) {
        const QRect rect = box.visualRect(box.model()->index(row, 0));
        // p is aimed at the middle of its fortieth: for a 480-pixel row starting at 0, p = 37
        // lands at (37 × 480 + 240) / 40 = 450 pixels.
        const QPoint at(rect.left() + (p * rect.width() + rect.width() / 2) / 40,
                        rect.center().y());
        if (twice) {
            QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, at);
        }
    }
    static void ClickCell(QTreeWidget& box, int row, int column, bool twice = false) {
        const QRect rect = box.visualRect(box.model()->index(row, column));
        if (twice) {
            QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, rect.center());
        }
    }
    // Answers the next input dialog: `fill` sets its controls, then the
    // button `button` is clicked.
    void Answer(int button, std::function<void(QDialog&)> fill = {}) {
        // The handler must be queued before the click that opens the dialog; it runs while the
        // click is still inside the dialog's modal loop, and answered counts the dialogs it
        // handled.
        WhenModal([this, button, fill](QWidget& modal) {
            ++answered;
            auto& dialog = static_cast<QDialog&>(modal);
            if (fill) {
                fill(dialog);
            }
            FindByIdAs<QPushButton>(dialog, button)->click();
        });
    }
    std::string Pending(Setting& s) {
        // The pending state is read under the model's lock; an empty string stands for no pending
        // write.
        auto lock = LockModel();
        return s.IsWritePending() ? s.FormatPendingValue() : "";
    }

    ModelGlobals g;
    std::vector<std::string> sent;
    std::vector<std::unique_ptr<Setting>> items;
    qx::platform::QtPrompter prompts;
    qx::rig::FakeFileChooser files;
    QPlainTextEdit log;
    int answered = 0;
};

TEST_F(DatumBoxTest, MultiColumnClickZonesOpenChildrenOrEditAndNothingElse) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    Setting& value = Add(3, "Value");
    parent.AddChildAlways(&child);
    DatumBoxMultiColumn box(prompts, files);
    box.resize(500, 200);
    box.SetListFont(100, 1);
    box.AddItem(&parent);
    box.AddItem(&value);
    box.show();
    // The row reads the indented name padded out, then the value column ending in "N/D ", as
    // nothing has reported a value yet.
    EXPECT_EQ(box.item(1)->text().toStdString(),
              "  Value" + std::string(19, ' ') + std::string(13, ' ') + "N/D ");
    EXPECT_TRUE(box.ViewOfRow(0).children);
    EXPECT_EQ(box.ViewOfRow(1).writable, Datum::kWritable);

    // p = 0: an empty log line, then the child list of the row.
    std::string caption;
    int childRows = -1;
    // The child dialog is inspected and closed from inside its own modal loop; caption and
    // childRows carry the results out.
    WhenModal([&](QWidget& modal) {
        auto& dialog = static_cast<ChildDatumReportDlg&>(modal);
        caption = dialog.windowTitle().toStdString();
        childRows = dialog.list()->topLevelItemCount();
        FindByIdAs<QPushButton>(dialog, ChildDatumReportDlg::kDone)->click();
    });
    ClickAt(box, 0, 0);
    EXPECT_EQ(caption, "Parent");
    EXPECT_EQ(childRows, 1);
    EXPECT_EQ(g.Logged(), std::vector<std::string>{""});

    // p = 36 and 39 do nothing; p = 37 edits.
    ClickAt(box, 1, 36);
    // No handler is queued here, so a dialog opened by these clicks would not be answered; the
    // empty pending value shows that neither click set a value.
    ClickAt(box, 1, 39);
    EXPECT_EQ(Pending(value), "");
    Answer(InputValueDlg::kOk, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Value"));
        EXPECT_EQ(FindByIdAs<QLineEdit>(dialog, InputValueDlg::kCurrent)->text(),
                  QStringLiteral("N/D"));
        FindByIdAs<QLineEdit>(dialog, InputValueDlg::kEdit)->setText(QStringLiteral("42"));
    });
    // The OK answer makes "42" the pending write, which the row's view then shows as pending.
    ClickAt(box, 1, 37);
    EXPECT_EQ(Pending(value), "42");
    EXPECT_TRUE(box.ViewOfRow(1).pending);

    // A double click past p = 1 edits too; on the children zone it does not.
    Answer(InputValueDlg::kCancel);
    // A double click at p = 20 opens one dialog; answered reaching 2 shows exactly this one was
    // shown, and Cancel leaves "42" in place.
    ClickAt(box, 1, 20, true);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(Pending(value), "42") << "Cancel changes nothing";
}

TEST_F(DatumBoxTest, ACommandRowSendsAtOnceWithoutADialog) {
    CommandRow command("Reset Counters");
    qx::rig::FakeWindowPrompter scripted;  // fails the test on any dialog
    DatumBoxMultiColumn box(scripted, files);
    box.resize(500, 200);
    box.AddItem(&command);
    box.show();
    EXPECT_EQ(box.ViewOfRow(0).writable, Datum::kCommand);
    // On a command row, both a double click on the text and a single click at p = 38 trigger it,
    // once each, with no dialog.
    ClickAt(box, 0, 20, true);
    EXPECT_EQ(command.triggered, 1);
    ClickAt(box, 0, 38);
    EXPECT_EQ(command.triggered, 2);
    EXPECT_EQ(scripted.modals(), 0);

    DatumBoxReport report(scripted, files);
    report.resize(500, 200);
    report.SetFontAndColumns(100, 5, 0.6, 0.4);
    report.AddItem(&command);
    report.show();
    // In the report, a double click on the item cell triggers it as well.
    ClickCell(report, 0, DatumBoxReport::kItem, true);
    EXPECT_EQ(command.triggered, 3);
    EXPECT_EQ(scripted.modals(), 0);
}

TEST_F(DatumBoxTest, ListDialogOffersTheChoicesAndPassesATypedTextAsItIs) {
    // The expected choices are read from the bit-rate maker itself, so the test follows whatever
    // list it holds.
    const ValueMaker* maker = g.makers->VmCANBitRate;
    ChoiceMap map;
    ASSERT_TRUE(maker->CopyChoices(map));
    QStringList expected;
    for (const auto& [number, text] : map) {
        expected << QString::fromStdString(text);
    }
    Setting& rate = Add(1, "Bit Rate", maker);
    DatumBoxReport box(prompts, files);
    box.resize(500, 200);
    box.SetFontAndColumns(100, 5, 0.6, 0.4);
    box.AddItem(&rate);
    box.show();

    Answer(InputValueDlg::kOk, [&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("134"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bit Rate"));
        auto* combo = FindByIdAs<QComboBox>(dialog, InputValueDlg::kCombo);
        ASSERT_NE(combo, nullptr);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) {
            offered << combo->itemText(i);
        }
        EXPECT_EQ(offered, expected);
        // The combo opens on the setting's current formatted value.
        EXPECT_EQ(combo->currentText().toStdString(), rate.FormatValue());
        // The last choice is typed as edit text rather than picked, so a typed text equal to a
        // choice must be sent as it stands.
        combo->setEditText(expected.last());
    });
    ClickCell(box, 0, DatumBoxReport::kWritable);
    EXPECT_EQ(Pending(rate), expected.last().toStdString());

    // A text that is none of the choices is refused in a box, and the log;
    // the earlier pending value stays.
    std::string refusal;
    Answer(InputValueDlg::kOk, [&refusal](QDialog& dialog) {
        FindByIdAs<QComboBox>(dialog, InputValueDlg::kCombo)->setEditText(QStringLiteral("fast"));
        // The refusal box opens while the input dialog handles OK, so its handler is queued from
        // inside the first one.
        WhenModal([&refusal](QWidget& shown) {
            auto* message = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(message, nullptr);
            refusal = message->windowTitle().toStdString() + "|" + message->text().toStdString();
            message->accept();
        });
    });
    ClickCell(box, 0, DatumBoxReport::kPending);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(refusal, "Bit Rate|\"fast\" is not one of the list's entries: nothing was sent");
    EXPECT_EQ(Pending(rate), expected.last().toStdString());
    // The refusal's log line reaches g.log only once the poster's queued effects have run.
    g.poster.Drain();
    ASSERT_FALSE(g.log.lines.empty());
    EXPECT_NE(g.log.lines.back().find("fast"), std::string::npos) << g.log.lines.back();
}

TEST_F(DatumBoxTest, AbandonChangesDropsAPendingWriteAndIsHarmlessWithoutOne) {
    Setting& value = Add(1, "Value");
    Setting& other = Add(2, "Other");
    {
        // Value gets a pending write of 7 before the view exists, so the first refresh already
        // shows the pending mark.
        auto lock = LockModel();
        value.SetFromText("7");
    }
    DatumBoxReport box(prompts, files);
    box.resize(500, 200);
    box.SetFontAndColumns(100, 5, 0.6, 0.4);
    box.AddItem(&value);
    box.AddItem(&other);
    box.show();
    box.RefreshAll();
    // A non-null icon in the pending column is the row's pending mark after RefreshAll.
    EXPECT_FALSE(box.topLevelItem(0)->icon(DatumBoxReport::kPending).isNull());

    Answer(InputValueDlg::kAbandon, [](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("133"));
        FindByIdAs<QLineEdit>(dialog, InputValueDlg::kEdit)->setText(QStringLiteral("9"));
    });
    // Abandon drops the pending write, and the 9 typed into the edit is never sent.
    ClickCell(box, 0, DatumBoxReport::kItem, true);
    EXPECT_EQ(Pending(value), "") << "the pending write is dropped, the typed text ignored";
    box.RefreshAll();
    EXPECT_TRUE(box.topLevelItem(0)->icon(DatumBoxReport::kPending).isNull());

    // Abandon on a setting with no pending write changes nothing, and the model's pending list
    // ends empty.
    Answer(InputValueDlg::kAbandon);
    ClickCell(box, 1, DatumBoxReport::kWritable);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(Pending(other), "");
    box.RefreshAll();
    EXPECT_EQ(box.model().pending().size(), 0u);
}

TEST_F(DatumBoxTest, ReportRowsFollowTheValuesAndTheChildListRefreshesItself) {
    Setting& parent = Add(1, "Parent");
    Setting& child = Add(2, "Child");
    parent.AddChildAlways(&child);
    DatumBoxReport box(prompts, files);
    box.resize(500, 200);
    box.SetFontAndColumns(100, 5, 0.6, 0.4);
    box.AddItem(&parent);
    box.show();
    EXPECT_EQ(box.topLevelItem(0)->text(DatumBoxReport::kValue), QStringLiteral("N/D"));
    // A reported value reaches the row only through RefreshAll; before it the cell still reads
    // N/D.
    CloneTest::Report(parent, "3");
    box.RefreshAll();
    EXPECT_EQ(box.topLevelItem(0)->text(DatumBoxReport::kValue), QStringLiteral("3"));

    bool refreshed = false;
    WhenModal([&](QWidget& modal) {
        auto& dialog = static_cast<ChildDatumReportDlg&>(modal);
        QTreeWidgetItem* row = dialog.list()->topLevelItem(0);
        EXPECT_EQ(row->text(DatumBoxReport::kItem), QStringLiteral("Child"));
        CloneTest::Report(child, "12");
        // WaitFor keeps the event loop running inside the child dialog, and nothing refreshes the
        // main box here, so only the dialog's own timer can update the row.
        refreshed =
            WaitFor([&] { return row->text(DatumBoxReport::kValue) == QStringLiteral("12"); });
        FindByIdAs<QPushButton>(dialog, ChildDatumReportDlg::kDone)->click();
    });
    ClickCell(box, 0, DatumBoxReport::kChildren);
    EXPECT_TRUE(refreshed) << "the child list's own 500 ms refresh";
}

TEST_F(DatumBoxTest, PopUpMenuOffersTheThreeFileCommands) {
    DatumBoxReport box(prompts, files);
    const auto menu = box.MakeMenu();
    std::vector<std::pair<std::string, int>> commands;
    for (QAction* action : menu->actions()) {
        commands.emplace_back(action->text().toStdString(), action->data().toInt());
    }
    EXPECT_EQ(commands, (std::vector<std::pair<std::string, int>>{{"Save TDEF File", 1033},
                                                                  {"Save Stage Summary File", 1034},
                                                                  {"Save LogBox", 1035}}));
    // Of these two lines only "one" is saved, since empty lines are left out and each saved line
    // ends in CR LF.
    AppendLogLine("one");
    AppendLogLine("");
    const qx::kit::ScratchDir dir;
    const std::string path = dir / "logbox.txt";
    // The fake chooser answers the save prompt with the scratch path.
    files.Answer(path);
    box.RunCommand(kSaveLogBox);
    EXPECT_EQ(qx::kit::ReadFile(path), "one\r\n");
}

}  // namespace

namespace {

CloneHangingDlg* ShownWarning() {
    // The first visible warning among the top-level widgets counts; nullptr when none is shown.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = dynamic_cast<CloneHangingDlg*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// A clone into a simulated module that never confirms one setting.
class StuckStageTest : public DatumBoxTest {
  protected:
    StuckStageTest() {
        // The model's timing reads the fake clock, which each Cycle advances by 500 ms.
        g.globals.clock = &clock;
        box.model().SetProgram("KV2200TOOL", "1.25.5");
        box.model().SetRebootDevice(&g.target_record);
        box.model().SetRebootBehavior(0);
        box.resize(500, 200);
        box.SetFontAndColumns(100, 5, 0.6, 0.4);
        box.AddItem(&Add(1, "Top"));
        box.AddItem(&Add(2, "Middle"));
        box.show();
        // Both settings start at 0 and the module ignores 2, Middle's instance, so Middle never
        // confirms and the clone stalls on it.
        module.values = {{1, 0}, {2, 0}};
        module.ignored = {2};
        module.Report();
        // The clone file sets Top to 1 and Middle to 2; the fake chooser hands its path to the
        // clone's file prompt.
        files.Answer(dir.Write("coach.qcf", ":SET Top=1\r\n:SET Middle=2\r\n"));
    }
    // One 500 ms refresh with the timer's requests and the module's answers.
    void Cycle() {
        box.RefreshAll();
        // Ten requests per cycle let both settings' requests go out before the module answers
        // them.
        for (int i = 0; i < 10; ++i) {
            box.RequestNext();
        }
        module.Pump();
        module.Report();
        g.master.PollAges();
        clock.AdvanceMs(500);
    }
    template <typename Done>
    bool CycleUntil(Done done, int bound = 100) {
        // bound caps the cycles, with 100 cycles being 50 s of fake time, so a warning that never
        // comes gives false instead of looping.
        for (int i = 0; i < bound && !done(); ++i) {
            Cycle();
        }
        return done();
    }

    qx::platform::FakeClock clock{1735722307};
    SimulatedModule module{g};
    TempDir dir;
    DatumBoxReport box{prompts, files};
};

TEST_F(StuckStageTest, WarningShowsTheStuckSettingsAndItsButtonsActAtTheNextRefresh) {
    box.model().StartClone(false);
    ASSERT_TRUE(CycleUntil([] { return ShownWarning() != nullptr; }));
    CloneHangingDlg* warning = ShownWarning();
    EXPECT_EQ(warning->windowTitle(), QStringLiteral("Clone Process Warning"));
    EXPECT_EQ(FindByIdAs<QLineEdit>(*warning, CloneHangingDlg::kText)->text(),
              QStringLiteral("Cloning is stuck"));
    auto* stuck = FindByIdAs<QListWidget>(*warning, CloneHangingDlg::kList);
    ASSERT_EQ(stuck->count(), 1);
    EXPECT_EQ(stuck->item(0)->text(), QStringLiteral("Middle"));
    // No text in the warning may be clipped.
    EXPECT_EQ(qx::rig::ClippedTexts(*warning), std::vector<std::string>{});
    qx::rig::Grab(*warning, "toolkit_clone_warning");

    // It comes up while the technician types: Enter reboots nothing, since
    // no button is the default and the focus is on the list.
    for (QPushButton* button : warning->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    }
    EXPECT_EQ(qobject_cast<QPushButton*>(warning->focusWidget()), nullptr);
    module.events.clear();
    QTest::keyClick(warning, Qt::Key_Return);
    QTest::keyClick(warning, Qt::Key_Space);
    // Cycle gives the model a chance to act on a pressed button; no event and stage 0 show that
    // Enter and Space pressed none.
    Cycle();
    EXPECT_EQ(module.events, std::vector<std::string>{});
    EXPECT_EQ(box.model().current_stage(), 0);

    module.events.clear();
    // The button acts at the next refresh rather than at the click, so the reboot event is checked
    // after Cycle.
    ASSERT_TRUE(qx::rig::Click(qx::rig::FindById(*warning, CloneHangingDlg::kReboot)));
    warning->close();
    Cycle();
    EXPECT_EQ(module.events, std::vector<std::string>{"reboot"});
    EXPECT_EQ(ShownWarning(), warning) << "it never closes itself";

    // Earlier log lines are taken and dropped, and g.log cleared, so the lines checked below come
    // from the abort alone.
    g.Logged();
    g.log.lines.clear();
    ASSERT_TRUE(qx::rig::Click(qx::rig::FindById(*warning, CloneHangingDlg::kAbort)));
    Cycle();
    // Abort ends the clone, and current_stage reads -1.
    EXPECT_EQ(box.model().current_stage(), -1);
    const auto logged = g.Logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "WARNING  Abandoning Cloning"), logged.end());
    // Five cycles are enough for the warning to close once no write is pending.
    EXPECT_TRUE(CycleUntil([] { return ShownWarning() == nullptr; }, 5))
        << "gone at the first refresh without pending writes";
}

}  // namespace

namespace {

// A click on Load while a compare waits for a silent module (the window
// works on between the compare's steps): the button is off, the entry
// point refuses too, and Stop Cloning ends the wait at the next step.
TEST_F(DatumBoxTest, LoadClickedWhileACompareWaitsStartsNothing) {
    Setting& top = Add(1, "Top");
    QDialog window;
    // The report is a child of window, which deletes it.
    auto* box = new DatumBoxReport(prompts, files, &window);
    box->AddItem(&top);
    ItemList& model = box->model();
    QPushButton* buttons[3];
    const int ids[3] = {1016, 1017, 1018};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(QStringLiteral("command"), &window);
        platform::SetControlId(buttons[i], ids[i]);
    }
    // The first button starts a load from the clone file, as the programs' Load button does.
    QObject::connect(buttons[0], &QPushButton::clicked, [&] { model.StartClone(true); });
    // The model turns these controls off while a compare runs, and back on when it ends.
    model.SetCommandControls({1016, 1017, 1018});
    window.show();
    TempDir dir;
    model.set_clone_input_path(dir.Write("coach.qcf", ":SET Top=1\r\n"));
    // The input path is set first; the compare itself begins at the next RefreshAll.
    model.OnCompareRequested(false);  // as the end of a clone asks

    bool enabled_during = true;
    bool clicked = false;
    // The timer fires inside the compare's wait, which keeps the event loop running; there it
    // records whether any button was on, clicks Load, calls StartClone directly, then Stop
    // Cloning.
    QTimer::singleShot(300, [&] {
        clicked = true;
        enabled_during =
            buttons[0]->isEnabled() || buttons[1]->isEnabled() || buttons[2]->isEnabled();
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        model.StartClone(true);  // as the list's own entry points would
        model.AbandonCloning();  // Stop Cloning
    });
    box->RefreshAll();  // the compare begins, and waits for data
    EXPECT_TRUE(model.comparing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, qx::kit::PatientMs(5000)));
    box->RefreshAll();  // its next step
    EXPECT_FALSE(enabled_during);
    EXPECT_EQ(model.current_stage(), -1);
    EXPECT_EQ(Pending(top), "") << "nothing was loaded";
    const auto& lines = g.Logged();
    // Exactly one refusal is logged: the click on the disabled button does nothing, and only the
    // direct StartClone call is refused.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Load Settings From Clone File refused: a compare is running."),
              1);
    // The last line, with its two line ends, shows the compare ended through Stop Cloning.
    EXPECT_EQ(lines.back(), "Aborting Compare\n\n");
    // The buttons come back on once the compare has ended.
    EXPECT_TRUE(buttons[0]->isEnabled() && buttons[1]->isEnabled() && buttons[2]->isEnabled());
}

TEST_F(DatumBoxTest, MainViewsShowEveryTextWhole) {
    Setting& parent = Add(1, "Generator Start Mode");
    Setting& child = Add(2, "Start Delay");
    Setting& pending = Add(3, "Low Battery Voltage");
    Setting& plain = Add(4, "Fill Level");
    CommandRow command("Reset Counters");
    parent.AddChildAlways(&child);
    CloneTest::Report(parent, "2");
    CloneTest::Report(plain, "100");
    {
        auto lock = LockModel();
        pending.SetFromText("12");
    }

    QWidget window;
    window.resize(1000, 320);
    auto* report = new DatumBoxReport(prompts, files, &window);
    report->setGeometry(0, 0, 500, 200);
    report->SetFontAndColumns(100, 5, 0.6, 0.4);
    auto* lines = new DatumBoxMultiColumn(prompts, files, &window);
    lines->setGeometry(500, 0, 500, 200);
    lines->SetListFont(100, 5);
    // The parent with a child, the pending write, the plain value and the command go into both
    // views, so one check covers every kind of row.
    for (Datum* item : std::initializer_list<Datum*>{&parent, &pending, &plain, &command}) {
        report->AddItem(item);
        lines->AddItem(item);
    }
    auto* sniffer = new SniffBoxReport(&window);
    sniffer->setGeometry(0, 200, 1000, 120);
    sniffer->SetFontAndColumns(100, 0.5, 0.4, 0.1);
    // The source swaps its pairs out and returns true, so a later drain would receive an empty
    // set.
    DescriptionPairs pairs{{"dcVoltage", "13.60 Vdc"}, {"whOpMode", "Combustion"}};
    sniffer->SetSource([&pairs](DescriptionPairs& out) {
        out.swap(pairs);
        return true;
    });
    sniffer->DrainReceived();
    window.show();
    report->RefreshAll();
    lines->RefreshAll();

    EXPECT_FALSE(report->topLevelItem(0)->icon(DatumBoxReport::kChildren).isNull());
    EXPECT_FALSE(report->topLevelItem(1)->icon(DatumBoxReport::kPending).isNull());
    EXPECT_TRUE(lines->ViewOfRow(1).pending);
    // Every control in the window is checked: both item lists and the sniffer.
    EXPECT_EQ(qx::rig::ClippedTexts(window), std::vector<std::string>{});
    qx::rig::Grab(window, "toolkit_item_lists");

    // An input dialog with a list of choices is checked on its own for clipped text.
    InputValueDlg list("Generator Start Mode", "Auto", {"Off", "Auto", "Manual Override"});
    list.show();
    EXPECT_EQ(qx::rig::ClippedTexts(list), std::vector<std::string>{});
    qx::rig::Grab(list, "toolkit_list_input");
}

}  // namespace

namespace {

TEST_F(DatumBoxTest, ReportColumnsShareTheWidthByTheirFractions) {
    DatumBoxReport box(prompts, files);
    box.resize(400, 200);
    box.show();
    box.SetFontAndColumns(100, 5, 0.6, 0.4);
    const int room = box.viewport()->width();
    // The children and writable columns keep 18 pixels each; at first 72 pixels are held back, and
    // the rest splits 0.6 to 0.4, e.g. a 398-pixel viewport gives an item column of 195.
    EXPECT_EQ(box.columnWidth(DatumBoxReport::kChildren), 18);
    EXPECT_EQ(box.columnWidth(DatumBoxReport::kItem), static_cast<int>((room - 72) * 0.6));
    EXPECT_EQ(box.columnWidth(DatumBoxReport::kValue), static_cast<int>((room - 72) * 0.4));
    EXPECT_EQ(box.columnWidth(DatumBoxReport::kWritable), 18);
    box.resize(600, 200);
    // The columns follow the resize on their own once the viewport has taken its new width;
    // afterwards 54 pixels are held back.
    ASSERT_TRUE(WaitFor([&] { return box.viewport()->width() != room; }));
    const int wider = box.viewport()->width();
    EXPECT_EQ(box.columnWidth(DatumBoxReport::kItem), static_cast<int>((wider - 54) * 0.6));
    EXPECT_EQ(box.columnWidth(DatumBoxReport::kValue), static_cast<int>((wider - 54) * 0.4));
}

// A click as the window system delivers it, to the control's window, so
// a window that a modal one blocks does not get it.
bool ClickThroughWindow(QWidget* control) {
    // Without a visible control and a native window handle nothing can be delivered, and the
    // caller's check on the result fails.
    if (control == nullptr || !control->isVisible() ||
        control->window()->windowHandle() == nullptr) {
        return false;
    }
    const QPoint at = control->mapTo(control->window(), control->rect().center());
    // The click goes to the QWindow at the control's centre in window coordinates, so Qt's modal
    // blocking applies to it as to a real click.
    QTest::mouseClick(control->window()->windowHandle(), Qt::LeftButton, {}, at);
    return true;
}

// The programs run their main window modal: the warning's buttons still
// take a real click, and each does what it says.
TEST_F(StuckStageTest, ItsButtonsTakeAClickWhileTheMainWindowRunsModal) {
    QDialog main;
    // The list becomes a child of the modal main dialog, so the warning opens while that dialog's
    // exec runs.
    box.setParent(&main);
    box.show();
    struct Release {  // the list is the test's, not the window's
        DatumBoxReport& box;
        // release is declared after main, so it unparents the box before main's destructor would
        // delete the fixture's member.
        ~Release() { box.setParent(nullptr); }
    } release{box};
    struct Case {
        int button;
        const char* name;
    };
    const Case cases[] = {{CloneHangingDlg::kReboot, "Reboot Target"},
                          {CloneHangingDlg::kBypass, "Bypass These Settings"},
                          {CloneHangingDlg::kAbort, "Abort Cloning"}};
    files.Choose({});  // the fixture's answer; each case gives its own
    for (const Case& c : cases) {
        std::vector<std::string> logged;
        std::vector<std::string> events;
        int stage_after = -2;
        bool clicked = false;
        // Each case runs inside main's modal loop: it restarts the clone, waits for the warning,
        // clicks one button through the window system, records the outcome, then abandons and
        // rejects main so exec returns.
        WhenModal([&](QWidget&) {
            // The module's values are reset so each case starts from the same state.
            module.values = {{1, 0}, {2, 0}};
            files.Answer(dir / "coach.qcf");
            box.model().StartClone(false);
            if (CycleUntil([] { return ShownWarning() != nullptr; })) {
                CloneHangingDlg* warning = ShownWarning();
                g.Logged();
                g.log.lines.clear();
                module.events.clear();
                clicked = ClickThroughWindow(qx::rig::FindById(*warning, c.button));
                Cycle();
                events = module.events;
                logged = g.Logged();
                stage_after = box.model().current_stage();
            }
            // Abandoning and a few cycles close the warning, so the next case starts without one.
            box.model().AbandonCloning();
            CycleUntil([] { return ShownWarning() == nullptr; }, 5);
            main.reject();
        });
        main.exec();
        ASSERT_TRUE(clicked) << c.name;
        auto has = [&](const std::string& line) {
            return std::find(logged.begin(), logged.end(), line) != logged.end();
        };
        switch (c.button) {
            case CloneHangingDlg::kReboot:
                EXPECT_EQ(events, std::vector<std::string>{"reboot"}) << c.name;
                // Reboot leaves the clone running in stage 0.
                EXPECT_EQ(stage_after, 0) << c.name << ": the clone goes on";
                break;
            case CloneHangingDlg::kBypass:
                EXPECT_TRUE(has("Final Stage Bypassed")) << c.name;
                EXPECT_TRUE(has("  Middle")) << c.name;
                EXPECT_EQ(stage_after, -1) << c.name;
                break;
            default:
                EXPECT_TRUE(has("WARNING  Abandoning Cloning")) << c.name;
                EXPECT_EQ(stage_after, -1) << c.name;
                break;
        }
    }
}

}  // namespace

}  // namespace qx::toolkit
