/*
 * Runs a window script against the hub. Each verb in kVerbs is bound to a method that checks or
 * acts on the main window, its device list, the script window or an open message box, and the
 * ScriptRunner built in the constructor dispatches the lines to them. As ScriptHost, this object
 * gives the runner the window to drive, the script window's log, and ways to close the hub or
 * fail. Actions that may open a modal window go through Later, which tells the runner to continue
 * afterwards and posts the action, so the next lines run inside that modal loop.
 */
#include "hub/app/ui_script.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "hub/app/list_boxes.h"
#include "hub/app/quexarion_dlg.h"
#include "hub/app/script_dlg.h"
#include "hub/core/headless_view.h"
#include "hub/core/hub_context.h"
#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

namespace {

using Bound = qx::platform::ScriptRunner::Bound;

}  // namespace

// The returned object is parented to the window (see the constructor), so the window owns it;
// nullptr when LinesFrom finds no lines for QX_UI_SCRIPT.
UiScript* UiScript::FromEnvironment(CQuexarionDlg& window, HubContext& context) {
    std::optional<std::vector<std::string>> lines =
        qx::platform::ScriptRunner::LinesFrom("QX_UI_SCRIPT");
    if (!lines) {
        return nullptr;
    }
    return new UiScript(window, context, std::move(*lines));
}

// kFirst marks the verbs whose first word is a time limit (the MS of the header's list); kNone
// verbs take the whole rest as their argument.
const qx::platform::ScriptRunner::Verb<UiScript> UiScript::kVerbs[] = {
    {"wait-rows", Bound::kFirst, &UiScript::WaitRows},
    {"dump-rows", Bound::kNone, &UiScript::DumpRows},
    {"select", Bound::kNone, &UiScript::Select},
    {"menu", Bound::kNone, &UiScript::Menu},
    {"script-press", Bound::kNone, &UiScript::ScriptPress},
    {"wait-script", Bound::kFirst, &UiScript::WaitScript},
    {"wait-status", Bound::kFirst, &UiScript::WaitStatus},
    {"dump-vars", Bound::kNone, &UiScript::DumpVars},
    {"box-yes", Bound::kFirst, &UiScript::BoxYes},
};

// Parented to the window, so Qt frees it with the window; the runner is a child of this object and
// gets it both as parent and as host.
UiScript::UiScript(CQuexarionDlg& window, HubContext& context, std::vector<std::string> lines)
    : QObject(&window),
      window_(window),
      context_(context),
      runner_(new qx::platform::ScriptRunner(this, std::move(lines), *this)) {
    // Adds these verbs to what the runner accepts; this happens before any Start call can run a
    // line.
    runner_->Add(*this, kVerbs);
}

QWidget* UiScript::Shown() {
    return &window_;
}

// nullopt when no script window is open.
std::optional<std::vector<std::string>> UiScript::Log() {
    ScriptDlg* script = window_.scriptWindow();
    if (script == nullptr) {
        return std::nullopt;
    }
    return script->engine().logLines();
}

// Posted through Later, so the window closes from the event loop after the current line rather
// than inside the runner's call.
void UiScript::Close() {
    Later([this] { window_.CloseUnasked(); });
}

// Reports why, then closes the window at once without asking.
void UiScript::Failed(const std::string& why) {
    qx::platform::ScriptRunner::Complain("Quexarion", why);
    window_.CloseUnasked();
}

void UiScript::Later(std::function<void()> action) {
    // After the posted action, which may open a modal window whose event
    // loop then runs the next lines.
    runner_->ContinueLater();
    // Queued: the action runs only after control returns to the event loop, never inside this
    // call.
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

// Null and disabled buttons fail now, when the step runs; the click is posted, and the QPointer
// skips it if the button was destroyed first.
bool UiScript::Press(QAbstractButton* button, const std::string& what) {
    if (button == nullptr || !button->isEnabled()) {
        runner_->Fail("no " + what + " to press");
        return false;
    }
    Later([button = QPointer<QAbstractButton>(button)] {
        if (button) {
            button->click();
        }
    });
    return true;
}

// Scans the visible top-level message boxes whose text contains step.rest; when several match, the
// last one scanned wins. A match without a Yes button leaves yes null, the same as no match.
bool UiScript::BoxYes(const Step& step) {
    QAbstractButton* yes = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() &&
            qx::platform::FromQString(box->text()).find(step.rest) != std::string::npos) {
            yes = box->button(QMessageBox::Yes);
        }
    }
    // Press is reached only when Until returns true.
    return step.Until(yes != nullptr, "no question with \"" + step.rest + "\"") &&
           Press(yes, "Yes");
}

// Shared by the verbs that need the script window: the run fails when it is absent, and callers
// return false on nullptr.
ScriptDlg* UiScript::Script() {
    ScriptDlg* script = window_.scriptWindow();
    if (script == nullptr) {
        runner_->Fail("no script window");
    }
    return script;
}

bool UiScript::WaitScript(const Step& step) {
    // Any rest other than "open" waits for the window to be gone, e.g. "wait-script 50 closed".
    const bool open = window_.scriptWindow() != nullptr;
    return step.Until(step.rest == "open" ? open : !open, "script window not " + step.rest);
}

bool UiScript::WaitStatus(const Step& step) {
    ScriptDlg* script = window_.scriptWindow();
    // A missing window or status field gives an empty shown text and a false condition.
    auto* status = script == nullptr
                       ? nullptr
                       : platform::FindControlAs<QLineEdit>(script, ScriptDlg::kStatus);
    const std::string shown =
        status == nullptr ? std::string() : platform::FromQString(status->text());
    return step.Until(status != nullptr && shown.find(step.rest) != std::string::npos,
                      "script status \"" + shown + "\", not \"" + step.rest + "\",");
}

bool UiScript::ScriptPress(const Step& step) {
    ScriptDlg* script = Script();
    if (script == nullptr) {
        return false;
    }
    // atoi gives 0 for a non-number, so "script-press x" looks for control id 0; a missing or
    // disabled button fails in Press.
    return Press(platform::FindControlAs<QPushButton>(script, std::atoi(step.rest.c_str())),
                 "script window button " + step.rest);
}

bool UiScript::DumpVars(const Step& step) {
    ScriptDlg* script = Script();
    if (script == nullptr) {
        return false;
    }
    std::vector<std::string> lines;
    // Without the variables list an empty file is written rather than the step failing.
    if (auto* rows = platform::FindControlAs<QListWidget>(script, ScriptDlg::kVariables)) {
        for (int i = 0; i < rows->count(); ++i) {
            lines.push_back(platform::FromQString(rows->item(i)->text()));
        }
    }
    return qx::platform::ScriptRunner::WriteLines(step.rest, lines) ||
           step.Fail("cannot write " + step.rest);
}

bool UiScript::WaitRows(const Step& step) {
    // Holds for at least N rows, not exactly N: "wait-rows 5000 3" holds with 4 rows.
    const int rows = std::atoi(step.rest.c_str());
    const int count = window_.deviceListBox()->count();
    return step.Until(count >= rows, qx::platform::StrPrintf("%d rows, not %d,", count, rows));
}

bool UiScript::DumpRows(const Step& step) {
    DeviceListBox* devices = window_.deviceListBox();
    std::vector<RVCDevice> rows;
    for (int i = 0; i < devices->count(); ++i) {
        rows.push_back(*devices->DeviceAt(i));
    }
    std::ofstream(step.rest, std::ios::binary)
        << DeviceRowsText(rows, context_.deviceList().TakeSnapshot());
    return true;
}

bool UiScript::Select(const Step& step) {
    DeviceListBox* devices = window_.deviceListBox();
    // The first row in list order wins, e.g. "select 69" picks the first device whose default
    // source address is 69; only the current row changes, with no click.
    const int address = std::atoi(step.rest.c_str());
    for (int i = 0; i < devices->count(); ++i) {
        if (devices->DeviceAt(i)->defaultSourceAddress == address) {
            devices->setCurrentRow(i);
            return true;
        }
    }
    return step.Fail("no device with default source address " + step.rest);
}

bool UiScript::Menu(const Step& step) {
    // Refreshes enabled states first, so the check below sees what the menu would show now.
    window_.UpdateMenuStates();
    QAction* item = window_.MenuItem(std::atoi(step.rest.c_str()));
    if (item == nullptr || !item->isEnabled()) {
        return step.Fail("no menu item " + step.rest + " to choose");
    }
    // Triggered from the event loop, since the item may open a modal window such as the
    // quick-script editor; the QPointer skips a deleted action.
    Later([item = QPointer<QAction>(item)] {
        if (item) {
            item->trigger();
        }
    });
    return true;
}

}  // namespace qx::hub
