// QuickScriptDlg: the hub's small script editor on the quick-script file.
// Run saves the whole text and ends with OK (the main window then runs the
// file); Quit, Cancel, Escape and the close box discard the edits, once the
// technician has said Yes to losing them. The file is read as
// every script is and saved with the line ends it had (QuickScriptFile); a
// file it could not read, or a character it cannot hold, is named in a box.
#pragma once

#include <string>

#include "hub/script/quick_script_file.h"
#include "platform/ui/resizing_dialog.h"

class QPlainTextEdit;

namespace qx::hub {

class HubDialogs;

class QuickScriptDlg : public platform::CResizingDialog {
  public:
    enum ControlId { kRun = 1, kCancel = 2, kEdit = 222 };
    static constexpr int kTemplateId = 221;

    QuickScriptDlg(std::string fileName, HubDialogs& dialogs, QWidget* parent = nullptr,
                   qx::platform::SettingsStore& profile = qx::platform::SettingsStore::User());

    QPlainTextEdit* editBox() const { return edit_; }
    const std::string& fileName() const { return file_.path(); }
    // Saves; on success ends with OK, else a box says why and the editor
    // stays open.
    void OnOK();
    // The Insert menu's item of that command: its template at the caret.
    void InsertTemplate(int command);
    // The help of the caret's line in a box; false when no keyword is in it.
    bool ShowLineHelp();

  protected:
    void OnInitDialog() override;
    void reject() override;

  private:
    QuickScriptFile file_;
    HubDialogs& dialogs_;
    QPlainTextEdit* edit_;
};

}  // namespace qx::hub
