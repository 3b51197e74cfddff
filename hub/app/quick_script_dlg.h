// QuickScriptDlg: the hub's small script editor on the quick-script file.
// Run saves the whole text and ends with OK (the main window then runs the
// file); Quit, Cancel and Escape discard the edits. The file is loaded as
// it stands (tabs, long lines and Windows-1252 letters kept) and saved
// with the line ends it had.
#pragma once

#include <string>

#include "platform/ui/resizing_dialog.h"

class QPlainTextEdit;

namespace qx::hub {

class HubDialogs;

class QuickScriptDlg : public CResizingDialog {
  public:
    enum ControlId { kRun = 1, kCancel = 2, kEdit = 222 };
    static constexpr int kTemplateId = 221;

    QuickScriptDlg(std::string fileName, HubDialogs& dialogs, QWidget* parent = nullptr,
                   qx::platform::SettingsStore& profile = qx::platform::SettingsStore::User());

    QPlainTextEdit* editBox() const { return edit_; }
    const std::string& fileName() const { return fileName_; }
    // Saves; on success ends with OK, else a box says why and the editor
    // stays open.
    void OnOK();
    // The Insert menu's item of that command: its template at the caret.
    void InsertTemplate(int command);
    // The help of the caret's line in a box; false when no keyword is in it.
    bool ShowLineHelp();

    // The file's text for the editor, and back: line ends become "\n" and
    // return as they were ("\r\n" unless the file used bare line feeds).
    static std::string LoadText(const std::string& path, bool* crlf);
    static bool SaveText(const std::string& path, const std::string& text, bool crlf);

  protected:
    void OnInitDialog() override;

  private:
    std::string fileName_;
    HubDialogs& dialogs_;
    QPlainTextEdit* edit_;
    bool crlf_ = true;
};

}  // namespace qx::hub
