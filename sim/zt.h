// The ZT-series adapter's side of its ASCII line protocol: identification
// ("v:" / "v."), credits ("b?"), bit rate ("c="), identity ("i?"), frame
// lines in ("T...") and out ("R..."), and fault modes for tests. ZtDevice
// has no I/O; ZtAdapter puts it on a pseudo-terminal and on a segment.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pty.h"
#include "sim/segment.h"

namespace qx::sim {

class ZtDevice {
  public:
    enum Fault : unsigned {
        kNeverIdentify = 1u << 0,  // "v:" gets no answer
        kChatter = 1u << 1,        // some other device: text without pause, nothing answered
        kNoCredits = 1u << 2,      // "b=0" for ever; frame lines are dropped
        kGarbageLines = 1u << 3,   // lines of nearly the right forms before each line
        kLongLines = 1u << 4,      // a 300-character line before each line
    };

    static constexpr const char* kIdentification = "QME ZT-SERIES SIM 1.0";
    // Frames the transmit buffer holds; the credits are its free room.
    static constexpr int kBufferFrames = 64;
    // Longer lines from the host are dropped whole.
    static constexpr std::size_t kMaxLine = 128;

    // `identity` is the 8-character text "i?" answers.
    explicit ZtDevice(std::string identity = "ZT000042");

    void SetFaults(unsigned faults) { faults_ = faults; }
    unsigned faults() const { return faults_; }

    // Bytes from the host; returns the text to answer with.
    std::string Input(std::string_view bytes);
    // A frame on the bus as a frame line for the host; nothing until the
    // host has opened the adapter with "v:".
    std::string Record(const CanFrame& frame, std::uint32_t timeStamp);
    // Takes up to `max` frames from the transmit buffer to put on the bus,
    // which frees their credits.
    std::vector<CanFrame> TakeTransmit(std::size_t max);
    // In the chatter fault, the next piece of endless text (else empty).
    std::string Chatter();

    int credits() const;
    bool opened() const { return opened_; }
    int rateKbps() const { return rateKbps_; }
    const std::string& identity() const { return identity_; }
    // Lines from the host that were not understood or too long.
    unsigned rejected() const { return rejected_; }
    // Frame lines dropped because the transmit buffer was full.
    unsigned overflowed() const { return overflowed_; }

  private:
    std::string HandleLine(std::string_view line);
    bool QueueFrame(std::string_view line);
    std::string Line(std::string_view text) const;

    const std::string identity_;
    unsigned faults_ = 0;
    std::string partial_;
    bool discarding_ = false;  // inside a line that grew too long
    bool opened_ = false;
    int rateKbps_ = 250;
    std::deque<CanFrame> buffer_;
    unsigned rejected_ = 0;
    unsigned overflowed_ = 0;
    unsigned chatterCount_ = 0;
};

class ZtAdapter final : public PtyAdapter {
  public:
    // Frames put on the bus per tick (a 5 ms tick: about what 250 kbit/s carries).
    static constexpr std::size_t kFramesPerTick = 8;

    explicit ZtAdapter(std::string identity = "ZT000042");
    ~ZtAdapter() override;

    void SetFaults(unsigned faults);
    int credits() const;
    bool opened() const;
    int rateKbps() const;

    void OnFrame(const CanFrame& frame, std::uint64_t nowMs) override;
    void Tick(std::uint64_t nowMs) override;

  private:
    void OnHostBytes(const std::uint8_t* data, std::size_t size) override;

    mutable std::mutex mutex_;
    ZtDevice device_;
};

}  // namespace qx::sim
