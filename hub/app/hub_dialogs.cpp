/*
 * Implements the hub's dialogs with Qt: message boxes, yes/no questions, file and folder choosers
 * and modal runs, each parented to the widget given to SetParent. OpenFile builds a QFileDialog
 * and starts it in the start folder when one is set. It then lets SetUpFileDialog choose the
 * accept and file modes, the overwrite prompt and the filters. For a module filter,
 * KeepInFirstFilter puts a proxy model in front of the dialog's files, so that the first filter
 * shows only folders and what IsListedAsProgram accepts.
 */
#include "hub/app/hub_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <utility>

#include "hub/core/module_launch.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

namespace {

// Keeps folders and the files `keep` accepts while the dialog's first
// filter is chosen; passes everything the other filters list.
class FirstFilterProxy : public QSortFilterProxyModel {
  public:
    FirstFilterProxy(QFileDialog& dialog, std::function<bool(const std::string&)> keep)
        : QSortFilterProxyModel(&dialog), dialog_(dialog), keep_(std::move(keep)) {}

    // The chosen filter changed: filter the rows again.
    void Refilter() { invalidateFilter(); }

  protected:
    // The chosen filter is checked for each row. Rows pass unfiltered when the source is not a
    // file system model, when there are no filters, or when another filter is chosen.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        const QStringList filters = dialog_.nameFilters();
        if (files == nullptr || filters.isEmpty() ||
            dialog_.selectedNameFilter() != filters.front()) {
            return true;
        }
        const QModelIndex index = files->index(row, 0, parent);
        // Folders always pass, so the user can still move between them under the first filter.
        return files->isDir(index) || keep_(platform::PathFromQString(files->filePath(index)));
    }

  private:
    QFileDialog& dialog_;
    std::function<bool(const std::string&)> keep_;
};

}  // namespace

void KeepInFirstFilter(QFileDialog& dialog, std::function<bool(const std::string&)> keep) {
    // Only Qt's own dialog takes a model of ours.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The proxy is parented to the dialog and goes with it. Refilter is needed on each filter
    // change, because the proxy keeps its earlier answers until it is invalidated.
    auto* proxy = new FirstFilterProxy(dialog, std::move(keep));
    dialog.setProxyModel(proxy);
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy, [proxy] { proxy->Refilter(); });
}

void HubDialogs::SetUpFileDialog(QFileDialog& dialog, std::string_view filter,
                                 const std::string& initial, FileMode mode) {
    dialog.setAcceptMode(mode == FileMode::Save ? QFileDialog::AcceptSave
                                                : QFileDialog::AcceptOpen);
    dialog.setFileMode(mode == FileMode::Existing ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    // The caller asks about the name it will write, extension added.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, mode == FileMode::Save);
    if (ListsProgramsFirst(filter)) {
        KeepInFirstFilter(dialog, IsListedAsProgram);
        // Wide enough for the name, size, type and date columns whole,
        // within a 1366 x 768 screen.
        dialog.resize(900, 520);
    }
    dialog.setNameFilter(platform::QtFileFilter(filter));
    // An empty initial name leaves the dialog on the folder OpenFile set.
    if (!initial.empty()) {
        dialog.selectFile(platform::PathToQString(initial));
    }
}

void HubDialogs::ShowMessage(const qx::platform::OkBox& box) {
    // A prompter is made for each call on the current parent. parent_ is a QPointer, so it reads
    // as null once that widget is gone.
    qx::platform::QtPrompter(parent_).ShowMessage(box);
}

bool HubDialogs::AskYesNo(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, platform::ToQString(caption), platform::ToQtLines(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // No is the default, so pressing Enter alone never answers Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> HubDialogs::OpenFile(const QString& title, std::string_view filter,
                                                const std::string& initial, FileMode mode) {
    QFileDialog dialog(parent_, title);
    if (!startFolder_.empty()) {
        dialog.setDirectory(platform::PathToQString(startFolder_));
    }
    SetUpFileDialog(dialog, filter, initial, mode);
    // Cancel, or an accepted dialog with no file, gives nothing. Otherwise the first selected file
    // is returned, converted back to the system's bytes.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return platform::PathFromQString(dialog.selectedFiles().front());
}

std::optional<std::string> HubDialogs::ChooseFolder(const QString& title,
                                                    const std::string& start) {
    // getExistingDirectory returns an empty string on Cancel, which becomes nothing here.
    const QString folder =
        QFileDialog::getExistingDirectory(parent_, title, platform::PathToQString(start));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return platform::PathFromQString(folder);
}

int HubDialogs::RunModal(QDialog& dialog) {
    // Returns whatever exec returns: QDialog::Accepted or Rejected, unless the dialog ends with
    // another code.
    return dialog.exec();
}

}  // namespace qx::hub
