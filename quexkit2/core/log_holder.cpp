/*
 * Keeps the log lines written before any log window attaches, capped by total characters, and
 * replays them to every window that attaches; once one has attached, lines written with no window
 * open are dropped.
 */
#include "quexkit2/core/log_holder.h"

namespace qx::quexkit2 {

using qx::toolkit::LogSink;

void LogHolder::AppendLogLine(const std::string& line) {
    if (window_ != nullptr) {
        window_->AppendLogLine(line);
        return;
    }
    if (ever_attached_) {
        return;
    }
    held_.push_back(line);
    held_characters_ += line.size();
    // Drops the oldest lines first, but always keeps the newest line, even one longer than
    // kHeldCharacters.
    while (held_characters_ > kHeldCharacters && held_.size() > 1) {
        held_characters_ -= held_.front().size();
        held_.pop_front();
    }
}

void LogHolder::Attach(LogSink* window) {
    window_ = window;
    if (window_ == nullptr) {
        return;
    }
    // From here on, lines arriving while detached are dropped rather than held.
    ever_attached_ = true;
    for (const std::string& line : held_) {
        window_->AppendLogLine(line);
    }
}

}  // namespace qx::quexkit2
