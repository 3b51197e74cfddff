/*
 * Builds the item lists' dialogs: the value input dialog, the clone warning and the child-data
 * dialogs. The input dialog shows the current value read-only and takes the new one from an edit
 * or, when choices are given, an editable combo box. The clone warning's buttons only set flags
 * that TakeButtons hands over and clears. Each child-data window enters a shared list when shown
 * and leaves it when hidden or destroyed, so ShowInFront writes to the last one shown. The report
 * dialog fills its list from the item's children, read under the model lock, in OnInitDialog, and
 * then refreshes only the rows every 500 ms.
 */
#include "toolkit/ui/item_dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/datum_box.h"

namespace qx::toolkit {

namespace {

// Every button in this file is 14 dialog units high at the given id and position.
QPushButton* Button(QWidget* parent, const char* text, int id, int x, int y, int width) {
    return platform::PlaceControl(parent, new QPushButton(QString::fromLatin1(text)), id, x, y,
                                  width, 14);
}

}  // namespace

InputValueDlg::InputValueDlg(const std::string& caption, const std::string& current,
                             const std::vector<std::string>& choices, QWidget* parent)
    : QDialog(parent) {
    // Non-empty choices give the combo box and object name 134; no choices give the plain edit and
    // 133.
    const bool list = !choices.empty();
    setObjectName(list ? QStringLiteral("134") : QStringLiteral("133"));
    setWindowTitle(platform::ToQString(caption));
    setFixedSize(platform::DluSize(220, 70));

    platform::PlaceControl(this, new QLabel(QStringLiteral("Current Value")), kCurrentLabel, 7, 9,
                           50, 8);
    auto* shown = platform::PlaceControl(this, new QLineEdit(platform::ToQString(current)),
                                         kCurrent, 60, 7, 153, 12);
    shown->setReadOnly(true);
    // Copied from with the mouse, but Tab and typing go to the new value.
    shown->setFocusPolicy(Qt::ClickFocus);
    auto* label = platform::PlaceControl(this, new QLabel(QStringLiteral("&New Value")), kNewLabel,
                                         7, 27, 50, 8);
    // Points at whichever line edit takes the new value, so the selection below works for both
    // forms; the combo has a line edit because it is made editable first.
    QLineEdit* typed = nullptr;
    if (list) {
        combo_ = platform::PlaceControl(this, new QComboBox, kCombo, 60, 25, 153, 12);
        combo_->setEditable(true);
        combo_->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string& choice : choices) {
            combo_->addItem(platform::ToQString(choice));
        }
        // Set after the items are added, because adding the first item makes it current and would
        // otherwise put the first choice, not the current value, in the edit.
        combo_->setEditText(platform::ToQString(current));
        label->setBuddy(combo_);
        combo_->setFocus();
        typed = combo_->lineEdit();
    } else {
        edit_ = platform::PlaceControl(this, new QLineEdit(platform::ToQString(current)), kEdit, 60,
                                       25, 153, 12);
        label->setBuddy(edit_);
        edit_->setFocus();
        typed = edit_;
    }
    // What is typed replaces the current value.
    typed->selectAll();
    QPushButton* ok = Button(this, "OK", kOk, 7, 48, 50);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button(this, "Cancel", kCancel, 63, 48, 50), &QPushButton::clicked, this,
            &QDialog::reject);
    // exec then returns kAbandonChanges (3), which is neither Accepted (1) nor Rejected (0).
    connect(Button(this, "Abandon Changes", kAbandon, 133, 48, 80), &QPushButton::clicked, this,
            [this] { done(kAbandonChanges); });
}

std::string InputValueDlg::Text() const {
    // The constructor sets exactly one of combo_ and edit_, so the null check picks the control
    // that exists; an editable combo's currentText is what was typed.
    return platform::FromQString(combo_ != nullptr ? combo_->currentText() : edit_->text());
}

std::string InputValueDlg::Unheld() const {
    return platform::UnheldCharacter(combo_ != nullptr ? combo_->currentText() : edit_->text());
}

CloneHangingDlg::CloneHangingDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("131"));
    setWindowTitle(QStringLiteral("Clone Process Warning"));
    setFixedSize(platform::DluSize(260, 186));
    text_ = platform::PlaceControl(this, new QLineEdit, kText, 7, 7, 246, 24);
    text_->setReadOnly(true);
    text_->setAlignment(Qt::AlignCenter);
    text_->setFont(QFont(QStringLiteral("Arial"), 15));
    list_ = platform::PlaceControl(this, new QListWidget, kList, 7, 37, 246, 120);
    connect(Button(this, "Reboot Target", kReboot, 7, 164, 70), &QPushButton::clicked, this,
            [this] { pressed_.reboot = true; });
    connect(Button(this, "Bypass These Settings", kBypass, 83, 164, 94), &QPushButton::clicked,
            this, [this] { pressed_.bypass = true; });
    connect(Button(this, "Abort Cloning", kAbort, 183, 164, 70), &QPushButton::clicked, this,
            [this] { pressed_.abort = true; });
    // The warning comes up while the technician types elsewhere: Enter or
    // Space must not reboot the module or drop its settings. The list of
    // settings holds the focus, and no button is the default.
    text_->setFocusPolicy(Qt::NoFocus);
    // Run after all three buttons exist, so none of them keeps a default role.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    list_->setFocus();
}

void CloneHangingDlg::SetText(const std::string& text) {
    text_->setText(platform::ToQString(text));
}

int CloneHangingDlg::ItemCount() const {
    return list_->count();
}

void CloneHangingDlg::SetItems(const std::vector<std::string>& descriptions) {
    list_->clear();
    for (const std::string& description : descriptions) {
        list_->addItem(platform::ToQString(description));
    }
}

StuckStageDialog::Buttons CloneHangingDlg::TakeButtons() {
    // Copy, then reset: each press is reported to one refresh only, and several presses of one
    // button between refreshes count once.
    const Buttons pressed = pressed_;
    pressed_ = {};
    return pressed;
}

// Together with the empty reject override, Escape and the title bar's close both do nothing.
void CloneHangingDlg::closeEvent(QCloseEvent* event) {
    // Only the clone's progress ends the warning.
    event->ignore();
}

namespace {

// The child-data windows open now, the front one last.
std::vector<ChildDatumDlg*>& OpenChildWindows() {
    static std::vector<ChildDatumDlg*> open;
    return open;
}

void Forget(ChildDatumDlg* dialog) {
    // Removes every entry for the dialog and does nothing when there is none, so hiding and then
    // destroying a dialog is harmless.
    std::erase(OpenChildWindows(), dialog);
}

}  // namespace

ChildDatumDlg::ChildDatumDlg(Datum* item, QWidget* parent)
    : QXToolDialog(136, parent), item_(item) {
    SetTemplateSize(240, 180);
    notice_ = platform::PlaceControl(client(), new QLineEdit, kNotice, 7, 141, 226, 12);
    notice_->setReadOnly(true);
    notice_->setFocusPolicy(Qt::ClickFocus);
    QPushButton* done = Button(client(), "Done", kDone, 7, 159, 226);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    AddAnchor(kDone, kMoveDown | kStretchRight);
    AddAnchor(kList, kMoveRight | kMoveDown | kStretchRight | kStretchDown);
    AddAnchor(kNotice, kMoveDown | kStretchRight);
}

ChildDatumDlg::~ChildDatumDlg() {
    Forget(this);
}

void ChildDatumDlg::showEvent(QShowEvent* event) {
    QXToolDialog::showEvent(event);
    // Forgetting before pushing keeps each dialog in the list at most once and moves a re-shown
    // one to the back, where ShowInFront looks.
    Forget(this);
    OpenChildWindows().push_back(this);
}

void ChildDatumDlg::hideEvent(QHideEvent* event) {
    // A hidden window leaves the list, so lines never go to a window out of view.
    Forget(this);
    QXToolDialog::hideEvent(event);
}

bool ChildDatumDlg::ShowInFront(const std::string& line) {
    if (OpenChildWindows().empty()) {
        return false;
    }
    QLineEdit* notice = OpenChildWindows().back()->notice_;
    // The line's start names the setting: it stays in view, the rest in
    // the tip.
    notice->setText(platform::ToQString(line));
    notice->setToolTip(notice->text());
    // Keeps the line's start, the setting's name, visible when the text is wider than the field.
    notice->setCursorPosition(0);
    return true;
}

ChildDatumReportDlg::ChildDatumReportDlg(Datum* item, qx::platform::WindowPrompter& prompter,
                                         qx::platform::FileChooser& files, QWidget* parent,
                                         bool allChildren)
    : ChildDatumDlg(item, parent) {
    list_ = platform::PlaceControl(client(), new DatumBoxReport(prompter, files), kList, 7, 7, 226,
                                   130);
    list_->SetAllChildren(allChildren);
    // The rows are what the technician works in: first in the tab order,
    // and the focus starts there.
    setTabOrder(list_, findChild<QPushButton*>(QString::number(kDone)));
    list_->setFocus();
    // Connected now but started only at the end of OnInitDialog, after the rows exist; only the
    // rows are refreshed, because pending writes belong to the main list.
    connect(&timer_, &QTimer::timeout, this, [this] { list_->RefreshRows(); });
}

ChildDatumReportDlg::~ChildDatumReportDlg() = default;

void ChildDatumReportDlg::OnInitDialog() {
    ChildDatumDlg::OnInitDialog();
    // 100 tenths gives a 10-point font with 5 trailing blanks; "Item" takes 60% and "Value" 40% of
    // the width left by the three 18-pixel icon columns.
    list_->SetFontAndColumns(100, 5, 0.6, 0.4);
    // With no item the dialog stays empty and untitled, but its timer still runs.
    if (Datum* parent = item()) {
        std::string caption;
        std::vector<Datum*> children;
        {
            // The lock is held only while the model is read; the title and rows are set after it
            // is released.
            auto lock = LockModel();
            caption = parent->GetDescription();
            children = list_->model().ChildrenOf(parent);
        }
        setWindowTitle(platform::ToQString(caption));
        for (Datum* child : children) {
            list_->AddItem(child);
        }
    }
    timer_.start(500);
}

}  // namespace qx::toolkit
