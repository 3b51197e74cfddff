/*
 * Gathers per-sender text sent on the terminal DGN into lines, keeps the finished ones and answers
 * each with "ok" and a line feed, all on the device-model base. OnCommand fills `pending_` for
 * each sender until a carriage return moves the text into `lines_` and queues the reply. Say and
 * the replies both go through TextFrames, which cuts text into zero-padded frames of eight bytes.
 */
#include "sim/devices/terminal_node.h"

#include <algorithm>

#include "sim/devices/catalogue.h"

namespace qx::sim {

TerminalNode::TerminalNode(std::uint8_t address) : DeviceModel(address, kProductId) {}

// Leaves the segment before its own members are destroyed.
TerminalNode::~TerminalNode() {
    DetachFromSegment();
}

std::vector<TerminalNode::Line> TerminalNode::lines() const {
    // Copies under the model's lock, so the caller gets a snapshot it can keep while frames keep
    // arriving.
    auto lock = Lock();
    return {lines_.begin(), lines_.end()};
}

void TerminalNode::Say(std::uint8_t destination, const std::string& text) {
    for (Message& frame : TextFrames(destination, text)) {
        Post(std::move(frame));
    }
}

std::vector<Message> TerminalNode::TextFrames(std::uint8_t destination,
                                              const std::string& text) const {
    std::vector<Message> frames;
    // Example: an 11-character text gives two frames, the second with 3 characters and 5 zero
    // bytes; an empty text gives no frames at all.
    for (std::size_t at = 0; at < text.size(); at += 8) {
        Message frame;
        frame.dgn = kTerminalDgn;
        frame.priority = 7;
        frame.destination = destination;
        frame.data.assign(8, 0);
        const std::size_t n = std::min<std::size_t>(8, text.size() - at);
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), n, frame.data.begin());
        frames.push_back(std::move(frame));
    }
    return frames;
}

void TerminalNode::OnCommand(const Message& message, std::uint64_t nowMs) {
    if (message.dgn != kTerminalDgn || message.destination != address()) {
        return;
    }
    // One buffer per sender, so two senders typing at once never mix their text; it persists
    // across frames until a carriage return comes.
    std::string& pending = pending_[message.source];
    for (std::uint8_t byte : message.data) {
        // A zero byte is frame padding and ends this frame's text.
        if (byte == 0) {
            break;
        }
        if (byte != '\r') {
            if (pending.size() < kLongestLine) {
                pending.push_back(static_cast<char>(byte));
            }
            continue;
        }
        // Once 256 lines are kept, the oldest is dropped before the new one goes in.
        if (lines_.size() == kLinesKept) {
            lines_.pop_front();
        }
        lines_.push_back({message.source, pending});
        pending.clear();
        // A frame holding several carriage returns draws one ok for each line it ends.
        for (Message& answer : TextFrames(message.source, "ok\n")) {
            SendTo(message.source, answer.dgn, std::move(answer.data), nowMs, answer.priority);
        }
    }
}

}  // namespace qx::sim

namespace qx::sim {

QX_SIM_DEVICE(terminal, qx::sim::TerminalNode::kAddress,
              "a node with a text terminal that answers each line with ok",
              [](std::uint8_t address) { return std::make_unique<qx::sim::TerminalNode>(address); })

}  // namespace qx::sim
