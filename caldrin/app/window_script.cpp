#include "caldrin/app/window_script.h"

#include <cstdlib>
#include <fstream>
#include <functional>

#include "caldrin/app/caldrin_dlg.h"
#include "toolkit/link/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/program_log.h"

namespace caldrin {
namespace {

// "WORD rest": the word and the rest after one blank.
std::pair<std::string, std::string> Split(const std::string& line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        return {line, ""};
    }
    return {line.substr(0, blank), line.substr(blank + 1)};
}

// "TEXT MS": the text and the bound at its end.
std::pair<std::string, int> WithBound(const std::string& rest) {
    const std::size_t blank = rest.rfind(' ');
    if (blank == std::string::npos) {
        return {rest, 10000};
    }
    return {rest.substr(0, blank), std::atoi(rest.c_str() + blank + 1)};
}

}  // namespace

std::unique_ptr<WindowScript> WindowScript::FromEnvironment(
    CaldrinDlg& dialog, std::function<void(std::string)> answerFile) {
    auto lines = qx::platform::ScriptRunner::LinesFrom(kVariable);
    if (!lines) {
        return nullptr;
    }
    return std::make_unique<WindowScript>(dialog, std::move(*lines), std::move(answerFile),
                                          std::string(std::getenv(kVariable)) + ".failed");
}

WindowScript::WindowScript(CaldrinDlg& dialog, std::vector<std::string> lines,
                           std::function<void(std::string)> answerFile, std::string failedPath)
    : dialog_(dialog),
      answerFile_(std::move(answerFile)),
      failedPath_(std::move(failedPath)),
      runner_(
          nullptr, std::move(lines),
          [this](const std::string& line, qint64 waitedMs) { return Run(line, waitedMs); },
          [this](const std::string& why) { Failed(why); }) {}

Datum* WindowScript::Find(const std::string& title) const {
    std::function<Datum*(Datum*, int)> walk = [&](Datum* d, int depth) -> Datum* {
        if (d->GetTitle() == title) {
            return d;
        }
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

void WindowScript::Failed(const std::string& why) {
    qx::platform::ScriptRunner::Complain("Caldrin", why);
    Globals().Log("SCRIPT FAILED: " + why);
    if (!failedPath_.empty()) {
        // The test reads this while the window is still closing.
        std::ofstream out(failedPath_, std::ios::binary);
        for (const auto& l : LogLines()) {
            out << l << '\n';
        }
        out << "SCRIPT FAILED: " << why << '\n';
    }
    dialog_.reject();
}

bool WindowScript::Run(const std::string& line, qint64 waitedMs) {
    const auto [word, rest] = Split(line);
    const auto fail = [&](const std::string& why) {
        runner_.Fail(why);
        return false;
    };
    // Not yet; a failure once `ms` have gone by.
    const auto wait = [&](int ms) {
        return waitedMs > ms ? fail(line + ": not seen after " + std::to_string(ms) + " ms")
                             : false;
    };
    if (word == "wait-value") {
        const auto [pair, ms] = WithBound(rest);
        const std::size_t eq = pair.find('=');
        auto lock = LockModel();
        Datum* item = Find(pair.substr(0, eq));
        if (item != nullptr && item->FormatValue() == pair.substr(eq + 1)) {
            return true;
        }
        return wait(ms);
    }
    if (word == "set") {
        const std::size_t eq = rest.find('=');
        auto lock = LockModel();
        Datum* item = Find(rest.substr(0, eq));
        if (item == nullptr || !item->SetFromText(rest.substr(eq + 1))) {
            return fail("cannot " + line);
        }
        return true;
    }
    if (word == "save") {
        // As the button does: refused while a clone loads or a compare runs.
        answerFile_(rest);
        dialog_.list().OnSaveRequested();
        return true;
    }
    if (word == "load") {
        answerFile_(rest);
        dialog_.list().StartClone(true);
        return true;
    }
    if (word == "compare") {
        dialog_.list().set_clone_input_path(rest);
        dialog_.list().OnCompareRequested(false);
        return true;
    }
    if (word == "wait-stuck") {
        if (dialog_.list().stuck_dialog_shown()) {
            return true;
        }
        return wait(std::stoi(rest));
    }
    if (word == "stop-cloning") {
        dialog_.list().AbandonCloning();  // as the "Stop Cloning" button does
        return true;
    }
    if (word == "mark-log") {
        mark_ = LogLines().size();
        return true;
    }
    if (word == "wait-log") {
        const auto [text, ms] = WithBound(rest);
        const auto lines = LogLines();
        if (lines.size() < mark_) {
            mark_ = 0;  // the log was emptied
        }
        for (std::size_t i = mark_; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) {
                mark_ = i + 1;
                return true;
            }
        }
        return wait(ms);
    }
    if (word == "wait-file") {
        const auto [path, ms] = WithBound(rest);
        if (std::ifstream(path).good()) {
            return true;
        }
        return wait(ms);
    }
    if (word == "dump-log") {
        std::ofstream out(rest, std::ios::binary);
        for (const auto& l : LogLines()) {
            out << l << '\n';
        }
        return true;
    }
    if (word == "quit") {
        dialog_.reject();
        return true;
    }
    return fail("unknown command: " + line);
}

}  // namespace caldrin
