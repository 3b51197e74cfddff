// The USB-CAN adapter's side of its link: the framing (DLE STX, payload
// with DLE doubled, XOR check, DLE ETX), the command exchange with its
// ready state, CAN transmit and the frame records sent to the host, and
// fault modes for tests. UsbCanDevice has no I/O; UsbCanAdapter puts it on
// a pseudo-terminal and on a segment.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pty.h"
#include "sim/segment.h"

namespace qx::sim {

namespace usbcan {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;

// Payloads are byte strings. `corruptCheck` is XORed into the check byte,
// for the bad-check fault.
std::string Frame(std::string_view payload, std::uint8_t corruptCheck = 0);

// The receiving state machine: bytes in, checked payloads out. Broken
// frames are dropped without a trace and it starts over at the next DLE STX.
class Deframer {
  public:
    // The host's payloads are short; anything longer is garbage.
    static constexpr std::size_t kMaxPayload = 512;

    void Feed(std::string_view bytes, std::vector<std::string>* payloads);

  private:
    enum class State { Outside, AfterDle, Inside, InsideAfterDle };
    void Append(std::uint8_t byte);

    State state_ = State::Outside;
    std::string frame_;
    std::uint8_t check_ = 0;
};

}  // namespace usbcan

class UsbCanDevice {
  public:
    // Most faults put something broken in front of each frame the adapter
    // sends, so that the genuine frame behind it shows whether the host
    // recovered.
    enum Fault : unsigned {
        kBadCheck = 1u << 0,      // a copy of the frame with a wrong check byte
        kStrayBytes = 1u << 1,    // bytes outside any frame (a DLE among them)
        kOversize = 1u << 2,      // a 302-byte reply payload (code 0x7F); before a frame
                                  // record, a copy whose length byte claims 255 data bytes
        kShortPayload = 1u << 3,  // a 1-byte reply payload and a 5-byte frame record
        kNotices = 1u << 4,       // a notice (first byte 0xFF)
        kNeverReady = 1u << 5,    // start is ignored: the state stays not ready
        kSilent = 1u << 6,        // nothing is answered, nothing is done
    };

    static constexpr std::uint8_t kNotReady = 0x55;
    static constexpr std::uint8_t kReady = 0xCC;
    // First byte of every frame record: any but 0x00 (reply) and 0xFF (notice).
    static constexpr std::uint8_t kRecordFlags = 0x80;

    void SetFaults(unsigned faults) { faults_ = faults; }
    unsigned faults() const { return faults_; }

    // Bytes from the host; returns the bytes to answer with. Frames the host
    // transmits (while ready) are appended to `transmit`.
    std::string Input(std::string_view bytes, std::vector<CanFrame>* transmit);
    // A frame seen on the bus as a frame record for the host; nothing while
    // not ready.
    std::string Record(const CanFrame& frame, std::uint32_t timeStamp);

    std::uint8_t state() const { return state_; }
    // The last bit-rate command's r (0 to 3), -1 before the first.
    int bitRate() const { return bitRate_; }
    // Payloads from the host that were not understood.
    unsigned rejected() const { return rejected_; }

  private:
    void Command(const std::string& payload, std::string* out, std::vector<CanFrame>* transmit);
    void Reply(std::uint8_t code, std::string_view data, std::string* out);
    std::string Send(const std::string& payload);

    unsigned faults_ = 0;
    usbcan::Deframer deframer_;
    std::uint8_t state_ = kNotReady;
    int bitRate_ = -1;
    unsigned rejected_ = 0;
};

class UsbCanAdapter final : public PtyAdapter {
  public:
    // The description must begin "USB-CAN" for the hub to take the adapter;
    // neither text may hold '|' or ';' (std::invalid_argument).
    explicit UsbCanAdapter(std::string description = "USB-CAN Adapter",
                           std::string serial = "SIM00001");
    ~UsbCanAdapter() override;

    // This adapter's entry for QX_FTDI_DEVICES: "description|serial|path".
    std::string FtdiEntry() const;
    const std::string& serial() const { return serial_; }

    void SetFaults(unsigned faults);
    std::uint8_t state() const;
    int bitRate() const;

    void OnFrame(const CanFrame& frame, std::uint64_t nowMs) override;

  private:
    void OnHostBytes(const std::uint8_t* data, std::size_t size) override;

    const std::string description_;
    const std::string serial_;
    mutable std::mutex mutex_;
    UsbCanDevice device_;
};

}  // namespace qx::sim
