// Brisel's window-script commands (the file named by $QX_BRISEL_SCRIPT, read
// and stepped as every program's window script is: see
// platform/ui/window_script.h), run once the window has opened. They do
// only what a person at the window could do, and write only the files they
// name. MS is a bound in milliseconds.
//
//   open ID              click the main window's button ID; the dialog it
//                        opens becomes the current window
//   press ID             click button ID of the current window
//   type ID TEXT         put TEXT in edit ID of the current window
//   close                Done of the current dialog; the main window is
//                        current again
//   wait-enabled ID MS   wait until the main window's button ID is enabled
//   wait-text ID MS TEXT wait until edit ID of the current window shows TEXT
//                        (blanks around the box's text do not count)
//   wait-checked ID MS   wait until check box ID of the current window is
//                        ticked
//   wait-log MS TEXT     wait until a line of the log holds TEXT
//   wait-file PATH MS    wait until the file PATH exists (the test's cue)
//   answer BUTTON MS     wait for a message box and press its button:
//                        yes, no, cancel or ok
//   dump-log PATH        write the log's lines
//   grab PATH            save the current window as a PNG image
//   done                 press the main window's Done
//
// A step that fails writes "Brisel: window script: <why>" to standard error
// and takes the exit path.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "platform/ui/window_script.h"

class CBriselDlg;

class BriselScript {
  public:
    // Starts the script of $QX_BRISEL_SCRIPT when it is set.
    static void StartFromEnvironment(CBriselDlg& window);

  private:
    explicit BriselScript(CBriselDlg& window);
    // One command; false while it waits for its condition.
    bool Run(const std::string& line, qint64 waitedMs);
    QWidget& Current() const;

    CBriselDlg& window_;
    QPointer<QWidget> current_;
    qx::platform::ScriptRunner* runner_ = nullptr;
};
