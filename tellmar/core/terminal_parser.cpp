/*
 * Filters incoming framework records down to the cooked text the target node sends to this
 * terminal. It decodes that text on the worker and hands it to the window thread through a shared
 * Output, which holds the window callback, the log and the standard-output mirror. OnFrame appends
 * to Output's pending string under its mutex and posts a task only when that string was empty. The
 * task swaps the whole string out and passes it to Show. The setters store the two addresses
 * atomically, and the log calls forward to the Output's log.
 */
#include "tellmar/core/terminal_parser.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "tellmar/core/standard_streams.h"
#include "tellmar/core/terminal_text.h"
#include "toolkit/framework/tool_globals.h"

using namespace qx::toolkit;

namespace qx::tellmar {

TerminalParser::TerminalParser(std::uint8_t target, HubConnection* hub)
    : QXParser(hub), target_(target) {}

TerminalParser::~TerminalParser() = default;

void TerminalParser::OnFrame(const FrameRecord& record) {
    // A record counts only when it is cooked, comes from the target and carries the terminal DGN
    // plus the own address: with own 249 (0xF9) that is 0x17E00 + 0xF9 = 0x17EF9.
    if (record.code() != mailslot::kCookedRecord || record.source() != target_.load() ||
        record.dgn() != kTerminalDgn + own_.load()) {
        return;
    }
    // At most kMaxDataLength bytes are copied even when the record's length is larger, so Data(i)
    // is only asked within that bound.
    std::vector<std::uint8_t> data(
        std::min<std::size_t>(record.length(), mailslot::kMaxDataLength));
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = record.Data(i);
    }
    std::string text = DecodeTerminalText(data);
    // A frame whose first byte is 0 or 0x80 and above decodes to nothing and posts nothing.
    if (text.empty()) {
        return;
    }
    // Texts that arrive while one is on its way join it, so a node that
    // talks without pause costs the window one append per pass of its
    // event loop, not one per frame.
    bool post = false;
    {
        std::lock_guard lock(output_->pendingMutex);
        post = output_->pending.empty();
        output_->pending += text;
    }
    if (post) {
        // The task holds a weak pointer, not the parser, so if the parser and its Output are
        // destroyed first, lock() yields null and the queued text is dropped.
        Globals().Post([weak = std::weak_ptr<Output>(output_)] {
            if (auto output = weak.lock()) {
                std::string texts;
                {
                    std::lock_guard lock(output->pendingMutex);
                    // Swapping under the lock leaves pending empty, so the next text OnFrame
                    // receives posts a fresh task.
                    texts.swap(output->pending);
                }
                // Show runs outside the lock, so the worker can keep appending while the window
                // draws.
                Show(*output, texts);
            }
        });
    }
}

// Each sink is optional: an unset window is skipped, LogText does nothing while the log is closed,
// and a null mirror is skipped.
void TerminalParser::Show(Output& output, const std::string& text) {
    if (output.window) {
        output.window(text);
    }
    output.log.LogText(text);
    if (output.mirror != nullptr) {
        output.mirror->Write(text);
    }
}

void TerminalParser::ShowText(const std::string& text) {
    Show(*output_, text);
}

void TerminalParser::SetOutputWindow(OutputWindow window) {
    output_->window = std::move(window);
}

void TerminalParser::ClearOutputWindow() {
    output_->window = nullptr;
}

void TerminalParser::SetTargetAddress(std::uint8_t address) {
    target_.store(address);
}

void TerminalParser::SetTargetAddressText(std::string_view text) {
    // Only the first character's code counts, so "A" and "AB" both give 65, and an empty text
    // gives 0.
    target_.store(text.empty() ? 0 : static_cast<std::uint8_t>(text.front()));
}

void TerminalParser::SetOwnAddress(std::uint8_t address) {
    own_.store(address);
}

bool TerminalParser::OpenLog(const std::string& path) {
    return output_->log.Open(path);
}

void TerminalParser::CloseLog() {
    output_->log.Close();
}

bool TerminalParser::IsLogging() const {
    return output_->log.IsLogging();
}

void TerminalParser::LogLine(std::string_view line) {
    output_->log.LogLine(line);
}

void TerminalParser::SetStandardOutput(StdoutMirror* mirror) {
    output_->mirror = mirror;
}

TerminalLog& TerminalParser::log() {
    return output_->log;
}

}  // namespace qx::tellmar
