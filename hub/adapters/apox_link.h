// ApoxLink: the byte-level link to the USB-CAN adapter through the FTDI
// driver. Every message either way is one frame: DLE STX, the payload with
// each DLE byte doubled, an XOR check byte, DLE ETX. A reader thread
// de-frames the adapter's bytes and sorts them into replies (taken by
// Command) and received CAN frames (taken by the conduit's callback).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftdi.h"
#include "platform/sync.h"

namespace qx::hub {

// One de-framed frame from the adapter.
struct LinkRecord {
    static constexpr std::uint8_t kCanFrame = 0;
    static constexpr std::uint8_t kReply = 1;  // a reply or a notice

    std::uint8_t kind = kCanFrame;
    std::array<std::uint8_t, 2> flags{};  // CAN frames: bits 6 and 5 of the first byte
    std::uint8_t replyCode = 0;           // replies: second byte, bit 7 cleared
    std::uint32_t identifier = 0;         // CAN frames: 29 bits; replies: 0x00, notices: 0xFF
    std::uint32_t timestamp = 0;          // CAN frames only
    std::uint8_t dataLength = 0;          // never more than the frame held
    std::array<std::uint8_t, 256> data{};
    std::uint8_t further = 0;  // CAN frames: byte 9, carried along
};

namespace apox {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;

// First payload bytes.
constexpr std::uint8_t kReplyMarker = 0x00;
constexpr std::uint8_t kNoticeMarker = 0xFF;
constexpr std::uint8_t kTransmitMarker = 0xA0;

// Result numbers of the link's operations.
constexpr int kOk = 0;
constexpr int kNoHandle = 101;
constexpr int kNoReply = 116;
constexpr int kFrameTooLong = 117;
constexpr int kWriteFailed = 118;

// The wire image of one payload.
std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> payload);

// The receiving state machine: bytes in, checked payloads out. Broken
// frames vanish without a trace; it starts over at the next DLE STX.
class Deframer {
  public:
    static constexpr std::size_t kMaxFrame = 32768;

    // Calls `done` with each complete payload (check byte removed).
    template <class Done>
    void Feed(std::span<const std::uint8_t> bytes, Done&& done);

  private:
    // Returns true when a frame ended with a good check.
    bool Step(std::uint8_t byte);

    int state_ = 0;  // 0 outside, 1 after DLE, 2 inside, 3 after DLE inside
    std::vector<std::uint8_t> frame_;
    std::uint8_t check_ = 0;
};

template <class Done>
void Deframer::Feed(std::span<const std::uint8_t> bytes, Done&& done) {
    for (std::uint8_t byte : bytes) {
        if (Step(byte)) {
            done(std::span<const std::uint8_t>(frame_));
        }
    }
}

// The record a payload stands for, or nullopt for a payload too short for
// its layout or a reply longer than a record holds. A CAN frame's length is
// cut to the data bytes the payload holds.
std::optional<LinkRecord> RecordFromPayload(std::span<const std::uint8_t> payload);

}  // namespace apox

class ApoxLink {
  public:
    static constexpr std::chrono::milliseconds kReplyWait{1000};
    static constexpr std::size_t kReadBuffer = 65536;
    // Replies nobody waits for (an adapter's own notices) are kept up to
    // this many, the oldest dropped first.
    static constexpr std::size_t kMaxQueuedReplies = 64;

    // Called on the reader thread after each received CAN frame is queued.
    using ReceiveCallback = std::function<void()>;
    // Called once on the reader thread when the adapter has gone away; the
    // link has released the device by then and the reader ends after it.
    using LostCallback = std::function<void()>;

    // `name` is the adapter's serial number.
    ApoxLink(std::string name, qx::platform::FtdiDriver& driver);
    // Closes the link when that has not been done.
    ~ApoxLink();

    ApoxLink(const ApoxLink&) = delete;
    ApoxLink& operator=(const ApoxLink&) = delete;

    const std::string& name() const { return name_; }

    // Opens the adapter by its serial number into this link.
    qx::platform::FtStatus OpenDevice();
    // The driver handle, for the conduit's configuration calls (null when
    // the device is not open).
    qx::platform::FtHandle handle() const;

    // Both before StartReader.
    void SetReceiveCallback(ReceiveCallback callback) { onReceive_ = std::move(callback); }
    void SetLostCallback(LostCallback callback) { onLost_ = std::move(callback); }
    // Starts the reader thread (at time-critical priority).
    void StartReader();

    // Frames and writes one payload, whole. Any thread.
    int WriteFramed(std::span<const std::uint8_t> payload);
    // Writes a two-byte command and waits for the reply with its code (bit 7
    // of the command's second byte cleared); replies with other codes are
    // dropped. Waits up to 1,000 ms in all, whatever else arrives meanwhile.
    int Command(std::array<std::uint8_t, 2> command, std::vector<std::uint8_t>* reply);
    // One CAN frame with a 29-bit identifier and up to 8 data bytes.
    int SendFrame(std::uint32_t identifier, std::span<const std::uint8_t> data);
    // The oldest received CAN frame; false when none waits.
    bool PopRecord(LinkRecord* record);

    // Sends the close command, stops and joins the reader, releases the
    // device. Once only; later calls do nothing.
    void Close();

    bool lost() const { return lost_.load(); }
    std::size_t queuedReplies();
    std::uint64_t droppedReplies() const { return droppedReplies_.load(); }

  private:
    void ReaderThread();
    void Dispatch();
    // Stops the driver's notification and closes the handle, under the
    // write lock so that no write uses a handle being closed.
    void ReleaseDevice();

    const std::string name_;
    qx::platform::FtdiDriver& driver_;

    std::thread reader_;
    std::atomic<bool> run_{false};
    std::atomic<bool> lost_{false};
    bool closed_ = false;

    // Declared before the handle's users so that they outlive the
    // notification: the device is always released before they go.
    qx::platform::AutoResetEvent receiveEvent_;
    qx::platform::AutoResetEvent replyEvent_;

    mutable std::mutex writeMutex_;  // the handle and every write
    qx::platform::FtHandle handle_ = nullptr;

    std::mutex replyMutex_;
    std::deque<LinkRecord> replies_;
    std::atomic<std::uint64_t> droppedReplies_{0};
    std::mutex receiveMutex_;
    std::deque<LinkRecord> received_;

    // Reader thread only.
    std::vector<LinkRecord> inbox_;
    apox::Deframer deframer_;
    std::vector<std::uint8_t> readBuffer_;

    ReceiveCallback onReceive_;
    LostCallback onLost_;
};

}  // namespace qx::hub
