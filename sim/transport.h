// J1939 transport for messages of 9 to 1,785 bytes (TP.CM and TP.DT): a
// sender that announces to everyone (broadcast announce) or asks one
// destination for clearance (request-to-send / clear-to-send), and a
// receiver that reassembles both. Neither does I/O: frames go out through
// a callback and time comes in as arguments, so tests step it exactly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "rvc/j1939.h"
#include "sim/segment.h"

namespace qx::sim {

struct Message {
    // Destination-specific DGNs are kept without their destination byte.
    std::uint32_t dgn = 0;
    std::uint8_t priority = 6;
    std::uint8_t source = 0;
    std::uint8_t destination = j1939::kGlobalAddress;
    std::vector<std::uint8_t> data;
};

// The DGN as a frame carries it: the destination filled in where the DGN
// has room for one.
std::uint32_t DgnToward(std::uint32_t dgn, std::uint8_t destination);

// Time-outs of J1939-21, in milliseconds.
constexpr unsigned kT1Ms = 750;   // receiver: between data packets
constexpr unsigned kT2Ms = 1250;  // receiver: from clear-to-send to data
constexpr unsigned kT3Ms = 1250;  // sender: from the last packet to the next answer
constexpr unsigned kT4Ms = 1050;  // sender: after a clear-to-send that holds the transfer

// Abort reasons.
constexpr std::uint8_t kAbortNoResources = 2;
constexpr std::uint8_t kAbortTimeout = 3;

using FrameSink = std::function<void(const CanFrame& frame)>;

class TransportSender {
  public:
    enum class State { Idle, Broadcasting, WaitingCts, SendingWindow, WaitingEom };
    enum class Outcome { None, Sent, Acknowledged, Unacknowledged, Aborted, TimedOut };

    explicit TransportSender(FrameSink send, unsigned packetGapMs = 5);

    // The pause between data packets; 0 sends them all at the next tick.
    void SetPacketGapMs(unsigned ms) { gapMs_.store(ms); }

    // Starts a message of 9 to 1,785 bytes: a broadcast announce when its
    // destination is global, else a request-to-send. False while another is
    // under way or when the length does not fit.
    bool Start(const Message& message, std::uint64_t nowMs);
    // Clear-to-send, end-of-message and abort frames for this transfer.
    void OnFrame(const CanFrame& frame, std::uint64_t nowMs);
    // Sends the packets that are due and ends transfers that timed out.
    void Tick(std::uint64_t nowMs);

    State state() const { return state_; }
    bool busy() const { return state_ != State::Idle; }
    // Forgets a transfer under way without a word, as a device that lost
    // power does.
    void Drop() { state_ = State::Idle; }
    // How the last transfer ended.
    Outcome outcome() const { return outcome_; }

  private:
    void SendControl(std::uint8_t control, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                     std::uint8_t b4);
    void SendPacket(unsigned sequence);
    void WindowDone(std::uint64_t nowMs);
    void Finish(Outcome outcome);

    FrameSink send_;
    std::atomic<unsigned> gapMs_;
    State state_ = State::Idle;
    Outcome outcome_ = Outcome::None;
    Message message_;
    unsigned packets_ = 0;
    unsigned next_ = 0;       // next packet to send, from 1
    unsigned windowEnd_ = 0;  // last packet of the granted window
    std::uint64_t dueMs_ = 0;
    std::uint64_t deadlineMs_ = 0;
};

class TransportReceiver {
  public:
    using Done = std::function<void(const Message& message, std::uint64_t nowMs)>;

    // Reassembles broadcast announces and requests-to-send addressed to
    // `address`, answering the latter with clear-to-send and end-of-message.
    TransportReceiver(std::uint8_t address, FrameSink send, Done done);

    // How many packets one clear-to-send grants (1 to 255).
    void SetPacketsPerCts(std::uint8_t packets) { perCts_ = packets == 0 ? 1 : packets; }

    void OnFrame(const CanFrame& frame, std::uint64_t nowMs);
    // Drops transfers whose sender went quiet (aborting a connection).
    void Tick(std::uint64_t nowMs);

    std::size_t openTransfers() const { return broadcasts_.size() + connections_.size(); }
    // Forgets every transfer under way without a word.
    void Drop() {
        broadcasts_.clear();
        connections_.clear();
    }

  private:
    struct Session {
        Message message;
        unsigned packets = 0;
        unsigned next = 1;
        unsigned windowEnd = 0;
        std::uint8_t senderWindow = 0xFF;  // most packets the sender takes per clear-to-send
        std::uint64_t deadlineMs = 0;
    };

    void OnConnection(const CanFrame& frame, std::uint8_t source, std::uint8_t destination,
                      std::uint64_t nowMs);
    void OnData(const CanFrame& frame, std::uint8_t source, std::uint8_t destination,
                std::uint64_t nowMs);
    void GrantWindow(std::uint8_t source, Session& session, std::uint64_t nowMs);
    void SendControl(std::uint8_t destination, std::uint8_t control, std::uint8_t b1,
                     std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint32_t pgn);

    std::uint8_t address_;
    FrameSink send_;
    Done done_;
    std::uint8_t perCts_ = 0xFF;
    std::map<std::uint8_t, Session> broadcasts_;   // by source
    std::map<std::uint8_t, Session> connections_;  // by source
};

}  // namespace qx::sim
