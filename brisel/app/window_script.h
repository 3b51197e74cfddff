// Brisel's window-script commands (the file named by $QX_BRISEL_SCRIPT, read
// and stepped as every program's window script is: see
// platform/ui/window_script.h), run once the window has opened. They do
// only what a person at the window could do, and write only the files they
// name. MS is a bound in milliseconds.
//
//   open ID              click the main window's button ID; the dialog it
//                        opens becomes the current window
//   fill ID TEXT         put TEXT in edit ID of the current window, as
//                        typing does: the dialog checks it when a button
//                        sends it, as it checks what a person types, and
//                        says a refusal in its warning box
//   close-dialog         Done of the current dialog; the main window is
//                        current again
//   wait-enabled MS ID   wait until the main window's button ID is enabled
//   wait-text MS ID TEXT wait until edit ID of the current window shows TEXT
//                        (blanks around the box's text do not count)
//   wait-checked MS ID   wait until check box ID of the current window is
//                        ticked (half-ticked, nothing heard yet, is not)
//   answer MS BUTTON     wait for a message box and press its button:
//                        yes, no, cancel or ok
//
// The common verbs (platform/ui/window_script.h) read and write the main
// window's log, grab the current window, press and type in it (and the
// main window), and "done" presses the main window's Done.
//
// A step that fails writes "Brisel: window script: <why>" to standard error
// (naming a refusal box left open) and takes the exit path; the program then
// exits with status 1.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window_script.h"

namespace qx::brisel {

class CBriselDlg;

class BriselScript : public QObject, private qx::platform::ScriptHost {
  public:
    // Starts the script of $QX_BRISEL_SCRIPT when it is set.
    static void StartFromEnvironment(CBriselDlg& window);

  private:
    using Step = qx::platform::ScriptStep;
    static const qx::platform::ScriptRunner::Verb<BriselScript> kVerbs[];

    BriselScript(CBriselDlg& window, std::vector<std::string> lines);

    // ---- ScriptHost ----
    QWidget* Shown() override;
    QWidget* MainWindow() override;
    // The dialog `open` opened, or the main window.
    QWidget* Current() override;
    std::optional<std::vector<std::string>> Log() override;
    void Close() override;
    void Failed(const std::string& why) override;

    bool Open(const Step& step);
    bool Fill(const Step& step);
    bool CloseDialog(const Step& step);
    bool WaitEnabled(const Step& step);
    bool WaitText(const Step& step);
    bool WaitChecked(const Step& step);
    bool Answer(const Step& step);

    CBriselDlg& window_;
    QPointer<QWidget> current_;
    qx::platform::ScriptRunner* runner_;  // a child of this object
};

}  // namespace qx::brisel
