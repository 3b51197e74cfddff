// Caldrin's window-script commands, for tests that run Caldrin as the hub
// starts it (the file named by $QX_CALDRIN_SCRIPT, read and stepped as
// every program's window script is: see platform/ui/window_script.h, which
// also lists the common verbs). MS is a bound in milliseconds. The value
// rows of the common "set" and "wait-value" are the list's, at any depth
// (a child's as its child-data dialog shows it); "set" changes one as its
// edit dialog's OK does, and a text the dialog refuses fails the script
// with the reason the dialog gives.
//
//   save PATH                  saves a clone file to PATH
//   load PATH                  loads PATH into the module, stage by stage
//   compare PATH               compares the module with PATH
//                              (save, load and compare fail while the
//                              module's values are not current, as their
//                              buttons are off then)
//   wait-stuck MS              the clone's warning dialog shows
//   stop-cloning               stops a clone as "Stop Cloning" does
//   mark-log                   later wait-log commands look past this point
//   wait-sniff MS NAME=TEXT    the frame view's row NAME shows TEXT
//   wait-sniff-all MS TEXT     every row of the frame view (one at least)
//                              shows TEXT
//   dump-sniff PATH            writes the frame view's rows, "NAME=VALUE [COUNT]"
//                              a line, blanks around the name and value cut
//
// The common verbs read and write the program's log; "wait-log" looks only
// past the mark, and a line it finds moves the mark past it. "done" closes
// the window as "Done" does.
//
// A step that fails writes "Caldrin: window script: <why>" to standard
// error, logs "SCRIPT FAILED: <why>", writes the log and that line to the
// script's path with ".failed" appended, and closes the window; the program
// then exits with status 1.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window_script.h"

namespace qx::toolkit {
class Datum;
}  // namespace qx::toolkit

namespace qx::caldrin {

class CaldrinDlg;

class WindowScript final : private qx::platform::ScriptHost {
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
    using Step = qx::platform::ScriptStep;
    static const qx::platform::ScriptRunner::Verb<WindowScript> kVerbs[];

    // ---- ScriptHost ----
    QWidget* Shown() override;
    std::optional<std::vector<std::string>> Log() override;
    bool LogHolds(const std::string& text) override;
    void Close() override;
    void Failed(const std::string& why) override;
    std::optional<std::string> ValueOf(const std::string& title) override;
    std::string SetValue(const std::string& title, const std::string& text) override;

    toolkit::Datum* Find(const std::string& title) const;
    void StopCloneAndClose();

    bool Save(const Step& step);
    bool Load(const Step& step);
    bool Compare(const Step& step);
    bool WaitStuck(const Step& step);
    bool StopCloning(const Step& step);
    bool MarkLog(const Step& step);
    bool WaitSniff(const Step& step);
    bool WaitSniffAll(const Step& step);
    bool DumpSniff(const Step& step);

    CaldrinDlg& dialog_;
    std::function<void(std::string)> answerFile_;
    std::string failedPath_;  // where a failure leaves the log; empty: nowhere
    std::size_t mark_ = 0;
    qx::platform::ScriptRunner runner_;
};

}  // namespace qx::caldrin
