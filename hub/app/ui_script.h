// Window actions read from a file, so that the end-to-end tests can drive
// the real hub without a person: the file named by $QX_UI_SCRIPT holds one
// command a line, run in order on the window thread once the window has
// opened. It does only what a person at the window could do, and writes
// only the files its commands name.
//
//   wait-rows N MS   wait until the device list shows N rows or more
//                    (a failure after MS milliseconds)
//   dump-rows PATH   write the device list's rows, one line each
//   select DSA       select the first row with that default source address
//   press ID         click the button with that control id in the modal
//                    window on top, or else in the main window
//   menu ID          choose the main window's menu item with that command id
//   type TEXT        type TEXT into the control with the focus in the window
//                    on top; \n is Enter, \t Tab, \e Escape, \\ a backslash
//   box MS TEXT      wait for a message box whose text holds TEXT and press
//                    its default button
//   grab PATH        save the window as a PNG image
//   wait MS          wait
//   close            end the hub, as the close box does
//
// The script window:
//   script-press ID  click its button with that control id
//   wait-script open|closed MS   wait until it is open, or gone
//   wait-status MS TEXT   wait until its status shows TEXT
//   wait-log MS TEXT      wait until a line of its log holds TEXT
//   dump-log PATH    write its log, one line each
//   dump-vars PATH   write the rows of its variables, one line each
//
// Clicks, menu items and box answers happen once the script has gone back
// to the window's event loop, so that the next lines still run while a
// modal window they open waits for them. A step that fails writes a line
// to standard error and ends the hub.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window_script.h"

class CQuexarionDlg;
class HubContext;
class QAbstractButton;
class ScriptDlg;

class UiScript : public QObject {
  public:
    // nullptr when $QX_UI_SCRIPT is not set; the file is read at once.
    static UiScript* FromEnvironment(CQuexarionDlg& window, HubContext& context);

    UiScript(CQuexarionDlg& window, HubContext& context, std::vector<std::string> lines);

    void Start() { runner_->Start(); }
    bool failed() const { return runner_->failed(); }
    // Every line has run (or one failed).
    bool done() const { return runner_->done(); }

  private:
    // One command; false while it waits for its condition.
    bool Run(const std::string& line, qint64 waitedMs);
    void Fail(const std::string& why) { runner_->Fail(why); }
    // Runs `action` from the event loop; the next line runs after it.
    void Later(std::function<void()> action);
    // True once `ready` holds; a failure saying `what` after `limitMs`.
    bool WaitFor(bool ready, qint64 waitedMs, long limitMs, const std::string& what);
    // Clicks an enabled button from the event loop, or fails.
    bool Press(QAbstractButton* button, const std::string& what);
    // The script window, or a failure.
    ScriptDlg* Script();
    bool ScriptCommand(const std::string& command, const std::string& rest, qint64 waitedMs,
                       bool* handled);

    CQuexarionDlg& window_;
    HubContext& context_;
    qx::platform::ScriptRunner* runner_;  // a child of this object
};
