// The window script of the end-to-end tests over the main window and a real
// hub context: a menu item opens the quick-script editor, typed text goes
// into it, its Run button starts the script, and the script window is
// waited on, read and closed; a message box is answered; a step that cannot
// be done fails the script.
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "hub/app/script_dlg.h"
#include "hub/app/tests/main_window_fixture.h"
#include "hub/app/ui_script.h"
#include "tests/kit/files.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

class UiScriptTest : public MainWindowTest {
  protected:
    // Runs the lines to their end (or failure); true when all ran.
    bool RunScript(std::vector<std::string> lines) {
        UiScript script(*window, *context, std::move(lines));
        script.Start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, qx::kit::PatientMs(30000)));
        QTest::qWait(0);  // what the last line posted
        return !script.failed();
    }
};

TEST_F(UiScriptTest, TypesAQuickScriptRunsItAndReadsTheScriptWindow) {
    const std::string file = scratch / "QuickScript.scp";
    store.WriteString("Quexarion", "QuickScriptFileName", file);
    Open();
    Device(0x45, 0x45, "Quill*KV2200*1*2*");
    Run(1000);
    // The editor runs modal, as in the hub.
    dialogs.onModal = [](QDialog& dialog) { dialog.exec(); };
    const std::string vars = scratch / "vars.txt";
    ASSERT_TRUE(RunScript({
        "select 69",
        "menu 32780",
        R"(type "target [TARGET]\nMONITOR v 1FFFD:01 [B2] "Volts"\nMAKE [v == 7]\n"seen \\o/)",
        "press 1",
        "wait-script 10000 open",
        "wait-log 10000 target  69",
    }));
    EXPECT_EQ(qx::kit::ReadFile(file),
              "\"target [TARGET]\r\nMONITOR v 1FFFD:01 [B2] \"Volts\"\r\n"
              "MAKE [v == 7]\r\n\"seen \\o/");
    ScriptDlg* script = window->scriptWindow();
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return script->engine().waiting(); }, qx::kit::PatientMs(10000)));
    ASSERT_TRUE(RunScript({"dump-vars " + vars}));
    EXPECT_NE(qx::kit::ReadFile(vars).find("Volts"), std::string::npos) << qx::kit::ReadFile(vars);

    Message(0x1FFFD, 0x45, std::string("\x01\x07\x00\x00\x00\x00\x00\x00", 8));
    const std::string log = scratch / "log.txt";
    ASSERT_TRUE(RunScript({"wait-log 10000 seen", "wait-status 10000 Script Complete",
                           "dump-log " + log, "script-press 1", "wait-script 10000 closed"}));
    EXPECT_EQ(qx::kit::ReadFile(log), "target  69\nseen \\o/\n\n");
    EXPECT_EQ(window->scriptWindow(), nullptr);
}

// "box" presses a question's default, No; "box-yes" answers Yes.
TEST_F(UiScriptTest, AnswersAQuestionYesOrNo) {
    Open();
    HubDialogs real;
    real.SetParent(window.get());
    for (const auto& [line, yes] : std::vector<std::pair<std::string, bool>>{
             {"box 10000 Stop it?", false}, {"box-yes 10000 Stop it?", true}}) {
        std::optional<bool> answer;
        QTimer::singleShot(0, [&] { answer = real.AskYesNo("Executing Script", "Stop it?"); });
        EXPECT_TRUE(RunScript({line}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, qx::kit::PatientMs(10000)))
            << line;
        EXPECT_EQ(answer, std::optional<bool>(yes)) << line;
    }
}

TEST_F(UiScriptTest, AnswersAMessageBoxAndFailsWhatCannotBeDone) {
    Open();
    int answer = -1;
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Script Error"),
                        QStringLiteral("Only one Script can be running at a time."),
                        QMessageBox::Ok | QMessageBox::Cancel, window.get());
        box.setDefaultButton(QMessageBox::Ok);
        answer = box.exec();
    });
    EXPECT_TRUE(RunScript({"box 10000 Only one Script"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != -1; }, qx::kit::PatientMs(10000)));
    EXPECT_EQ(answer, QMessageBox::Ok);

    for (const char* line : {"script-press 1", "dump-log /tmp/x", "wait-status 50 Complete",
                             "wait-log 50 x", "box 50 none", "box-yes 50 none", "menu 1",
                             "press 99999", "wait-script 50 open", "frobnicate"}) {
        EXPECT_FALSE(RunScript({line})) << line;
    }
}

}  // namespace

}  // namespace qx::hub
