#include "brisel/app/window_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "brisel/app/main_window.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace {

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

}  // namespace

void BriselScript::StartFromEnvironment(CBriselDlg& window) {
    auto lines = qx::platform::ScriptRunner::LinesFrom("QX_BRISEL_SCRIPT");
    if (!lines) {
        return;
    }
    auto script = std::make_shared<BriselScript>(BriselScript(window));
    script->runner_ = new qx::platform::ScriptRunner(
        &window, std::move(*lines),
        [script](const std::string& line, qint64 waitedMs) { return script->Run(line, waitedMs); },
        [&window](const std::string& why) {
            qx::platform::ScriptRunner::Complain("Brisel", why);
            window.BeginExit();
        });
    script->runner_->Start();
}

BriselScript::BriselScript(CBriselDlg& window) : window_(window), current_(&window) {}

QWidget& BriselScript::Current() const {
    return current_ != nullptr ? *current_ : static_cast<QWidget&>(window_);
}

bool BriselScript::Run(const std::string& line, qint64 waitedMs) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    const auto fail = [this](const std::string& why) {
        runner_->Fail(why);
        return false;
    };
    const auto waited = [&](int limit, const std::string& what) {
        return waitedMs > limit ? fail(what + " not seen after " + std::to_string(limit) + " ms")
                                : false;
    };
    // Commands that name a control take its id first; waits then their bound.
    int id = 0;
    int limit = 0;
    std::string rest;
    if (command == "open" || command == "press" || command == "type" || command == "wait-enabled" ||
        command == "wait-text" || command == "wait-checked") {
        words >> id;
    }
    if (command == "wait-enabled" || command == "wait-text" || command == "wait-checked" ||
        command == "wait-log") {
        words >> limit;
    }
    if (command == "answer" || command == "wait-file") {
        words >> rest >> limit;
    } else {
        std::getline(words >> std::ws, rest);
    }

    if (command == "open" || command == "press") {
        QWidget& in = command == "open" ? static_cast<QWidget&>(window_) : Current();
        auto* button = FindControlAs<QPushButton>(&in, id);
        if (button == nullptr || !button->isEnabled() || !button->isVisible()) {
            return fail("no button " + std::to_string(id) + " to press");
        }
        button->click();
        if (command == "open") {
            for (const auto& info : brisel::MainButtons()) {
                if (info.id == id && window_.dialog(info.button) != nullptr) {
                    current_ = window_.dialog(info.button);
                }
            }
        }
        return true;
    }
    if (command == "type") {
        auto* edit = FindControlAs<QLineEdit>(&Current(), id);
        if (edit == nullptr || edit->isReadOnly()) {
            return fail("no edit " + std::to_string(id) + " to type in");
        }
        edit->setText(ToQString(rest));
        return true;
    }
    if (command == "close") {
        // What a click on the dialog's Done does, its own handler included;
        // a dialog without an enabled Done closes as Esc closes it.
        if (auto* dialog = qobject_cast<QDialog*>(current_.data());
            dialog != nullptr && dialog != &window_) {
            auto* done = FindControlAs<QPushButton>(dialog, 1);
            if (done != nullptr && done->isEnabled() && done->isVisible()) {
                done->click();
            } else {
                dialog->reject();
            }
        }
        current_ = &window_;
        return true;
    }
    if (command == "wait-enabled") {
        auto* button = FindControlAs<QPushButton>(&window_, id);
        return (button != nullptr && button->isEnabled()) ||
               waited(limit, "button " + std::to_string(id) + " enabled");
    }
    if (command == "wait-text") {
        auto* edit = FindControlAs<QLineEdit>(&Current(), id);
        const std::string shown = edit != nullptr ? FromQString(edit->text().trimmed()) : "";
        return (edit != nullptr && shown == rest) ||
               waited(limit, "\"" + rest + "\" in " + std::to_string(id) + " (it shows \"" + shown +
                                 "\")");
    }
    if (command == "wait-checked") {
        auto* box = FindControlAs<QCheckBox>(&Current(), id);
        return (box != nullptr && box->isChecked()) ||
               waited(limit, "check box " + std::to_string(id) + " ticked");
    }
    if (command == "wait-log") {
        for (int i = 0; i < window_.log()->count(); ++i) {
            if (FromQString(window_.log()->item(i)->text()).find(rest) != std::string::npos) {
                return true;
            }
        }
        return waited(limit, "\"" + rest + "\" in the log");
    }
    if (command == "answer") {
        const auto wanted = BoxButton(rest);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->button(wanted) != nullptr) {
            box->button(wanted)->click();
            return true;
        }
        return waited(limit, "a box with " + rest);
    }
    if (command == "wait-file") {
        return std::filesystem::exists(rest) || waited(limit, rest);
    }
    if (command == "dump-log") {
        std::ofstream out(rest, std::ios::binary);
        for (int i = 0; i < window_.log()->count(); ++i) {
            out << FromQString(window_.log()->item(i)->text()) << '\n';
        }
        return true;
    }
    if (command == "grab") {
        if (!Current().grab().save(PathToQString(rest), "PNG")) {
            return fail("cannot write " + rest);
        }
        return true;
    }
    if (command == "done") {
        window_.BeginExit();
        return true;
    }
    return fail("unknown command: " + line);
}
