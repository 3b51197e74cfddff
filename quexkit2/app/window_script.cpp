/*
 * Runs Quexkit2's window script. Start reads the lines named by the environment variable and, if
 * there are any, makes a QuexkitScript parented to the main window, which builds a ScriptRunner
 * child, registers the "file" and "grab-log" verbs and starts it. The runner calls back through
 * ScriptHost: Shown, Log, ValueOf and SetValue serve the common verbs, while Close and Failed end
 * the run. Queued "file" paths are handed out first in, first out by ScriptFiles to the next file
 * dialogs. Both endings abandon any clone in progress before rejecting the window.
 */
#include "quexkit2/app/window_script.h"

#include <QAbstractButton>
#include <QWidget>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/scp_datum_box.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/core/module_definition.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/ui/datum_box.h"
#include "toolkit/ui/program_log.h"

using namespace qx::toolkit;

namespace qx::quexkit2 {

namespace {

using Bound = qx::platform::ScriptRunner::Bound;

}  // namespace

std::optional<std::string> ScriptFiles::Choose(const qx::platform::FileRequest&) {
    // With nothing queued, the dialog gets no answer from the script.
    if (answers_.empty()) {
        return std::nullopt;
    }
    std::string path = std::move(answers_.front());
    answers_.pop_front();
    return path;
}

bool QuexkitScript::Wanted() {
    const char* path = std::getenv(kVariable);
    // A variable that is set but empty counts as no script.
    return path != nullptr && *path != '\0';
}

const qx::platform::ScriptRunner::Verb<QuexkitScript> QuexkitScript::kVerbs[] = {
    {"file", Bound::kNone, &QuexkitScript::File},
    {"grab-log", Bound::kNone, &QuexkitScript::GrabLog},
};

void QuexkitScript::Start(CQuexkit2Dlg& window, ScriptFiles& files) {
    auto lines = qx::platform::ScriptRunner::LinesFrom(kVariable);
    // When LinesFrom yields nothing, no script object is made and the window runs as usual.
    if (!lines) {
        return;
    }
    // Lives as long as the window, whose child it is.
    auto* script = new QuexkitScript(window, files, std::move(*lines));
    // The pointer is dropped on purpose: the QObject parent, the window, owns and deletes the
    // script.
    script->runner_->Start();
}

QuexkitScript::QuexkitScript(CQuexkit2Dlg& window, ScriptFiles& files,
                             std::vector<std::string> lines)
    : QObject(&window),
      window_(window),
      files_(files),
      runner_(new qx::platform::ScriptRunner(this, std::move(lines), *this)) {
    // The verbs are added after runner_ exists, since registration goes through it.
    runner_->Add(*this, kVerbs);
}

QWidget* QuexkitScript::Shown() {
    return &window_;
}

std::optional<std::vector<std::string>> QuexkitScript::Log() {
    return LogLines();
}

void QuexkitScript::Close() {
    StopClonesAndClose();
}

void QuexkitScript::StopClonesAndClose() {
    // A script has no hand for the close's question: a clone still loading
    // is stopped as Stop Cloning does, then the window closes.
    for (qx::toolkit::ItemList* list : {&window_.settings()->model(), &window_.report()->model()}) {
        // Both the settings list and the report list are checked; a stage of 0 or more means a
        // clone is loading.
        if (list->current_stage() >= 0) {
            list->AbandonCloning();
        }
    }
    window_.reject();
}

void QuexkitScript::Failed(const std::string& why) {
    qx::platform::ScriptRunner::Complain("Quexkit2", why);
    // Each log line follows the complaint on standard error with a "  log: " prefix, before the
    // window closes.
    for (const std::string& logged : LogLines()) {
        std::cerr << "  log: " << logged << '\n';
    }
    StopClonesAndClose();
}

bool QuexkitScript::File(const Step& step) {
    // The step always succeeds; the path waits until some file dialog asks for it.
    files_.Queue(step.rest);
    return true;
}

std::string QuexkitScript::SetValue(const std::string& title, const std::string& text) {
    Datum* item = nullptr;
    {
        auto lock = LockModel();
        // Only settings are searched. The lock is released before the value is taken, so
        // TakeTypedOrSayWhyNot runs without it, and a missing title returns "no setting TITLE" as
        // the reason.
        item = window_.definition()->FindItem(DefinitionList::kSettings, title);
    }
    return item != nullptr ? ItemList::TakeTypedOrSayWhyNot(item, text) : "no setting " + title;
}

std::optional<std::string> QuexkitScript::ValueOf(const std::string& title) {
    auto lock = LockModel();
    // Settings are searched before the report, so a title present in both reads the setting. The
    // lock is held through FormatValue.
    Datum* item = window_.definition()->FindItem(DefinitionList::kSettings, title);
    if (item == nullptr) {
        item = window_.definition()->FindItem(DefinitionList::kReport, title);
    }
    return item != nullptr ? std::optional(item->FormatValue()) : std::nullopt;
}

bool QuexkitScript::GrabLog(const Step& step) {
    QWidget* widget = window_.log_window();
    // Succeeds only if a log window is open and the PNG is saved; otherwise the result is whatever
    // step.Fail returns.
    return (widget != nullptr && widget->grab().save(QString::fromStdString(step.rest), "PNG")) ||
           step.Fail("cannot grab " + step.rest);
}

}  // namespace qx::quexkit2
