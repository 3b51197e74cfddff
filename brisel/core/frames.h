// Frames in both directions: a received record as the decoders read it, and
// the single frames that the program sends through the hub.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/link/module_session.h"

namespace qx::brisel {

// The receive buffer: the largest record the hub delivers (8 header bytes
// and 1,785 data bytes) fits.
constexpr std::size_t kReceiveBufferSize = 2000;

// One received frame. Data bytes past `length` read 0xFF, which every field
// rule treats as no data, so the decoders never look at the length.
struct ReceivedFrame {
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    std::uint16_t length = 0;
    std::array<std::uint8_t, kReceiveBufferSize> data;

    ReceivedFrame() { data.fill(0xFF); }
    // A frame as tests and the dispatcher build it.
    ReceivedFrame(std::uint32_t dgnValue, std::span<const std::uint8_t> bytes,
                  std::uint8_t sourceAddress = 0xFA);
    ReceivedFrame(std::uint32_t dgnValue, std::initializer_list<std::uint8_t> bytes,
                  std::uint8_t sourceAddress = 0xFA)
        : ReceivedFrame(dgnValue, std::span<const std::uint8_t>(bytes.begin(), bytes.size()),
                        sourceAddress) {}

    // A CookedFrameRecord as the hub writes it; nullopt unless whole.
    static std::optional<ReceivedFrame> FromRecord(std::span<const std::uint8_t> message);
};

// One single frame to send: kind 0 (a SendFrameRequest), 8 data bytes.
struct SentFrame {
    std::uint32_t dgn = 0;
    std::uint8_t priority = 6;
    std::array<std::uint8_t, 8> data{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    bool operator==(const SentFrame&) const = default;
};

// A message longer than one frame; the hub sends it as a multi-packet
// broadcast.
struct SentMessage {
    std::uint32_t dgn = 0;
    std::uint8_t priority = 6;
    std::vector<std::uint8_t> data;

    bool operator==(const SentMessage&) const = default;
};

// DGN 0xEFFA: proprietary command to the KV214 at its fixed address 0xFA.
constexpr std::uint32_t kCommandDgn = 0xEFFA;
// DGN 0xEAFF: a J1939 request to all nodes.
constexpr std::uint32_t kRequestDgn = 0xEAFF;

// A built frame: every byte 0xFF, then the given leading bytes.
SentFrame Built(std::uint32_t dgn, std::initializer_list<std::uint8_t> leading,
                std::uint8_t priority = 6);
// A proprietary command with data[0] = code and the rest 0xFF.
SentFrame Command(std::uint8_t code);
// The same with one setting byte: data[byte] = value.
SentFrame Command(std::uint8_t code, int byte, std::uint8_t value);
// A 16-bit value into data[at] (low byte) and data[at + 1].
void PutWord(SentFrame& frame, int at, std::uint16_t value);
// A request for a standard status DGN: its three bytes, then 0xFF.
SentFrame RequestFor(std::uint32_t dgn);

// Where frames go: the hub client, or a recorder in tests.
// What the next setting sent is about: named in the log when the module
// refuses it, or when its next report shows that it did not take it.
struct ChangeNote {
    std::string name;
    std::string value;                       // the value asked for, as shown; may be empty
    std::function<std::uint32_t()> reports;  // how often the module has reported the field
    std::function<void()> restore;           // the field back to the module's last report
    std::function<bool()> taken;             // empty: the value asked for is not known
    std::function<std::string()> reported;   // the module's value, as shown
};

class FrameSender {
  public:
    virtual ~FrameSender() = default;
    virtual void Send(const SentFrame& frame) = 0;
    virtual void SendLong(const SentMessage& message) = 0;
    // Describes the next setting sent (within the same step of the window).
    virtual void Note(ChangeNote /*note*/) {}
    // Adds the value asked for to that description.
    virtual void NoteValue(std::string /*value*/, std::function<bool()> /*taken*/,
                           std::function<std::string()> /*reported*/) {}
    // How often the link to the module (the adapter, the relay or the hub)
    // was lost so far, and the last loss: what a dialog had under way when
    // this changes ends, and nothing of it goes when the link is back.
    virtual std::uint64_t LinkLosses() const { return 0; }
    virtual qx::toolkit::LinkLoss LastLinkLoss() const { return qx::toolkit::LinkLoss::kNone; }
    // The module was just told to reset: nothing it reported before counts
    // until it reports it again.
    virtual void ModuleResetSent() {}
};

// The configuration lock's two codes, 7 printable ASCII characters each.
struct LockCodes {
    std::string unlock = "RAVINE!";
    std::string lock = "BOLTUP!";

    SentFrame UnlockFrame() const;
    SentFrame LockFrame() const;
};

constexpr std::uint8_t kUnlockCode = 0xD2;
constexpr std::uint8_t kLockCode = 0xD3;

// True for exactly 7 characters from ' ' to '~'.
bool IsValidLockCode(const std::string& code);

}  // namespace qx::brisel
