// Window actions read from a file, so that the end-to-end tests can drive
// the real hub without a person: the file named by $QX_UI_SCRIPT holds one
// command a line, run in order on the window thread once the window has
// opened. It does only what a person at the window could do, and writes
// only the files its commands name.
//
//   wait-rows MS N   wait until the device list shows N rows or more
//   dump-rows PATH   write the device list's rows, one line each
//   select DSA       select the first row with that default source address
//   menu ID          choose the main window's menu item with that command id
//   box-yes MS TEXT  wait for a question whose text holds TEXT and answer
//                    Yes (the common "box" presses its default, No)
//
// The script window:
//   script-press ID  click its button with that control id
//   wait-script MS open|closed   wait until it is open, or gone
//   wait-status MS TEXT   wait until its status shows TEXT
//   dump-vars PATH   write the rows of its variables, one line each
//
// The common verbs (platform/ui/window_script.h) read and write the script
// window's log, grab the main window, press and type in the window on top,
// and "done" ends the hub as the close box does. The main window's title
// names an adapter that was lost, until the next connect, and why programs
// started now cannot reach the hub, until that is mended.
//
// Clicks, menu items and box answers happen once the script has gone back
// to the window's event loop, so that the next lines still run while a
// modal window they open waits for them. A step that fails writes a line
// to standard error and ends the hub, which then exits with status 1.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window_script.h"

class QAbstractButton;

namespace qx::hub {

class CQuexarionDlg;
class HubContext;
class ScriptDlg;

class UiScript : public QObject, private qx::platform::ScriptHost {
  public:
    // nullptr when $QX_UI_SCRIPT is not set; the file is read at once.
    static UiScript* FromEnvironment(CQuexarionDlg& window, HubContext& context);

    UiScript(CQuexarionDlg& window, HubContext& context, std::vector<std::string> lines);

    void Start() { runner_->Start(); }
    bool failed() const { return runner_->failed(); }
    // Every line has run (or one failed).
    bool done() const { return runner_->done(); }

  private:
    using Step = qx::platform::ScriptStep;
    static const qx::platform::ScriptRunner::Verb<UiScript> kVerbs[];

    // ---- ScriptHost ----
    QWidget* Shown() override;
    std::optional<std::vector<std::string>> Log() override;
    void Close() override;
    void Failed(const std::string& why) override;

    // Runs `action` from the event loop; the next line runs after it.
    void Later(std::function<void()> action);
    // Clicks an enabled button from the event loop, or fails.
    bool Press(QAbstractButton* button, const std::string& what);
    // The script window, or a failure.
    ScriptDlg* Script();

    bool WaitRows(const Step& step);
    bool DumpRows(const Step& step);
    bool Select(const Step& step);
    bool Menu(const Step& step);
    bool ScriptPress(const Step& step);
    bool WaitScript(const Step& step);
    bool WaitStatus(const Step& step);
    bool DumpVars(const Step& step);
    bool BoxYes(const Step& step);

    CQuexarionDlg& window_;
    HubContext& context_;
    qx::platform::ScriptRunner* runner_;  // a child of this object
};

}  // namespace qx::hub
