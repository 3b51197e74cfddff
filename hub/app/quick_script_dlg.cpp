#include "hub/app/quick_script_dlg.h"

#include <QContextMenuEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <fstream>
#include <iterator>

#include "hub/app/hub_dialogs.h"
#include "hub/script/script_help.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

namespace {

// The editor's text box: a right-click shows the help of the caret's line
// instead of a menu.
class QuickScriptEditBox : public QPlainTextEdit {
  public:
    explicit QuickScriptEditBox(QuickScriptDlg& editor) : editor_(editor) {}

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        event->accept();
        editor_.ShowLineHelp();
    }

  private:
    QuickScriptDlg& editor_;
};

// Line breaks of help texts and templates as the editor and boxes take them.
std::string PlainLines(std::string text) {
    std::erase(text, '\r');
    return text;
}

}  // namespace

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
    QMenu* insert = menuBar->addMenu(QStringLiteral("&Insert"));
    QMenu* submenu = nullptr;
    std::string submenuName;
    for (const ScriptTemplate& item : ScriptTemplates()) {
        if (submenu == nullptr || submenuName != item.submenu) {
            submenuName = item.submenu;
            submenu = insert->addMenu(ToQString(submenuName));
        }
        QAction* action = submenu->addAction(ToQString(item.item));
        action->setData(item.command);
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { InsertTemplate(command); });
    }
    SetMenuBar(menuBar);
    auto* run = PlaceControl(client(), new QPushButton(QStringLiteral("Run")), kRun, 6, 5, 162, 14);
    run->setDefault(true);
    auto* cancel =
        PlaceControl(client(), new QPushButton(QStringLiteral("Cancel")), kCancel, 462, 5, 50, 14);
    edit_ = PlaceControl(client(), new QuickScriptEditBox(*this), kEdit, 5, 25, 510, 200);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(FixedPitchFont(9));
    AddAnchor(kEdit, kStretchDown | kStretchRight);
    AddAnchor(kCancel, kMoveRight);
    connect(run, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void QuickScriptDlg::OnInitDialog() {
    CResizingDialog::OnInitDialog();
    edit_->setPlainText(ToQString(LoadText(fileName_, &crlf_)));
    // The caret in the text: the editor opens to be typed in.
    edit_->setFocus();
}

std::string QuickScriptDlg::LoadText(const std::string& path, bool* crlf) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t lf = bytes.find('\n');
    *crlf = lf == std::string::npos || (lf > 0 && bytes[lf - 1] == '\r');
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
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
        if (c == '\n' && crlf) {
            out.put('\r');
        }
        out.put(c);
    }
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

void QuickScriptDlg::InsertTemplate(int command) {
    for (const ScriptTemplate& item : ScriptTemplates()) {
        if (item.command == command) {
            edit_->textCursor().insertText(ToQString(PlainLines(item.text)));
            return;
        }
    }
}

bool QuickScriptDlg::ShowLineHelp() {
    const std::string line = FromQString(edit_->textCursor().block().text());
    const ScriptHelpEntry* entry = FindScriptHelp(line);
    if (entry == nullptr) {
        return false;
    }
    std::string text = entry->helpText;
    std::string boxText;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both "\n\r" and "\r\n" join the help's lines.
        if ((text[i] == '\n' || text[i] == '\r') && i + 1 < text.size() &&
            (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != text[i]) {
            boxText += "\r\n";
            ++i;
        } else {
            boxText += text[i];
        }
    }
    dialogs_.ShowMessage(entry->keyword, boxText);
    return true;
}

}  // namespace qx::hub
