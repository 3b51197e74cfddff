/*
 * Runs Caldrin's window script: FromEnvironment reads the script's lines, and the constructor
 * hands them to a ScriptRunner along with the kVerbs table, so each verb reaches one member with
 * its parsed step. The runner calls back through the ScriptHost members for the window, the log, a
 * value found by title in the list's rows and a typed edit of one. The log mark mark_ is shared by
 * MarkLog and LogHolds, so later waits look only past it. The frame-view verbs read the view
 * afresh through SniffRows each time they run. A failing step logs, writes the log to the failure
 * path and closes the window, first abandoning any clone in progress.
 */
#include "caldrin/app/window_script.h"

#include <QTreeWidget>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "caldrin/app/caldrin_dlg.h"
#include "platform/ui/qt_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/program_log.h"
#include "toolkit/ui/sniff_box.h"

using namespace qx::toolkit;

namespace qx::caldrin {

using Bound = qx::platform::ScriptRunner::Bound;

// Maps each script verb to the member that runs it. kFirst marks the three wait verbs, whose first
// word is the bound; the members read what follows as step.rest.
const qx::platform::ScriptRunner::Verb<WindowScript> WindowScript::kVerbs[] = {
    {"save", Bound::kNone, &WindowScript::Save},
    {"load", Bound::kNone, &WindowScript::Load},
    {"compare", Bound::kNone, &WindowScript::Compare},
    {"wait-stuck", Bound::kFirst, &WindowScript::WaitStuck},
    {"stop-cloning", Bound::kNone, &WindowScript::StopCloning},
    {"mark-log", Bound::kNone, &WindowScript::MarkLog},
    {"wait-sniff", Bound::kFirst, &WindowScript::WaitSniff},
    {"wait-sniff-all", Bound::kFirst, &WindowScript::WaitSniffAll},
    {"dump-sniff", Bound::kNone, &WindowScript::DumpSniff},
};

namespace {

// As a person finds the buttons: off while the module's values are not current.
constexpr const char* kValuesNotCurrent = "the button is off: the module's values are not current";

// The frame view's rows as they show: name, value and count, blanks cut.
std::vector<std::array<std::string, 3>> SniffRows(const QTreeWidget& view) {
    // One entry per top-level row, in view order; an empty view gives an empty vector.
    std::vector<std::array<std::string, 3>> rows;
    for (int r = 0; r < view.topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = view.topLevelItem(r);
        // Name and value are trimmed, but the count in column 2 is kept exactly as shown.
        rows.push_back({platform::FromQString(row->text(0).trimmed()),
                        platform::FromQString(row->text(1).trimmed()),
                        platform::FromQString(row->text(2))});
    }
    return rows;
}

}  // namespace

// Returns nullptr when LinesFrom yields no lines. Otherwise the failure path is the variable's
// value plus ".failed", so "a.script" becomes "a.script.failed".
std::unique_ptr<WindowScript> WindowScript::FromEnvironment(
    CaldrinDlg& dialog, std::function<void(std::string)> answerFile) {
    auto lines = qx::platform::ScriptRunner::LinesFrom(kVariable);
    if (!lines) {
        return nullptr;
    }
    return std::make_unique<WindowScript>(dialog, std::move(*lines), std::move(answerFile),
                                          std::string(std::getenv(kVariable)) + ".failed");
}

// runner_ is declared last, so dialog_, answerFile_ and failedPath_ are set before the runner
// receives *this. The script does not run until Start is called.
WindowScript::WindowScript(CaldrinDlg& dialog, std::vector<std::string> lines,
                           std::function<void(std::string)> answerFile, std::string failedPath)
    : dialog_(dialog),
      answerFile_(std::move(answerFile)),
      failedPath_(std::move(failedPath)),
      runner_(nullptr, std::move(lines), *this) {
    runner_.Add(*this, kVerbs);
}

// Walks each list row depth-first and returns the first item whose title matches, in row order,
// then pre-order; with duplicate titles the earliest wins. It takes no lock itself: ValueOf and
// SetValue hold LockModel around it.
Datum* WindowScript::Find(const std::string& title) const {
    std::function<Datum*(Datum*, int)> walk = [&](Datum* d, int depth) -> Datum* {
        if (d->GetTitle() == title) {
            return d;
        }
        // Items at depth 9 are still compared, but their children are not visited, so the walk
        // never goes below depth 9.
        if (depth > 8) {
            return nullptr;
        }
        for (Datum* c : d->GetChildren()) {
            if (Datum* hit = walk(c, depth + 1)) {
                return hit;
            }
        }
        return nullptr;
    };
    ItemList& list = dialog_.list();
    for (int r = 0; r < list.RowCount(); ++r) {
        if (Datum* hit = walk(list.RowItem(r), 0)) {
            return hit;
        }
    }
    return nullptr;
}

// Order: standard error, then the log, then the file, then the close. The file always ends with
// the failure line, whatever LogLines already held.
void WindowScript::Failed(const std::string& why) {
    qx::platform::ScriptRunner::Complain("Caldrin", why);
    Globals().Log("SCRIPT FAILED: " + why);
    if (!failedPath_.empty()) {
        // The test reads this while the window is still closing.
        std::vector<std::string> lines = LogLines();
        lines.push_back("SCRIPT FAILED: " + why);
        qx::platform::ScriptRunner::WriteLines(failedPath_, lines);
    }
    StopCloneAndClose();
}

// A current_stage of 0 or more is the loading state that the close would otherwise ask about.
void WindowScript::StopCloneAndClose() {
    // A script has no hand for the close's question: a clone still loading
    // is stopped as Stop Cloning does, then the window closes.
    if (dialog_.list().current_stage() >= 0) {
        dialog_.list().AbandonCloning();
    }
    dialog_.reject();
}

QWidget* WindowScript::Shown() {
    return &dialog_;
}

std::optional<std::vector<std::string>> WindowScript::Log() {
    return LogLines();
}

// Searches only from mark_ onward, and a hit moves the mark just past it, so the same line never
// satisfies two waits. For example, with mark 5 and a match at index 6, the mark becomes 7.
bool WindowScript::LogHolds(const std::string& text) {
    const auto lines = LogLines();
    // A log shorter than the mark restarts the search from its first line.
    if (lines.size() < mark_) {
        mark_ = 0;  // the log was emptied
    }
    for (std::size_t i = mark_; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) {
            mark_ = i + 1;
            return true;
        }
    }
    return false;
}

void WindowScript::Close() {
    StopCloneAndClose();
}

// The lock covers both the lookup and FormatValue; a title with no item gives nullopt.
std::optional<std::string> WindowScript::ValueOf(const std::string& title) {
    auto lock = LockModel();
    const Datum* item = Find(title);
    return item != nullptr ? std::optional(item->FormatValue()) : std::nullopt;
}

// Returns whatever TakeTypedOrSayWhyNot returns, or "no row TITLE" when no item has that title.
std::string WindowScript::SetValue(const std::string& title, const std::string& text) {
    Datum* item = nullptr;
    {
        auto lock = LockModel();
        item = Find(title);
    }
    return item != nullptr ? ItemList::TakeTypedOrSayWhyNot(item, text) : "no row " + title;
}

// The path is handed to answerFile_ before OnSaveRequested, so it is waiting for the file dialog
// the save opens.
bool WindowScript::Save(const Step& step) {
    if (!dialog_.ValuesCurrent()) {
        return step.Fail(kValuesNotCurrent);
    }
    // As the button does: refused while a clone loads or a compare runs.
    answerFile_(step.rest);
    dialog_.list().OnSaveRequested();
    return true;
}

// Same order as Save: answer the file dialog first, then start the clone.
bool WindowScript::Load(const Step& step) {
    if (!dialog_.ValuesCurrent()) {
        return step.Fail(kValuesNotCurrent);
    }
    answerFile_(step.rest);
    dialog_.list().StartClone(true);
    return true;
}

// Unlike save and load, compare sets the clone input path directly and does not go through
// answerFile_.
bool WindowScript::Compare(const Step& step) {
    if (!dialog_.ValuesCurrent()) {
        return step.Fail(kValuesNotCurrent);
    }
    dialog_.list().set_clone_input_path(step.rest);
    dialog_.list().OnCompareRequested(false);
    return true;
}

// The condition is read when the step runs; step.Until decides whether to keep waiting within the
// bound.
bool WindowScript::WaitStuck(const Step& step) {
    return step.Until(dialog_.list().stuck_dialog_shown(), step.line + ": not seen");
}

bool WindowScript::StopCloning(const Step&) {
    dialog_.list().AbandonCloning();  // as the "Stop Cloning" button does
    return true;
}

// Sets the mark at the log's current length, so only lines logged afterward can satisfy wait-log.
bool WindowScript::MarkLog(const Step&) {
    mark_ = LogLines().size();
    return true;
}

// "Temp=N/D" waits for row "Temp" to show "N/D". Without an '=', the whole rest is the name and
// the expected text is empty.
bool WindowScript::WaitSniff(const Step& step) {
    const std::size_t eq = step.rest.find('=');
    const std::string name = step.rest.substr(0, eq);
    const std::string text = eq == std::string::npos ? std::string() : step.rest.substr(eq + 1);
    std::string shown = "(no such row)";
    // The first row with that name wins; if none has it, the message reports "(no such row)".
    for (const auto& row : SniffRows(*dialog_.sniffView())) {
        if (row[0] == name) {
            shown = row[1];
            break;
        }
    }
    return step.Until(shown == text, name + " shows \"" + shown + "\", not \"" + text + "\"");
}

// Succeeds only when there is at least one row and every value equals step.rest; the message names
// the first row that differs.
bool WindowScript::WaitSniffAll(const Step& step) {
    std::string other;  // the first row that shows something else
    bool any = false;
    for (const auto& row : SniffRows(*dialog_.sniffView())) {
        any = true;
        if (other.empty() && row[1] != step.rest) {
            other = row[0] + " shows \"" + row[1] + "\"";
        }
    }
    return step.Until(any && other.empty(),
                      any ? other + ", not \"" + step.rest + "\"" : "the frame view has no rows");
}

// Each row becomes "NAME=VALUE COUNT", so ("Temp", "N/D", "3") gives "Temp=N/D 3". The step fails
// if WriteLines reports the file could not be written.
bool WindowScript::DumpSniff(const Step& step) {
    std::vector<std::string> lines;
    for (const auto& row : SniffRows(*dialog_.sniffView())) {
        lines.push_back(row[0] + "=" + row[1] + " " + row[2]);
    }
    if (!qx::platform::ScriptRunner::WriteLines(step.rest, lines)) {
        return step.Fail("cannot write " + step.rest);
    }
    return true;
}

}  // namespace qx::caldrin
