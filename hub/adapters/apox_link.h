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

// The receiving state machine: bytes in, checked payloads out. A frame that
// does not end well (a wrong check, cut short by the next DLE STX, longer
// than any, or a payload its taker refuses) is dropped and counted, and the
// search for the next frame starts again just after its DLE STX: a frame cut
// short never costs the whole one behind it, even when its last byte was a
// DLE that made the next DLE STX look like data.
class Deframer {
  public:
    static constexpr std::size_t kMaxFrame = 32768;
    // The longest run of bytes read again after a broken frame: more than
    // a cut frame and the longest whole one behind it take on the wire.
    static constexpr std::size_t kMaxReplay = 2048;

    // Calls `done` with each complete payload (check byte removed); `done`
    // answers whether it is a whole payload of the adapter's grammar.
    template <class Done>
    void Feed(std::span<const std::uint8_t> bytes, Done&& done);

    // Frames dropped so far: each whole frame whose payload was refused,
    // and each run of broken bytes between two frames taken, once however
    // many frame starts it held.
    std::uint64_t dropped() const { return dropped_; }

  private:
    enum class Step { More, Ended, Broken, Overlong };
    Step Take(std::uint8_t byte);
    // Drops the frame under way; its bytes after its DLE STX are read
    // again, ahead of those not yet read.
    void Replay();
    void CountBroken() {
        if (!brokenRun_) {
            ++dropped_;
            brokenRun_ = true;
        }
    }

    int state_ = 0;  // 0 outside, 1 after DLE, 2 inside, 3 after DLE inside
    std::vector<std::uint8_t> frame_;
    std::uint8_t check_ = 0;
    // The frame's bytes as they came, from its DLE STX.
    std::vector<std::uint8_t> raw_;
    // Bytes given back by a broken frame, read before the next new one.
    std::deque<std::uint8_t> pending_;
    std::uint64_t dropped_ = 0;
    bool brokenRun_ = false;  // dropped since the last frame taken
};

template <class Done>
void Deframer::Feed(std::span<const std::uint8_t> bytes, Done&& done) {
    for (std::uint8_t next : bytes) {
        pending_.push_back(next);
        while (!pending_.empty()) {
            const std::uint8_t byte = pending_.front();
            pending_.pop_front();
            switch (Take(byte)) {
                case Step::More:
                    break;
                case Step::Ended:
                    if (done(std::span<const std::uint8_t>(frame_))) {
                        raw_.clear();
                        brokenRun_ = false;
                    } else {
                        // A whole frame of the wire that says nothing whole.
                        ++dropped_;
                        brokenRun_ = true;
                        Replay();
                    }
                    break;
                case Step::Broken:
                    CountBroken();
                    Replay();
                    break;
                case Step::Overlong:
                    // Garbage, not a cut frame: nothing in it is read again.
                    CountBroken();
                    raw_.clear();
                    break;
            }
        }
    }
}

// The record a payload stands for, or nullopt for a payload too short for
// its layout, a reply longer than a record holds, or a CAN frame whose
// length byte is above 8 or differs from the data bytes it holds.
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
    // Called on the reader thread with how many more frames the adapter sent
    // broken (cut short, a wrong check, a length byte that does not fit).
    using DroppedCallback = std::function<void(std::uint64_t)>;
    void SetDroppedCallback(DroppedCallback callback) { onDropped_ = std::move(callback); }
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

    std::uint64_t droppedSeen_ = 0;

    ReceiveCallback onReceive_;
    LostCallback onLost_;
    DroppedCallback onDropped_;
};

}  // namespace qx::hub
