// The line being typed at the terminal and what Enter does with it. Owned
// by one thread (the window's): typing, Backspace and sending, a piped
// line's included, all happen there.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tellmar/core/terminal_log.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/link/hub_client.h"

namespace qx::tellmar {

class TerminalLine {
  public:
    // Hands one frame to the hub: empty when it went, else why it did not
    // (the hub gone, not connected, the frame refused).
    using FrameWriter = std::function<std::string(const qx::toolkit::HubFrame&)>;

    TerminalLine(std::uint8_t target, FrameWriter writer, TerminalLog& log)
        : target_(target), writer_(std::move(writer)), log_(log) {}

    // One typed character: Backspace (8) removes the last character of the
    // line, Enter (13) sends it, anything else (control characters too) is
    // added. Returns what the window shows besides its own echo: the note
    // on a line too long to send, else nothing.
    std::string Type(char c);

    // Logs the line and sends it with a carriage return when it holds 1 to
    // 79 characters, then empties it. Longer lines stay, unsent, and get the
    // note as the result; an empty line is only logged. Without a target, or
    // when the hub does not take a frame (no writer: no hub), the line is
    // emptied and the note says that it was not sent and why; the rest of
    // its frames stay back. Every note is logged after the line, so the log
    // never reads as if the line went.
    std::string Send();

    // Sends `text` as Send sends a line, as a line of its own: the typed
    // line stays as it is (a piped line arriving mid-typing).
    std::string SendApart(std::string text);

    const std::string& line() const { return line_; }

    void SetOwnAddress(std::uint8_t own) { own_ = own; }
    std::uint8_t ownAddress() const { return own_; }
    void SetTargetAddress(std::uint8_t target) { target_ = target; }
    std::uint8_t targetAddress() const { return target_; }

  private:
    std::string line_;
    std::uint8_t own_ = qx::toolkit::kOwnAddress;
    std::uint8_t target_;
    FrameWriter writer_;
    TerminalLog& log_;
};

}  // namespace qx::tellmar
