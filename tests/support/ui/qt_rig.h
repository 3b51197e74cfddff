// Windows under test, offscreen, in the test process: one QApplication,
// controls found by their id, clicks and double-clicks as a person makes
// them, modal dialogs filled and accepted, waits that keep the event loop
// turning, screenshots into the build's artefacts folder, and a check that
// lists every visible text wider than its room.
//
//   class PageTest : public qx::rig::QtTest {};      // the application, the modal guard
//   TEST_F(PageTest, SavesAfterConfirming) {
//       MainWindow window(prompts, files);            // FakeWindowPrompter, FakeFileChooser
//       window.show();
//       Click(FindById(window, MainWindow::kSave));
//       EXPECT_TRUE(WaitFor([&] { return prompts.asks().size() == 1; }));
//       EXPECT_EQ(ClippedTexts(window), std::vector<std::string>{});
//       Grab(window, "vontar_main");                 // artefacts/vontar_main.png
//   }
//
// A modal dialog that the test does not answer (WhenModal, FillAndAccept,
// or the fakes of tests/support/fake_prompts.h) fails the test and is
// closed after a short while instead of waiting for ever.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qx::rig {

// The test program's one QApplication (offscreen), made on first use.
QApplication& Application();

// The control with template id `id` (its object name) under `root`.
QWidget* FindById(const QWidget& root, int id);
template <class Control>
Control* FindByIdAs(const QWidget& root, int id) {
    return root.findChild<Control*>(QString::number(id));
}

// A left click in the middle of the control, once it is shown and enabled
// (the event loop turning until it is, for up to `wait` stretched as
// WaitFor stretches it): a window enables a control when what it acts on
// is there, which a test cannot know the moment of. False when it is
// missing, or hidden or disabled still (nothing is clicked then).
bool Click(QWidget* control, std::chrono::milliseconds wait = std::chrono::seconds(5));
// A double-click on a row as a person makes it: a click that selects the
// row, then the double-click.
bool DoubleClickRow(QAbstractItemView& view, int row, int column = 0);

// Runs `action` on the window thread once the next modal loop runs (a
// dialog's exec()), then lets the loop go on.
void WhenModal(std::function<void(QWidget&)> action);
// The next modal dialog is filled by `fill` and accepted.
void FillAndAccept(std::function<void(QDialog&)> fill);

// Turns the event loop until `done` holds or `limit`, stretched as
// kit::Patient stretches it, passes.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(5));

// Saves the widget as artefacts/<name>.png in the build tree; the path,
// or empty when it could not be written.
std::string Grab(QWidget& widget, const std::string& name);

// Every visible text under `root` that is wider than its room: labels,
// buttons, check boxes, radio buttons, tabs, list, tree and table cells,
// line edits. One line each: "<class> <id or name>: \"text\" needs N px, has M".
std::vector<std::string> ClippedTexts(const QWidget& root);

// Fails the test when a modal window stays open longer than `limit`
// without being answered, and closes it.
class ModalGuard {
  public:
    explicit ModalGuard(std::chrono::milliseconds limit = std::chrono::seconds(2));
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

  private:
    void Check();
    QTimer timer_;
    std::chrono::milliseconds limit_;
    QPointer<QWidget> seen_;
    std::chrono::steady_clock::time_point since_;
};

// A window test: the application and the modal guard.
class QtTest : public ::testing::Test {
  protected:
    QtTest();
    ~QtTest() override;

  private:
    ModalGuard guard_;
};

}  // namespace qx::rig
