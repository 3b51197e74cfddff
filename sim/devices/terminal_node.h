// A node with a text terminal: it gathers the text each sender writes to it
// on the terminal DGN and answers every line ending in a carriage return
// with "ok" and a line feed, sent back on the terminal DGN to that sender's
// address. Tests read the lines it took and make it say more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sim/device_model.h"

namespace qx::sim {

class TerminalNode : public DeviceModel {
  public:
    // Its place in the demo vehicle: "External Interface".
    static constexpr std::uint8_t kAddress = 0x8F;
    static constexpr std::uint32_t kTerminalDgn = 0x17E00;  // + destination
    static constexpr const char* kProductId = "SIMCO*TERMINAL 1*TM00008F*1*";

    struct Line {
        std::uint8_t source = 0;
        std::string text;  // without its carriage return
        bool operator==(const Line&) const = default;
    };

    explicit TerminalNode(std::uint8_t address = kAddress);
    ~TerminalNode() override;

    // The lines taken, in order: the last kLinesKept of them, each cut
    // to its first kLongestLine characters, so that a sender that types
    // for days, or never ends its line, does not grow it without bound.
    static constexpr std::size_t kLinesKept = 256;
    static constexpr std::size_t kLongestLine = 1024;
    std::vector<Line> lines() const;
    // Sends `text` to `destination`, eight characters a frame, padded with
    // zeros.
    void Say(std::uint8_t destination, const std::string& text);

  protected:
    void OnCommand(const Message& message, std::uint64_t nowMs) override;

  private:
    std::vector<Message> TextFrames(std::uint8_t destination, const std::string& text) const;

    std::map<std::uint8_t, std::string> pending_;  // text without its CR yet, by sender
    std::deque<Line> lines_;
};

}  // namespace qx::sim
