/*
 * Routes formatted and raw text to whichever ConsoleSink is attached, under one mutex so sends
 * never interleave; Printf tests the atomic flag first to skip formatting when nothing listens.
 */
#include "hub/bus/console_output.h"

#include <cstdarg>
#include <string>

#include "platform/text.h"

namespace qx::hub {

void ConsoleOutput::Attach(ConsoleSink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
    attached_.store(sink != nullptr, std::memory_order_release);
}

int ConsoleOutput::Printf(const char* format, ...) {
    if (!attached()) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    const std::string text = qx::platform::StrVPrintf(format, args);
    va_end(args);
    return Write(text);
}

int ConsoleOutput::Write(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again: the sink may detach between Printf's flag test and this lock.
    if (sink_ == nullptr) {
        return 0;
    }
    sink_->Send(text);
    return static_cast<int>(text.size());
}

}  // namespace qx::hub
