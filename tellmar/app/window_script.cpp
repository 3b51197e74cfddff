#include "tellmar/app/window_script.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ui/qt_text.h"
#include "tellmar/app/tellmar_dlg.h"
#include "tellmar/app/terminal_box.h"
#include "toolkit/link/hub_connection.h"

namespace tellmar {

namespace {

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
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&target, &release);
}

}  // namespace

WindowScript* WindowScript::FromEnvironment(CTellmarDlg& window) {
    auto lines = qx::platform::ScriptRunner::LinesFrom("QX_TELLMAR_SCRIPT");
    if (!lines) {
        return nullptr;
    }
    return new WindowScript(window, std::move(*lines));
}

WindowScript::WindowScript(CTellmarDlg& window, std::vector<std::string> lines)
    : QObject(&window),
      window_(window),
      runner_(new qx::platform::ScriptRunner(
          this, std::move(lines),
          [this](const std::string& line, qint64 waitedMs) { return Run(line, waitedMs); },
          [this](const std::string& why) {
              qx::platform::ScriptRunner::Complain("Tellmar", why);
              window_.reject();
          })) {}

bool WindowScript::Run(const std::string& line, qint64 waitedMs) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    TerminalBox& box = *window_.terminal();
    if (command == "type") {
        for (QChar c : ToQString(Unescape(rest))) {
            const int key = c == QLatin1Char('\r') ? int(Qt::Key_Return) : c.toUpper().unicode();
            Press(box, key, QString(c));
        }
        return true;
    }
    if (command == "enter") {
        Press(box, Qt::Key_Return, QStringLiteral("\r"));
        return true;
    }
    if (command == "check") {
        auto* check = window_.findChild<QCheckBox*>(QString::fromStdString(rest));
        if (check == nullptr || !check->isEnabled()) {
            Fail("no check box " + rest);
            return false;
        }
        check->click();
        return true;
    }
    if (command == "log-path") {
        auto* path = window_.findChild<QLineEdit*>(QString::number(CTellmarDlg::kLogPath));
        if (path == nullptr || !path->isEnabled()) {
            Fail("the log path cannot be changed");
            return false;
        }
        path->setText(PathToQString(rest));
        return true;
    }
    if (command == "wait-connected") {
        HubConnection* hub = window_.hub();
        if (hub != nullptr && hub->state() == HubConnection::kConnected) {
            return true;
        }
        if (waitedMs > std::atoi(rest.c_str())) {
            Fail("not connected to the hub after " + rest + " ms");
        }
        return false;
    }
    if (command == "wait-text") {
        const std::size_t blank = rest.rfind(' ');
        const std::string wanted = Unescape(rest.substr(0, blank));
        const int limit = blank == std::string::npos ? 0 : std::atoi(rest.c_str() + blank + 1);
        if (FromQString(box.toPlainText()).find(wanted) != std::string::npos) {
            return true;
        }
        if (waitedMs > limit) {
            Fail("no \"" + rest.substr(0, blank) + "\" after " + std::to_string(limit) + " ms");
        }
        return false;
    }
    if (command == "dump-text") {
        std::ofstream(rest, std::ios::binary) << FromQString(box.toPlainText());
        return true;
    }
    if (command == "grab") {
        if (!window_.grab().save(PathToQString(rest), "PNG")) {
            Fail("cannot write " + rest);
            return false;
        }
        return true;
    }
    if (command == "ok") {
        window_.accept();
        return true;
    }
    Fail("unknown command: " + line);
    return false;
}

}  // namespace tellmar
