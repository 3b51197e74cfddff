/*
 * Carries payloads between the hub and the USB-CAN adapter over an FTDI handle. Frame builds the
 * escaped, checked wire image, and WriteFramed writes it under the write lock. A reader thread,
 * started by StartReader, reads the driver's bytes, runs them through the Deframer and turns each
 * checked payload into a LinkRecord with RecordFromPayload. Dispatch then sorts the records:
 * replies go to a bounded queue that Command waits on, notices are dropped, and CAN frames go to
 * the received queue that PopRecord drains. OpenDevice must come before StartReader, because the
 * reader reads the handle once when it starts.
 */
#include "hub/adapters/apox_link.h"

#include <algorithm>

#include "rvc/j1939.h"

namespace qx::hub {

using qx::platform::FT_EVENT_MODEM_STATUS;
using qx::platform::FT_EVENT_RXCHAR;
using qx::platform::FT_OK;
using qx::platform::FtStatus;

namespace {

// While nothing arrives the reader sleeps on the driver's event, without a
// bound while the driver notifies (the bytes, a lost device and Close each
// end the wait). A driver that refused to notify gets looked at again after
// this long, so the reader is never asleep for good.
constexpr std::chrono::milliseconds kUnnotifiedWait{500};
// A device whose status or reads fail this many times in a row, with a
// pause after each, has gone away (unplugged): the reader stops instead of
// spinning on it.
constexpr int kLostAfterFailures = 5;
constexpr std::chrono::milliseconds kFailurePause{20};
// The adapter finishes its close exchange before the device is released.
constexpr unsigned kCloseSettleMs = 100;

// Little-endian: the bytes 01 02 03 04 give 0x04030201. There is no bounds check, so the caller
// must make sure p has four bytes.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Doubles each DLE so that a DLE in the data never reads as a frame boundary: 0x10 goes out as
// 0x10 0x10, and any other byte goes out once.
void PutEscaped(std::vector<std::uint8_t>* out, std::uint8_t byte) {
    out->push_back(byte);
    if (byte == apox::kDle) {
        out->push_back(byte);
    }
}

}  // namespace

namespace apox {

// The check byte is the XOR of the unescaped payload, and it is escaped like data when it equals
// DLE. Example: the payload {0x00, 0x10} has check 0x10 and goes out as 10 02 00 10 10 10 10 10
// 03.
std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    // Room for the worst case: four framing bytes, every payload byte doubled, and a doubled check
    // byte.
    out.reserve(4 + 2 * payload.size() + 2);
    out.push_back(kDle);
    out.push_back(kStx);
    std::uint8_t check = 0;
    for (std::uint8_t byte : payload) {
        check ^= byte;
        PutEscaped(&out, byte);
    }
    PutEscaped(&out, check);
    out.push_back(kDle);
    out.push_back(kEtx);
    return out;
}

// Advances by one byte. Data bytes, the check byte among them, go into frame_ and are XORed into
// check_, so a good frame ends with check_ at zero. raw_ keeps every byte from the opening DLE so
// that Replay can give them back.
Deframer::Step Deframer::Take(std::uint8_t byte) {
    switch (state_) {
        case 0:
            if (byte == kDle) {
                state_ = 1;
                raw_.assign(1, byte);
            }
            return Step::More;
        case 1:
            // Only DLE STX opens a frame. A DLE followed by another DLE stays in this state,
            // waiting for the STX.
            if (byte == kStx) {
                state_ = 2;
                frame_.clear();
                check_ = 0;
                raw_.push_back(byte);
            } else if (byte != kDle) {
                state_ = 0;  // a stray DLE; a second one may begin a frame
                raw_.clear();
            }
            return Step::More;
        case 2:
            raw_.push_back(byte);
            if (byte == kDle) {
                state_ = 3;
                return Step::More;
            }
            break;
        // State 3: the byte after a DLE inside a frame.
        default:
            raw_.push_back(byte);
            if (byte == kEtx) {
                state_ = 0;
                // The check byte makes the XOR of the whole frame zero.
                if (check_ != 0 || frame_.empty()) {
                    // An empty frame_ is DLE STX DLE ETX with no check byte at all; its check_
                    // would pass as zero, so it is refused separately.
                    return Step::Broken;
                }
                // Example: the payload A0 01 arrives with check A1; frame_ holds A0 01 A1, its XOR
                // is zero, and A1 is popped.
                frame_.pop_back();
                return Step::Ended;
            }
            if (byte == kStx) {
                // The next frame begins: the one under way was cut short.
                // Its bytes are read again, this DLE STX among them.
                return Step::Broken;
            }
            state_ = 2;  // a doubled DLE is one data byte
            break;
    }
    // Checked before each data byte is added, so frame_ never grows past kMaxFrame. The bytes that
    // follow are searched for a new DLE STX.
    if (frame_.size() == kMaxFrame) {
        state_ = 0;  // longer than any frame: garbage
        return Step::Overlong;
    }
    frame_.push_back(byte);
    check_ ^= byte;
    return Step::More;
}

// The first two raw bytes are the DLE STX that opened the frame. Skipping them keeps the search
// from finding the same start again and looping. The rest go to the front of pending_, ahead of
// bytes queued earlier. A run longer than kMaxReplay is dropped instead of being read again.
void Deframer::Replay() {
    state_ = 0;
    if (raw_.size() > 2 && raw_.size() <= kMaxReplay) {
        pending_.insert(pending_.begin(), raw_.begin() + 2, raw_.end());
    }
    raw_.clear();
}

// The first byte alone decides the layout: 0x00 or 0xFF means a reply or a notice, and anything
// else is read as a CAN frame.
std::optional<LinkRecord> RecordFromPayload(std::span<const std::uint8_t> payload) {
    constexpr std::size_t kFrameHeader = 11;
    constexpr std::size_t kMaxCanData = 8;
    if (payload.size() < 2) {
        return std::nullopt;
    }
    LinkRecord record;
    const std::uint8_t first = payload[0];
    if (first == kReplyMarker || first == kNoticeMarker) {
        // Example: the payload 00 85 01 02 gives replyCode 0x05 and the two data bytes 01 02.
        const std::size_t length = payload.size() - 2;
        // record.data holds 256 bytes, so a reply may carry at most 255. This keeps dataLength
        // within a byte and the copy within the array.
        if (length >= record.data.size()) {
            return std::nullopt;  // no command's reply is this long
        }
        record.kind = LinkRecord::kReply;
        record.identifier = first;
        record.replyCode = payload[1] & 0x7F;
        record.dataLength = static_cast<std::uint8_t>(length);
        std::copy_n(payload.begin() + 2, length, record.data.begin());
        return record;
    }
    // The frame layout: byte 0 holds the flags, bytes 1-4 the identifier little-endian, bytes 5-8
    // the time stamp, byte 9 further, byte 10 the length, and then the data.
    if (payload.size() < kFrameHeader) {
        return std::nullopt;
    }
    record.kind = LinkRecord::kCanFrame;
    record.flags = {static_cast<std::uint8_t>((first >> 6) & 1),
                    static_cast<std::uint8_t>((first >> 5) & 1)};
    record.identifier = j1939::IdentifierIn(Le32(&payload[1]));
    record.timestamp = Le32(&payload[5]);
    record.further = payload[9];
    // A CAN frame holds at most 8 data bytes, and a length byte that does not
    // count what the frame holds belongs to a frame cut short or run into.
    const std::size_t held = payload.size() - kFrameHeader;
    const std::size_t length = payload[10];
    // Example: a 19-byte payload holds 8 data bytes, so its length byte must be 8. A length byte
    // of 8 in a 15-byte payload (4 held) is refused, and Feed counts the frame as dropped.
    if (length > kMaxCanData || length != held) {
        return std::nullopt;
    }
    record.dataLength = static_cast<std::uint8_t>(length);
    std::copy_n(payload.begin() + kFrameHeader, length, record.data.begin());
    return record;
}

}  // namespace apox

ApoxLink::ApoxLink(std::string name, qx::platform::FtdiDriver& driver)
    : name_(std::move(name)), driver_(driver) {}

ApoxLink::~ApoxLink() {
    Close();
}

// Takes the write lock so the handle is never set while a write or ReleaseDevice uses it. A link
// that is already open answers FT_OK without opening again.
FtStatus ApoxLink::OpenDevice() {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (handle_ != nullptr) {
        return FT_OK;
    }
    return driver_.OpenBySerial(name_, &handle_);
}

qx::platform::FtHandle ApoxLink::handle() const {
    std::lock_guard<std::mutex> lock(writeMutex_);
    return handle_;
}

void ApoxLink::StartReader() {
    // A second call does not replace a running thread, and a closed link gets no new reader.
    if (reader_.joinable() || closed_) {
        return;
    }
    run_.store(true);
    reader_ = std::thread([this] { ReaderThread(); });
}

int ApoxLink::WriteFramed(std::span<const std::uint8_t> payload) {
    // The frame is built before the lock is taken, so the lock covers only the driver call.
    const std::vector<std::uint8_t> frame = apox::Frame(payload);
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (handle_ == nullptr) {
        return apox::kNoHandle;
    }
    std::uint32_t written = 0;
    const FtStatus status =
        driver_.Write(handle_, frame.data(), static_cast<std::uint32_t>(frame.size()), &written);
    return status == FT_OK ? apox::kOk : apox::kWriteFailed;
}

// Queued replies are taken oldest first, and each whose code does not match is discarded. A late
// reply to an earlier command therefore cannot answer this one. Example: a command whose second
// byte is 0x85 waits for replyCode 0x05.
int ApoxLink::Command(std::array<std::uint8_t, 2> command, std::vector<std::uint8_t>* reply) {
    const int result = WriteFramed(command);
    if (result != apox::kOk) {
        return result;
    }
    const std::uint8_t code = command[1] & 0x7F;
    const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(replyMutex_);
            while (!replies_.empty()) {
                LinkRecord record = std::move(replies_.front());
                replies_.pop_front();
                if (record.replyCode == code) {
                    if (reply) {
                        reply->assign(record.data.begin(), record.data.begin() + record.dataLength);
                    }
                    return apox::kOk;
                }
            }
        }
        // One deadline for the whole call: an adapter that keeps sending
        // other replies must not hold it (and the hub's exit) for ever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is rounded up, so a remainder under a millisecond still waits instead
        // of reading as zero. Each wake searches the queue again. A failed Wait, or no time left,
        // ends the call with kNoReply.
        if (left <= std::chrono::milliseconds::zero() || !replyEvent_.Wait(left)) {
            return apox::kNoReply;
        }
    }
}

// The payload is the marker, the identifier high byte first (unlike received frames), three zero
// bytes, the length and then the data. Only 9 + data.size() of the 17 bytes are written: 3 data
// bytes give a 12-byte payload.
int ApoxLink::SendFrame(std::uint32_t identifier, std::span<const std::uint8_t> data) {
    // Checked before the copy, since the 17-byte array has room for exactly 8 data bytes after the
    // 9-byte header.
    if (data.size() > 8) {
        return apox::kFrameTooLong;
    }
    const std::uint32_t id = j1939::IdentifierIn(identifier);
    std::array<std::uint8_t, 17> payload = {apox::kTransmitMarker,
                                            static_cast<std::uint8_t>(id >> 24),
                                            static_cast<std::uint8_t>((id >> 16) & 0xFF),
                                            static_cast<std::uint8_t>((id >> 8) & 0xFF),
                                            static_cast<std::uint8_t>(id & 0xFF),
                                            0,
                                            0,
                                            0,
                                            static_cast<std::uint8_t>(data.size())};
    std::copy(data.begin(), data.end(), payload.begin() + 9);
    return WriteFramed(std::span<const std::uint8_t>(payload.data(), 9 + data.size()));
}

std::size_t ApoxLink::queuedReplies() {
    std::lock_guard<std::mutex> lock(replyMutex_);
    return replies_.size();
}

// Takes from the front, so frames leave in the order the reader queued them.
bool ApoxLink::PopRecord(LinkRecord* record) {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    if (received_.empty()) {
        return false;
    }
    *record = std::move(received_.front());
    received_.pop_front();
    return true;
}

// closed_ is set first, so a second Close, the destructor's among them, returns at once. The close
// command goes out while the reader still runs, because its reply can only arrive through the
// reader.
void ApoxLink::Close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (handle() != nullptr) {
        Command({apox::kReplyMarker, 0x93}, nullptr);
        qx::platform::SleepMs(kCloseSettleMs);
    }
    run_.store(false);
    // Wakes a reader that sleeps on the event without a bound, so that it sees run_ cleared.
    receiveEvent_.Set();
    if (reader_.joinable()) {
        reader_.join();
    }
    // The device is released only after the join, so the reader never uses a closed handle. If the
    // reader already released it on loss, ReleaseDevice finds null.
    ReleaseDevice();
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        replies_.clear();
    }
    std::lock_guard<std::mutex> lock(receiveMutex_);
    received_.clear();
}

// Also called by the reader when the device is lost; the null check makes the later call from
// Close return at once.
void ApoxLink::ReleaseDevice() {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (handle_ == nullptr) {
        return;
    }
    // The notification refers to receiveEvent_: end it before anything
    // else, then give the handle back.
    driver_.SetEventNotification(handle_, 0, nullptr);
    driver_.Close(handle_);
    handle_ = nullptr;
}

// Each pass asks how many bytes wait. When none do, it sleeps and asks again, because the wake may
// come from Close. It then reads at most kReadBuffer bytes, de-frames them, reports new drops and
// dispatches. failures counts consecutive failed calls, and any success resets it.
void ApoxLink::ReaderThread() {
    qx::platform::SetCurrentThreadPriority(qx::platform::ThreadPriority::TimeCritical);
    qx::platform::SetCurrentThreadName("qx-usbcan-read");
    // Only this thread and Close (after joining it) change the handle.
    const qx::platform::FtHandle handle = this->handle();
    const bool notified =
        driver_.SetEventNotification(handle, FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS,
                                     &receiveEvent_) == FT_OK;
    readBuffer_.resize(kReadBuffer);
    int failures = 0;
    while (run_.load()) {
        std::uint32_t waiting = 0;
        FtStatus status = driver_.GetStatus(handle, &waiting, nullptr, nullptr);
        if (status == FT_OK && waiting == 0) {
            if (notified) {
                receiveEvent_.Wait();
            } else {
                receiveEvent_.Wait(kUnnotifiedWait);
            }
            if (!run_.load()) {
                break;
            }
            status = driver_.GetStatus(handle, &waiting, nullptr, nullptr);
            if (status == FT_OK && waiting == 0) {
                failures = 0;
                continue;
            }
        }
        std::uint32_t got = 0;
        if (status == FT_OK) {
            // Example: 70000 waiting bytes are read as 65536 now and 4464 on the next pass.
            const auto count = std::min<std::uint32_t>(waiting, kReadBuffer);
            status = driver_.Read(handle, readBuffer_.data(), count, &got);
        }
        if (status != FT_OK) {
            // The fifth consecutive failure comes after four 20 ms pauses, about 80 ms. The reader
            // releases the device itself, calls onLost_ last on this thread and returns.
            if (++failures >= kLostAfterFailures) {
                lost_.store(true);
                ReleaseDevice();
                if (onLost_) {
                    onLost_();
                }
                return;
            }
            // Waiting on the event instead of sleeping lets Close cut the pause short.
            receiveEvent_.Wait(kFailurePause);
            continue;
        }
        failures = 0;
        // The lambda fills inbox_, not the shared queues, so no lock is held inside the deframer.
        // Its answer tells Feed whether to count and replay the frame.
        deframer_.Feed(std::span<const std::uint8_t>(readBuffer_.data(), got),
                       [this](std::span<const std::uint8_t> payload) {
                           std::optional<LinkRecord> record = apox::RecordFromPayload(payload);
                           if (record) {
                               inbox_.push_back(*record);
                           }
                           return record.has_value();
                       });
        // dropped() only grows, and the callback gets the increase since the last report: a count
        // that goes from 7 to 10 reports 3.
        if (const std::uint64_t dropped = deframer_.dropped(); dropped != droppedSeen_) {
            if (onDropped_) {
                onDropped_(dropped - droppedSeen_);
            }
            droppedSeen_ = dropped;
        }
        Dispatch();
    }
}

// Each reply is queued under replyMutex_ and sets replyEvent_; once 64 are waiting, the oldest is
// dropped and counted. Each CAN frame is queued under receiveMutex_, and onReceive_ runs outside
// that lock, so it may call PopRecord.
void ApoxLink::Dispatch() {
    for (LinkRecord& record : inbox_) {
        if (record.kind == LinkRecord::kReply) {
            if (record.identifier == apox::kNoticeMarker) {
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(replyMutex_);
                if (replies_.size() >= kMaxQueuedReplies) {
                    replies_.pop_front();
                    droppedReplies_.fetch_add(1);
                }
                replies_.push_back(std::move(record));
            }
            replyEvent_.Set();
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(receiveMutex_);
            received_.push_back(std::move(record));
        }
        if (onReceive_) {
            onReceive_();
        }
    }
    inbox_.clear();
}

}  // namespace qx::hub
