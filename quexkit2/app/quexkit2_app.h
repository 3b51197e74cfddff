// CQuexkit2App: Quexkit2's start-up and shutdown. The hub starts the
// program with the target's two addresses and the definition file's path
// (which may hold blanks); without a path the program asks for a file. The
// framework is built as for any tool, except that the hub is asked for the
// frames of every source address and the target comes from this program's
// own command-line rule. A file that cannot be read is named in an "Error"
// box with the system's reason; otherwise the main window runs modally.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "quexkit2/core/log_holder.h"
#include "quexkit2/core/module_definition.h"
#include "toolkit/ui/qt_tool_app.h"

namespace qx::toolkit {
class ProductIDParser;
}  // namespace qx::toolkit

namespace qx::quexkit2 {

class CQuexkit2Dlg;

class CQuexkit2App : public toolkit::QXQtToolApp {
  public:
    CQuexkit2App();
    ~CQuexkit2App() override;

    // Everything up to the main window; false when no window is to run
    // (no file chosen, or the file cannot be read).
    bool Start(std::string_view command_line, toolkit::HubConnection::Options hub = {});
    // Runs the main window modally, then shuts down; 0.
    int Run();
    void Shutdown() override;

    CQuexkit2Dlg* dialog() const { return dialog_.get(); }
    const std::string& path() const { return path_; }
    LogHolder& log() { return log_; }

  private:
    LogHolder log_;
    std::string path_;
    // Declared before the window and the parser: it outlives both, and
    // the framework's threads, which reach its items until Shutdown.
    ModuleDefinition definition_;
    std::unique_ptr<toolkit::ProductIDParser> product_;
    std::unique_ptr<CQuexkit2Dlg> dialog_;
};

}  // namespace qx::quexkit2
