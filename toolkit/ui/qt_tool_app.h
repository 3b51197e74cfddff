// The window side of a framework tool's start-up: the Qt implementations of
// the framework's window interfaces (effects posted to the window thread,
// message boxes through the prompts, the program log) handed to the
// framework's start-up, and the main window run modally before shutdown.
// Each tool program derives its application object from QXQtToolApp.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/message_notifier.h"
#include "platform/prompts.h"
#include "platform/ui/prompts_qt.h"
#include "platform/ui/stop_signals.h"
#include "toolkit/framework/gui_poster.h"
#include "toolkit/model/tool_app.h"

class QDialog;

namespace qx::toolkit {

// Runs posted effects on the thread that made it (the window thread),
// through that thread's event loop.
class QtGuiPoster final : public GuiPoster {
  public:
    QtGuiPoster();
    ~QtGuiPoster() override;
    void Post(std::function<void()> effect) override;

  private:
    void RunWaiting();

    // Effects cross to the window thread through our own lock and an
    // eventfd, not through Qt's event queue: the race checker cannot see
    // Qt's lock, and would take every posted effect for a race.
    std::mutex mutex_;
    std::deque<std::function<void()>> effects_;
    int wake_ = -1;  // eventfd
    // Last, so it goes first: nothing runs once the queue is gone.
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The framework's message boxes ("Module Initialization Error", ...) as
// boxes of the prompts, so tests can script them; the prompts can be
// replaced after the notifier was handed out.
class PromptNotifier final : public qx::platform::MessageNotifier {
  public:
    explicit PromptNotifier(qx::platform::Prompter* prompter) : prompter_(prompter) {}
    void SetPrompter(qx::platform::Prompter* prompter) { prompter_ = prompter; }
    void ShowMessage(const qx::platform::OkBox& box) override;

  private:
    qx::platform::Prompter* prompter_;
};

// The program log (AppendLogLine) as the framework's log sink.
class ProgramLogSink final : public LogSink {
  public:
    void AppendLogLine(const std::string& line) override;
};

class QXQtToolApp : public QXToolApp {
  public:
    QXQtToolApp();
    ~QXQtToolApp() override;

    // Other prompts than Qt's (tests); before InitInstance.
    void UsePrompts(qx::platform::WindowPrompter* prompter, qx::platform::FileChooser* files);

    // The framework's start-up with the window side filled in: the poster,
    // the program log and the prompts' message boxes, unless `options`
    // names its own.
    int InitInstance(std::string_view command_line, Options options);

    // Runs the main window modally, with the prompts' boxes over it, then
    // the program's Shutdown (which may destroy the window); 0.
    int RunMainDialog(QDialog& dialog);

    // A request to stop from outside (the hub's SIGTERM, Ctrl+C), which
    // InitInstance wires for every framework program: every open box and
    // dialog is closed as Cancel, the compare's waits end, and each window
    // then closes through reject, the program's normal close path (as Done
    // or the close box). Repeated every 50 ms until the program has ended,
    // so a box opened on the way out closes too.
    void RequestStop();

    qx::platform::WindowPrompter& prompter() { return *prompter_; }
    qx::platform::FileChooser& files() { return *files_; }
    // The parent of the Qt prompts' boxes and file dialogs.
    void SetPromptParent(QWidget* parent);

  private:
    QtGuiPoster poster_;
    ProgramLogSink log_;
    qx::platform::QtPrompter qtPrompter_;
    qx::platform::QtFileChooser qtFiles_;
    qx::platform::WindowPrompter* prompter_;
    qx::platform::FileChooser* files_;
    PromptNotifier notifier_;
    qx::platform::StopWindowCloser stopCloser_;  // outlives the watch that starts it
    std::unique_ptr<QSocketNotifier> stopWatch_;
};

}  // namespace qx::toolkit
