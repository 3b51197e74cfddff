// Quexkit2's window-script commands (the file named by $QX_QUEXKIT2_SCRIPT,
// read and stepped as every program's window script is: see
// platform/ui/window_script.h), run once the main window has opened. They
// do what a person at the window could do and write only the files they
// name. MS is a bound in milliseconds.
//
//   file PATH              the next file dialog answers PATH
//   grab-log PATH          save the log window as a PNG image
//
// The common verbs (platform/ui/window_script.h) read and write the
// program's log, grab the main window, and "done" presses "Done". The
// value rows of "set" are the settings, each changed as its edit dialog's
// OK changes it (a text the dialog refuses fails the script with the
// reason the dialog gives); "wait-value" reads the settings, then the
// report.
//
// A step that fails writes "Quexkit2: window script: <why>" and the log's
// lines to standard error and ends the window; the program then exits with
// status 1.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "platform/prompts.h"
#include "platform/ui/window_script.h"

namespace qx::quexkit2 {

class CQuexkit2Dlg;

// The file dialogs' answers that the script gives.
class ScriptFiles final : public qx::platform::FileChooser {
  public:
    void Queue(std::string path) { answers_.push_back(std::move(path)); }
    std::optional<std::string> Choose(const qx::platform::FileRequest& request) override;

  private:
    std::deque<std::string> answers_;
};

class QuexkitScript : public QObject, private qx::platform::ScriptHost {
  public:
    static constexpr const char* kVariable = "QX_QUEXKIT2_SCRIPT";
    // Whether the variable names a script.
    static bool Wanted();
    // Starts the script on `window`; its file dialogs are `files`'.
    static void Start(CQuexkit2Dlg& window, ScriptFiles& files);

  private:
    using Step = qx::platform::ScriptStep;
    static const qx::platform::ScriptRunner::Verb<QuexkitScript> kVerbs[];

    QuexkitScript(CQuexkit2Dlg& window, ScriptFiles& files, std::vector<std::string> lines);

    // ---- ScriptHost ----
    QWidget* Shown() override;
    std::optional<std::vector<std::string>> Log() override;
    void Close() override;
    void Failed(const std::string& why) override;
    std::optional<std::string> ValueOf(const std::string& title) override;
    std::string SetValue(const std::string& title, const std::string& text) override;
    void StopClonesAndClose();

    bool File(const Step& step);
    bool GrabLog(const Step& step);

    CQuexkit2Dlg& window_;
    ScriptFiles& files_;
    qx::platform::ScriptRunner* runner_;  // a child of this object
};

}  // namespace qx::quexkit2
