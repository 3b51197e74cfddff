#include "toolkit/ui/qt_tool_app.h"

#include <QDialog>

#include "toolkit/ui/program_log.h"

void QtGuiPoster::Post(std::function<void()> effect) {
    QMetaObject::invokeMethod(&context_, std::move(effect), Qt::QueuedConnection);
}

void PromptNotifier::ShowMessage(const std::string& caption, const std::string& text) {
    prompter_->Tell(caption, text, qx::platform::BoxIcon::Warning);
}

void ProgramLogSink::AppendLogLine(const std::string& line) {
    ::AppendLogLine(line);
}

QXQtToolApp::QXQtToolApp() : prompter_(&qtPrompter_), files_(&qtFiles_), notifier_(&qtPrompter_) {}

QXQtToolApp::~QXQtToolApp() {
    Shutdown();
}

void QXQtToolApp::UsePrompts(qx::platform::Prompter* prompter, qx::platform::FileChooser* files) {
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
    return QXToolApp::InitInstance(command_line, options);
}

int QXQtToolApp::RunMainDialog(QDialog& dialog) {
    SetPromptParent(&dialog);
    dialog.exec();
    Shutdown();
    return 0;
}
