/*
 * Gives each feature dialog its shared running: an outcome line added once under the laid-out
 * controls, and a poll timer started on show and stopped on hide. Each timer round runs ShowLive,
 * which disables the acting controls while the context's values are not current and later
 * re-enables only those it disabled. It then reruns Opening when the announcement count has moved,
 * or AskAgain once kAskAgainMs has built up, and ends with the subclass Tick and ShowWaits.
 * ShowWaits owns the controls registered through WaitFor, enabling each only while values are
 * current and its ready test holds.
 */
#include "brisel/app/feature_dialog.h"

#include <QLabel>

#include <algorithm>

#include "platform/ui/dialog_units.h"
#include "platform/ui/prompts_qt.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_room.h"

namespace qx::brisel {

FeatureDialog::FeatureDialog(QWidget* parent, const brisel::DialogContext& context,
                             const char* caption, int periodMs)
    : QDialog(parent), context_(context) {
    setWindowTitle(caption);
    timer_.setInterval(periodMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
}

void FeatureDialog::showEvent(QShowEvent* event) {
    if (outcome_ == nullptr) {
        // Below what the template lays out, room for two lines, or one
        // where the screen has no room for two (a tall dialog is wide).
        const int top = height();
        // Two lines need Dlu(4 + 20) = Dlu(24) under the template's height and one line needs
        // Dlu(14); two are taken only if that still fits the screen room.
        const int lines = top + platform::Dlu(24) <= platform::WindowRoom(this).height() ? 2 : 1;
        setFixedSize(width(), top + platform::Dlu(4 + 10 * lines));
        outcome_ = new QLabel(this);
        outcome_->setObjectName(QString::number(kOutcomeId));
        outcome_->setWordWrap(true);
        outcome_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        outcome_->setGeometry(platform::Dlu(7), top + platform::Dlu(2),
                              width() - 2 * platform::Dlu(7), platform::Dlu(10 * lines));
        outcome_->show();
    }
    QDialog::showEvent(event);
    // The timer runs from a show to the hide that stops it, so a show event while it runs does not
    // repeat the opening.
    if (!timer_.isActive()) {
        announcements_ = context_.state.Announcements;
        sinceAskedMs_ = 0;
        Opening();
        // Waiting controls are set before the first tick, so none is offered for a whole period
        // before its values are known.
        ShowWaits();
        timer_.start();
    }
}

void FeatureDialog::WaitFor(QWidget* control, std::function<bool()> ready) {
    waits_.push_back({control, std::move(ready)});
}

void FeatureDialog::ShowWaits() {
    const bool live = context_.ValuesCurrent();
    for (const Wait& wait : waits_) {
        if (wait.control != nullptr) {
            wait.control->setEnabled(live && wait.ready());
        }
    }
}

void FeatureDialog::ShowLive() {
    const bool live = context_.ValuesCurrent();
    if (live == shownLive_) {
        return;
    }
    shownLive_ = live;
    if (live) {
        for (const QPointer<QWidget>& control : heldOff_) {
            if (control != nullptr) {
                control->setEnabled(true);
            }
        }
        heldOff_.clear();
        return;
    }
    // Only direct children are visited, so a group box counts as one control, and disabling it
    // greys everything it holds.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        if (std::any_of(waits_.begin(), waits_.end(),
                        [control](const Wait& w) { return w.control == control; })) {
            continue;  // ShowWaits holds it off
        }
        // Labels, read-only edits and the control named "1" only show, so they stay enabled.
        const bool shows = qobject_cast<QLabel*>(control) != nullptr ||
                           (edit != nullptr && edit->isReadOnly()) ||
                           control->objectName() == QStringLiteral("1");  // Done
        if (!shows && control->isEnabled()) {
            control->setEnabled(false);
            // Only controls this pass turned off are remembered; one that was already disabled is
            // not, so going live leaves it off.
            heldOff_.emplace_back(control);
        }
    }
}

void FeatureDialog::TimerTick() {
    ShowLive();
    if (context_.state.Announcements != announcements_) {
        announcements_ = context_.state.Announcements;
        sinceAskedMs_ = 0;
        Opening();
    } else if ((sinceAskedMs_ += timer_.interval()) >= kAskAgainMs) {
        sinceAskedMs_ = 0;
        AskAgain();
    }
    // ShowWaits runs after Tick so the ready tests see what Tick has just taken in, and its
    // enabling has the last word.
    Tick();
    ShowWaits();
}

void FeatureDialog::hideEvent(QHideEvent* event) {
    // Stopping the timer is what lets the next show run the opening again.
    timer_.stop();
    QDialog::hideEvent(event);
}

QPushButton* FeatureDialog::AddButton(int id, const char* text, int x, int y, int w, int h,
                                      std::function<void()> action) {
    auto* button = platform::PlaceControl(this, new QPushButton(text), id, x, y, w, h);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, this,
                     [action = std::move(action)] { action(); });
    return button;
}

QLineEdit* FeatureDialog::AddEdit(int id, int x, int y, int w, int h, bool readOnly) {
    auto* edit = platform::PlaceControl(this, new QLineEdit, id, x, y, w, h);
    edit->setReadOnly(readOnly);
    return edit;
}

void FeatureDialog::AddLabel(const char* text, int x, int y, int w) {
    auto* label = new QLabel(text, this);
    label->move(platform::Dlu(x), platform::Dlu(y));
    if (w > 0) {
        // Edges converted, not the width, so that it ends where the control
        // beside it begins and not a pixel inside it.
        label->setFixedWidth(platform::Dlu(x + w) - platform::Dlu(x));
    } else {
        label->adjustSize();
    }
}

void SetText(QLineEdit* edit, const std::string& text) {
    const QString q = platform::ToQString(text);
    if (edit->text() != q) {
        edit->setText(q);
    }
}

void ShowCheckState(QCheckBox* box, int state) {
    const Qt::CheckState want = state == 0   ? Qt::Unchecked
                                : state == 1 ? Qt::Checked
                                             : Qt::PartiallyChecked;
    if (box->checkState() != want) {
        box->setCheckState(want);
    }
}

void FeatureDialog::ShowBox(const platform::OkBox& box) {
    if (context_.boxes != nullptr) {
        context_.boxes->ShowMessage(box);
    } else {
        platform::QtPrompter(this).ShowMessage(box);
    }
}

void FeatureDialog::ShowChangeOutcome(const std::string& line) {
    if (outcome_ != nullptr) {
        outcome_->setText(platform::ToQString(line));
        // The full text stays in the tooltip, since the label shows at most the lines it was given
        // room for.
        outcome_->setToolTip(outcome_->text());
    }
}

void FeatureDialog::ShowRefusal(const std::string& refusal) {
    if (!refusal.empty()) {
        ShowBox({.caption = platform::FromQString(windowTitle()),
                 .text = refusal,
                 .icon = platform::BoxIcon::Warning});
    }
}

bool FeatureDialog::RefusesUnheld(std::initializer_list<const QLineEdit*> boxes) {
    // Boxes are checked in order, and the first one holding an unheld character ends the check;
    // true means the caller must send nothing.
    for (const QLineEdit* box : boxes) {
        const std::string unheld = platform::UnheldCharacter(box->text());
        if (!unheld.empty()) {
            const std::string refusal = "The typed text holds " + unheld +
                                        ", which this program cannot send: nothing was sent";
            context_.log(refusal);
            ShowRefusal(refusal);
            return true;
        }
    }
    return false;
}

}  // namespace qx::brisel
