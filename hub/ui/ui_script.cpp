/*
 * Runs the window script named by the environment. FromEnvironment reads every line at once, and
 * Start arms a zero-delay timer so the first line runs from the event loop. Next runs lines in
 * order until one returns false, then re-arms the single-shot timer for kPollMs to try that line
 * again, unless the script has failed. waitingSince_ holds when the current line first ran and is
 * cleared each time a line finishes. Fail sets failed_, prints to standard error and closes the
 * window, after which Next runs no more lines.
 */
#include "hub/ui/ui_script.h"

#include <QDateTime>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hub/app/headless_view.h"
#include "hub/app/hub_context.h"
#include "hub/ui/list_boxes.h"
#include "hub/ui/quexarion_dlg.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_text.h"
#include "platform/text.h"

namespace {

// How often, in milliseconds, a waiting command is tried again.
constexpr int kPollMs = 20;

}  // namespace

UiScript* UiScript::FromEnvironment(CQuexarionDlg& window, HubContext& context) {
    const char* path = std::getenv("QX_UI_SCRIPT");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines = qx::platform::SplitLines(text.str());
    // An unreadable file becomes a one-line script whose fail command stops the hub with the path
    // named.
    if (!in) {
        lines = {std::string("fail cannot read ") + path};  // ends the hub at once
    }
    // The constructor makes the window the QObject parent, so Qt deletes the script with the
    // window.
    return new UiScript(window, context, std::move(lines));
}

UiScript::UiScript(CQuexarionDlg& window, HubContext& context, std::vector<std::string> lines)
    : QObject(&window), window_(window), context_(context), lines_(std::move(lines)) {
    // Single-shot, so the timer fires again only when Next re-arms it for a waiting line; after
    // the last line nothing is scheduled.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Next(); });
}

void UiScript::Start() {
    timer_.start(0);
}

void UiScript::Next() {
    while (!failed_ && next_ < lines_.size()) {
        const std::string& line = lines_[next_];
        if (!Run(line)) {
            if (!failed_) {
                timer_.start(kPollMs);
            }
            return;
        }
        // Clearing the mark makes the next line's wait start from its own first try.
        waitingSince_ = -1;
        ++next_;
    }
}

void UiScript::Fail(const std::string& why) {
    failed_ = true;
    std::fprintf(stderr, "Quexarion: window script: %s\n", why.c_str());
    std::fflush(stderr);
    window_.close();
}

bool UiScript::Run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    // Blank and # lines pass at once without starting the wait clock.
    if (command.empty() || command[0] == '#') {
        return true;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first try of a line starts its clock; later polls of the same line keep it.
    if (waitingSince_ < 0) {
        waitingSince_ = now;
    }
    DeviceListBox* devices = window_.deviceListBox();

    if (command == "wait-rows") {
        int rows = 0;
        int limit = 0;
        // "wait-rows 3 5000" passes once the list shows 3 or more rows and fails after more than
        // 5000 ms; a missing number stays 0, so bare "wait-rows" passes at once.
        std::istringstream(rest) >> rows >> limit;
        if (devices->count() >= rows) {
            return true;
        }
        if (now - waitingSince_ > limit) {
            Fail(qx::platform::StrPrintf("%d rows after %d ms, not %d", devices->count(), limit,
                                         rows));
        }
        return false;
    }
    if (command == "wait") {
        // "wait 200" keeps returning false until 200 ms have passed since the line's first try; a
        // non-number reads as 0 and passes at once.
        return now - waitingSince_ >= std::atoi(rest.c_str());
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
            // The first matching row in list order is selected.
            if (devices->DeviceAt(i)->defaultSourceAddress == address) {
                devices->setCurrentRow(i);
                return true;
            }
        }
        Fail("no device with default source address " + rest);
        return false;
    }
    if (command == "press") {
        auto* button = FindControlAs<QPushButton>(&window_, std::atoi(rest.c_str()));
        // A disabled button counts the same as a missing one, since a person could not press it
        // either.
        if (button == nullptr || !button->isEnabled()) {
            Fail("no button " + rest + " to press");
            return false;
        }
        button->click();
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
        // Returns true, so Next goes on to any lines that follow in the same pass.
        window_.close();
        return true;
    }
    Fail("unknown command: " + line);
    return false;
}
