/*
 * Builds the modeless log window: a read-only, unwrapped, fixed-pitch text edit above three
 * read-only count boxes and an Exit button, anchored so the edit grows and the rest moves down
 * when the dialog is resized. OnInitDialog makes the edit the program log's target with a
 * character limit, attaches the sink to the holder, and starts a one-second timer that refreshes
 * the counts. The destructor undoes the first two steps.
 */
#include "quexkit2/app/view_log_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/ui/program_log.h"

using namespace qx::toolkit;

namespace qx::quexkit2 {

namespace {

// A count's label carries the count's id plus 100, so it can move with it.
QLineEdit* Count(QWidget* parent, const char* label, int id, int x) {
    // The label is 34 units wide at height 166, and its edit starts 36 units to its right; for x =
    // 7 the label spans 7–41, the edit 43–83, and the next count starts at 88.
    platform::PlaceControl(parent, new QLabel(QString::fromLatin1(label)), id + 100, x, 166, 34,
                           10);
    auto* edit = platform::PlaceControl(parent, new QLineEdit, id, x + 36, 164, 40, 12);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

}  // namespace

void ViewLogDialog::Sink::AppendLogLine(const std::string& line) {
    // Qualified so that the member does not call itself; the sink keeps no state and hands every
    // line to the toolkit's free function.
    qx::toolkit::AppendLogLine(line);
}

ViewLogDialog::ViewLogDialog(LogHolder& holder, QWidget* parent)
    : QXToolDialog(129, parent), holder_(holder) {
    setWindowTitle(QStringLiteral("View Log"));
    SetTemplateSize(320, 184);
    log_ = platform::PlaceControl(client(), new QPlainTextEdit, kLog, 7, 7, 306, 150);
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setFont(platform::FixedPitchFont(9));
    parsing_ = Count(client(), "Parsing", kParsing, 7);
    changes_ = Count(client(), "Changes", kChanges, 88);
    cloning_ = Count(client(), "Cloning", kCloning, 169);
    auto* exit = platform::PlaceControl(client(), new QPushButton(QStringLiteral("Exit")), kExit,
                                        263, 163, 50, 14);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    AddAnchor(kLog, kStretchRight | kStretchDown);
    AddAnchor(kExit, kMoveDown | kStretchRight);
    // The counts stay under the log as it grows.
    for (int id : {kParsing, kChanges, kCloning}) {
        AddAnchor(id, kMoveDown);
        // Count gave each label its count's id plus 100, so this moves the label along with its
        // box.
        AddAnchor(id + 100, kMoveDown);
    }
    // Connected here but started only in OnInitDialog, so no tick arrives before the dialog is set
    // up.
    connect(&timer_, &QTimer::timeout, this, &ViewLogDialog::ShowCounts);
}

ViewLogDialog::~ViewLogDialog() {
    holder_.Detach();
    // Clears the global target only while it is still this edit, so an edit registered later is
    // not unhooked.
    if (ProgramLogControl() == log_) {
        SetLogLimit(nullptr);
    }
}

void ViewLogDialog::OnInitDialog() {
    // The log window keeps its own title.
    platform::CResizingDialog::OnInitDialog();
    // The edit becomes the log target before the sink is attached, so lines arriving through the
    // sink already find this edit.
    SetLogLimit(log_, kLogCharacters);
    holder_.Attach(&sink_);
    timer_.start(1000);
}

// The counts stay zero when no master parser exists. The lock is held only for the reads, and the
// boxes are set after it is released.
void ViewLogDialog::ShowCounts() {
    std::int32_t parsed = 0;
    std::int32_t changed = 0;
    std::int32_t cloning = 0;
    {
        auto lock = LockModel();
        if (QXMasterParser* master = Globals().master_parser) {
            parsed = master->RecentUpdates();
            changed = master->RecentSettingChanges();
            cloning = master->pending_writes();
        }
    }
    parsing_->setText(QString::number(parsed));
    changes_->setText(QString::number(changed));
    cloning_->setText(QString::number(cloning));
}

}  // namespace qx::quexkit2
