/*
 * Drives Brisel's main window from a script whose lines ScriptRunner::LinesFrom yields for
 * QX_BRISEL_SCRIPT; without lines, nothing starts. The verb table maps each word to a member that
 * acts on the main window or on current_, which is the dialog last opened by "open".
 * "close-dialog" moves current_ back to the main window. The runner reaches the window through
 * Current, Shown, MainWindow and Log, and both Close and Failed end the run with BeginExit.
 */
#include "brisel/app/window_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

#include "brisel/app/main_window.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

namespace {

// Exact lower-case names only; any other name yields NoButton.
QMessageBox::StandardButton BoxButton(const std::string& name) {
    if (name == "yes") {
        return QMessageBox::Yes;
    }
    if (name == "no") {
        return QMessageBox::No;
    }
    if (name == "cancel") {
        return QMessageBox::Cancel;
    }
    return name == "ok" ? QMessageBox::Ok : QMessageBox::NoButton;
}

// A control's id, the first word of `text`.
int IdOf(const std::string& text) {
    // atoi turns a non-numeric first word into 0.
    return std::atoi(qx::platform::ScriptRunner::SplitWord(text).first.c_str());
}

// Clicks the enabled, shown button `id` of `in`, or fails.
bool Click(QWidget& in, int id, const qx::platform::ScriptStep& step) {
    auto* button = platform::FindControlAs<QPushButton>(&in, id);
    // Fails with a message, because a click on a disabled button would silently do nothing.
    if (button == nullptr || !button->isEnabled() || !button->isVisible()) {
        return step.Fail("no button " + std::to_string(id) + " to press");
    }
    button->click();
    return true;
}

using Bound = qx::platform::ScriptRunner::Bound;

}  // namespace

// Each verb word maps to its member; the constructor registers the table with the runner.
const qx::platform::ScriptRunner::Verb<BriselScript> BriselScript::kVerbs[] = {
    {"open", Bound::kNone, &BriselScript::Open},
    {"fill", Bound::kNone, &BriselScript::Fill},
    {"close-dialog", Bound::kNone, &BriselScript::CloseDialog},
    {"wait-enabled", Bound::kFirst, &BriselScript::WaitEnabled},
    {"wait-text", Bound::kFirst, &BriselScript::WaitText},
    {"wait-checked", Bound::kFirst, &BriselScript::WaitChecked},
    {"answer", Bound::kFirst, &BriselScript::Answer},
};

void BriselScript::StartFromEnvironment(CBriselDlg& window) {
    auto lines = qx::platform::ScriptRunner::LinesFrom("QX_BRISEL_SCRIPT");
    if (!lines) {
        return;
    }
    // Lives as long as the window, whose child it is.
    auto* script = new BriselScript(window, std::move(*lines));
    script->runner_->Start();
}

BriselScript::BriselScript(CBriselDlg& window, std::vector<std::string> lines)
    : QObject(&window),
      window_(window),
      current_(&window),
      runner_(new qx::platform::ScriptRunner(this, std::move(lines), *this)) {
    runner_->Add(*this, kVerbs);
}

QWidget* BriselScript::Current() {
    // Falls back to the main window whenever current_ is null.
    return current_ != nullptr ? current_.data() : &window_;
}

QWidget* BriselScript::Shown() {
    return Current();
}

QWidget* BriselScript::MainWindow() {
    return &window_;
}

std::optional<std::vector<std::string>> BriselScript::Log() {
    // One string per log row, in list order; always returns a value, empty if the log is empty.
    std::vector<std::string> lines;
    for (int i = 0; i < window_.log()->count(); ++i) {
        lines.push_back(platform::FromQString(window_.log()->item(i)->text()));
    }
    return lines;
}

void BriselScript::Close() {
    window_.BeginExit();
}

void BriselScript::Failed(const std::string& why) {
    qx::platform::ScriptRunner::Complain("Brisel", why);
    // A failed step also ends the application after its complaint.
    window_.BeginExit();
}

bool BriselScript::Open(const Step& step) {
    const int id = IdOf(step.rest);
    if (!Click(window_, id, step)) {
        return false;
    }
    // Looks the dialog up after the click, since the click is what opens it; a button with no
    // dialog of its own leaves current_ unchanged.
    for (const auto& info : brisel::MainButtons()) {
        if (info.id == id && window_.dialog(info.button) != nullptr) {
            current_ = window_.dialog(info.button);
        }
    }
    return true;
}

bool BriselScript::Fill(const Step& step) {
    const auto [id, text] = qx::platform::ScriptRunner::SplitWord(step.rest);
    auto* edit = platform::FindControlAs<QLineEdit>(Current(), std::atoi(id.c_str()));
    // Refuses read-only boxes, as they only display the module's values.
    if (edit == nullptr || edit->isReadOnly()) {
        return step.Fail("no edit " + std::to_string(std::atoi(id.c_str())) + " to type in");
    }
    // setText emits textChanged but not textEdited or editingFinished.
    edit->setText(platform::ToQString(text));
    return true;
}

bool BriselScript::CloseDialog(const Step&) {
    // What a click on the dialog's Done does, its own handler included;
    // a dialog without an enabled Done closes as Esc closes it.
    if (auto* dialog = qobject_cast<QDialog*>(current_.data());
        dialog != nullptr && dialog != &window_) {
        auto* done = platform::FindControlAs<QPushButton>(dialog, 1);
        if (done != nullptr && done->isEnabled() && done->isVisible()) {
            done->click();
        } else {
            dialog->reject();
        }
    }
    // Always back to the main window, even if no dialog was open.
    current_ = &window_;
    return true;
}

bool BriselScript::WaitEnabled(const Step& step) {
    const int id = IdOf(step.rest);
    // Looks in the main window only, not in the current dialog.
    auto* button = platform::FindControlAs<QPushButton>(&window_, id);
    return step.Until(button != nullptr && button->isEnabled(),
                      "button " + std::to_string(id) + " enabled not seen");
}

bool BriselScript::WaitText(const Step& step) {
    const auto [word, wanted] = qx::platform::ScriptRunner::SplitWord(step.rest);
    const int id = std::atoi(word.c_str());
    auto* edit = platform::FindControlAs<QLineEdit>(Current(), id);
    // Trimmed, so a padded text such as "   750 RPM" matches "750 RPM".
    const std::string shown = edit != nullptr ? platform::FromQString(edit->text().trimmed()) : "";
    return step.Until(
        edit != nullptr && shown == wanted,
        "\"" + wanted + "\" in " + std::to_string(id) + " (it shows \"" + shown + "\") not seen");
}

bool BriselScript::WaitChecked(const Step& step) {
    const int id = IdOf(step.rest);
    auto* box = platform::FindControlAs<QCheckBox>(Current(), id);
    // A half-ticked box has not heard the module yet: Qt counts it as
    // checked, a person does not.
    return step.Until(box != nullptr && box->checkState() == Qt::Checked,
                      "check box " + std::to_string(id) + " ticked not seen");
}

bool BriselScript::Answer(const Step& step) {
    const auto wanted = BoxButton(step.rest);
    // Only the active modal widget is considered, and only if it is a message box; if it lacks the
    // button, the step keeps waiting under Until.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && box->button(wanted) != nullptr) {
        box->button(wanted)->click();
        return true;
    }
    return step.Until(false, "a box with " + step.rest + " not seen");
}

}  // namespace qx::brisel
