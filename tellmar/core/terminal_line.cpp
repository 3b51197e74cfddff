/*
 * Edits the typed line character by character. On Enter, or for a piped line through SendApart, it
 * logs the line, checks its length and target, and hands the frames one by one to the writer. The
 * first frame refused becomes a logged note.
 */
#include "tellmar/core/terminal_line.h"

#include <utility>

#include "tellmar/core/terminal_text.h"

namespace qx::tellmar {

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
    // Logged before any check, so a note always follows its line in the log.
    log_.LogLine(line_);
    std::string note;
    if (line_.size() > kMaxLineLength) {
        note = LineTooLongNote(line_.size());
    } else if (line_.empty()) {
        return {};
    } else if (target_ == kNoTargetAddress) {
        // Text "to the target" would reach every node's terminal.
        note = NoTargetNote();
    } else {
        // Stops at the first frame the writer refuses; later frames are not written.
        for (const auto& frame : BuildTextFrames(line_, own_, target_)) {
            const std::string why = writer_ ? writer_(frame.View()) : std::string(kHubNotRunning);
            if (!why.empty()) {
                note = NotSentNote(why);
                break;
            }
        }
    }
    // An over-long line stays so it can be edited down; any other line is cleared, whether sent or
    // not.
    if (line_.size() <= kMaxLineLength) {
        line_.clear();
    }
    if (!note.empty()) {
        log_.LogLine(note);
    }
    return note;
}

std::string TerminalLine::SendApart(std::string text) {
    // The typed line waits in `text` while Send works on the piped one and clears it.
    std::swap(line_, text);
    std::string note = Send();
    line_ = std::move(text);
    return note;
}

}  // namespace qx::tellmar
