// Caldrin's window offscreen, without a hub: what it opens with, and the
// settings list driven through its real widgets (clicks, double clicks, the
// child windows and the pop-up menu). One application per test program:
// the dictionaries' formatters are made once for the process.
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "caldrin/app/caldrin_app.h"
#include "caldrin/app/caldrin_dlg.h"
#include "caldrin/app/window_script.h"
#include "tests/kit/env.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/kit/wait.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/ui/fake_window_prompter.h"
#include "tests/support/ui/qt_rig.h"
#include "tests/support/ui/screen_fit.h"
#include "toolkit/framework/tests/link_fixture.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/ui/datum_box.h"
#include "toolkit/ui/item_dialogs.h"
#include "toolkit/ui/program_log.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

LinkMailslotRoot root;  // no hub listens here

class CaldrinWindowTest : public qx::rig::QtTest {
  protected:
    CaldrinWindowTest() { app.UsePrompts(&prompts, &files); }

    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
    CaldrinApp app;
};

// The row of the main list that shows `description`.
int RowOf(CaldrinDlg& dialog, const std::string& description) {
    for (int r = 0; r < dialog.list().RowCount(); ++r) {
        if (dialog.list().ViewOf(r).description == description) {
            return r;
        }
    }
    return -1;
}

void ClickCell(QTreeWidget& view, int row, int column, bool twice = false) {
    view.scrollToItem(view.topLevelItem(row));
    const QRect rect = view.visualRect(view.model()->index(row, column));
    if (twice) {
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    } else {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    }
}

// What the window opens with, and its settings list: the suite's report list
// with its five columns and icons, its click zones (a name selects, column 0
// opens the children, a double click edits), child windows with every child
// once whatever the switch reads, and the pop-up menu's files.
TEST_F(CaldrinWindowTest, OpensWithTheSuitesReportList) {
    app.Start("144 144");
    qx::kit::ScratchDir dir;
    {
        CaldrinDlg dialog(app);
        dialog.show();
        DatumBoxReport& view = *qx::rig::FindByIdAs<DatumBoxReport>(dialog, CaldrinDlg::kSettings);
        ASSERT_TRUE(qx::rig::WaitFor([&] { return view.topLevelItemCount() == 34; }));
        EXPECT_EQ(dialog.windowTitle().toStdString(), "KV2200 Tool v1.25.5");
        EXPECT_EQ(qx::rig::FindByIdAs<QLineEdit>(dialog, CaldrinDlg::kClock)->text().toStdString(),
                  "---");
        EXPECT_FALSE(qx::rig::FindById(dialog, CaldrinDlg::kStopCloning)->isEnabled());
        EXPECT_EQ(view.topLevelItem(0)->text(DatumBoxReport::kItem).toStdString(),
                  "Executive Settings");
        for (int r = 0; r < view.topLevelItemCount(); ++r) {
            EXPECT_EQ(view.topLevelItem(r)->text(DatumBoxReport::kItem).indexOf("NF:"), -1);
        }
        dialog.OnTimer();
        EXPECT_EQ(qx::rig::ClippedTexts(dialog), std::vector<std::string>{});
        EXPECT_FALSE(qx::rig::Grab(dialog, "caldrin_main").empty());
        EXPECT_EQ(view.columnCount(), 5);
        EXPECT_EQ(view.headerItem()->text(DatumBoxReport::kItem), QStringLiteral("Item"));
        EXPECT_EQ(view.headerItem()->text(DatumBoxReport::kValue), QStringLiteral("Value"));

        const int autofill = RowOf(dialog, "AutoFill");
        const int outputs = RowOf(dialog, "Outputs");
        ASSERT_GE(autofill, 0);
        ASSERT_GE(outputs, 0);
        QTreeWidgetItem* line = view.topLevelItem(autofill);
        EXPECT_TRUE(line->textAlignment(DatumBoxReport::kValue) & Qt::AlignRight);
        EXPECT_FALSE(line->icon(DatumBoxReport::kWritable).isNull()) << "a writable switch";
        EXPECT_FALSE(line->icon(DatumBoxReport::kChildren).isNull());
        EXPECT_TRUE(view.topLevelItem(outputs)->icon(DatumBoxReport::kWritable).isNull())
            << "a heading";

        // The switch reads Disabled: its children are still there to prepare.
        Datum* autofillItem = dialog.list().RowItem(autofill);
        {
            auto lock = LockModel();
            autofillItem->SetValueBuffer(std::vector<std::uint8_t>{0});
        }

        // A single click on a name only selects the row.
        QCoreApplication::processEvents();
        const std::size_t logBefore = LogLines().size();
        const int modalsBefore = prompts.modals();
        ClickCell(view, autofill, DatumBoxReport::kItem);
        QCoreApplication::processEvents();  // a log line would be posted
        EXPECT_EQ(view.currentItem(), line);
        EXPECT_EQ(prompts.modals(), modalsBefore);
        EXPECT_EQ(LogLines().size(), logBefore);

        // A double click on the name of a switch with children edits it.
        std::string caption;
        prompts.OnModal([&](QDialog& ask) {
            caption = ask.windowTitle().toStdString();
            EXPECT_NE(dynamic_cast<InputValueDlg*>(&ask), nullptr);
            return int{QDialog::Rejected};
        });
        ClickCell(view, autofill, DatumBoxReport::kItem, true);
        EXPECT_EQ(caption, "AutoFill");
        EXPECT_EQ(prompts.modals(), modalsBefore + 1);

        // Column 0 opens the child window: every child once, in link order,
        // for a switch that reads Disabled as for any other.
        struct Case {
            std::string row;
            int children;  // -1: only that the window opens with rows
        };
        for (const Case& c : {Case{"AutoFill", -1}, Case{"Outputs", 12}}) {
            std::vector<std::string> rows;
            prompts.OnModal([&](QDialog& child) {
                child.show();  // the dialog fills its list as it opens
                auto* list = dynamic_cast<ChildDatumReportDlg*>(&child);
                EXPECT_NE(list, nullptr);
                if (list != nullptr) {
                    for (int r = 0; r < list->list()->topLevelItemCount(); ++r) {
                        rows.push_back(list->list()
                                           ->topLevelItem(r)
                                           ->text(DatumBoxReport::kItem)
                                           .toStdString());
                    }
                }
                return int{QDialog::Rejected};
            });
            ClickCell(view, RowOf(dialog, c.row), DatumBoxReport::kChildren);
            EXPECT_FALSE(rows.empty()) << c.row;
            if (c.children >= 0) {
                EXPECT_EQ(static_cast<int>(rows.size()), c.children) << c.row;
            }
        }
        // An output's owner row: its 31 rows, each once, in order.
        {
            auto lock = LockModel();
            Datum* owner = dialog.list().RowItem(outputs)->GetChildren().at(0);
            const std::vector<Datum*> listed = dialog.list().ChildrenOf(owner);
            EXPECT_EQ(listed.size(), 31u);
            EXPECT_EQ(listed.at(1)->GetTitle(), "Output 01 Status");
            EXPECT_EQ(listed.at(30)->GetTitle().rfind("Cool Level", 0), 0u)
                << listed.at(30)->GetTitle();
        }

        // The pop-up menu: its three commands; the definition dump and the
        // stage summary are the framework's writers' texts, byte for byte.
        std::unique_ptr<QMenu> menu = view.MakeMenu();
        std::vector<std::string> commands;
        for (QAction* action : menu->actions()) {
            commands.push_back(action->text().toStdString());
        }
        EXPECT_EQ(commands, (std::vector<std::string>{"Save TDEF File", "Save Stage Summary File",
                                                      "Save LogBox"}));
        const std::string tdef = dir / "caldrin.tdef";
        const std::string summary = dir / "stages.txt";
        files.Answer(tdef);
        view.RunCommand(kSaveTdefFile);
        files.Answer(summary);
        view.RunCommand(kSaveStageSummaryFile);
        std::ostringstream expectedDump;
        std::ostringstream expectedSummary;
        dialog.list().WriteTdefFile(expectedDump);
        dialog.list().WriteStageSummary(expectedSummary);
        EXPECT_EQ(qx::kit::ReadFile(tdef), expectedDump.str());
        EXPECT_EQ(qx::kit::ReadFile(summary), expectedSummary.str());
        EXPECT_EQ(qx::kit::ReadFile(tdef).rfind("Tool|KV2200TOOL\r\nStages|", 0), 0u);
        EXPECT_NE(qx::kit::ReadFile(summary).find("Stage 2\r\n"), std::string::npos);
        // Each "Saved" line names the file it wrote.
        for (const std::string& saved : {"Saved TDEF File: " + std::string(tdef),
                                         "Saved Stage Summary: " + std::string(summary)}) {
            EXPECT_TRUE(qx::rig::WaitFor([&] {
                const auto lines = LogLines();
                return std::find(lines.begin(), lines.end(), saved) != lines.end();
            })) << saved;
        }

        dialog.close();
        app.Shutdown();
    }
}

// A compare's waits keep the window working: while it waits for a module
// that sends nothing, Load, Save and Compare are off and a click on Load
// starts nothing; Stop Cloning ends the wait and they come back.
// Every window on a 1366 x 768 laptop: the main window opens within the
// screen with every control apart and in sight, the settings list focused;
// made as small as 1000 x 600 it scrolls rather than putting a button over
// another. A group's window and the edit dialog fit and start where the
// technician begins: the rows, the new value.
TEST_F(CaldrinWindowTest, EveryWindowFitsALaptopScreen) {
    app.Start("144 144");
    CaldrinDlg dialog(app);
    ASSERT_TRUE(qx::rig::ShowActive(dialog));
    DatumBoxReport& view = *qx::rig::FindByIdAs<DatumBoxReport>(dialog, CaldrinDlg::kSettings);
    ASSERT_TRUE(qx::rig::WaitFor([&] { return view.topLevelItemCount() == 34; }));
    const std::vector<std::string> fits;
    EXPECT_EQ(qx::rig::FitProblems(dialog), fits);
    EXPECT_EQ(qx::rig::FocusedControl(dialog), std::to_string(CaldrinDlg::kSettings));

    dialog.setMinimumSize(0, 0);
    dialog.resize(1000, 600);
    ASSERT_TRUE(qx::rig::WaitFor([&] { return dialog.height() == 600; }));
    for (const std::string& problem : qx::rig::FitProblems(dialog)) {
        EXPECT_EQ(problem.find("overlap"), std::string::npos) << problem;
    }

    const int autofill = RowOf(dialog, "AutoFill");
    ASSERT_GE(autofill, 0);
    const struct {
        const char* what;
        int column;
        bool twice;
        const char* focus;
    } opened[] = {
        {"a group's window", DatumBoxReport::kChildren, false, "1026"},
        {"the edit dialog", DatumBoxReport::kItem, true, "1025"},
    };
    for (const auto& o : opened) {
        SCOPED_TRACE(o.what);
        bool seen = false;
        prompts.OnModal([&](QDialog& window) {
            seen = true;
            EXPECT_TRUE(qx::rig::ShowActive(window));
            EXPECT_EQ(qx::rig::FitProblems(window), fits);
            EXPECT_EQ(qx::rig::FocusedControl(window), o.focus);
            return int{QDialog::Rejected};
        });
        ClickCell(view, autofill, o.column, o.twice);
        EXPECT_TRUE(seen);
    }
}

TEST_F(CaldrinWindowTest, ButtonsAreOffWhileACompareWaits) {
    app.Start("144 144");
    qx::kit::ScratchDir dir;
    const std::string coach = dir / "coach.qcf";
    std::ofstream(coach, std::ios::binary) << ":SET Executive=1\r\n";
    {
        CaldrinDlg dialog(app);
        dialog.show();
        DatumBoxReport& view = *qx::rig::FindByIdAs<DatumBoxReport>(dialog, CaldrinDlg::kSettings);
        ASSERT_TRUE(qx::rig::WaitFor([&] { return view.topLevelItemCount() == 34; }));
        const int ids[] = {CaldrinDlg::kLoad, CaldrinDlg::kSave, CaldrinDlg::kCompare};
        auto anyEnabled = [&] {
            return std::any_of(std::begin(ids), std::end(ids),
                               [&](int id) { return qx::rig::FindById(dialog, id)->isEnabled(); });
        };
        auto allEnabled = [&] {
            return std::all_of(std::begin(ids), std::end(ids),
                               [&](int id) { return qx::rig::FindById(dialog, id)->isEnabled(); });
        };
        ASSERT_TRUE(allEnabled());

        files.Answer(coach);
        QTest::mouseClick(qx::rig::FindByIdAs<QPushButton>(dialog, CaldrinDlg::kCompare),
                          Qt::LeftButton);
        bool checked = false;
        bool enabledDuring = true;
        QTimer::singleShot(300, [&] {
            checked = true;
            enabledDuring = anyEnabled();
            QTest::mouseClick(qx::rig::FindByIdAs<QPushButton>(dialog, CaldrinDlg::kLoad),
                              Qt::LeftButton);
            dialog.list().AbandonCloning();  // Stop Cloning
        });
        view.RefreshAll();  // the compare begins, and waits for data
        EXPECT_TRUE(dialog.list().comparing());
        EXPECT_TRUE(qx::rig::WaitFor([&] { return checked; }));
        EXPECT_FALSE(enabledDuring);
        EXPECT_EQ(dialog.list().current_stage(), -1) << "the click on Load started nothing";
        EXPECT_TRUE(qx::rig::WaitFor([&] {
            const auto lines = LogLines();
            return std::find(lines.begin(), lines.end(), "Aborting Compare") != lines.end();
        }));
        EXPECT_TRUE(allEnabled());

        dialog.close();
        app.Shutdown();
    }
}

// A window script that fails stops at its first failure: Caldrin says so
// in its log and in the script's ".failed" file and closes the window. A
// script it cannot read fails the same way instead of doing nothing.
TEST_F(CaldrinWindowTest, AFailingWindowScriptIsReportedAndClosesTheWindow) {
    app.Start("144 144");
    qx::kit::ScratchDir dir;
    const std::string ran = dir / "ran.log";
    const std::string after = dir / "after.log";
    const std::string written = dir / "bad.script";
    std::ofstream(written, std::ios::binary) << "# the log before the failure\n\n  \ndump-log "
                                             << ran << "\nfrobnicate\ndump-log " << after << "\n";
    const struct {
        std::string script;
        std::string failure;
    } cases[] = {
        {written, "SCRIPT FAILED: unknown command: frobnicate"},
        {dir / "missing.script", "SCRIPT FAILED: cannot read " + (dir / "missing.script")},
    };
    for (const auto& c : cases) {
        {
            const qx::kit::ScopedEnv script(WindowScript::kVariable, c.script);
            CaldrinDlg dialog(app);
            dialog.show();
            EXPECT_TRUE(qx::rig::WaitFor([&] { return !dialog.isVisible(); })) << c.script;
            EXPECT_NE(qx::kit::ReadFile(c.script + ".failed").find(c.failure), std::string::npos)
                << qx::kit::ReadFile(c.script + ".failed");
            const auto lines = LogLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind(c.failure, 0) == 0;
            })) << c.script;
            if (&c == &cases[std::size(cases) - 1]) {
                app.Shutdown();
            } else {
                dialog.ReleaseParsers();
            }
        }
    }
    EXPECT_TRUE(std::filesystem::exists(ran)) << "the lines before the failure ran";
    EXPECT_FALSE(std::filesystem::exists(after)) << "the lines after it did not";
}

// A window script's "set" changes a row, at any depth, as its edit
// dialog's OK does: a text the dialog refuses (no number, more than one
// number, another unit) fails the script with the dialog's reason on
// standard error and in the ".failed" file, and leaves no write pending;
// a text it takes makes the write pending.
TEST_F(CaldrinWindowTest, SetTakesOnlyWhatTheEditDialogTakes) {
    app.Start("144 144");
    qx::kit::ScratchDir dir;
    const std::string alarm = "Alarm 13 Trigger Value";
    const struct {
        std::string title;
        const char* text;
        bool taken;
    } cases[] = {
        {alarm, "", false},
        {alarm, "abc", false},
        {alarm, "5e0", false},
        {alarm, "13,5", false},
        {alarm, "12abc", false},
        {alarm, "0x10", false},
        {alarm, "13 min", false},
        // A heading, which no click edits.
        {"Outputs", "1", false},
        {alarm, "13.5", true},
    };
    const std::string path = dir / "set.script";
    for (const auto& c : cases) {
        const std::string& title = c.title;
        const std::string typed = std::string(c.text);
        qx::kit::WriteFile(path, "set " + title + "=" + typed + "\ndone\n");
        std::filesystem::remove(path + ".failed");
        const qx::kit::ScopedEnv script(WindowScript::kVariable, path);
        CaldrinDlg dialog(app);
        ::testing::internal::CaptureStderr();
        dialog.show();
        const bool ended = qx::rig::WaitFor([&] { return !dialog.isVisible(); });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended) << typed;
        const std::function<Datum*(Datum*)> find = [&](Datum* item) -> Datum* {
            if (item->GetTitle() == title) {
                return item;
            }
            for (Datum* child : item->GetChildren()) {
                if (Datum* found = find(child)) {
                    return found;
                }
            }
            return nullptr;
        };
        bool pending = false;
        {
            auto lock = LockModel();
            for (int r = 0; r < dialog.list().RowCount(); ++r) {
                if (Datum* item = find(dialog.list().RowItem(r))) {
                    pending = item->IsWritePending();
                    item->ClearPending();
                }
            }
        }
        EXPECT_EQ(pending, c.taken) << typed;
        const std::string failure = "cannot set " + title + "=" + typed + ": ";
        if (c.taken) {
            EXPECT_EQ(said.find("window script:"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find("Caldrin: window script: " + failure), std::string::npos) << said;
            const std::string failed = qx::kit::ReadFile(path + ".failed");
            EXPECT_NE(failed.find("SCRIPT FAILED: " + failure), std::string::npos) << failed;
            EXPECT_NE(failed.find("nothing was sent"), std::string::npos) << failed;
        }
        if (&c == &cases[std::size(cases) - 1]) {
            app.Shutdown();
        } else {
            dialog.ReleaseParsers();
        }
    }
}

// The three counts under the lists follow the parser at every tick, and a
// tick that finds them as they were leaves them so.
TEST_F(CaldrinWindowTest, TheCountsFollowTheParserAtEveryTick) {
    app.Start("144 144");
    CaldrinDlg dialog(app);
    dialog.show();
    ASSERT_TRUE(qx::rig::WaitFor([&] { return dialog.list().RowCount() > 0; }));
    toolkit::QXMasterParser& master = *app.globals().master_parser;
    const auto shown = [&dialog] {
        std::vector<std::string> texts;
        for (int id : {CaldrinDlg::kParsing, CaldrinDlg::kChanges, CaldrinDlg::kCloning}) {
            texts.push_back(qx::rig::FindByIdAs<QLineEdit>(dialog, id)->text().toStdString());
        }
        return texts;
    };
    const auto tick = [&] {
        auto lock = LockModel();
        master.PollAges();
    };
    dialog.OnTimer();
    const std::vector<std::string> before = shown();
    master.CountUpdate();
    master.CountUpdate();
    master.CountSettingChange();
    master.set_pending_writes(5);
    tick();
    dialog.OnTimer();
    const auto plus = [&before](std::size_t i, int n) {
        return std::to_string(std::stoi(before[i]) + n);
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{plus(0, 2), plus(1, 1), "5"}));
    // An edit given a text anew is laid out and drawn again, its cursor put
    // at the end: one left where it was has not been written.
    const auto edits = [&dialog] {
        std::vector<QLineEdit*> found;
        for (int id : {CaldrinDlg::kParsing, CaldrinDlg::kChanges, CaldrinDlg::kCloning}) {
            found.push_back(qx::rig::FindByIdAs<QLineEdit>(dialog, id));
        }
        return found;
    };
    for (QLineEdit* edit : edits()) {
        edit->setCursorPosition(0);
    }
    dialog.OnTimer();
    for (QLineEdit* edit : edits()) {
        EXPECT_EQ(edit->cursorPosition(), 0) << "nothing changed, nothing is written";
    }
    master.set_pending_writes(0);
    dialog.OnTimer();
    EXPECT_EQ(shown()[2], "0");
    dialog.ReleaseParsers();
}

// "Done" while a compare waits for a module that sends nothing (no hub
// here): the wait ends, no question is left behind, and the window's loop
// returns at once, so the program ends.
TEST_F(CaldrinWindowTest, DoneWhileACompareWaitsForDataEndsTheWindow) {
    app.Start("144 144");
    qx::kit::ScratchDir dir;
    const std::string clone = dir / "coach.qcf";
    std::ofstream(clone, std::ios::binary) << ":SET Resistive Sensor 1 Instance=0\r\n";
    CaldrinDlg dialog(app);
    QTimer watch;
    QElapsedTimer sinceDone;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto lines = LogLines();
        if (!sinceDone.isValid() &&
            std::find(lines.begin(), lines.end(), "Waiting to receive data from target . . . ") !=
                lines.end()) {
            sinceDone.start();
            qx::rig::Click(qx::rig::FindById(dialog, CaldrinDlg::kDone));
        }
    });
    qx::rig::WhenModal([&](QWidget&) {
        files.Answer(clone);
        ASSERT_TRUE(qx::rig::Click(qx::rig::FindById(dialog, CaldrinDlg::kCompare)));
        watch.start(50);
    });
    dialog.exec();
    watch.stop();
    ASSERT_TRUE(sinceDone.isValid()) << "the compare never waited";
    // Far below the compare's own wait for data, which the loop would
    // otherwise have waited out.
    EXPECT_LT(sinceDone.elapsed(), qx::kit::Patient(std::chrono::seconds(2)).count());
    for (const auto& ask : prompts.asks()) {
        EXPECT_EQ(ask.text.find("No data is being received"), std::string::npos)
            << "no box is left behind the closed window";
    }
    QCoreApplication::processEvents();  // the log's posted lines
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Aborting Compare"), lines.end());
}

}  // namespace
}  // namespace qx::caldrin
