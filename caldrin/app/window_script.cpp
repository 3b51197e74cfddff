#include "caldrin/app/window_script.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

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

WindowScript::WindowScript(CaldrinDlg& dialog, std::vector<std::string> lines,
                           std::function<void(std::string)> answerFile)
    : dialog_(dialog), lines_(std::move(lines)), answerFile_(std::move(answerFile)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
}

std::vector<std::string> WindowScript::Load(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

void WindowScript::Start() {
    timer_.start(50);
}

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

void WindowScript::Fail(const std::string& line) {
    Globals().Log("SCRIPT FAILED: " + line);
    if (const char* path = std::getenv("QX_CALDRIN_SCRIPT")) {
        std::ofstream out(std::string(path) + ".failed", std::ios::binary);
        for (const auto& l : LogLines()) {
            out << l << '\n';
        }
        out << "SCRIPT FAILED: " << line << '\n';
    }
    timer_.stop();
    dialog_.reject();
}

void WindowScript::Step() {
    while (next_ < lines_.size()) {
        const std::string& line = lines_[next_];
        if (!Run(line)) {
            if (std::chrono::steady_clock::now() > deadline_) {
                Fail(line);
            }
            return;
        }
        waiting_ = false;
        ++next_;
    }
    timer_.stop();
}

bool WindowScript::Run(const std::string& line) {
    const auto [word, rest] = Split(line);
    auto wait = [&](int ms) {
        if (!waiting_) {
            waiting_ = true;
            deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        }
        return false;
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
            Fail(line);
            return false;
        }
        return true;
    }
    if (word == "save") {
        dialog_.list().set_clone_output_path(rest);
        dialog_.list().SetSaveRequest(2);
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
    Fail(line);
    return false;
}

}  // namespace caldrin
