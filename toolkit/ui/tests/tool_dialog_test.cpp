/*
 * Exercises the tool window base, the data gauge and the Qt application wrapper on a Qt test rig.
 * The window tests check the program-wide title, anchored resizing and the fixed opening size. The
 * gauge tests post item changes and drain the poster to see what the control shows. The app tests
 * run InitInstance with no hub and follow the error box, the log lines and the main window's
 * shutdown, including a SIGTERM while a box is open.
 */
#include "toolkit/ui/tool_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include "platform/ui/dialog_units.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/ui/fake_window_prompter.h"
#include "tests/support/ui/qt_rig.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/tests/model_fixture.h"
#include "toolkit/ui/program_log.h"
#include "toolkit/ui/qt_tool_app.h"

namespace qx::toolkit {

namespace {

// Namespace-scope object, constructed once before any test in this program runs.
LinkMailslotRoot root;

using qx::rig::WaitFor;

// A window with one button that follows the bottom-right corner.
class SampleDialog : public QXToolDialog {
  public:
    SampleDialog() : QXToolDialog(136) {
        SetTemplateSize(200, 120);
        platform::PlaceControl(client(), new QPushButton(QStringLiteral("Done"), client()), 2, 140,
                               100, 50, 14);
        // Anchoring moves the button by as much as the window grows, which the first test
        // measures.
        AddAnchor(2, kMoveRight | kMoveDown);
    }
};

class ToolDialogTest : public qx::rig::QtTest {
  protected:
    // The title is one string shared by the whole program, so each test of this fixture clears it
    // for the next one.
    ~ToolDialogTest() override { SetToolTitle(""); }
};

TEST_F(ToolDialogTest, OpensWithTheProgramTitleAtItsTemplateSizeEveryTime) {
    // VersionBeforeDash cuts the build version at its first dash; a version with no dash comes
    // back whole.
    SetToolTitle("KV2200 Tool v" + VersionBeforeDash("1.25.5-42-g4321150"));
    EXPECT_EQ(VersionBeforeDash("4.2.0"), "4.2.0");
    QSize opened;
    {
        SampleDialog dialog;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "KV2200 Tool v1.25.5");
        opened = dialog.size();
        QWidget* button = qx::rig::FindById(dialog, 2);
        const QPoint before = button->pos();
        // Growing the window by 40 by 30 pixels should move the anchored button by exactly that
        // amount.
        dialog.resize(opened + QSize(40, 30));
        EXPECT_TRUE(WaitFor([&] { return button->pos() == before + QPoint(40, 30); }));
        EXPECT_EQ(dialog.minimumSize(), opened) << "never smaller than it opened";
        dialog.close();
    }
    // A second window of the same template opens at the first one's opening size, even though the
    // first was resized before it closed.
    SampleDialog again;
    again.show();
    EXPECT_EQ(again.size(), opened) << "no size is kept between runs";
}

class GaugeTest : public qx::rig::QtTest {
  protected:
    ModelGlobals g;
    DatumByte first{"First", 0, &g.default_specifier, g.makers->VmPlain};
    DatumByte second{"Second", 0, &g.default_specifier, g.makers->VmPlain};
};

TEST_F(GaugeTest, ShowsTheBoundItemAndStopsFollowingItWhenRebound) {
    DatumGauge gauge;
    // Until the item changes, the gauge shows the text passed to Bind.
    gauge.Bind(&first, "N/D");
    EXPECT_EQ(gauge.text(), QStringLiteral("N/D"));
    const std::uint8_t seven[] = {7};
    {
        auto lock = LockModel();
        first.SetValueBuffer(seven);
        first.MarkChanged();
    }
    // Changes reach the gauge only when the poster is drained, so the text is checked after
    // draining.
    g.poster.Drain();
    EXPECT_EQ(gauge.text(), QString::fromStdString(first.FormatValue()));

    // Rebinding detaches the gauge from the first item, so the change below leaves this text in
    // place.
    gauge.Bind(&second, "second");
    EXPECT_EQ(gauge.item(), &second);
    const std::uint8_t nine[] = {9};
    {
        auto lock = LockModel();
        first.SetValueBuffer(nine);
        first.MarkChanged();
    }
    g.poster.Drain();
    EXPECT_EQ(gauge.text(), QStringLiteral("second")) << "the first item no longer writes here";
}

TEST_F(GaugeTest, AGaugeThatClosesIsReleasedByItsItem) {
    {
        DatumGauge gauge;
        gauge.Bind(&first, "");
        // The lock is declared after the gauge, so it is released first and the gauge's destructor
        // can then take the model lock to unbind.
        auto lock = LockModel();
        first.MarkChanged();  // an update on its way while the gauge goes
    }
    EXPECT_EQ(g.poster.Drain(), 1);  // ran, and found no gauge
}

class QtToolAppTest : public qx::rig::QtTest {};

TEST_F(QtToolAppTest, WithoutTheHubTheErrorBoxAndLogLinesGoThroughTheWindowSide) {
    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
    QPlainTextEdit log;
    // Sends log lines to this local widget; the limit is cleared at the end of the test, before
    // the widget is destroyed.
    SetLogLimit(&log);
    {
        QXQtToolApp app;
        app.UsePrompts(&prompts, &files);
        QXToolApp::Options options;
        options.program_tag = "TESTTOOL";
        // The first number becomes the target address; no hub is running, so the connection fails
        // and an error box is requested.
        app.InitInstance("12 34", options);
        EXPECT_EQ(app.globals().target_address, 12);
        EXPECT_EQ(app.globals().hub->state(), HubConnection::kFailed);
        EXPECT_TRUE(WaitFor([&] { return prompts.asks().size() == 1; }));
        EXPECT_EQ(prompts.asks()[0].caption, "Module Initialization Error");
        app.globals().Log("from the framework");
        EXPECT_TRUE(
            WaitFor([] { return LogLines() == std::vector<std::string>{"from the framework"}; }));
        EXPECT_EQ(&app.files(), &files);

        // The main window runs until closed; then the framework shuts down.
        SampleDialog main;
        // Accepts the main window once it runs modally, so RunMainDialog returns.
        qx::rig::WhenModal([](QWidget& window) { static_cast<QDialog&>(window).accept(); });
        EXPECT_EQ(app.RunMainDialog(main), 0);
        EXPECT_EQ(app.globals().hub, nullptr);
    }
    SetLogLimit(nullptr);
}

// The hub's stop (SIGTERM) while a box is open: the box closes, and the
// main window takes its normal close path, so the framework shuts down.
TEST_F(ToolDialogTest, AStopSignalClosesAnOpenBoxAndTheWindow) {
    QPlainTextEdit log;
    SetLogLimit(&log);
    {
        QXQtToolApp app;  // the real Qt prompts: real boxes
        QXToolApp::Options options;
        options.program_tag = "TESTTOOL";
        app.InitInstance("12 34", options);  // no hub: a box says so
        SampleDialog main;
        bool rejected = false;
        QObject::connect(&main, &QDialog::rejected, [&] { rejected = true; });
        int boxes = 0;
        QTimer poke;
        // Polls every 20 ms for an open message box and raises SIGTERM once; the timer is stopped
        // first, so only one signal is sent.
        QObject::connect(&poke, &QTimer::timeout, [&] {
            if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
                ++boxes;
                poke.stop();
                std::raise(SIGTERM);
            }
        });
        poke.start(20);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(app.RunMainDialog(main), 0);
        // The time bound shows that the box closed without waiting for a user.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(boxes, 1);
        EXPECT_TRUE(rejected);
        EXPECT_TRUE(app.globals().stopping.load());
        EXPECT_EQ(app.globals().hub, nullptr);
    }
    // Puts SIGTERM back to its default handling for the tests that follow.
    std::signal(SIGTERM, SIG_DFL);
    SetLogLimit(nullptr);
}

}  // namespace

}  // namespace qx::toolkit
