// The terminal's window-script commands (the file named by
// $QX_TELLMAR_SCRIPT, read and stepped as every program's window script is:
// see platform/ui/window_script.h). They do only what a person at the window
// could do, and write only the files they name. "\r", "\n" and "\\" in TEXT
// stand for those characters.
//
//   wait-connected MS  wait until the hub has answered the registration
//                      (a line typed before that is not sent)
//   type TEXT          type the text into the terminal (no Enter)
//   enter              press Enter in the terminal
//   check ID           click the check box with that control id
//   log-path PATH      type PATH as the log file's path
//   wait-text TEXT MS  wait until the terminal shows TEXT (its lines end
//                      in "\n"); a failure after MS milliseconds
//   dump-text PATH     write the terminal's text
//   grab PATH          save the window as a PNG image
//   ok                 press OK
//
// A step that fails writes "Tellmar: window script: <why>" to standard
// error and closes the window.
#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "platform/ui/window_script.h"

namespace tellmar {

class CTellmarDlg;

class WindowScript : public QObject {
  public:
    // nullptr when $QX_TELLMAR_SCRIPT is not set; the file is read at once.
    static WindowScript* FromEnvironment(CTellmarDlg& window);

    WindowScript(CTellmarDlg& window, std::vector<std::string> lines);
    void Start() { runner_->Start(); }

  private:
    // One command; false while it waits for its condition.
    bool Run(const std::string& line, qint64 waitedMs);
    void Fail(const std::string& why) { runner_->Fail(why); }

    CTellmarDlg& window_;
    qx::platform::ScriptRunner* runner_;  // a child of this object
};

}  // namespace tellmar
