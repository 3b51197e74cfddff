/*
 * Supplies the Qt side of a tool's start-up. QtGuiPoster queues effects under its own mutex and
 * wakes the window thread through an eventfd watched by a QSocketNotifier. When no eventfd could
 * be made, it uses a queued Qt call instead, and it runs the effects oldest first. PromptNotifier
 * and ProgramLogSink forward message boxes and log lines to the current prompter and to the
 * program log. QXQtToolApp fills unset start-up options with its own poster, log sink and
 * notifier, and wires stop signals to RequestStop once. RunMainDialog runs the main dialog
 * modally, detaches the prompts' parent, then calls Shutdown.
 */
#include "toolkit/ui/qt_tool_app.h"

#include <QApplication>
#include <QDialog>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/ui/stop_signals.h"
#include "toolkit/ui/program_log.h"

namespace qx::toolkit {

// The notifier is made on the constructing thread, so RunWaiting runs there; EFD_NONBLOCK keeps
// the read in RunWaiting from blocking if the counter is already zero.
QtGuiPoster::QtGuiPoster() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(wake_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { RunWaiting(); });
    }
}

QtGuiPoster::~QtGuiPoster() {
    // The notifier goes before the descriptor is closed, so it never watches a closed fd.
    notifier_.reset();
    if (wake_ >= 0) {
        close(wake_);
    }
}

void QtGuiPoster::Post(std::function<void()> effect) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        effects_.push_back(std::move(effect));
    }
    if (notifier_ == nullptr) {
        // Without an eventfd the window thread is woken through Qt's queue.
        QMetaObject::invokeMethod(
            qApp, [this] { RunWaiting(); }, Qt::QueuedConnection);
        return;
    }
    // The eventfd adds each written 1 to its counter, so several posts before the window thread
    // wakes give one readable event, and RunWaiting drains them all in one pass.
    const std::uint64_t one = 1;
    // A full counter (never in practice) still leaves the fd readable.
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void QtGuiPoster::RunWaiting() {
    if (wake_ >= 0) {
        std::uint64_t count = 0;
        // The read resets the counter to zero so the notifier stops firing; how many effects run
        // is decided by the queue, not by the count read.
        [[maybe_unused]] const ssize_t got = read(wake_, &count, sizeof count);
    }
    // The oldest first, one at a time: an effect may post more, or open a
    // window whose own loop runs the rest.
    for (;;) {
        std::function<void()> effect;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (effects_.empty()) {
                return;
            }
            // The lock is released before the effect runs, so an effect that calls Post again does
            // not block on mutex_.
            effect = std::move(effects_.front());
            effects_.pop_front();
        }
        effect();
    }
}

void PromptNotifier::ShowMessage(const qx::platform::OkBox& box) {
    prompter_->ShowMessage(box);
}

void ProgramLogSink::AppendLogLine(const std::string& line) {
    qx::toolkit::AppendLogLine(line);
}

QXQtToolApp::QXQtToolApp() : prompter_(&qtPrompter_), files_(&qtFiles_), notifier_(&qtPrompter_) {}

QXQtToolApp::~QXQtToolApp() {
    Shutdown();
}

void QXQtToolApp::UsePrompts(qx::platform::WindowPrompter* prompter,
                             qx::platform::FileChooser* files) {
    // A null argument restores the Qt prompts; the notifier is repointed too, so boxes shown later
    // use the same prompter as the rest of the program.
    prompter_ = prompter != nullptr ? prompter : &qtPrompter_;
    files_ = files != nullptr ? files : &qtFiles_;
    notifier_.SetPrompter(prompter_);
}

void QXQtToolApp::SetPromptParent(QWidget* parent) {
    qtPrompter_.SetParent(parent);
    qtFiles_.SetParent(parent);
}

int QXQtToolApp::InitInstance(std::string_view command_line, Options options) {
    if (options.poster == nullptr) {
        options.poster = &poster_;
    }
    if (options.log == nullptr) {
        options.log = &log_;
    }
    if (options.notifier == nullptr) {
        options.notifier = &notifier_;
    }
    // Only the first InitInstance installs the stop watch; later calls keep the existing one.
    if (stopWatch_ == nullptr) {
        stopWatch_ = qx::platform::WatchStopSignals([this] { RequestStop(); });
    }
    return QXToolApp::InitInstance(command_line, options);
}

void QXQtToolApp::RequestStop() {
    // The stopping flag is set before the closer starts.
    globals().stopping.store(true);
    stopCloser_.Start();
}

int QXQtToolApp::RunMainDialog(QDialog& dialog) {
    SetPromptParent(&dialog);
    dialog.exec();
    // The program's Shutdown may destroy the window: the prompts let go first.
    SetPromptParent(nullptr);
    Shutdown();
    return 0;
}

}  // namespace qx::toolkit
