/*
 * Binds the terminal's script verbs to its dialog. FromEnvironment reads the lines named by
 * QX_TELLMAR_SCRIPT and builds a WindowScript parented to the dialog, whose runner steps through
 * the lines and calls the verb each names through kVerbs. Verbs act only through widgets: key
 * events sent to the terminal box, a click on a check box, text set in the log path field. The
 * ScriptHost overrides give the runner the window and the typing widget, and end the run with
 * accept, or with reject after the complaint.
 */
#include "tellmar/app/window_script.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <fstream>

#include "platform/ui/qt_text.h"
#include "tellmar/app/tellmar_dlg.h"
#include "tellmar/app/terminal_box.h"
#include "toolkit/framework/hub_connection.h"

namespace qx::tellmar {

using qx::toolkit::HubConnection;

namespace {

// A backslash before r or n gives CR or LF, and before any other character gives that character,
// so "a\\rb" becomes 'a', CR, 'b' and a doubled backslash becomes one; a backslash at the very end
// is kept as it is.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out.push_back(c == 'r' ? '\r' : c == 'n' ? '\n' : c);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A key as the keyboard gives it.
void Press(QWidget& target, int key, const QString& text) {
    // Press and release are both sent, as a real key would send them, and the text carries the
    // character the box acts on.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&target, &release);
}

using Bound = qx::platform::ScriptRunner::Bound;

}  // namespace

// Each entry joins a verb's name, how its argument is bound for the runner, and the member that
// runs it.
const qx::platform::ScriptRunner::Verb<WindowScript> WindowScript::kVerbs[] = {
    {"backspace", Bound::kNone, &WindowScript::Backspace},
    {"enter", Bound::kNone, &WindowScript::Enter},
    {"check", Bound::kNone, &WindowScript::Check},
    {"log-path", Bound::kNone, &WindowScript::LogPath},
    {"wait-connected", Bound::kFirst, &WindowScript::WaitConnected},
    {"wait-terminal", Bound::kFirst, &WindowScript::WaitTerminal},
    {"dump-text", Bound::kNone, &WindowScript::DumpText},
};

WindowScript* WindowScript::FromEnvironment(CTellmarDlg& window) {
    auto lines = qx::platform::ScriptRunner::LinesFrom("QX_TELLMAR_SCRIPT");
    if (!lines) {
        return nullptr;
    }
    return new WindowScript(window, std::move(*lines));
}

// Parenting to the dialog makes the dialog delete this object, and runner_ is this object's child.
WindowScript::WindowScript(CTellmarDlg& window, std::vector<std::string> lines)
    : QObject(&window),
      window_(window),
      runner_(new qx::platform::ScriptRunner(this, std::move(lines), *this)) {
    runner_->Add(*this, kVerbs);
}

QWidget* WindowScript::Shown() {
    return &window_;
}

// No log of the script's is kept, so the runner is given none.
std::optional<std::vector<std::string>> WindowScript::Log() {
    return std::nullopt;
}

void WindowScript::Close() {
    window_.accept();
}

void WindowScript::Failed(const std::string& why) {
    qx::platform::ScriptRunner::Complain("Tellmar", why);
    window_.reject();
}

QWidget* WindowScript::Typing() {
    return window_.terminal();
}

// toInt fails on anything that is not a whole number, and zero or less fails too: "3" gives three
// presses, while "" or "0" fails the step.
bool WindowScript::Backspace(const Step& step) {
    bool ok = false;
    const int times = QString::fromStdString(step.rest).toInt(&ok);
    if (!ok || times < 1) {
        return step.Fail("not a number of presses: " + step.rest);
    }
    for (int i = 0; i < times; ++i) {
        Press(*window_.terminal(), Qt::Key_Backspace, QStringLiteral("\b"));
    }
    return true;
}

bool WindowScript::Enter(const Step&) {
    Press(*window_.terminal(), Qt::Key_Return, QStringLiteral("\r"));
    return true;
}

// The check box is found by its object name, the control id as text; a disabled box counts as
// missing, since a person could not click it either.
bool WindowScript::Check(const Step& step) {
    auto* check = window_.findChild<QCheckBox*>(QString::fromStdString(step.rest));
    if (check == nullptr || !check->isEnabled()) {
        return step.Fail("no check box " + step.rest);
    }
    check->click();
    return true;
}

bool WindowScript::LogPath(const Step& step) {
    auto* path = window_.findChild<QLineEdit*>(QString::number(CTellmarDlg::kLogPath));
    if (path == nullptr || !path->isEnabled()) {
        return step.Fail("the log path cannot be changed");
    }
    path->setText(platform::PathToQString(step.rest));
    return true;
}

// A dialog with no hub connection yet counts as not connected.
bool WindowScript::WaitConnected(const Step& step) {
    HubConnection* hub = window_.hub();
    return step.Until(hub != nullptr && hub->state() == HubConnection::kConnected,
                      "not connected to the hub");
}

// The terminal's text is read afresh on each call, and Unescape lets "\n" in the script match the
// terminal's line ends.
bool WindowScript::WaitTerminal(const Step& step) {
    const std::string shown = platform::FromQString(window_.terminal()->toPlainText());
    return step.Until(shown.find(Unescape(step.rest)) != std::string::npos,
                      "no \"" + step.rest + "\"");
}

bool WindowScript::DumpText(const Step& step) {
    // Binary mode writes the line ends exactly as the terminal holds them.
    std::ofstream(step.rest, std::ios::binary)
        << platform::FromQString(window_.terminal()->toPlainText());
    return true;
}

}  // namespace qx::tellmar
