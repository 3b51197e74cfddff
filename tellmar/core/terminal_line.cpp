#include "tellmar/core/terminal_line.h"

#include <utility>

#include "tellmar/core/terminal_text.h"

namespace tellmar {

std::string TerminalLine::Type(char c) {
    if (c == '\b') {
        if (!line_.empty()) {
            line_.pop_back();
        }
        return {};
    }
    if (c == '\r') {
        return Send();
    }
    line_.push_back(c);
    return {};
}

std::string TerminalLine::Send() {
    log_.LogLine(line_);
    if (line_.size() > kMaxLineLength) {
        return LineTooLongNote(line_.size());
    }
    if (line_.empty()) {
        return {};
    }
    if (target_ == kNoTargetAddress) {
        // Text "to the target" would reach every node's terminal.
        line_.clear();
        return NoTargetNote();
    }
    for (const auto& frame : BuildTextFrames(line_, own_, target_)) {
        if (writer_) {
            writer_(frame);
        }
    }
    line_.clear();
    return {};
}

std::string TerminalLine::SendApart(std::string text) {
    std::swap(line_, text);
    std::string note = Send();
    line_ = std::move(text);
    return note;
}

}  // namespace tellmar
