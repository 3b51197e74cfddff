// Caldrin's window-script commands, for tests that run Caldrin as the hub
// starts it (the file named by $QX_CALDRIN_SCRIPT, read and stepped as
// every program's window script is: see platform/ui/window_script.h). MS is
// a bound in milliseconds at the end of the line.
//
//   wait-value TITLE=TEXT MS   a row of the list (any depth) shows TEXT
//   set TITLE=TEXT             changes a setting as an edit does
//   save PATH                  saves a clone file to PATH
//   load PATH                  loads PATH into the module, stage by stage
//   compare PATH               compares the module with PATH
//   wait-stuck MS              the clone's warning dialog shows
//   stop-cloning               stops a clone as "Stop Cloning" does
//   mark-log                   later wait-log commands look past this point
//   wait-log TEXT MS           a log line since the mark holds TEXT
//   wait-file PATH MS          a file at PATH exists (the test's go-ahead)
//   dump-log PATH              writes the log lines to PATH
//   quit                       closes the window as "Done" does
//
// A step that fails writes "Caldrin: window script: <why>" to standard
// error, logs "SCRIPT FAILED: <why>", writes the log and that line to the
// script's path with ".failed" appended, and closes the window.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window_script.h"

class Datum;

namespace caldrin {

class CaldrinDlg;

class WindowScript {
  public:
    static constexpr const char* kVariable = "QX_CALDRIN_SCRIPT";
    // nullptr when $QX_CALDRIN_SCRIPT is not set; the file is read at once.
    // `answerFile` answers the next file dialog.
    static std::unique_ptr<WindowScript> FromEnvironment(
        CaldrinDlg& dialog, std::function<void(std::string)> answerFile);

    WindowScript(CaldrinDlg& dialog, std::vector<std::string> lines,
                 std::function<void(std::string)> answerFile, std::string failedPath = {});
    void Start() { runner_.Start(); }

  private:
    // One command; false while it waits for its condition.
    bool Run(const std::string& line, qint64 waitedMs);
    void Failed(const std::string& why);
    Datum* Find(const std::string& title) const;

    CaldrinDlg& dialog_;
    std::function<void(std::string)> answerFile_;
    std::string failedPath_;  // where a failure leaves the log; empty: nowhere
    std::size_t mark_ = 0;
    qx::platform::ScriptRunner runner_;
};

}  // namespace caldrin
