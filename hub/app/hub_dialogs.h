// The hub's message boxes, file and folder dialogs in one place. The core
// shows its boxes through MessageNotifier; the
// windows ask for files and folders through the same object. Tests replace
// it to answer the dialogs without a person.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hub/bus/device_list_file.h"
#include "platform/message_notifier.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompts_qt.h"

class QDialog;
class QFileDialog;

namespace qx::hub {

// The dialog's first filter lists folders and only the files `keep` accepts
// (for what name patterns cannot tell); the other filters are unchanged.
void KeepInFirstFilter(QFileDialog& dialog, std::function<bool(const std::string&)> keep);

class HubDialogs : public qx::platform::MessageNotifier, public qx::platform::ModalRunner {
  public:
    enum class FileMode {
        Existing,  // the file must exist
        AnyName,   // a new name may be typed; its folder must exist
        // A file to write: as AnyName, and the button says Save. The caller
        // asks before it replaces a file (once it has made the name whole).
        Save,
    };

    // Windows opened here belong to `parent` (the main window, once made).
    void SetParent(QWidget* parent) { parent_ = parent; }
    // Where a file dialog without an initial file opens (the module folder):
    // never the folder the hub happened to be started from.
    void SetStartFolder(std::string folder) { startFolder_ = std::move(folder); }
    const std::string& startFolder() const { return startFolder_; }
    QWidget* parent() const { return parent_.data(); }

    // A box with an OK button. Texts are Windows-1252.
    void ShowMessage(const qx::platform::OkBox& box) override;
    // A box with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text);
    // A file dialog; the path chosen, or nothing on Cancel. Paths are the
    // system's bytes. The working folder is never changed.
    virtual std::optional<std::string> OpenFile(const QString& title, std::string_view filter,
                                                const std::string& initial, FileMode mode);
    // What OpenFile shows before it runs the dialog. A module filter (see
    // ListsProgramsFirst) opens on the programs of the folder.
    static void SetUpFileDialog(QFileDialog& dialog, std::string_view filter,
                                const std::string& initial, FileMode mode);
    virtual std::optional<std::string> ChooseFolder(const QString& title, const std::string& start);
    // Runs a modal window to its end.
    int RunModal(QDialog& dialog) override;

  private:
    QPointer<QWidget> parent_;
    std::string startFolder_;
};

}  // namespace qx::hub
