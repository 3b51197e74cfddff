#include "platform/ui/window_script.h"

#include <QDateTime>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace {

constexpr int kPollMs = 20;

}  // namespace

namespace qx::platform {

std::optional<std::vector<std::string>> ScriptRunner::LinesFrom(const char* variable) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        return std::vector<std::string>{std::string("fail cannot read ") + path};
    }
    return SplitLines(text.str());
}

ScriptRunner::ScriptRunner(QObject* parent, std::vector<std::string> lines, Command run,
                           Failure fail)
    : QObject(parent), lines_(std::move(lines)), run_(std::move(run)), fail_(std::move(fail)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Next(); });
}

void ScriptRunner::Start() {
    timer_.start(0);
}

void ScriptRunner::Fail(const std::string& why) {
    if (!failed_) {
        failed_ = true;
        fail_(why);
    }
}

void ScriptRunner::Complain(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: window script: %s\n", program, why.c_str());
    std::fflush(stderr);
}

bool ScriptRunner::Skipped(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == '#';
}

void ScriptRunner::Next() {
    while (!failed_ && next_ < lines_.size()) {
        const std::string& line = lines_[next_];
        if (Skipped(line)) {
            ++next_;
            continue;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (waitingSince_ < 0) {
            waitingSince_ = now;
        }
        if (!run_(line, now - waitingSince_)) {
            if (!failed_) {
                timer_.start(kPollMs);
            }
            return;
        }
        waitingSince_ = -1;
        ++next_;
        if (continueLater_) {
            continueLater_ = false;
            QMetaObject::invokeMethod(
                this, [this] { Next(); }, Qt::QueuedConnection);
            return;
        }
    }
}

}  // namespace qx::platform
