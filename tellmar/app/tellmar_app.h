// CTellmarApp: the terminal program's start-up and shutdown around its
// window. Start-up reads the target from the command line, registers with
// the hub, asks for the target's frames and makes the product parser and
// the standard-stream handler; shutdown stops the bridge, unregisters,
// waits for the hub's answer (about 2 s at most) and joins the framework's
// threads before anything is freed.
#pragma once

#include <memory>
#include <string>

#include "tellmar/app/qt_poster.h"
#include "tellmar/core/standard_streams.h"
#include "toolkit/link/tool_globals.h"

class HubConnection;
class ProductIDParser;
class TargetRecord;

namespace tellmar {

class CTellmarDlg;

class CTellmarApp {
  public:
    CTellmarApp();
    ~CTellmarApp();  // Shutdown()
    CTellmarApp(const CTellmarApp&) = delete;
    CTellmarApp& operator=(const CTellmarApp&) = delete;

    // The framework's start-up for `commandLine` (the words after the
    // program's name), then the product parser and the window, not yet
    // shown. `inputFd` and `outputFd` are standard input and output.
    void InitInstance(const std::string& commandLine, int inputFd = 0, int outputFd = 1);
    // Shows the window and runs it until OK; then Shutdown.
    int Run();
    void Shutdown();

    CTellmarDlg* dialog() const { return dialog_.get(); }
    ToolGlobals& globals() { return globals_; }
    HubConnection* hub() const { return hub_.get(); }
    PipeHandler* pipes() const { return pipes_.get(); }

    // The command line as the hub passed it: QX_COMMAND_LINE when set, else
    // the arguments joined by blanks.
    static std::string CommandLineOf(int argc, char** argv);

  private:
    ToolGlobals globals_;
    ScopedGlobals scope_{globals_};
    QtPoster poster_;
    QtMessageNotifier notifier_;
    std::unique_ptr<TargetRecord> target_;
    std::unique_ptr<TargetRecord> broadcast_;
    std::unique_ptr<HubConnection> hub_;
    std::unique_ptr<ProductIDParser> productParser_;
    std::unique_ptr<PipeHandler> pipes_;
    std::unique_ptr<CTellmarDlg> dialog_;
    bool shutDown_ = false;
};

}  // namespace tellmar
