#include "tellmar/app/window_script.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/qt/qt_text.h"
#include "platform/text.h"
#include "tellmar/app/tellmar_dlg.h"
#include "tellmar/app/terminal_box.h"
#include "toolkit/link/hub_connection.h"

namespace tellmar {

namespace {

constexpr int kPollMs = 20;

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
    const char* path = std::getenv("QX_TELLMAR_SCRIPT");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines = qx::platform::SplitLines(text.str());
    if (!in) {
        lines = {std::string("fail cannot read ") + path};
    }
    return new WindowScript(window, std::move(lines));
}

WindowScript::WindowScript(CTellmarDlg& window, std::vector<std::string> lines)
    : QObject(&window), window_(window), lines_(std::move(lines)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Next(); });
}

void WindowScript::Start() {
    timer_.start(0);
}

void WindowScript::Next() {
    while (!failed_ && next_ < lines_.size()) {
        if (!Run(lines_[next_])) {
            if (!failed_) {
                timer_.start(kPollMs);
            }
            return;
        }
        waitingSince_ = -1;
        ++next_;
    }
}

void WindowScript::Fail(const std::string& why) {
    failed_ = true;
    std::fprintf(stderr, "Tellmar: window script: %s\n", why.c_str());
    std::fflush(stderr);
    window_.reject();
}

bool WindowScript::Run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (command.empty() || command[0] == '#') {
        return true;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (waitingSince_ < 0) {
        waitingSince_ = now;
    }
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
        if (now - waitingSince_ > std::atoi(rest.c_str())) {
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
        if (now - waitingSince_ > limit) {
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
