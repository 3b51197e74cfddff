// The script window, its menu, parameter and graph windows and the
// quick-script editor, offscreen, over the script engine with a fake hub;
// and the main window's starts of scripts over a real hub context.
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "hub/app/list_boxes.h"
#include "hub/app/quick_script_dlg.h"
#include "hub/app/script_dlg.h"
#include "hub/app/tests/main_window_fixture.h"
#include "hub/app/tests/ui_fixture.h"
#include "hub/script/tests/fake_script_host.h"
#include "platform/tests/scratch.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "tests/kit/files.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

class ScriptWindowTest : public ::testing::Test {
  protected:
    // The variables member is declared before the host, so the list is already constructed when
    // the host is built over it; the window reads the same list.
    ScriptWindowTest() : host(variables) {
        window = new ScriptDlg(variables, host, clock, dialogs);
    }
    // The window is held through a QPointer, so if it deleted itself, data() is null and the
    // delete does nothing; graph windows are separate top-level windows and are deleted here on
    // their own.
    ~ScriptWindowTest() override {
        delete window.data();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (dynamic_cast<GraphWindow*>(top) != nullptr) {
                delete top;
            }
        }
    }
    // Binary mode writes the text's bytes unchanged, so a script's line ends reach the engine as
    // given.
    std::string Write(const std::string& text, const std::string& name = "test.scr") {
        const std::string path = scratch / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void Start(const std::string& text, const std::string& params = "") {
        // Target 0x45 is the value the window shows as "69".
        window->Start(Write(text), params, 0x45);
        window->show();
    }
    // Time moves only here: each tick advances the clock 100 ms and then runs the window's timer
    // once.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock.AdvanceMs(100);
            window->OnTimer();
        }
    }
    template <class Control>
    Control* Find(int id) {
        return platform::FindControlAs<Control>(window.data(), id);
    }
    // The states are read in the order the States alias in the first test names.
    std::vector<bool> Enabled() {
        std::vector<bool> states;
        for (int id : {ScriptDlg::kContinue, ScriptDlg::kRetry, ScriptDlg::kAbort,
                       ScriptDlg::kClose, ScriptDlg::kRunAgain}) {
            states.push_back(Find<QPushButton>(id)->isEnabled());
        }
        return states;
    }
    std::vector<std::string> Rows(int id) {
        std::vector<std::string> rows;
        auto* list = Find<QListWidget>(id);
        for (int i = 0; i < list->count(); ++i) {
            rows.push_back(platform::FromQString(list->item(i)->text()));
        }
        return rows;
    }

    qx::kit::ScratchDir scratch;
    DatumList variables;
    FakeScriptHost host;
    qx::platform::FakeClock clock;
    ScriptedDialogs dialogs;
    QPointer<ScriptDlg> window;
};

TEST_F(ScriptWindowTest, ButtonsFollowTheScriptsStates) {
    using States = std::vector<bool>;  // Continue, Retry, Abort, Close, Run Again
    // A file that cannot be opened leaves only Close enabled.
    window->Start(scratch / "missing.scr", "", 0x45);
    EXPECT_EQ(Find<QLineEdit>(ScriptDlg::kStatus)->text(), "Could not open file.");
    EXPECT_EQ(Enabled(), (States{false, false, false, true, false}));

    Start("WAIT 1\nMAKE [PARAMS == X]\n\"done\n");
    EXPECT_EQ(window->windowTitle(), "Executing Script");
    EXPECT_EQ(Find<QLineEdit>(ScriptDlg::kTarget)->text(), "69");
    EXPECT_EQ(Enabled(), (States{false, false, true, false, false}));
    Tick();
    // After the first tick Continue and Retry join Abort.
    EXPECT_EQ(Enabled(), (States{true, true, true, false, false}));
    QTest::mouseClick(Find<QPushButton>(ScriptDlg::kContinue), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(ScriptDlg::kStatus)->text(), "Continuing Script");
    Tick();
    EXPECT_EQ(Enabled(), (States{true, false, true, false, false}));  // MAKE without BYSENDING
    // Running SETPARAMS directly on the engine makes the MAKE condition [PARAMS == X] hold, so the
    // next ticks finish the script.
    window->engine().ExecuteLine("SETPARAMS X");
    Tick(2);
    EXPECT_EQ(Enabled(), (States{false, false, false, true, true}));
    // The log ends with an empty row after the script's last line.
    EXPECT_EQ(Rows(ScriptDlg::kLog), (std::vector<std::string>{"done", ""}));
    QTest::mouseClick(Find<QPushButton>(ScriptDlg::kRunAgain), Qt::LeftButton);
    // Run Again starts the same script, back to only Abort enabled.
    EXPECT_EQ(Enabled(), (States{false, false, true, false, false}));
}

TEST_F(ScriptWindowTest, EscapeAbortsARunningScriptOnceAskedThenClosesTheWindow) {
    Start("IDLE\n");
    Tick();
    dialogs.yes = false;
    // With the answer No, Escape asks once and leaves the script running.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "The script is still running.\r\nStop it?");
    EXPECT_TRUE(window->engine().running()) << "No leaves it running";

    dialogs.yes = true;
    // With Yes, Escape stops the script but keeps the window open, showing the stop in the status
    // and the log.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->engine().running());
    EXPECT_EQ(Find<QLineEdit>(ScriptDlg::kStatus)->text(), "Script Stopped");
    EXPECT_EQ(Rows(ScriptDlg::kLog),
              (std::vector<std::string>{"Script stopped before its end", ""}));
    // The window deletes itself later, so posted deferred deletes are run before the QPointer is
    // checked; the box count stays at 2 because no question is asked.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(dialogs.boxes.size(), 2u) << "a stopped script closes unasked";
}

// A path longer than its box shows its start and its file name, and whole
// as the box's tip.
TEST_F(ScriptWindowTest, ALongScriptPathShowsBothEnds) {
    // The name is long enough that the whole path cannot fit the box's width.
    const std::string name = "service-check-of-the-inverter-and-the-charger.scr";
    window->Start(Write("IDLE\n", name), "", 0x45);
    window->show();
    auto* path = Find<QLineEdit>(ScriptDlg::kPath);
    const QString whole = platform::PathToQString(scratch / name);
    EXPECT_EQ(path->toolTip(), whole);
    EXPECT_TRUE(path->text().startsWith(whole.left(3))) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith(QStringLiteral(".scr"))) << path->text().toStdString();
    // The shortened text fits inside the box's contents without clipping.
    EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), path->contentsRect().width());
}

TEST_F(ScriptWindowTest, VariableRowsAndButtons) {
    Start(
        "MONITOR v 1FFFD:01 [B2] \"Volts\"\n"
        "BUTTON \"Send it\" {SEND 1FEDB 01}\n"
        "DEFINE hidden 1FFFD [B1]\n"
        "IDLE\n");
    Tick(4);
    // Before any frame, the monitor row shows N/D and 0, the button row shows its label in
    // brackets, and the DEFINE variable gets no row.
    EXPECT_EQ(Rows(ScriptDlg::kVariables),
              (std::vector<std::string>{"Volts\tN/D\t0", "[ Send it ]"}));
    window->engine().ExecuteLine("SIMRX 44 1FFFD 01 07");
    Tick();
    // After the frame arrives, the row shows 7 and its last column changes from 0 to 1.
    EXPECT_EQ(Rows(ScriptDlg::kVariables)[0], "Volts\t  7\t1");
    auto* list = Find<QListWidget>(ScriptDlg::kVariables);
    // The values line up at the box's tab stop.
    EXPECT_DOUBLE_EQ(TabStopDistance(list), platform::Dlu(100));
    // Selecting a row is what acts on it, and only button rows act.
    list->setCurrentRow(0);  // a monitor row does nothing
    EXPECT_TRUE(host.sent.empty());
    list->setCurrentRow(1);
    ASSERT_EQ(host.sent.size(), 1u);
    // Running a button's command clears the selection, so the same button can be picked again.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(Find<QLineEdit>(ScriptDlg::kStatus)->text(), "Executing SEND 1FEDB 01");
}

TEST_F(ScriptWindowTest, SaveAndPrintTheLog) {
    Start("\"first\n\"second\n");
    Tick(3);
    // The answer has no extension, and the file written gets ".log" added.
    dialogs.files.push_back(scratch / "run");
    QTest::mouseClick(Find<QPushButton>(ScriptDlg::kSaveLog), Qt::LeftButton);
    // The saved log uses CRLF line ends and keeps the trailing empty row as a final empty line.
    EXPECT_EQ(qx::kit::ReadFile(scratch / "run.log"), "first\r\nsecond\r\n\r\n");
    ASSERT_EQ(dialogs.fileAsks.size(), 1u);
    EXPECT_EQ(dialogs.fileAsks[0].filter, "Log Files (*.log)|*.log|All Files (*.*)|*.*||");

    // The printer runs off the window's thread: a printer that hangs leaves
    // the window going, and its result comes back when it ends.
    std::vector<std::string> printed;
    bool works = true;
    std::atomic<bool> release{false};
    // The printer callback spins until release is set, so while it blocks its own thread, the
    // window must already show "Printing".
    window->SetPrinter([&](const std::string& text, std::string* error) {
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        printed.push_back(text);
        *error = "printer offline";
        // The callback's return value picks the outcome, and the error string is shown only when
        // it returns false.
        return works;
    });
    auto* status = Find<QLineEdit>(ScriptDlg::kStatus);
    QTest::mouseClick(Find<QPushButton>(ScriptDlg::kPrintLog), Qt::LeftButton);
    EXPECT_EQ(status->text(), "Printing");
    release = true;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return status->text() != "Printing"; }, qx::kit::PatientMs(20000)));
    EXPECT_EQ(printed, std::vector<std::string>{"first\r\nsecond\r\n\r\n"});
    EXPECT_EQ(status->text(), "Log sent to the printer");
    // A failing print shows the error string in an Error box and a failure status.
    works = false;
    QTest::mouseClick(Find<QPushButton>(ScriptDlg::kPrintLog), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes.empty(); }, qx::kit::PatientMs(20000)));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes[0].text, "Error Trying to Print the Log: printer offline");
    EXPECT_EQ(status->text(), "Printing failed");
}

TEST_F(ScriptWindowTest, MenuAndParameterEntry) {
    // The parameters "a b" come back upper-cased with the chosen token added, as the check after
    // the first tick shows.
    Start("MENU AB \"Choice one\" XYZ \"Choice two\"\nASKFORPARAMS\n", "a b");
    std::vector<std::string> shown;
    // RunModal calls onModal inside the modal and then returns Accepted, so whatever is set here
    // is taken as the user's choice.
    dialogs.onModal = [&](QDialog& dialog) {
        if (auto* menu = dynamic_cast<MenuCommandDlg*>(&dialog)) {
            for (int i = 0; i < menu->list()->count(); ++i) {
                shown.push_back(platform::FromQString(menu->list()->item(i)->text()));
            }
            // The first row's token reads as empty and shows as "[]"; moving to row 1 gives "XYZ".
            EXPECT_EQ(menu->chosenToken(), "");  // the first line, preselected
            EXPECT_DOUBLE_EQ(TabStopDistance(menu->list()), platform::Dlu(200));
            menu->list()->setCurrentRow(1);
            EXPECT_EQ(menu->chosenToken(), "XYZ");
        } else if (auto* entry = dynamic_cast<ParamEntryDlg*>(&dialog)) {
            EXPECT_EQ(dialog.windowTitle(), "Script Parameter Entry");
            EXPECT_EQ(entry->parameterText(), "A B XYZ");
            entry->edit()->setText(QStringLiteral("new text"));
        }
    };
    Tick();
    EXPECT_EQ(shown, (std::vector<std::string>{"Choice one\t[]", "Choice two\t[XYZ]"}));
    EXPECT_EQ(window->engine().state().params, "A B XYZ");
    Tick();
    // Typed parameters are upper-cased too: "new text" becomes "NEW TEXT".
    EXPECT_EQ(window->engine().state().params, "NEW TEXT");
}

// Parameters holding a character the script cannot hold are refused and
// named: the run keeps the parameters it had, never one with a '?'.
TEST_F(ScriptWindowTest, ParametersWithACharacterItCannotHoldAreRefused) {
    Start("ASKFORPARAMS\n", "a b");
    dialogs.onModal = [&](QDialog& dialog) {
        if (auto* entry = dynamic_cast<ParamEntryDlg*>(&dialog)) {
            // Here the bytes are UTF-8 for U+4E2D, the character the refusal box names; a plain
            // conversion would turn it into '?', so the whole entry is refused instead.
            entry->edit()->setText(QString::fromUtf8("new \xE4\xB8\xAD"));
        }
    };
    Tick();
    EXPECT_EQ(window->engine().state().params, "a b");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Script Parameter Entry");
    EXPECT_EQ(dialogs.boxes[0].text,
              "The typed text holds the character U+4E2D, which this program cannot send: nothing "
              "was sent");
}

TEST_F(ScriptWindowTest, GraphWindowPlotsIntoItsPixmap) {
    Start(
        "DEFINE v 1FFFD [W1 *0.5]\n"
        "GRAPHSTART 100 80\n"
        "GRAPHITEM v 10.9 15.9\n");
    Tick(3);
    GraphWindow* graph = window->graphWindow();
    ASSERT_NE(graph, nullptr);
    // A graph started at 100 by 80 opens at these sizes, at the screen's origin, with Close
    // disabled while it is the current graph.
    EXPECT_EQ(graph->size(), QSize(411, 135));
    EXPECT_EQ(graph->chart()->geometry(), QRect(2, 20, 400, 80));
    EXPECT_EQ(graph->pos(), QPoint(0, 0));
    EXPECT_FALSE(graph->closeButton()->isEnabled());
    for (int i = 0; i < 8; ++i) {
        // Together with the script's own GRAPHITEM this makes nine items, and only eight are kept.
        window->engine().ExecuteLine("GRAPHITEM v 10 20");  // the ninth of these is ignored
    }
    EXPECT_EQ(graph->chart()->itemCount(), 8u);
    {
        // The lock lives only in this block, so it is released before the engine reads the value.
        auto vars = variables.Lock();
        // With the *0.5 scale, raw 25 reads as 12.5.
        vars.FindDatum("V")->rawValue = 25;  // 12.5: half-way between 10 and 15
    }
    window->engine().ExecuteLine("GRAPHADVANCE");
    window->engine().ExecuteLine("GRAPHADVANCE");
    const QImage image = graph->chart()->pixmap().toImage();
    // The first item (white) ends at the right edge, half-way up (y 40 of 80).
    EXPECT_EQ(image.pixelColor(399, 40), QColor(Qt::white));
    // A lower point is not white, so the white line is drawn only at the half-way height.
    EXPECT_NE(image.pixelColor(399, 70), QColor(Qt::white));

    // A second graph leaves the first open with its Close enabled.
    window->engine().ExecuteLine("GRAPHSTART 10 10");
    EXPECT_TRUE(graph->closeButton()->isEnabled());
    EXPECT_NE(window->graphWindow(), graph);
    // Once the user closes it, the graph commands do nothing.
    QPointer<GraphWindow> second = window->graphWindow();
    second->close();
    // The closed window is deleted only when posted deferred deletes run, after which the graph
    // commands below find no window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    window->engine().ExecuteLine("GRAPHITEM v 1 2");
    window->engine().ExecuteLine("GRAPHADVANCE");
    // The first graph is still open and is deleted here.
    delete graph;
}

TEST(QuickScriptEditor, SavesTheWholeTextAndReportsAFailedWrite) {
    qx::kit::ScratchDir scratch;
    qx::platform::SettingsStore profile(scratch / "profile.txt");
    ScriptedDialogs dialogs;
    struct Case {
        std::string bytes;
    };
    const std::string longLine(300, 'x');
    // The cases cover CRLF with a tab, a high byte and a 300-character line; LF-only ends; no
    // final line end; and an empty file. Each must be saved back byte for byte.
    for (const Case& c : {Case{"SEND 1FEDB 01\r\n\tTAB\r\n\"Temp \xB0"
                               "F " +
                               longLine + "\r\n"},
                          Case{"a\nb\n"}, Case{"no line end"}, Case{""}}) {
        const std::string path = scratch / "QuickScript.scp";
        // The file is truncated, so each case starts from only its own bytes.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        QuickScriptDlg editor(path, dialogs, nullptr, profile);
        editor.show();
        EXPECT_EQ(editor.windowTitle(), "Quick Script");
        QTest::mouseClick(
            platform::FindControlAs<QPushButton>(editor.client(), QuickScriptDlg::kRun),
            Qt::LeftButton);
        // Run saves and then accepts the editor.
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_EQ(qx::kit::ReadFile(path), c.bytes);
    }

    // The folder "none" does not exist, so saving fails.
    QuickScriptDlg editor(scratch / "none/QuickScript.scp", dialogs, nullptr, profile);
    editor.show();
    editor.editBox()->setPlainText(QStringLiteral("SEND 1 2"));
    editor.OnOK();
    // A failed save leaves the editor open and not accepted; the box names the path and the
    // system's reason.
    EXPECT_TRUE(editor.isVisible());
    EXPECT_NE(editor.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Quick Script");
    const std::string missing = scratch / "none/QuickScript.scp";
    EXPECT_EQ(dialogs.boxes[0].text, "The script could not be saved to " + missing +
                                         ": No such file or directory\r\nIt has not been run.");
}

// A file the editor cannot read (Notepad's "Unicode") is named when the
// editor opens, and Run keeps it rather than save the empty editor over it.
TEST(QuickScriptEditor, NamesAFileItCannotReadAndKeepsIt) {
    qx::kit::ScratchDir scratch;
    qx::platform::SettingsStore profile(scratch / "profile.txt");
    ScriptedDialogs dialogs;
    const std::string path = scratch / "QuickScript.scp";
    // The count of 10 is needed because of the NUL bytes; without it the string would stop at the
    // first NUL.
    const std::string utf16(
        "\xFF\xFE"
        "I\0D\0L\0E\0",
        10);
    ASSERT_TRUE(qx::kit::WriteFile(path, utf16));
    QuickScriptDlg editor(path, dialogs, nullptr, profile);
    editor.show();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Quick Script");
    EXPECT_EQ(dialogs.boxes[0].text,
              path + " was not read: it is UTF-16 text, not 8-bit text.\r\nRun keeps it as it is.");
    // Nothing from the file is loaded into the editor.
    EXPECT_TRUE(editor.editBox()->toPlainText().isEmpty());
    editor.OnOK();
    EXPECT_NE(editor.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text, "The script could not be saved to " + path +
                                         ": it was not read (it is UTF-16 text, not 8-bit "
                                         "text)\r\nIt has not been run.");
    // Run refused to save, so the file still holds its original bytes.
    EXPECT_EQ(qx::kit::ReadFile(path), utf16);
}

TEST(QuickScriptEditor, InsertMenuAndRightClickHelp) {
    qx::kit::ScratchDir scratch;
    qx::platform::SettingsStore profile(scratch / "profile.txt");
    ScriptedDialogs dialogs;
    QuickScriptDlg editor(scratch / "q.scp", dialogs, nullptr, profile);
    editor.show();
    // Each template is put in at the cursor, so the second follows the first.
    editor.InsertTemplate(32870);  // Event Commands: ONESHOT
    editor.InsertTemplate(32856);  // Logging Commands: Log Text
    EXPECT_EQ(platform::FromQString(editor.editBox()->toPlainText()),
              "ONESHOT   [dsecs] {command}\n\"");

    editor.editBox()->setPlainText(QStringLiteral("SEND 1FEDB 01\nupdatemean m\n: note"));
    struct Case {
        int line;
        const char* caption;  // null: no box
    };
    // Right-clicking a line shows a box captioned with that line's command in capitals, so
    // "updatemean" gives UPDATEMEAN; the third line gives no box.
    for (const Case& c : {Case{1, "UPDATEMEAN"}, Case{0, "SEND"}, Case{2, nullptr}}) {
        dialogs.boxes.clear();
        // The cursor goes to the start of the chosen line, since that line is the one the menu
        // reads.
        QTextCursor cursor(editor.editBox()->document()->findBlockByNumber(c.line));
        editor.editBox()->setTextCursor(cursor);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        // The event goes to the viewport, which is where the editor receives context menus.
        QCoreApplication::sendEvent(editor.editBox()->viewport(), &event);
        if (c.caption == nullptr) {
            EXPECT_TRUE(dialogs.boxes.empty());
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1u) << c.caption;
            EXPECT_EQ(dialogs.boxes[0].caption, c.caption);
        }
    }
}

// Every way out of the editor but Run throws typed text away only once the
// technician says so; an editor nothing was typed in closes unasked, and
// the file stays as it was either way.
TEST(QuickScriptEditor, AsksBeforeThrowingTypedTextAway) {
    qx::kit::ScratchDir scratch;
    qx::platform::SettingsStore profile(scratch / "profile.txt");
    const std::string path = scratch / "q.scp";
    std::ofstream(path, std::ios::binary) << "OLD\r\n";
    struct Way {
        const char* name;
        std::function<void(QuickScriptDlg&)> leave;
    };
    const std::vector<Way> ways = {
        {"Escape", [](QuickScriptDlg& e) { QTest::keyClick(e.editBox(), Qt::Key_Escape); }},
        {"Cancel",
         [](QuickScriptDlg& e) {
             QTest::mouseClick(
                 platform::FindControlAs<QPushButton>(e.client(), QuickScriptDlg::kCancel),
                 Qt::LeftButton);
         }},
        {"close box", [](QuickScriptDlg& e) { e.close(); }},
    };
    for (const Way& way : ways) {
        ScriptedDialogs dialogs;
        QuickScriptDlg editor(path, dialogs, nullptr, profile);
        editor.show();
        // The file is loaded with its CRLF turned into LF and the cursor at its start, so the
        // typed text comes before "OLD".
        QTest::keyClicks(editor.editBox(), QStringLiteral("SEND 1"));
        dialogs.yes = false;
        way.leave(editor);
        ASSERT_EQ(dialogs.boxes.size(), 1u) << way.name;
        EXPECT_EQ(dialogs.boxes[0].text,
                  "The script has changes that were not run or saved.\r\nDiscard them?");
        EXPECT_TRUE(editor.isVisible()) << way.name;
        EXPECT_EQ(platform::FromQString(editor.editBox()->toPlainText()), "SEND 1OLD\n")
            << way.name;

        dialogs.yes = true;
        way.leave(editor);
        EXPECT_FALSE(editor.isVisible()) << way.name;
        // Throwing the text away never writes the file.
        EXPECT_EQ(qx::kit::ReadFile(path), "OLD\r\n");

        ScriptedDialogs untouchedDialogs;
        QuickScriptDlg untouched(path, untouchedDialogs, nullptr, profile);
        untouched.show();
        // With nothing typed, each way out closes the editor without asking.
        way.leave(untouched);
        EXPECT_FALSE(untouched.isVisible()) << way.name;
        EXPECT_TRUE(untouchedDialogs.boxes.empty()) << way.name;
    }
}

class MainWindowScriptTest : public MainWindowTest {};

TEST_F(MainWindowScriptTest, QuickScriptRunsForTheSelectedDeviceAndOnlyOneScriptRuns) {
    // A relative name is taken in the settings' folder, whatever the
    // current folder; file dialogs open in the module folder.
    const std::string file = std::filesystem::path(store.path()).parent_path() / "QuickScript.scp";
    store.WriteString("Quexarion", "QuickScriptFileName", "QuickScript.scp");
    Open();
    EXPECT_EQ(dialogs.startFolder(), moduleDir);
    // A device at 0x45 is added and selected, so the quick script targets it.
    Device(0x45, 0x45, "Quill*KV2200*1*2*");
    Run(1000);
    Select(0x45, 0x45);
    // Inside the modal editor the text is replaced and Run pressed, which saves the file and
    // starts the script.
    dialogs.onModal = [](QDialog& dialog) {
        if (auto* editor = dynamic_cast<QuickScriptDlg*>(&dialog)) {
            editor->editBox()->setPlainText(QStringLiteral("\"target [TARGET]\nIDLE\n"));
            editor->OnOK();
        }
    };
    ASSERT_TRUE(window->MenuItem(CQuexarionDlg::kQuickScript)->isEnabled());
    window->OnCommand(CQuexarionDlg::kQuickScript);
    ScriptDlg* script = window->scriptWindow();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->engine().state().target, 0x45);
    // Three timer runs take the script through its printing line.
    for (int i = 0; i < 3; ++i) {
        script->OnTimer();
    }
    EXPECT_EQ(script->engine().logLines()[0], "target  69");
    // The saved file has CRLF line ends, even though the editor's text used LF.
    EXPECT_EQ(qx::kit::ReadFile(file), "\"target [TARGET]\r\nIDLE\r\n");

    // A second quick script while one is running is refused with a box.
    window->OnCommand(CQuexarionDlg::kQuickScript);
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back().caption, "Script Error");
    EXPECT_EQ(dialogs.boxes.back().text, "Only one Script can be running at a time.");
    // The script is aborted before its window is closed.
    script->engine().Abort();
    script->close();
}

}  // namespace

}  // namespace qx::hub
