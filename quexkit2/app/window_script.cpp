#include "quexkit2/app/window_script.h"

#include <QAbstractButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/ui/dialog_units.h"
#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/core/module_definition.h"
#include "toolkit/link/tool_globals.h"
#include "toolkit/ui/program_log.h"

namespace quexkit2 {

namespace {

// "word rest": the first word and the text after the blank that ends it.
std::pair<std::string, std::string> Split(const std::string& text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        return {text, {}};
    }
    return {text.substr(0, blank), text.substr(blank + 1)};
}

std::pair<std::string, std::string> Pair(const std::string& text) {
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) {
        return {text, {}};
    }
    return {text.substr(0, bar), text.substr(bar + 1)};
}

bool LogHolds(const std::string& text) {
    for (const std::string& line : LogLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> ScriptFiles::Choose(const qx::platform::FileRequest&) {
    if (answers_.empty()) {
        return std::nullopt;
    }
    std::string path = std::move(answers_.front());
    answers_.pop_front();
    return path;
}

bool QuexkitScript::Wanted() {
    const char* path = std::getenv(kVariable);
    return path != nullptr && *path != '\0';
}

void QuexkitScript::Start(CQuexkit2Dlg& window, ScriptFiles& files) {
    auto lines = qx::platform::ScriptRunner::LinesFrom(kVariable);
    if (!lines) {
        return;
    }
    // Lives as long as the window: the runner is the window's child.
    auto* script = new QuexkitScript(window, files);
    script->runner_ = new qx::platform::ScriptRunner(
        &window, std::move(*lines),
        [script](const std::string& line, qint64 waited) { return script->Run(line, waited); },
        [&window](const std::string& why) {
            qx::platform::ScriptRunner::Complain("Quexkit2", why);
            for (const std::string& logged : LogLines()) {
                std::cerr << "  log: " << logged << '\n';
            }
            window.reject();
        });
    QObject::connect(script->runner_, &QObject::destroyed, [script] { delete script; });
    script->runner_->Start();
}

bool QuexkitScript::Run(const std::string& line, qint64 waitedMs) {
    const auto [command, rest] = Split(line);
    const auto bound = [&](const std::string& text) {
        const auto [ms, what] = Split(text);
        return std::pair<qint64, std::string>{std::atoll(ms.c_str()), what};
    };
    if (command == "file") {
        files_.Queue(rest);
        return true;
    }
    if (command == "press") {
        auto* button = FindControlAs<QAbstractButton>(&window_, std::atoi(rest.c_str()));
        if (button == nullptr || !button->isEnabled()) {
            runner_->Fail("no enabled button " + rest);
            return false;
        }
        button->click();
        return true;
    }
    if (command == "set") {
        const auto [title, text] = Pair(rest);
        auto lock = LockModel();
        Datum* item = window_.definition()->FindItem(DefinitionList::kSettings, title);
        if (item == nullptr || !item->SetFromText(text)) {
            runner_->Fail("cannot set " + rest);
        }
        return true;
    }
    if (command == "wait-value") {
        const auto [ms, pair] = bound(rest);
        const auto [title, text] = Pair(pair);
        std::string shown;
        {
            auto lock = LockModel();
            Datum* item = window_.definition()->FindItem(DefinitionList::kSettings, title);
            if (item == nullptr) {
                item = window_.definition()->FindItem(DefinitionList::kReport, title);
            }
            if (item != nullptr) {
                shown = item->FormatValue();
            }
        }
        if (shown == text) {
            return true;
        }
        if (waitedMs > ms) {
            runner_->Fail(title + " shows \"" + shown + "\", not \"" + text + "\"");
        }
        return false;
    }
    if (command == "wait-log" || command == "wait-file") {
        const auto [ms, what] = bound(rest);
        if (command == "wait-log" ? LogHolds(what) : std::filesystem::exists(what)) {
            return true;
        }
        if (waitedMs > ms) {
            runner_->Fail(line + ": not seen");
        }
        return false;
    }
    if (command == "dump-log") {
        std::ofstream out(rest, std::ios::binary);
        for (const std::string& logged : LogLines()) {
            out << logged << '\n';
        }
        return true;
    }
    if (command == "grab" || command == "grab-log") {
        QWidget* widget = &window_;
        if (command == "grab-log") {
            widget = window_.log_window();
        }
        if (widget == nullptr || !widget->grab().save(QString::fromStdString(rest), "PNG")) {
            runner_->Fail("cannot grab " + rest);
        }
        return true;
    }
    if (command == "done") {
        window_.reject();
        return true;
    }
    runner_->Fail("unknown command: " + line);
    return false;
}

}  // namespace quexkit2
