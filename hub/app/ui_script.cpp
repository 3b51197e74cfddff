#include "hub/app/ui_script.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "hub/app/list_boxes.h"
#include "hub/app/quexarion_dlg.h"
#include "hub/app/script_dlg.h"
#include "hub/core/headless_view.h"
#include "hub/core/hub_context.h"
#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace {

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    return static_cast<bool>(out.flush());
}

// "MS TEXT" of the waiting commands.
std::pair<long, std::string> LimitAndText(const std::string& rest) {
    std::istringstream words(rest);
    long limit = 0;
    words >> limit;
    std::string text;
    std::getline(words >> std::ws, text);
    return {limit, text};
}

// The window on top: a modal one, else the active one, else `fallback`.
QWidget* TopWindow(QWidget* fallback) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return fallback;
}

// One key as a person presses it: \n, \t, \e and \\ stand for Enter, Tab,
// Escape and a backslash.
struct Key {
    int code;
    QString text;
};
std::vector<Key> KeysOf(const std::string& text) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            switch (text[++i]) {
                case 'n':
                    keys.push_back({Qt::Key_Return, QStringLiteral("\r")});
                    continue;
                case 't':
                    keys.push_back({Qt::Key_Tab, QStringLiteral("\t")});
                    continue;
                case 'e':
                    keys.push_back({Qt::Key_Escape, QString(QChar(0x1B))});
                    continue;
                case '\\':
                    break;
                default:
                    --i;  // a backslash of its own
                    break;
            }
        }
        const QString character = ToQString(std::string_view(&text[i], 1));
        const QChar upper = character.isEmpty() ? QChar() : character[0].toUpper();
        const int code = upper.unicode() >= 0x20 && upper.unicode() < 0x7F ? int{upper.unicode()}
                                                                           : int{Qt::Key_unknown};
        keys.push_back({code, character});
    }
    return keys;
}

}  // namespace

UiScript* UiScript::FromEnvironment(CQuexarionDlg& window, HubContext& context) {
    std::optional<std::vector<std::string>> lines =
        qx::platform::ScriptRunner::LinesFrom("QX_UI_SCRIPT");
    if (!lines) {
        return nullptr;
    }
    return new UiScript(window, context, std::move(*lines));
}

UiScript::UiScript(CQuexarionDlg& window, HubContext& context, std::vector<std::string> lines)
    : QObject(&window),
      window_(window),
      context_(context),
      runner_(new qx::platform::ScriptRunner(
          this, std::move(lines),
          [this](const std::string& line, qint64 waitedMs) { return Run(line, waitedMs); },
          [this](const std::string& why) {
              std::fprintf(stderr, "Quexarion: window script: %s\n", why.c_str());
              std::fflush(stderr);
              window_.close();
          })) {}

void UiScript::Later(std::function<void()> action) {
    // After the posted action, which may open a modal window whose event
    // loop then runs the next lines.
    runner_->ContinueLater();
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

bool UiScript::WaitFor(bool ready, qint64 waitedMs, long limitMs, const std::string& what) {
    if (ready) {
        return true;
    }
    if (waitedMs > limitMs) {
        Fail(qx::platform::StrPrintf("%s after %ld ms", what.c_str(), limitMs));
    }
    return false;
}

bool UiScript::Press(QAbstractButton* button, const std::string& what) {
    if (button == nullptr || !button->isEnabled()) {
        Fail("no " + what + " to press");
        return false;
    }
    Later([button = QPointer<QAbstractButton>(button)] {
        if (button) {
            button->click();
        }
    });
    return true;
}

ScriptDlg* UiScript::Script() {
    ScriptDlg* script = window_.scriptWindow();
    if (script == nullptr) {
        Fail("no script window");
    }
    return script;
}

bool UiScript::ScriptCommand(const std::string& command, const std::string& rest, qint64 waitedMs,
                             bool* handled) {
    *handled = true;
    if (command == "wait-script") {
        std::istringstream words(rest);
        std::string state;
        long limit = 0;
        words >> state >> limit;
        const bool open = window_.scriptWindow() != nullptr;
        return WaitFor(state == "open" ? open : !open, waitedMs, limit,
                       "script window not " + state);
    }
    if (command == "wait-status") {
        const auto [limit, text] = LimitAndText(rest);
        ScriptDlg* script = window_.scriptWindow();
        auto* status =
            script == nullptr ? nullptr : FindControlAs<QLineEdit>(script, ScriptDlg::kStatus);
        const std::string shown = status == nullptr ? std::string() : FromQString(status->text());
        return WaitFor(status != nullptr && shown.find(text) != std::string::npos, waitedMs, limit,
                       "script status \"" + shown + "\", not \"" + text + "\",");
    }
    if (command == "wait-log") {
        const auto [limit, text] = LimitAndText(rest);
        bool found = false;
        if (ScriptDlg* script = window_.scriptWindow()) {
            for (const std::string& line : script->engine().logLines()) {
                found = found || line.find(text) != std::string::npos;
            }
        }
        return WaitFor(found, waitedMs, limit, "no \"" + text + "\" in the script's log");
    }
    if (command == "script-press") {
        ScriptDlg* script = Script();
        if (script == nullptr) {
            return false;
        }
        return Press(FindControlAs<QPushButton>(script, std::atoi(rest.c_str())),
                     "script window button " + rest);
    }
    if (command == "dump-log" || command == "dump-vars") {
        ScriptDlg* script = Script();
        if (script == nullptr) {
            return false;
        }
        std::vector<std::string> lines;
        if (command == "dump-log") {
            lines = script->engine().logLines();
        } else if (auto* rows = FindControlAs<QListWidget>(script, ScriptDlg::kVariables)) {
            for (int i = 0; i < rows->count(); ++i) {
                lines.push_back(FromQString(rows->item(i)->text()));
            }
        }
        if (!WriteLines(rest, lines)) {
            Fail("cannot write " + rest);
            return false;
        }
        return true;
    }
    *handled = false;
    return true;
}

bool UiScript::Run(const std::string& line, qint64 waitedMs) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (command.empty() || command[0] == '#') {
        return true;
    }
    DeviceListBox* devices = window_.deviceListBox();
    bool handled = false;
    const bool result = ScriptCommand(command, rest, waitedMs, &handled);
    if (handled) {
        return result;
    }

    if (command == "wait-rows") {
        int rows = 0;
        int limit = 0;
        std::istringstream(rest) >> rows >> limit;
        if (devices->count() >= rows) {
            return true;
        }
        if (waitedMs > limit) {
            Fail(qx::platform::StrPrintf("%d rows after %d ms, not %d", devices->count(), limit,
                                         rows));
        }
        return false;
    }
    if (command == "wait") {
        return waitedMs >= std::atoi(rest.c_str());
    }
    if (command == "dump-rows") {
        std::vector<RVCDevice> rows;
        for (int i = 0; i < devices->count(); ++i) {
            rows.push_back(*devices->DeviceAt(i));
        }
        std::ofstream(rest, std::ios::binary)
            << DeviceRowsText(rows, context_.deviceList().TakeSnapshot());
        return true;
    }
    if (command == "select") {
        const int address = std::atoi(rest.c_str());
        for (int i = 0; i < devices->count(); ++i) {
            if (devices->DeviceAt(i)->defaultSourceAddress == address) {
                devices->setCurrentRow(i);
                return true;
            }
        }
        Fail("no device with default source address " + rest);
        return false;
    }
    if (command == "press") {
        const int id = std::atoi(rest.c_str());
        auto* button = FindControlAs<QPushButton>(TopWindow(&window_), id);
        if (button == nullptr) {
            button = FindControlAs<QPushButton>(&window_, id);
        }
        return Press(button, "button " + rest);
    }
    if (command == "menu") {
        window_.UpdateMenuStates();
        QAction* item = window_.MenuItem(std::atoi(rest.c_str()));
        if (item == nullptr || !item->isEnabled()) {
            Fail("no menu item " + rest + " to choose");
            return false;
        }
        Later([item = QPointer<QAction>(item)] {
            if (item) {
                item->trigger();
            }
        });
        return true;
    }
    if (command == "type") {
        QWidget* top = TopWindow(&window_);
        QWidget* target = top->focusWidget() != nullptr ? top->focusWidget() : top;
        for (const Key& key : KeysOf(rest)) {
            QKeyEvent press(QEvent::KeyPress, key.code, Qt::NoModifier, key.text);
            QKeyEvent release(QEvent::KeyRelease, key.code, Qt::NoModifier, key.text);
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
        return true;
    }
    if (command == "box") {
        const auto [limit, text] = LimitAndText(rest);
        QMessageBox* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() &&
                FromQString(box->text()).find(text) != std::string::npos) {
                found = box;
            }
        }
        if (!WaitFor(found != nullptr, waitedMs, limit, "no box with \"" + text + "\"")) {
            return false;
        }
        QAbstractButton* button = found->defaultButton();
        if (button == nullptr && !found->buttons().isEmpty()) {
            button = found->buttons().front();
        }
        Later([box = QPointer<QMessageBox>(found), button = QPointer<QAbstractButton>(button)] {
            if (button) {
                button->click();
            } else if (box) {
                box->reject();
            }
        });
        return true;
    }
    if (command == "grab") {
        if (!window_.grab().save(PathToQString(rest), "PNG")) {
            Fail("cannot write " + rest);
            return false;
        }
        return true;
    }
    if (command == "fail") {
        Fail(rest);
        return false;
    }
    if (command == "close") {
        Later([this] { window_.close(); });
        return true;
    }
    Fail("unknown command: " + line);
    return false;
}
