// The program log between the framework and the log window. The log window
// opens only when the technician asks for it, but what the definition file
// let through (periodic frames, own address, refused lines) is logged while
// the main window opens: those start-up lines are kept and shown first in
// every log window that opens, the first and any later one. Other lines
// written while no log window is open are dropped, as they always were.
//
// Runs on the window thread (the framework posts its log lines there).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "toolkit/framework/gui_poster.h"

namespace qx::quexkit2 {

class LogHolder : public toolkit::LogSink {
  public:
    // Start-up lines beyond this many characters drop the oldest ones.
    static constexpr std::size_t kHeldCharacters = 1000000;

    void AppendLogLine(const std::string& line) override;
    // A log window opened: the start-up lines go to it first, in order.
    void Attach(toolkit::LogSink* window);
    // The log window closed.
    void Detach() { window_ = nullptr; }

    std::vector<std::string> held() const { return {held_.begin(), held_.end()}; }

  private:
    toolkit::LogSink* window_ = nullptr;
    bool ever_attached_ = false;  // start-up is over
    std::deque<std::string> held_;
    std::size_t held_characters_ = 0;
};

}  // namespace qx::quexkit2
