// ExternalModuleDlg: the module browser. It lists what can be run from one
// folder outside the module folder tree: the folder's module files (.RVC),
// and as plain entries its programs, device-list files, definition files
// and SCP files. A double-click asks the main window to run the entry for
// the device selected there; the request holds the browser's list, so it
// stays valid after the browser has closed.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hub/modules/module_ref.h"

class QLineEdit;
class QListWidget;

namespace qx::hub {

class ExternalModuleDlg : public QDialog {
  public:
    enum ControlId { kList = 1034, kFolder = 1035, kDone = 2 };
    // The run request names no device: the main window takes its selected
    // one (or the hub's own entry).
    static constexpr std::uint16_t kNoDevice = 0xFFFF;

    using RunRequest = std::function<void(std::uint16_t addresses, ModuleRef module)>;

    // Requests are posted to `receiver`, which outlives the browser.
    ExternalModuleDlg(QObject& receiver, RunRequest runRequest);

    void SetBrowseFolder(std::string folder) { browseFolder_ = std::move(folder); }
    const std::string& browseFolder() const { return browseFolder_; }

    // Fills the entries and the list from the browse folder; once.
    virtual void Fill();

    std::shared_ptr<const ModuleList> entries() const { return entries_; }
    QListWidget* list() const { return list_; }

    void OnListDoubleClick();

  private:
    void AddPlainEntries(ModuleList& list, const std::vector<std::string>& names, ModuleKind kind);

    QObject& receiver_;
    RunRequest runRequest_;
    std::string browseFolder_;
    std::shared_ptr<const ModuleList> entries_;
    QListWidget* list_;
    QLineEdit* folder_;
};

// The programs of a folder: files named "*.exe" (any case) and, as Linux
// programs have no such ending, the other files the user may execute,
// except the browser's own kinds of file. In the order the scans use.
std::vector<std::string> ListFolderPrograms(const std::string& folder);

}  // namespace qx::hub
