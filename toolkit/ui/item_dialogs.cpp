#include "toolkit/ui/item_dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "toolkit/link/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/datum_box.h"

namespace qx::toolkit {

namespace {

QPushButton* Button(QWidget* parent, const char* text, int id, int x, int y, int width) {
    return platform::PlaceControl(parent, new QPushButton(QString::fromLatin1(text)), id, x, y,
                                  width, 14);
}

}  // namespace

InputValueDlg::InputValueDlg(const std::string& caption, const std::string& current,
                             const std::vector<std::string>& choices, QWidget* parent)
    : QDialog(parent) {
    const bool list = !choices.empty();
    setObjectName(list ? QStringLiteral("134") : QStringLiteral("133"));
    setWindowTitle(platform::ToQString(caption));
    setFixedSize(platform::DluSize(220, 70));

    auto* shown = platform::PlaceControl(this, new QLineEdit(platform::ToQString(current)),
                                         kCurrent, 7, 7, 206, 12);
    shown->setReadOnly(true);
    if (list) {
        combo_ = platform::PlaceControl(this, new QComboBox, kCombo, 7, 25, 206, 12);
        combo_->setEditable(true);
        combo_->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string& choice : choices) {
            combo_->addItem(platform::ToQString(choice));
        }
        combo_->setEditText(platform::ToQString(current));
    } else {
        edit_ = platform::PlaceControl(this, new QLineEdit(platform::ToQString(current)), kEdit, 7,
                                       25, 206, 12);
        edit_->selectAll();
    }
    QPushButton* ok = Button(this, "OK", kOk, 7, 48, 50);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button(this, "Cancel", kCancel, 63, 48, 50), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(Button(this, "Abandon Changes", kAbandon, 133, 48, 80), &QPushButton::clicked, this,
            [this] { done(kAbandonChanges); });
}

std::string InputValueDlg::Text() const {
    return platform::FromQString(combo_ != nullptr ? combo_->currentText() : edit_->text());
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
    const Buttons pressed = pressed_;
    pressed_ = {};
    return pressed;
}

void CloneHangingDlg::closeEvent(QCloseEvent* event) {
    // Only the clone's progress ends the warning.
    event->ignore();
}

ChildDatumDlg::ChildDatumDlg(Datum* item, QWidget* parent)
    : QXToolDialog(136, parent), item_(item) {
    SetTemplateSize(240, 180);
    QPushButton* done = Button(client(), "Done", kDone, 7, 159, 226);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    AddAnchor(kDone, kMoveDown | kStretchRight);
    AddAnchor(kList, kMoveRight | kMoveDown | kStretchRight | kStretchDown);
}

ChildDatumReportDlg::ChildDatumReportDlg(Datum* item, qx::platform::WindowPrompter& prompter,
                                         qx::platform::FileChooser& files, QWidget* parent,
                                         bool allChildren)
    : ChildDatumDlg(item, parent) {
    list_ = platform::PlaceControl(client(), new DatumBoxReport(prompter, files), kList, 7, 7, 226,
                                   146);
    list_->SetAllChildren(allChildren);
    connect(&timer_, &QTimer::timeout, this, [this] { list_->RefreshRows(); });
}

ChildDatumReportDlg::~ChildDatumReportDlg() = default;

void ChildDatumReportDlg::OnInitDialog() {
    ChildDatumDlg::OnInitDialog();
    list_->SetFontAndColumns(100, 5, 0.6, 0.4);
    if (Datum* parent = item()) {
        std::string caption;
        std::vector<Datum*> children;
        {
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
