// CTellmarApp: the terminal program's start-up and shutdown around its
// window. The framework's start-up reads the target from the command line,
// registers with the hub and asks for the target's frames; the program
// adds the product parser, the standard-stream handler and the window.
// Shutdown stops the bridge, closes the window's parsers, then lets the
// framework unregister (about 2 s at most) and join its threads.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/prompts_qt.h"
#include "tellmar/app/qt_poster.h"
#include "tellmar/core/standard_streams.h"
#include "toolkit/model/tool_app.h"

namespace qx::toolkit {
class ProductIDParser;
}  // namespace qx::toolkit

namespace qx::tellmar {

class CTellmarDlg;

class CTellmarApp : public toolkit::QXToolApp {
  public:
    CTellmarApp();
    ~CTellmarApp() override;  // Shutdown()

    // The framework's start-up for `commandLine` (the words after the
    // program's name), then the product parser and the window, not yet
    // shown. `inputFd` and `outputFd` are standard input and output.
    void InitInstance(const std::string& commandLine, int inputFd = 0, int outputFd = 1);
    // The browse button's file dialog in place of Qt's (before InitInstance).
    void UseFileChooser(qx::platform::FileChooser* files) { chosenFiles_ = files; }
    // The message boxes' prompts in place of Qt's (before InitInstance).
    void UsePrompter(qx::platform::Prompter* prompter) { notifier_.SetPrompter(prompter); }
    // Shows the window and runs it until OK; then Shutdown.
    int Run();
    void Shutdown() override;

    CTellmarDlg* dialog() const { return dialog_.get(); }
    toolkit::HubConnection* hub() { return globals().hub; }
    PipeHandler* pipes() const { return pipes_.get(); }

  private:
    QtPoster poster_;
    qx::platform::QtPrompter prompter_;
    toolkit::PromptNotifier notifier_{&prompter_};
    qx::platform::QtFileChooser files_;
    qx::platform::FileChooser* chosenFiles_ = nullptr;
    std::unique_ptr<toolkit::ProductIDParser> productParser_;
    std::unique_ptr<PipeHandler> pipes_;
    std::unique_ptr<CTellmarDlg> dialog_;
};

}  // namespace qx::tellmar
