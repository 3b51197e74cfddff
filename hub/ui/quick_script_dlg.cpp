/*
 * Edits one script file in place. The constructor lays out the menu, the Run and Cancel buttons
 * and an unwrapped fixed-font editor in dialog units. OnInitDialog loads the file and records its
 * line-end style in crlf_. Run, from the button or the menu, saves the text in that style and
 * closes the dialog with accept only when the save succeeds; otherwise it shows a message and
 * stays open. Cancel and Quit reject without saving.
 */
#include "hub/ui/quick_script_dlg.h"

#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>
#include <iterator>

#include "hub/ui/hub_dialogs.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_text.h"

QuickScriptDlg::QuickScriptDlg(std::string fileName, HubDialogs& dialogs, QWidget* parent,
                               qx::platform::SettingsStore& profile)
    : CResizingDialog(kTemplateId, parent, profile),
      fileName_(std::move(fileName)),
      dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Quick Script"));
    SetTemplateSize(522, 230);
    auto* menuBar = new QMenuBar;
    QMenu* action = menuBar->addMenu(QStringLiteral("&Action"));
    connect(action->addAction(QStringLiteral("&Run")), &QAction::triggered, this,
            [this] { OnOK(); });
    connect(action->addAction(QStringLiteral("&Quit")), &QAction::triggered, this,
            &QDialog::reject);
    SetMenuBar(menuBar);
    auto* run = PlaceControl(client(), new QPushButton(QStringLiteral("Run")), kRun, 6, 5, 162, 14);
    run->setDefault(true);
    auto* cancel =
        PlaceControl(client(), new QPushButton(QStringLiteral("Cancel")), kCancel, 462, 5, 50, 14);
    edit_ = PlaceControl(client(), new QPlainTextEdit, kEdit, 5, 25, 510, 200);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(QFont(QStringLiteral("Courier New"), 9));
    // The editor grows with the dialog in both directions and Cancel moves to keep to the right
    // edge; Run has no anchor, so it stays at the top left.
    AddAnchor(kEdit, kStretchDown | kStretchRight);
    AddAnchor(kCancel, kMoveRight);
    connect(run, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void QuickScriptDlg::OnInitDialog() {
    CResizingDialog::OnInitDialog();
    // crlf_ is set only here, so OnOK relies on OnInitDialog having run before any save.
    edit_->setPlainText(ToQString(LoadText(fileName_, &crlf_)));
}

std::string QuickScriptDlg::LoadText(const std::string& path, bool* crlf) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t lf = bytes.find('\n');
    *crlf = lf == std::string::npos || (lf > 0 && bytes[lf - 1] == '\r');
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in the text.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;  // the line feed that follows stands for both
        }
        text.push_back(bytes[i]);
    }
    return text;
}

bool QuickScriptDlg::SaveText(const std::string& path, const std::string& text, bool crlf) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    for (char c : text) {
        // With crlf, "A\nB" is written as "A\r\nB"; without it the bytes go out unchanged.
        if (c == '\n' && crlf) {
            out.put('\r');
        }
        out.put(c);
    }
    // Closing before the check makes a failed flush count as a failed save.
    out.close();
    return static_cast<bool>(out);
}

void QuickScriptDlg::OnOK() {
    if (!SaveText(fileName_, FromQString(edit_->toPlainText()), crlf_)) {
        dialogs_.ShowMessage("Quick Script", "The script could not be saved to " + fileName_ +
                                                 "\r\nIt has not been run.");
        return;
    }
    accept();
}
