// Quexkit2's windows offscreen, on the fan controller's definition file:
// the main window's lists, timer and buttons, the log window, and the
// settings list's SCP and QCF files; with a stand-in hub that reads what
// the program sends.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/clock.h"
#include "quexkit2/app/quexkit2_app.h"
#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/scp_datum_box.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/app/window_script.h"
#include "quexkit2/core/log_holder.h"
#include "quexkit2/core/tests/definition_fixture.h"
#include "tests/kit/env.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/kit/wait.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/ui/fake_window_prompter.h"
#include "tests/support/ui/qt_rig.h"
#include "tests/support/ui/screen_fit.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/tests/link_fixture.h"
#include "toolkit/model/target_watch.h"
#include "toolkit/ui/datum_box.h"
#include "toolkit/ui/item_dialogs.h"
#include "toolkit/ui/program_log.h"
#include "toolkit/ui/qt_tool_app.h"

using namespace qx::toolkit;

namespace qx::quexkit2::test {
namespace {

// Each test process has its own mailslot folder: ctest runs them side by side.
LinkMailslotRoot root;

namespace fs = std::filesystem;
using qx::rig::Click;
using qx::rig::FindById;
using qx::rig::FindByIdAs;
using qx::rig::WaitFor;
using Texts = std::vector<std::string>;

using qx::kit::ReadFile;

class Quexkit2WindowTest : public qx::rig::QtTest {
  protected:
    Quexkit2WindowTest() {
        g.globals.poster = &poster;
        g.globals.log = &holder;
        scheduler = std::make_unique<MessageSender>(nullptr);
        g.globals.message_sender = scheduler.get();
        def_path = (dir / "fan controller.def").string();
        qx::kit::WriteFile(def_path, kFanController);
    }
    ~Quexkit2WindowTest() override { window.reset(); }

    CQuexkit2Dlg::Parts Parts() {
        CQuexkit2Dlg::Parts parts;
        parts.prompter = &prompts;
        parts.files = &files;
        parts.definition = &definition;
        parts.log = &holder;
        parts.hub = hub.get();
        return parts;
    }
    CQuexkit2Dlg& Open(const std::string& path) {
        window = std::make_unique<CQuexkit2Dlg>(Parts(), path);
        window->show();
        return *window;
    }
    // Frames of the simulated module as the hub hands them on.
    void Receive(std::uint32_t dgn, Bytes data) {
        g.master.DeliverFrame(FrameRecord(CookedRecord(dgn, kTarget, std::move(data))));
    }
    void ModuleReports(std::uint8_t fan_mode, std::uint8_t heater,
                       const std::string& name = "FAN-01") {
        Receive(0x0EFF9, {0x81, 100, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        Receive(0x0EFF9, {0x82, fan_mode, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        Receive(0x0EFF9, {0x83, heater, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        Receive(0x1FEF1, {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        Receive(0x1FEF1, {0x01, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        Bytes unit = {0x85, 0xFF};
        unit.insert(unit.end(), name.begin(), name.end());
        Receive(0x0EFF9, unit);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            window->OnTimer();
        }
    }
    std::string ReportValue(int row) {
        return window->report()->topLevelItem(row)->text(DatumBoxReport::kValue).toStdString();
    }
    std::string SettingText(int row) { return window->settings()->ViewOfRow(row).text; }
    Datum& Setting(const std::string& title) {
        return *definition.FindItem(DefinitionList::kSettings, title);
    }
    Texts Log() { return LogLines(); }
    // The log shows `line`, soon.
    bool LogShows(const std::string& line) {
        return WaitFor([&] {
            const Texts lines = Log();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }
    // The last verdict in the log, or empty.
    std::string Verdict() {
        const Texts lines = Log();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->rfind("Done:", 0) == 0) {
                return *it;
            }
        }
        return {};
    }
    // The module keeps reporting and the window refreshing until a verdict
    // is logged (the framework compares once frames arrive and no value
    // changes).
    bool ReportUntilVerdict(std::uint8_t fan_mode, std::uint8_t heater) {
        return WaitFor(
            [&] {
                ModuleReports(fan_mode, heater);
                {
                    auto lock = LockModel();
                    g.master.PollAges();
                }
                Ticks(10);
                return !Verdict().empty();
            },
            std::chrono::seconds(20));
    }
    // The module keeps reporting and the window refreshing until the save
    // it waits for is served.
    bool ReportUntilSaved(std::uint8_t fan_mode, std::uint8_t heater,
                          const std::string& name = "FAN-01") {
        return WaitFor(
            [&] {
                ModuleReports(fan_mode, heater, name);
                {
                    auto lock = LockModel();
                    g.master.PollAges();
                }
                Ticks(10);
                // Stop Cloning is on while a save waits.
                return !FindByIdAs<QPushButton>(*window, CQuexkit2Dlg::kStop)->isEnabled();
            },
            std::chrono::seconds(20));
    }
    // The loader's lines have reached the log holder.
    void Settle() {
        ASSERT_TRUE(WaitFor([&] { return !holder.held().empty(); }));
    }

    DefinitionGlobals g;
    QtGuiPoster poster;
    LogHolder holder;
    ConnectedHub connected{g.globals};
    FakeHub& fake = connected.fake;
    std::unique_ptr<HubConnection>& hub = connected.hub;
    std::unique_ptr<MessageSender> scheduler;
    ModuleDefinition definition;
    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
    std::unique_ptr<CQuexkit2Dlg> window;
    qx::kit::ScratchDir scratch;
    fs::path dir = scratch.path();
    std::string def_path;
};

TEST_F(Quexkit2WindowTest, ListsShowTheModuleAndTheButtonsReachIt) {
    CQuexkit2Dlg& w = Open(def_path);
    ASSERT_TRUE(w.loaded());
    EXPECT_EQ(w.windowTitle().toStdString(), "Quexkit v4.02.0 :: " + def_path);
    ASSERT_EQ(w.report()->topLevelItemCount(), 3);
    ASSERT_EQ(w.settings()->count(), 6);
    std::ostringstream summary;
    w.settings()->model().WriteStageSummary(summary);
    EXPECT_EQ(summary.str().rfind("Reboot behavior: 2\r\n", 0), 0u)
        << "REBOOT_AT_COMPLETION: " << summary.str();
    EXPECT_FALSE(FindByIdAs<QPushButton>(w, CQuexkit2Dlg::kStop)->isEnabled());

    // The lists are redrawn on every tenth tick only.
    ModuleReports(2, 0xFD);
    Ticks(9);
    EXPECT_EQ(ReportValue(1), "N/D");
    Ticks(1);
    EXPECT_EQ(ReportValue(1), "5.00 V");
    EXPECT_NE(SettingText(1).find("High"), std::string::npos) << SettingText(1);
    EXPECT_NE(SettingText(4).find("FAN-01"), std::string::npos) << SettingText(4);

    // An edited setting goes out on the next ticks until the module has it.
    {
        auto lock = LockModel();
        ASSERT_TRUE(Setting("Fan mode").SetFromText("Low"));
    }
    while (fake.Waiting() > 0) {
        fake.Next();
    }
    Ticks(10);
    Ticks(1);
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 0xF9, 0x11, 0xEF, 0x00, 0x00, 6, 8, 0, 0x02, 0x01, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(w.settings()->ViewOfRow(1).pending);
    ModuleReports(1, 0xFD);
    Ticks(10);
    EXPECT_FALSE(w.settings()->ViewOfRow(1).pending);

    // "Send Reboot Cmd": every value is forgotten and the module told,
    // from the address the file gave the tool.
    while (fake.Waiting() > 0) {
        fake.Next();
    }
    g.globals.own_address = 0x21;
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kReboot)));
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 0x21, 0x11, 0x7F, 0x01, 0x00, 6, 8, 0, 0xFD, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    g.globals.own_address = 0xF9;
    Ticks(10);
    EXPECT_EQ(ReportValue(1), "N/D");
    EXPECT_EQ(Setting("Fan mode").state().why(), NotCurrent::kRestart);

    ModuleReports(2, 0xFD);
    Ticks(10);
    EXPECT_EQ(qx::rig::ClippedTexts(w), Texts{});
    EXPECT_FALSE(qx::rig::Grab(w, "quexkit2_main_window").empty());
}

// Started with no device selected: the product line says so, and neither
// a reboot nor a clone load goes out.
TEST_F(Quexkit2WindowTest, WithNoTargetTheProductLineSaysSoAndNothingGoesOut) {
    g.globals.target_address = 0xFF;
    CQuexkit2Dlg& w = Open(def_path);
    EXPECT_EQ(FindByIdAs<QLineEdit>(w, CQuexkit2Dlg::kProduct)->text(),
              "No target device selected");
    while (fake.Waiting() > 0) {
        fake.Next();
    }
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kReboot)));
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
    EXPECT_TRUE(files.asks().empty()) << "refused before a file is asked for";
    EXPECT_EQ(fake.Waiting(), 0u);
    EXPECT_TRUE(LogShows("No target device selected: Loading a clone file was refused."))
        << ::testing::PrintToString(Log());
    g.globals.target_address = kTarget;
}

// Both windows on a 1366 x 768 laptop, with the module's values in the
// lists: each fits with every control apart and in sight, and starts with
// the focus where the technician begins.
TEST_F(Quexkit2WindowTest, EveryWindowFitsALaptopScreen) {
    CQuexkit2Dlg& w = Open(def_path);
    ASSERT_TRUE(qx::rig::ShowActive(w));
    EXPECT_EQ(qx::rig::FocusedControl(w), "1004") << "the report list, not a button";
    ModuleReports(2, 0xFD);
    Ticks(10);
    EXPECT_EQ(qx::rig::FitProblems(w), Texts{});

    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));
    ASSERT_NE(w.log_window(), nullptr);
    ViewLogDialog& log = *w.log_window();
    ASSERT_TRUE(qx::rig::ShowActive(log));
    EXPECT_EQ(qx::rig::FitProblems(log), Texts{});
    EXPECT_EQ(qx::rig::FocusedControl(log), "1001") << "the log, to read and copy from";
}

TEST_F(Quexkit2WindowTest, LogKeepsTheFilesLinesForEveryLogWindow) {
    CQuexkit2Dlg& w = Open(def_path);
    ASSERT_TRUE(WaitFor([&] { return !holder.held().empty(); }));
    EXPECT_EQ(w.log_window(), nullptr);

    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));
    ASSERT_NE(w.log_window(), nullptr);
    ViewLogDialog& log = *w.log_window();
    EXPECT_EQ(log.windowTitle().toStdString(), "View Log");
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front().rfind("Definition: frames go out from address F9 to target 11", 0), 0u)
        << Log().front();

    // "View Log" again keeps the window and its text.
    const Texts shown = Log();
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));
    EXPECT_EQ(w.log_window(), &log);
    EXPECT_EQ(Log(), shown);
    g.globals.Log("a line while open");
    ASSERT_TRUE(WaitFor([&] { return Log().back() == "a line while open"; }));

    ModuleReports(2, 0xFD);
    log.ShowCounts();
    EXPECT_EQ(FindByIdAs<QLineEdit>(log, ViewLogDialog::kCloning)->text(), "0");
    EXPECT_EQ(qx::rig::ClippedTexts(log), Texts{});
    EXPECT_FALSE(qx::rig::Grab(log, "quexkit2_log_window").empty());

    // Closed: lines are dropped; reopened: the file's lines again, and
    // only those.
    ASSERT_TRUE(Click(FindById(log, ViewLogDialog::kExit)));
    ASSERT_TRUE(WaitFor([&] { return w.log_window() == nullptr; }));
    g.globals.Log("a line while closed");
    QTest::qWait(50);
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));
    ASSERT_NE(w.log_window(), nullptr);
    QTest::qWait(50);
    EXPECT_EQ(Log(), shown);
}

// A window script's "set" changes a setting as its edit dialog's OK does:
// what the dialog refuses (not one number with the item's own unit, or a
// number the field would round) is refused through the script too, with
// the dialog's reason on standard error and in the log, the script fails
// and nothing is sent; what the dialog takes goes out.
TEST_F(Quexkit2WindowTest, SetTakesOnlyWhatTheEditDialogTakes) {
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"5e0", false},   {"5,0", false}, {"2 h", false},   {".5", false}, {"0x10", false},
        {"12abc", false}, {"", false},    {"20 min", true}, {"20", true},
    };
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));  // keeps the lines
    ScriptFiles script_files;
    const std::string path = (dir / "set.script").string();
    // Runs "set Run time=TEXT" and "done"; what it wrote to standard error,
    // or nullopt when the script never ended.
    const auto set = [&](const std::string& text) -> std::optional<std::string> {
        qx::kit::WriteFile(path, "set Run time=" + text + "\ndone\n");
        const qx::kit::ScopedEnv script(QuexkitScript::kVariable, path);
        w.show();
        ::testing::internal::CaptureStderr();
        QuexkitScript::Start(w, script_files);
        const bool ended = WaitFor([&] { return !w.isVisible(); });
        std::string said = ::testing::internal::GetCapturedStderr();
        return ended ? std::optional(std::move(said)) : std::nullopt;
    };
    for (const auto& c : cases) {
        {
            auto lock = LockModel();
            Setting("Run time").ClearPending();
        }
        const std::optional<std::string> said = set(c.text);
        ASSERT_TRUE(said) << c.text;
        bool pending;
        {
            auto lock = LockModel();
            pending = Setting("Run time").IsWritePending();
        }
        EXPECT_EQ(pending, c.taken) << c.text;
        const std::string failure =
            "Quexkit2: window script: cannot set Run time=" + std::string(c.text) + ": ";
        if (c.taken) {
            EXPECT_EQ(said->find("window script:"), std::string::npos) << *said;
            continue;
        }
        const std::size_t at = said->find(failure);
        ASSERT_NE(at, std::string::npos) << *said;
        const std::string reason =
            said->substr(at + failure.size(), said->find('\n', at) - at - failure.size());
        EXPECT_TRUE(reason.ends_with("nothing was sent")) << reason;
        EXPECT_TRUE(LogShows(reason)) << reason;
    }

    // A text the check takes that the item itself refuses (no target to
    // write to): the script fails too, pointing at the item's logged reason.
    g.globals.target_address = 0xFF;
    const std::optional<std::string> said = set("20");
    g.globals.target_address = kTarget;
    ASSERT_TRUE(said);
    EXPECT_NE(said->find("Quexkit2: window script: cannot set Run time=20: Run time did not take "
                         "\"20\" (the log says why): nothing was sent"),
              std::string::npos)
        << *said;
    EXPECT_TRUE(LogShows("No target device selected: Run time was not written."))
        << ::testing::PrintToString(Log());
}

// With ALL_ADDRESSES the reboot, which goes to one node, is not sent, and
// the log (opened for it) says why.
TEST_F(Quexkit2WindowTest, RebootThatCannotGoOutSaysWhy) {
    std::ofstream(def_path, std::ios::binary) << kFanController << "ALL_ADDRESSES\n";
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    while (fake.Waiting() > 0) {
        fake.Next();
    }
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kReboot)));
    EXPECT_NE(w.log_window(), nullptr);
    EXPECT_TRUE(
        LogShows("The reboot command was not sent: the definition file addresses all "
                 "nodes (ALL_ADDRESSES), and a reboot goes to one node."))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(fake.Waiting(), 0u);
}

// A hub in Mute Mode would drop the reboot without a word: it is not
// handed to it, and the log says why.
TEST_F(Quexkit2WindowTest, RebootTheHubWouldHoldBackSaysWhy) {
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    fake.Send(hub->module_name(),
              mailslot::EncodeHubState({rvc::HubLink::kOnBus, rvc::HubMute::kHousekeepingOnly}));
    hub->Poll();
    while (fake.Waiting() > 0) {
        fake.Next();
    }
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kReboot)));
    EXPECT_TRUE(
        LogShows("The reboot command was not sent: Quexarion is set to Transmit "
                 "Housekeeping Messages Only (Mute Mode)."))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(fake.Waiting(), 0u);
}

// The log window is a window of the program while the main window runs
// modal, as it does in the program: its Exit button, Escape and its close
// request end it, and only it.
TEST_F(Quexkit2WindowTest, LogWindowWorksBesideTheModalMainWindow) {
    CQuexkit2Dlg w(Parts(), def_path);
    const auto open_log = [&]() -> ViewLogDialog* {
        EXPECT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));
        EXPECT_TRUE(WaitFor([&] { return w.log_window() != nullptr; }));
        ViewLogDialog* log = w.log_window();
        if (log != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(log));
        }
        return log;
    };
    qx::rig::WhenModal([&](QWidget&) {
        const struct {
            const char* how;
            std::function<void(ViewLogDialog&)> end;
        } ways[] = {
            // Through the window system, which holds back what a modal
            // window blocks.
            {"Exit",
             [](ViewLogDialog& log) {
                 QWidget* exit = FindById(log, ViewLogDialog::kExit);
                 QTest::mouseClick(log.windowHandle(), Qt::LeftButton, {},
                                   exit->mapTo(&log, exit->rect().center()));
             }},
            {"Escape",
             [](ViewLogDialog& log) {
                 log.activateWindow();
                 log.log()->setFocus();
                 QTest::keyClick(log.windowHandle(), Qt::Key_Escape);
             }},
            {"close request", [](ViewLogDialog& log) { log.close(); }},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.how);
            ViewLogDialog* log = open_log();
            ASSERT_NE(log, nullptr);
            way.end(*log);
            EXPECT_TRUE(WaitFor([&] { return w.log_window() == nullptr; }));
            EXPECT_TRUE(w.isVisible()) << "the main window stays";
        }
        Click(FindById(w, CQuexkit2Dlg::kDone));
    });
    EXPECT_EQ(w.exec(), QDialog::Rejected);
}

TEST_F(Quexkit2WindowTest, ScpFilesLoadSaveAndCompare) {
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    ModuleReports(0, 0xFD);
    Ticks(10);
    DatumBoxWithSCPSupport& list = *w.settings();

    // Before any SCP file is read, saving offers QCF only.
    files.Answer(std::nullopt);
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kSave)));
    ASSERT_EQ(files.asks().size(), 1u);
    EXPECT_EQ(files.asks()[0].filter, "QCF Files (*.qcf)|*.qcf||");

    // Load: the log opens empty and gets the report; the named settings
    // are armed, unknown titles logged.
    files.Answer(std::string(QX_QUEXKIT2_FIXTURES) + "/small.scp");
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
    EXPECT_EQ(files.asks().back().filter, "QCF Files (*.qcf)|*.qcf|SCP Files (*.scp)|*.scp||");
    ASSERT_NE(w.log_window(), nullptr);
    EXPECT_TRUE(list.scp_mode());
    EXPECT_EQ(list.scp().prefix(), ":PX300");
    ASSERT_TRUE(WaitFor([&] { return !Log().empty(); }));
    EXPECT_EQ(Log(), Texts{"Invalid Datum Title: Cabin light"});
    {
        auto lock = LockModel();
        EXPECT_EQ(Setting("Fan mode").FormatPendingValue(), "High");
        EXPECT_EQ(Setting("Heater enable").FormatPendingValue(), "Off");
    }
    // Saving waits for the end of the load: its half-loaded values are no
    // module's settings.
    EXPECT_FALSE(FindById(w, CQuexkit2Dlg::kSave)->isEnabled());
    ASSERT_TRUE(ReportUntilVerdict(2, 0xFC)) << ::testing::PrintToString(Log());
    EXPECT_TRUE(FindById(w, CQuexkit2Dlg::kSave)->isEnabled());

    // Save: SCP offered; "X.SCP" is written as SCP; the file appears whole.
    const fs::path saved = dir / "saved.SCP";
    files.Answer(saved.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kSave)));
    EXPECT_EQ(files.asks().back().defaultExtension, "scp");
    EXPECT_FALSE(fs::exists(saved)) << "written once the module's values have settled";
    ASSERT_TRUE(ReportUntilSaved(2, 0xFC)) << ::testing::PrintToString(Log());
    EXPECT_EQ(ReadFile(saved),
              ":SKIP Windows-1252 \xB0\r\n"
              ":PX300SET [Fan mode] TO <2>\r\n"
              ":PX300SET [Heater enable] TO <Off>\r\n"
              ":PX300SET [Run time] TO <300 min>\r\n"
              ":PX300SET [Unit name] TO <FAN-01>\r\n");

    // Compare, once the module's values have settled since it was asked
    // for: passes, then fails on the one setting the module changed.
    files.Answer(saved.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kCompare)));
    ASSERT_TRUE(ReportUntilVerdict(2, 0xFC)) << ::testing::PrintToString(Log());
    EXPECT_EQ(Verdict(), "Done: PASS");
    files.Answer(saved.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kCompare)));
    ASSERT_TRUE(ReportUntilVerdict(1, 0xFC)) << ::testing::PrintToString(Log());
    EXPECT_EQ(Verdict(), "Done: FAIL");
    EXPECT_NE(std::find(Log().begin(), Log().end(), "!!! Mismatch Fan mode = 2 [Low]"), Log().end())
        << ::testing::PrintToString(Log());

    // A file that cannot be written or read: a box with the path and why.
    const std::string nowhere = (dir / "missing" / "x.scp").string();
    files.Answer(nowhere);
    prompts.Answer(qx::platform::BoxAnswer::Ok, nowhere + ": No such file or directory");
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kSave)));
    ASSERT_TRUE(ReportUntilSaved(1, 0xFC));
    // The log keeps the failure and its reason once the box is gone.
    EXPECT_TRUE(LogShows("Error: The clone file " + nowhere +
                         " was not saved: No such file or directory."));
    files.Answer(nowhere);
    prompts.Answer(qx::platform::BoxAnswer::Ok, nowhere + ": No such file or directory");
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
    EXPECT_EQ(prompts.asks().size(), 2u);
    EXPECT_EQ(prompts.asks()[0].caption, "Error");

    // A value the file cannot carry is left out, never written altered, and
    // the save says it is incomplete even with the log window closed.
    files.Answer(saved.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kSave)));
    ASSERT_TRUE(ReportUntilSaved(1, 0xFC, "AB<>[]"));
    EXPECT_EQ(ReadFile(saved),
              ":SKIP Windows-1252 \xB0\r\n"
              ":PX300SET [Fan mode] TO <1>\r\n"
              ":PX300SET [Heater enable] TO <Off>\r\n"
              ":PX300SET [Run time] TO <300 min>\r\n");
    ASSERT_EQ(prompts.asks().size(), 3u);
    EXPECT_EQ(prompts.asks()[2].caption, "Save Settings to Clone File");
    EXPECT_EQ(prompts.asks()[2].text,
              "The clone file " + saved.string() +
                  " is incomplete: 1 setting was not saved.\n\nError: Unit name was not saved: its "
                  "value \"AB????\" holds one of \"<>[]\" or a control character.");
}

TEST_F(Quexkit2WindowTest, ScpLoadRunsTheStagedCloneWithItsStopButtonAndClosingCompare) {
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    ModuleReports(0, 0xFD);
    Ticks(10);
    const fs::path file = dir / "two.scp";
    std::ofstream(file, std::ios::binary) << ":PX300SET [Fan mode] TO <2>\r\n"
                                             ":PX300SET [Heater enable] TO <Off>\r\n";
    ItemList& list = w.settings()->model();
    QWidget* stop = FindById(w, CQuexkit2Dlg::kStop);
    auto logged = [&](const std::string& line) {
        const Texts lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    files.Answer(file.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
    EXPECT_EQ(list.current_stage(), 1);
    EXPECT_TRUE(stop->isEnabled());
    // Stage 1 ends once the module shows both values, stage 0 applies the
    // file again, and the clone ends with a compare of the file.
    ASSERT_TRUE(ReportUntilVerdict(2, 0xFC)) << ::testing::PrintToString(Log());
    EXPECT_EQ(Log(), (Texts{"Stage 1 Complete", "", "", "Cloning Complete", "", "",
                            "Compare Requested", "Match: Fan mode", "Match: Heater enable",
                            "Run time Not Found", "Unit name Not Found", "Done: PASS", "", ""}));
    EXPECT_EQ(list.current_stage(), -1);
    EXPECT_FALSE(stop->isEnabled());

    // "Stop Cloning" abandons a running load.
    files.Answer(file.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
    ASSERT_TRUE(Click(stop));
    EXPECT_EQ(list.current_stage(), -1);
    ASSERT_TRUE(WaitFor([&] { return logged("WARNING  Abandoning Cloning"); }));
    auto lock = LockModel();
    EXPECT_FALSE(Setting("Fan mode").IsWritePending());
}

// Either format's load is judged on the values the module sent before it:
// what the module holds goes out not at all, the rest at once, and the
// values it shows afterwards are those it sends again.
TEST_F(Quexkit2WindowTest, ALoadWritesOnlyWhatTheModuleDoesNotHold) {
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    for (const char* name : {"same.scp", "same.qcf"}) {
        ModuleReports(2, 0xFD);
        Ticks(10);
        const fs::path file = dir / name;
        if (fs::path(name).extension() == ".scp") {
            std::ofstream(file, std::ios::binary) << ":PX300SET [Fan mode] TO <2>\r\n"
                                                     ":PX300SET [Heater enable] TO <Off>\r\n";
        } else {
            std::ofstream(file, std::ios::binary) << ":SET Fan mode=High\r\n"
                                                     ":SET Heater enable=Off\r\n";
        }
        files.Answer(file.string());
        ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
        {
            auto lock = LockModel();
            EXPECT_FALSE(Setting("Fan mode").IsWritePending()) << name;
            EXPECT_TRUE(Setting("Heater enable").IsWritePending()) << name;
            EXPECT_FALSE(Setting("Fan mode").HasValidValue()) << name;
        }
        ASSERT_TRUE(ReportUntilVerdict(2, 0xFC)) << name << ::testing::PrintToString(Log());
        EXPECT_EQ(Verdict(), "Done: PASS") << name << ::testing::PrintToString(Log());
        auto lock = LockModel();
        EXPECT_FALSE(Setting("Fan mode").IsWritePending()) << name;
    }
}

TEST_F(Quexkit2WindowTest, QcfFilesSaveAndCompareThroughTheFramework) {
    CQuexkit2Dlg& w = Open(def_path);
    ModuleReports(2, 0xFD);
    Ticks(10);
    const fs::path qcf = dir / "fan.qcf";
    files.Answer(qcf.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kSave)));
    EXPECT_FALSE(w.settings()->scp_mode());
    ASSERT_TRUE(ReportUntilSaved(2, 0xFD)) << ::testing::PrintToString(Log());
    const std::string text = ReadFile(qcf);
    EXPECT_NE(text.find(":SET Fan mode=High\r\n"), std::string::npos) << text;
    // No header: the file claims no program, the KV2200 program's least of
    // all. Its first line only keeps it Windows-1252 when it is read back.
    EXPECT_EQ(text.rfind(":SKIP Windows-1252 \xB0\r\n:SET ", 0), 0u) << text;
    for (const char* header : {":Program", ":Version", ":Created"}) {
        EXPECT_EQ(text.find(header), std::string::npos) << header;
    }

    files.Answer(qcf.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kCompare)));
    ASSERT_TRUE(ReportUntilVerdict(2, 0xFD)) << ::testing::PrintToString(Log());
    EXPECT_EQ(Verdict(), "Done: PASS");
    // It does not doubt its own file: a file without a header names no
    // program, not another one.
    for (const std::string& line : Log()) {
        EXPECT_EQ(line.find("The clone file"), std::string::npos) << line;
    }

    // Nor does the KV2200 program, which checks a file's header before it
    // loads it.
    ItemList caldrin(ItemList::Form::kMultiColumn, {});
    caldrin.SetProgram("KV2200TOOL", "2.2.0");
    ClearLog();
    caldrin.StartClone(qcf.string(), true);  // holds no row: checks the header, loads nothing
    EXPECT_TRUE(WaitFor([&] {
        const Texts lines = Log();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("gives no setting this module can take") != std::string::npos;
        });
    })) << ::testing::PrintToString(Log());
    for (const std::string& line : Log()) {
        EXPECT_EQ(line.find("made by"), std::string::npos) << line;
    }

    // A file that cannot be written is never said to be saved: the log
    // gives the reason, and so does the box.
    const std::string nowhere = (dir / "missing" / "x.qcf").string();
    files.Answer(nowhere);
    prompts.Answer(qx::platform::BoxAnswer::Ok, nowhere + ": No such file or directory");
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kSave)));
    ASSERT_TRUE(ReportUntilSaved(2, 0xFD)) << ::testing::PrintToString(Log());
    EXPECT_TRUE(LogShows("Error: The clone file " + nowhere +
                         " was not saved: No such file or directory."));
    for (const std::string& line : Log()) {
        EXPECT_EQ(line.find("CloneFile Saved: " + nowhere), std::string::npos) << line;
    }
}

// A QCF file whose header names another program is named as such, as the
// KV2200 program names one.
TEST_F(Quexkit2WindowTest, AFileOfAnotherProgramIsNamedAsSuch) {
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    const fs::path file = dir / "caldrin.qcf";
    std::ofstream(file, std::ios::binary) << ":Program KV2200TOOL\r\n:Version 2.2.0\r\n"
                                             ":SET Fan mode=High\r\n";
    files.Answer(file.string());
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
    ASSERT_TRUE(ReportUntilVerdict(2, 0xFD)) << ::testing::PrintToString(Log());
    const auto log = Log();
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Error:  The clone file was not made by this program."),
        log.end())
        << ::testing::PrintToString(log);
}

// A module that stops sending: within a few seconds the window says so, in
// its log and in its title, and what the module kept sending shows as not
// available; once it sends again both say so and its values are back.
TEST_F(Quexkit2WindowTest, AQuietTargetIsSaidAndItsValuesShowAsNotAvailable) {
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));
    const QString title = w.windowTitle();
    const auto reports = [&] {
        g.globals.heartbeat.fetch_add(2);  // half a second apart
        ModuleReports(1, 0xFD);
        Ticks(10);
    };
    for (int i = 0; i < 3; ++i) {
        reports();
    }
    const auto fan_mode = [&] {
        auto lock = LockModel();
        return Setting("Fan mode").FormatValue();
    };
    ASSERT_EQ(fan_mode(), "Low");

    const auto logged = [&](const std::string& line) {
        const Texts lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // No request of the program's waiting here: its silence tells once it
    // is longer than a live node's at RV-C's slowest pace.
    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(WaitFor(
        [&] {
            Ticks(10);
            return logged(TargetQuietWatch::kQuietLine);
        },
        std::chrono::seconds(25)));
    EXPECT_LT(quiet.elapsed(), qx::kit::Patient(std::chrono::seconds(13)).count())
        << "said within a few seconds";
    EXPECT_EQ(w.windowTitle(), title + QStringLiteral("  [no data from the target]"));
    EXPECT_EQ(fan_mode(), "N/D");
    const int row = w.settings()->model().FindItem("Fan mode");
    EXPECT_NE(SettingText(row).find("N/D"), std::string::npos) << SettingText(row);

    ASSERT_TRUE(WaitFor([&] {
        reports();
        return logged(TargetQuietWatch::kBackLine);
    }));
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(fan_mode(), "Low");
}

// A module that answers "no data" for a value: the value shows as not
// available and the title says for how many, as it says a silence; once
// the module reports the value again the note goes.
TEST_F(Quexkit2WindowTest, NoDataAnswersAreNotedInTheTitle) {
    CQuexkit2Dlg& w = Open(def_path);
    Settle();
    const auto reports = [&](std::uint8_t fan_mode) {
        g.globals.heartbeat.fetch_add(2);
        ModuleReports(fan_mode, 0xFD);
        Ticks(10);
    };
    reports(1);
    const QString title = w.windowTitle();
    EXPECT_FALSE(title.contains(QStringLiteral("[no data"))) << title.toStdString();
    reports(0xFF);
    {
        auto lock = LockModel();
        EXPECT_EQ(Setting("Fan mode").FormatValue(), "N/D");
    }
    EXPECT_EQ(w.windowTitle(), title + QStringLiteral("  [no data from the target for 1 value]"));
    reports(1);
    EXPECT_EQ(w.windowTitle(), title);
}

// The clone's warning, for a setting the module never takes, answers a
// click through the window system while the main window runs modal, as it
// does in the program: Reboot says that nothing can go out (this program
// has no single device to reboot) and the clone goes on, Bypass moves past
// the setting, Abort ends the clone.
TEST_F(Quexkit2WindowTest, TheStuckClonesWarningTakesAClickOnEachButton) {
    qx::platform::FakeClock clock{1735722307};
    g.globals.clock = &clock;
    const fs::path file = dir / "high.qcf";
    std::ofstream(file, std::ios::binary) << ":SET Fan mode=High\r\n";
    const auto warning = []() -> CloneHangingDlg* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = dynamic_cast<CloneHangingDlg*>(widget); shown && shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    };
    struct Case {
        int button;
        const char* line;
        int stage_after;
    };
    const Case cases[] = {
        {CloneHangingDlg::kReboot,
         "Reboot Target: nothing was sent: no single target device is set to reboot.", 0},
        {CloneHangingDlg::kBypass, "Final Stage Bypassed", -1},
        {CloneHangingDlg::kAbort, "WARNING  Abandoning Cloning", -1},
    };
    for (const Case& c : cases) {
        CQuexkit2Dlg w(Parts(), def_path);
        bool clicked = false;
        int stage_after = -2;
        Texts logged;
        // The module keeps reporting Fan mode Low; the window refreshes.
        const auto cycle = [&] {
            ModuleReports(1, 0xFD);
            {
                auto lock = LockModel();
                g.master.PollAges();
            }
            for (int i = 0; i < CQuexkit2Dlg::kRefreshTicks; ++i) {
                w.OnTimer();
            }
            clock.AdvanceMs(500);
        };
        qx::rig::WhenModal([&](QWidget&) {
            cycle();
            files.Answer(file.string());
            EXPECT_TRUE(Click(FindById(w, CQuexkit2Dlg::kLoad)));
            for (int i = 0; i < 40 && warning() == nullptr; ++i) {
                cycle();
            }
            if (CloneHangingDlg* shown = warning()) {
                QWidget* button = FindById(*shown, c.button);
                // As the window system delivers it: a window that a modal
                // one blocks would not get it.
                QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, {},
                                  button->mapTo(shown, button->rect().center()));
                clicked = true;
                cycle();
                stage_after = w.settings()->model().current_stage();
                WaitFor(  // the log's posted lines
                    [&] {
                        logged = Log();
                        return std::find(logged.begin(), logged.end(), c.line) != logged.end();
                    },
                    std::chrono::milliseconds(1500));
            }
            w.settings()->model().AbandonCloning();
            Click(FindById(w, CQuexkit2Dlg::kDone));
        });
        w.exec();
        ASSERT_TRUE(clicked) << c.line << ": no warning came";
        EXPECT_NE(std::find(logged.begin(), logged.end(), c.line), logged.end())
            << ::testing::PrintToString(logged);
        EXPECT_EQ(stage_after, c.stage_after) << c.line;
    }
}

// "Done" while a compare waits for a module that sends nothing: the wait
// ends, no question is left behind, and the window's loop returns at once,
// so the program ends.
TEST_F(Quexkit2WindowTest, DoneWhileACompareWaitsForDataEndsTheWindow) {
    const fs::path file = dir / "fan.qcf";
    std::ofstream(file, std::ios::binary) << ":SET Fan mode=Low\r\n";
    CQuexkit2Dlg w(Parts(), def_path);
    QTimer watch;
    QElapsedTimer since_done;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const Texts lines = Log();
        if (!since_done.isValid() &&
            std::find(lines.begin(), lines.end(), "Waiting to receive data from target . . . ") !=
                lines.end()) {
            since_done.start();
            Click(FindById(w, CQuexkit2Dlg::kDone));
        }
    });
    qx::rig::WhenModal([&](QWidget&) {
        files.Answer(file.string());
        EXPECT_TRUE(Click(FindById(w, CQuexkit2Dlg::kCompare)));
        watch.start(50);
    });
    EXPECT_EQ(w.exec(), QDialog::Rejected);
    watch.stop();
    ASSERT_TRUE(since_done.isValid()) << "the compare never waited";
    // Far below the compare's own wait for data, which the loop would
    // otherwise have waited out.
    EXPECT_LT(since_done.elapsed(), qx::kit::Patient(std::chrono::seconds(2)).count());
    EXPECT_TRUE(prompts.asks().empty()) << "no box is left behind the closed window";
    EXPECT_TRUE(LogShows("Aborting Compare")) << ::testing::PrintToString(Log());
}

// A definition that makes no row, or takes no frame, does not blame the
// module: the title and the log window, which opens, say what the file
// lacks, and no quiet notice comes however long nothing is heard. The fan's
// definition, hearing nothing, gives it, and turns off what acts on the
// module's values. A line the file could not use
// opens the log, which names it.
TEST_F(Quexkit2WindowTest, ADefinitionThatHearsNothingSaysSoAndNeverBlamesTheModule) {
    qx::platform::FakeClock clock;
    g.globals.clock = &clock;
    struct Case {
        const char* what;
        std::string text;
        bool rows;
        std::string logged;  // the line that opens the log window; empty: it stays closed
        bool quiet_notice;
    } cases[] = {
        {"remarks only, with CR line ends", "; fan\r; nothing else\rSEND5 FF 0EF## 80\r", false,
         ModuleDefinition::kNoRowLine, false},
        {"a rule too short to match", "REP 8 \"Never\" \"%.0f\" \"\" \"EF [B1]\" 1 0\n", true, "",
         false},
        {"the fan's", kFanController, true, "", true},
        {"the fan's and a line it refuses", std::string(kFanController) + "SET 264 \"x\"\n", true,
         "Definition line 15 refused: width 264 is none of 1 to 8, 16, 32 and 48.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "unit.def").string();
        qx::kit::WriteFile(path, c.text);
        // Each file loads into its own definition, scheduler and log, which
        // outlive the window.
        MessageSender senders(nullptr);
        g.globals.message_sender = &senders;
        LogHolder log;
        g.globals.log = &log;
        ModuleDefinition def;
        CQuexkit2Dlg::Parts parts = Parts();
        parts.definition = &def;
        parts.log = &log;
        CQuexkit2Dlg w(parts, path);
        w.show();
        const std::string title = w.windowTitle().toStdString();
        EXPECT_EQ(title.ends_with("  [no row in the definition file]"), !c.rows) << title;
        const bool opens = !c.logged.empty();
        EXPECT_EQ(WaitFor([&] { return w.log_window() != nullptr; },
                          std::chrono::milliseconds(opens ? 5000 : 300)),
                  opens);
        if (opens) {
            EXPECT_TRUE(LogShows(c.logged)) << ::testing::PrintToString(Log());
        } else {
            ASSERT_TRUE(Click(FindById(w, CQuexkit2Dlg::kViewLog)));
        }
        // Nothing of the program's waiting for an answer here: two of RV-C's
        // slowest periods, and more.
        for (int i = 0; i < 24; ++i) {
            clock.AdvanceMs(500);
            for (int t = 0; t < CQuexkit2Dlg::kRefreshTicks; ++t) {
                w.OnTimer();
            }
        }
        const bool said = WaitFor(
            [&] {
                const Texts lines = Log();
                return std::find(lines.begin(), lines.end(), TargetQuietWatch::kQuietLine) !=
                       lines.end();
            },
            std::chrono::milliseconds(c.quiet_notice ? 5000 : 300));
        EXPECT_EQ(said, c.quiet_notice);
        EXPECT_EQ(
            w.windowTitle().toStdString().find("[no data from the target]") != std::string::npos,
            c.quiet_notice);
        // Nothing that acts on the module's values while they are not
        // current; the log and Done stay.
        for (const int id : {+CQuexkit2Dlg::kReboot, +CQuexkit2Dlg::kLoad, +CQuexkit2Dlg::kSave,
                             +CQuexkit2Dlg::kCompare}) {
            EXPECT_EQ(FindById(w, id)->isEnabled(), !c.quiet_notice) << id;
        }
        EXPECT_TRUE(FindById(w, CQuexkit2Dlg::kViewLog)->isEnabled());
        g.globals.message_sender = scheduler.get();
        g.globals.log = &holder;
    }
}

// A file that is no 8-bit text ends the window with an "Error" box that
// says so: the window would otherwise vanish without a word.
TEST_F(Quexkit2WindowTest, ADefinitionThatIsNoTextIsRefusedInABox) {
    const std::string path = (dir / "utf16.def").string();
    qx::kit::WriteFile(path, std::string("\xFF\xFEK\0E\0Y\0", 8));
    CQuexkit2Dlg dialog(Parts(), path);
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_FALSE(dialog.loaded());
    const auto asks = prompts.asks();
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].caption, "Error");
    EXPECT_EQ(asks[0].text,
              "Definition file " + path + " refused: it is UTF-16 text, not 8-bit text.");
}

TEST_F(Quexkit2WindowTest, DefinitionThatCannotBeLoadedEndsTheWindow) {
    const std::string folder = (dir / "gone.def").string();
    CQuexkit2Dlg::Parts parts;
    parts.prompter = &prompts;
    parts.files = &files;
    parts.definition = &definition;
    parts.log = &holder;
    CQuexkit2Dlg dialog(parts, folder);
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_FALSE(dialog.loaded());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Quexkit v4.02.0 :: " + folder);
}

// The window's load asks whether the program is stopping: a stop that came
// while the window opens ends the load and the window, and the log says so.
TEST_F(Quexkit2WindowTest, StopDuringTheLoadEndsTheWindow) {
    g.globals.stopping.store(true);
    CQuexkit2Dlg& w = Open(def_path);
    EXPECT_FALSE(w.loaded());
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.settings()->model().RowCount(), 0);
    EXPECT_EQ(holder.held(),
              Texts{"Definition file " + def_path + " was not loaded: the program is stopping."});
    g.globals.stopping.store(false);
}

// The application: a file that cannot be read is named in an "Error" box
// with the reason, and no window runs; without a path the file is asked for.
TEST(Quexkit2App, StartUpChecksTheDefinitionFile) {
    qx::rig::Application();
    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
    {
        CQuexkit2App app;
        app.UsePrompts(&prompts, &files);
        prompts.Answer(qx::platform::BoxAnswer::Ok, "/no/such/unit.def: No such file or directory");
        EXPECT_FALSE(app.Start("17 64 /no/such/unit.def"));
        EXPECT_EQ(app.dialog(), nullptr);
        ASSERT_FALSE(prompts.asks().empty());
        EXPECT_EQ(prompts.asks().back().caption, "Error");
        EXPECT_EQ(app.globals().target_address, 17);
        EXPECT_EQ(app.globals().default_address, 64);
        EXPECT_EQ(app.globals().own_address, 0xF9);
    }
    {
        CQuexkit2App app;
        app.UsePrompts(&prompts, &files);
        files.Answer(std::nullopt);
        EXPECT_FALSE(app.Start("   300"));
        ASSERT_EQ(files.asks().size(), 1u);
        EXPECT_EQ(files.asks()[0].filter, "DEF Files (*.def)|*.def||");
        EXPECT_EQ(files.asks()[0].defaultExtension, "def");
        EXPECT_EQ(app.globals().target_address, 44);
        EXPECT_EQ(app.globals().default_address, 0);
    }
}

// The application: the target's product identification, answered through
// the hub, stands on the main window's product line.
TEST(Quexkit2App, TheTargetsProductIdentificationIsShown) {
    qx::rig::Application();
    FakeHub fake;
    ASSERT_TRUE(fake.ok());
    const qx::kit::ScratchDir dir;
    const std::string def = dir / "fan.def";
    qx::kit::WriteFile(def, kFanController);
    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
    {
        CQuexkit2App app;
        app.UsePrompts(&prompts, &files);
        ASSERT_TRUE(app.Start("17 64 " + def));
        const std::string client = app.globals().hub->module_name();
        ASSERT_FALSE(fake.Next().empty()) << "the registration";
        fake.Send(client, mailslot::EncodeClientRegistered(1));
        CQuexkit2Dlg& w = *app.dialog();
        w.show();
        auto* product = FindByIdAs<QLineEdit>(w, CQuexkit2Dlg::kProduct);
        ASSERT_NE(product, nullptr);

        fake.Send(client, CookedRecord(ProductIDParser::kProductIdDgn, 17,
                                       {'F', 'A', 'N', '-', 'C', 'T', 'L', 0}));
        EXPECT_TRUE(WaitFor([&] { return product->text() == "FAN-CTL"; }))
            << product->text().toStdString();
    }
}

}  // namespace
}  // namespace qx::quexkit2::test
