/*
 * Builds and runs the quick-script editor. The constructor lays out the Action and Insert menus,
 * the Run and Cancel buttons and a non-wrapping fixed-pitch edit box, and OnInitDialog then fills
 * the box from the file. Run goes to OnOK, which saves the whole text and accepts only when the
 * save worked. Every other way out ends in reject, which asks before it drops edited text. The
 * Insert menu is grouped from ScriptTemplates in their order, and a right-click in the edit box
 * calls ShowLineHelp for the caret's line.
 */
#include "hub/app/quick_script_dlg.h"

#include <QContextMenuEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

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
    // Keeps a reference to the editor that builds it, and the right-click handler calls back into
    // that editor.
    explicit QuickScriptEditBox(QuickScriptDlg& editor) : editor_(editor) {}

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The event is accepted and no menu is shown, so a right-click does only one thing: it
        // opens the help box, or does nothing when ShowLineHelp finds no keyword on the line.
        event->accept();
        editor_.ShowLineHelp();
    }

  private:
    QuickScriptDlg& editor_;
};

// Line breaks of help texts and templates as the editor and boxes take them.
std::string PlainLines(std::string text) {
    // Removes every carriage return and keeps each '\n', so "a\r\nb" becomes "a\nb".
    std::erase(text, '\r');
    return text;
}

}  // namespace

QuickScriptDlg::QuickScriptDlg(std::string fileName, HubDialogs& dialogs, QWidget* parent,
                               qx::platform::SettingsStore& profile)
    : platform::CResizingDialog(kTemplateId, parent, profile),
      file_(std::move(fileName)),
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
    // A new submenu starts whenever a template's submenu name differs from the one before it.
    // Templates must therefore come grouped: a name that comes back after another name gets a
    // second submenu with the same title.
    for (const ScriptTemplate& item : ScriptTemplates()) {
        if (submenu == nullptr || submenuName != item.submenu) {
            submenuName = item.submenu;
            submenu = insert->addMenu(platform::ToQString(submenuName));
        }
        QAction* action = submenu->addAction(platform::ToQString(item.item));
        action->setData(item.command);
        // The lambda carries its own copy of the command, and InsertTemplate looks the template up
        // again by that command.
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { InsertTemplate(command); });
    }
    SetMenuBar(menuBar);
    auto* run = platform::PlaceControl(client(), new QPushButton(QStringLiteral("Run")), kRun, 6, 5,
                                       162, 14);
    run->setDefault(true);
    auto* cancel = platform::PlaceControl(client(), new QPushButton(QStringLiteral("Cancel")),
                                          kCancel, 462, 5, 50, 14);
    edit_ = platform::PlaceControl(client(), new QuickScriptEditBox(*this), kEdit, 5, 25, 510, 200);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(platform::FixedPitchFont(9));
    // Only the edit box grows with the window, and Cancel follows the right edge; Run keeps its
    // place at the left.
    AddAnchor(kEdit, kStretchDown | kStretchRight);
    AddAnchor(kCancel, kMoveRight);
    connect(run, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void QuickScriptDlg::OnInitDialog() {
    platform::CResizingDialog::OnInitDialog();
    // The modified flag is cleared after the text is set, so the loaded text does not count as an
    // edit when reject asks its question.
    edit_->setPlainText(platform::ToQString(file_.Load()));
    edit_->document()->setModified(false);
    // A non-empty note from the load is shown in a box once the text is in place; the editor still
    // opens.
    if (!file_.note().empty()) {
        dialogs_.ShowMessage({.caption = "Quick Script", .text = file_.note()});
    }
    // The caret in the text: the editor opens to be typed in.
    edit_->setFocus();
}

void QuickScriptDlg::reject() {
    // Quit, Cancel, Escape and the close box all come here: typed text is
    // thrown away only when the technician says so.
    if (edit_->document()->isModified() &&
        !dialogs_.AskYesNo("Quick Script",
                           "The script has changes that were not run or saved.\r\n"
                           "Discard them?")) {
        // No keeps the dialog open with its text as it is.
        return;
    }
    platform::CResizingDialog::reject();
}

void QuickScriptDlg::OnOK() {
    // Saves the text of the whole box. When the save fails, the file's reason is shown and the
    // method returns without accept, so the editor and its text stay.
    const qx::platform::FileWrite saved = file_.Save(platform::FromQString(edit_->toPlainText()));
    if (!saved) {
        dialogs_.ShowMessage({.caption = "Quick Script", .text = file_.SaveFailedText(saved)});
        return;
    }
    // Accept, not reject, so the discard question is never asked after a successful save.
    accept();
}

void QuickScriptDlg::InsertTemplate(int command) {
    // The first template whose command matches is inserted at the caret, replacing any selection;
    // an unknown command inserts nothing.
    for (const ScriptTemplate& item : ScriptTemplates()) {
        if (item.command == command) {
            edit_->textCursor().insertText(platform::ToQString(PlainLines(item.text)));
            return;
        }
    }
}

bool QuickScriptDlg::ShowLineHelp() {
    // Only the caret's block is looked up; with wrapping off, a block is one visible line.
    const std::string line = platform::FromQString(edit_->textCursor().block().text());
    const ScriptHelpEntry* entry = FindScriptHelp(line);
    if (entry == nullptr) {
        return false;
    }
    std::string text = entry->helpText;
    std::string boxText;
    // Turns each mixed pair of line-break characters into one "\r\n" and copies any other
    // character as it is, so a doubled "\n\n" stays two characters. Example: "a\n\rb" becomes
    // "a\r\nb".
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
    dialogs_.ShowMessage({.caption = entry->keyword, .text = boxText});
    return true;
}

}  // namespace qx::hub
