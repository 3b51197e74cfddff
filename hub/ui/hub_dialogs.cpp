/*
 * Shows the hub's modal message boxes and file choosers, each parented to parent_, converting
 * std::string text and paths to and from Qt with the qt_text helpers. Every method blocks in exec
 * until the user closes its box. The choosers return nullopt when the user cancels or picks
 * nothing, and otherwise the chosen path converted back with PathFromQString. Message text goes
 * through ToQtLines before it is shown.
 */
#include "hub/ui/hub_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/qt/qt_text.h"

void HubDialogs::ShowMessage(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQtLines(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

// Takes text before caption, the reverse of ShowMessage, and swaps them back; the box looks the
// same as any other message.
void HubDialogs::ShowFileError(const std::string& text, const std::string& caption) {
    ShowMessage(caption, text);
}

bool HubDialogs::AskYesNo(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, ToQString(caption), ToQtLines(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // With No as the default, Enter answers no; only the Yes button gives true, so any other way
    // of closing the box also counts as no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> HubDialogs::OpenFile(const QString& title, std::string_view filter,
                                                const std::string& initial, FileMode mode) {
    QFileDialog dialog(parent_, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Existing makes the dialog accept only a file that is already there; any other mode accepts
    // any name, including a new one.
    dialog.setFileMode(mode == FileMode::Existing ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileFilter(filter));
    if (!initial.empty()) {
        dialog.selectFile(PathToQString(initial));
    }
    // The empty-list check keeps front() from being called on no selection.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return PathFromQString(dialog.selectedFiles().front());
}

std::optional<std::string> HubDialogs::ChooseFolder(const QString& title,
                                                    const std::string& start) {
    // getExistingDirectory gives an empty string on cancel, which is the only sign that nothing
    // was chosen.
    const QString folder = QFileDialog::getExistingDirectory(parent_, title, PathToQString(start));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return PathFromQString(folder);
}

int HubDialogs::RunModal(QDialog& dialog) {
    return dialog.exec();
}
