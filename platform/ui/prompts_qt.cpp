/*
 * Shows the platform's prompts with Qt widgets. QtPrompter maps a BoxRequest's buttons and icon
 * onto a QMessageBox, and maps its result back to a BoxAnswer. QtFileChooser sets up a file dialog
 * from a FileRequest, with QtFileFilter building its filter. Captions and texts go through the
 * Windows-1252 converters, and paths through the system-byte ones. Each prompt is a stack widget
 * under the window given to SetParent, run with exec().
 */
#include "platform/ui/prompts_qt.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "platform/ui/qt_text.h"

namespace qx::platform {

QString QtFileFilter(std::string_view filter) {
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Steps over label/pattern pairs; the i + 1 bound drops an unpaired last part.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        // An empty label ends the list: "A|*.a||" splits into "A", "*.a", "", "" and stops at the
        // third part.
        if (label.isEmpty()) {
            break;
        }
        // Qt reads the patterns from the parentheses of the label.
        const qsizetype open = label.indexOf(QLatin1Char('('));
        if (open >= 0) {
            // E.g. "Text (*.txt)" becomes "Text"; the patterns are put back from the pattern part
            // below.
            label = label.left(open).trimmed();
        }
        // ';' separates patterns here and a space separates them in Qt's form, so "*.txt;*.log"
        // becomes "*.txt *.log".
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            if (pattern == QStringLiteral("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace qx::platform

namespace qx::platform {

namespace {

QMessageBox::StandardButtons ButtonsOf(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok:
            return QMessageBox::Ok;
        case BoxButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case BoxButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case BoxButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only for a value outside the listed enumerators.
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None:
            return QMessageBox::NoIcon;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Error:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

BoxAnswer QtPrompter::Ask(const BoxRequest& request) {
    return Show(request, std::nullopt);
}

BoxAnswer QtPrompter::AskWithDefault(const BoxRequest& request, BoxAnswer preset) {
    return Show(request, preset);
}

// Common path of Ask and AskWithDefault; without a preset, QMessageBox picks its own default
// button.
BoxAnswer QtPrompter::Show(const BoxRequest& request, std::optional<BoxAnswer> preset) {
    QMessageBox box(IconOf(request.icon), ToQString(request.caption), ToQtLines(request.text),
                    ButtonsOf(request.buttons), parent_);
    if (preset) {
        // Any preset other than Ok, Cancel or Yes selects No.
        const QMessageBox::StandardButton button = *preset == BoxAnswer::Ok ? QMessageBox::Ok
                                                   : *preset == BoxAnswer::Cancel
                                                       ? QMessageBox::Cancel
                                                   : *preset == BoxAnswer::Yes ? QMessageBox::Yes
                                                                               : QMessageBox::No;
        box.setDefaultButton(button);
    }
    // exec() returns the standard button pressed; Cancel and a box closed by Escape or the title
    // bar both reach the default branch.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return BoxAnswer::Ok;
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        default:
            // Closed without a button: what Escape gives.
            return request.buttons == BoxButtons::Ok      ? BoxAnswer::Ok
                   : request.buttons == BoxButtons::YesNo ? BoxAnswer::No
                                                          : BoxAnswer::Cancel;
    }
}

int QtPrompter::RunModal(QDialog& dialog) {
    return dialog.exec();
}

std::optional<std::string> QtFileChooser::Choose(const FileRequest& request) {
    const bool save = request.mode == FileRequest::Mode::Save;
    QFileDialog dialog(parent_, ToQString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open with mustExist demands an existing file; a save accepts any name.
    dialog.setFileMode(!save && request.mustExist ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    // The option turns the question off, hence the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
    if (!request.filter.empty()) {
        dialog.setNameFilter(QtFileFilter(request.filter));
    }
    if (!request.defaultExtension.empty()) {
        dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    }
    if (!request.initial.empty()) {
        const QString initial = PathToQString(request.initial);
        // A directory opens the dialog there; any other path, even one not on disk yet, is
        // preselected as the file name.
        if (QFileInfo(initial).isDir()) {
            dialog.setDirectory(initial);
        } else {
            dialog.selectFile(initial);
        }
    }
    // Cancel, or an accept with nothing selected, yields nullopt; otherwise the result is the
    // first selected file as system bytes.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return PathFromQString(dialog.selectedFiles().first());
}

}  // namespace qx::platform
