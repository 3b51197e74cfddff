// Every frame on the simulated segment with its time, and the messages they
// make: single frames as they are, long ones reassembled by watching the
// J1939 transport (broadcast announce and request-to-send alike) without
// taking part in it. Fed by the segment's monitor on its delivery thread;
// read by the test thread (one lock).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/segment.h"
#include "sim/transport.h"

namespace qx::rig {

struct RecordedFrame {
    sim::CanFrame frame;
    std::uint64_t atMs = 0;
    std::uint32_t dgn = 0;  // without its destination byte
    std::uint8_t source = 0;
    std::uint8_t destination = 0xFF;
};

struct RecordedMessage {
    sim::Message message;    // dgn without destination, as sim::Message keeps it
    std::uint64_t atMs = 0;  // when its last frame went
    bool long_ = false;      // came through the transport
};

// What to look for; unset fields match anything.
struct Match {
    std::optional<std::uint32_t> dgn{};
    std::optional<std::uint8_t> source{};
    std::optional<std::uint8_t> destination{};

    bool operator()(std::uint32_t dgn, std::uint8_t source, std::uint8_t destination) const;
};

class FrameRecorder {
  public:
    // From the segment's monitor.
    void OnFrame(const sim::CanFrame& frame, std::uint64_t nowMs);

    std::vector<RecordedFrame> frames(const Match& match = {}) const;
    // Messages, transport frames left out.
    std::vector<RecordedMessage> messages(const Match& match = {}) const;
    std::size_t messageCount() const;

    // The first message matching that was recorded at or after index
    // `from` (a messageCount() taken before the action), waiting at most
    // `limit`.
    std::optional<RecordedMessage> WaitForMessage(const Match& match,
                                                  std::chrono::milliseconds limit,
                                                  std::size_t from = 0) const;
    void Clear();

  private:
    struct Transfer {
        sim::Message message;
        unsigned packets = 0;
        unsigned size = 0;
        std::vector<bool> got;
    };
    void Transport(const RecordedFrame& frame);
    void Add(RecordedMessage message);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedFrame> frames_;
    std::vector<RecordedMessage> messages_;
    // By sender and receiver (0xFF for a broadcast announce).
    std::map<std::pair<std::uint8_t, std::uint8_t>, Transfer> transfers_;
};

// "01 02 FF" for bytes.
std::string Hex(const std::vector<std::uint8_t>& bytes);
std::string FrameText(const sim::CanFrame& frame);  // "18EAFFF9#00 EE 00"

// Byte for byte; on failure both in hex, with the first difference.
::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected);

}  // namespace qx::rig
