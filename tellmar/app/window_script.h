// The terminal's window-script commands (the file named by
// $QX_TELLMAR_SCRIPT, read and stepped as every program's window script is:
// see platform/ui/window_script.h). They do only what a person at the window
// could do, and write only the files they name. "\r", "\n" and "\\" in the
// TEXT of wait-terminal stand for those characters.
//
//   wait-connected MS  wait until the hub has answered the registration
//                      (a line typed before that is not sent)
//   backspace N        press Backspace N times in the terminal
//   enter              press Enter in the terminal
//   check ID           click the check box with that control id
//   log-path PATH      type PATH as the log file's path
//   wait-terminal MS TEXT  wait until the terminal shows TEXT (its lines end
//                      in "\n")
//   dump-text PATH     write the terminal's text
//
// Of the common verbs (platform/ui/window_script.h), "type" types into the
// terminal (no Enter), "grab" saves the window and "done" presses OK; the
// terminal keeps no log of the script's.
//
// A step that fails writes "Tellmar: window script: <why>" to standard
// error and closes the window; the program then exits with status 1.
#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window_script.h"

namespace qx::tellmar {

class CTellmarDlg;

class WindowScript : public QObject, private qx::platform::ScriptHost {
  public:
    // nullptr when $QX_TELLMAR_SCRIPT is not set; the file is read at once.
    static WindowScript* FromEnvironment(CTellmarDlg& window);

    WindowScript(CTellmarDlg& window, std::vector<std::string> lines);
    void Start() { runner_->Start(); }

  private:
    using Step = qx::platform::ScriptStep;
    static const qx::platform::ScriptRunner::Verb<WindowScript> kVerbs[];

    // ---- ScriptHost ----
    QWidget* Shown() override;
    std::optional<std::vector<std::string>> Log() override;
    void Close() override;
    void Failed(const std::string& why) override;
    QWidget* Typing() override;

    bool Backspace(const Step& step);
    bool Enter(const Step& step);
    bool Check(const Step& step);
    bool LogPath(const Step& step);
    bool WaitConnected(const Step& step);
    bool WaitTerminal(const Step& step);
    bool DumpText(const Step& step);

    CTellmarDlg& window_;
    qx::platform::ScriptRunner* runner_;  // a child of this object
};

}  // namespace qx::tellmar
