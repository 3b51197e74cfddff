/*
 * Simulates a USB-CAN adapter that talks to the host in DLE STX … DLE ETX frames, with DLE
 * doubling and an XOR check byte. Host bytes pass through the Deframer into payloads, which
 * UsbCanDevice::Command treats as state, start, bit-rate or close commands or as frames to
 * transmit. Replies and received bus frames go back through Send, where fault flags can put bad
 * output ahead of the real frame. UsbCanAdapter wraps one device behind a mutex, feeding it host
 * bytes and bus frames and passing transmit frames on.
 */
#include "sim/usb_can.h"

#include <stdexcept>

#include "rvc/j1939.h"

namespace qx::sim {

namespace usbcan {

namespace {
// A DLE in the data is doubled so the deframer does not read it as the start of DLE ETX.
void PutEscaped(std::string* out, std::uint8_t byte) {
    out->push_back(static_cast<char>(byte));
    if (byte == kDle) {
        out->push_back(static_cast<char>(kDle));
    }
}
}  // namespace

std::string Frame(std::string_view payload, std::uint8_t corruptCheck) {
    std::string out;
    // Room for every byte doubled, plus the two-byte start, a check byte that may be doubled, and
    // the two-byte end.
    out.reserve(payload.size() * 2 + 6);
    out.push_back(static_cast<char>(kDle));
    out.push_back(static_cast<char>(kStx));
    // XOR of the payload bytes; a nonzero corruptCheck spoils it. Payload 00 80 has check 80,
    // which 0x5A turns into DA, so the deframer's XOR ends at 5A and the frame is dropped.
    std::uint8_t check = 0;
    for (char c : payload) {
        const auto byte = static_cast<std::uint8_t>(c);
        check ^= byte;
        PutEscaped(&out, byte);
    }
    PutEscaped(&out, check ^ corruptCheck);
    out.push_back(static_cast<char>(kDle));
    out.push_back(static_cast<char>(kEtx));
    return out;
}

// State persists across calls, so a frame split over several reads still comes out whole.
void Deframer::Feed(std::string_view bytes, std::vector<std::string>* payloads) {
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (state_) {
            case State::Outside:
                if (byte == kDle) {
                    state_ = State::AfterDle;
                }
                break;
            case State::AfterDle:
                // Either way the buffer starts empty; a byte other than STX after a DLE outside a
                // frame is dropped.
                state_ = byte == kStx ? State::Inside : State::Outside;
                frame_.clear();
                check_ = 0;
                break;
            case State::Inside:
                if (byte == kDle) {
                    state_ = State::InsideAfterDle;
                } else {
                    Append(byte);
                }
                break;
            case State::InsideAfterDle:
                if (byte == kEtx) {
                    // The check byte XORs the whole frame to zero.
                    if (check_ == 0 && !frame_.empty()) {
                        // The check byte is the last byte stored; removing it leaves the payload.
                        frame_.pop_back();
                        payloads->push_back(frame_);
                    }
                    state_ = State::Outside;
                } else if (byte == kStx) {
                    state_ = State::Outside;  // a frame inside a frame: both lost
                } else {
                    // Any byte other than ETX or STX after a DLE is kept as data, and the DLE
                    // itself is dropped.
                    state_ = State::Inside;
                    Append(byte);  // a doubled DLE is one data byte
                }
                break;
        }
    }
}

void Deframer::Append(std::uint8_t byte) {
    // The limit admits kMaxPayload bytes plus the check byte; one more abandons the frame and
    // waits outside for the next start.
    if (frame_.size() > kMaxPayload) {
        state_ = State::Outside;
        return;
    }
    frame_.push_back(static_cast<char>(byte));
    check_ ^= byte;
}

}  // namespace usbcan

namespace {

constexpr std::uint8_t kReplyMarker = 0x00;
constexpr std::uint8_t kNoticeMarker = 0xFF;
constexpr std::uint8_t kTransmitMarker = 0xA0;

constexpr std::uint8_t kCmdStateQuery = 0x80;
constexpr std::uint8_t kCmdStart = 0xD2;
constexpr std::uint8_t kCmdBitRate = 0xB0;  // + r, r = 0 to 3
constexpr std::uint8_t kCmdClose = 0x93;

// A reply code no command asks for, for broken replies that must not be
// taken as the answer to anything.
constexpr std::uint8_t kUnaskedCode = 0x7F;

std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void PutLsbFirst(std::string* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string UsbCanDevice::Input(std::string_view bytes, std::vector<CanFrame>* transmit) {
    std::vector<std::string> payloads;
    deframer_.Feed(bytes, &payloads);
    std::string out;
    // Bytes still pass through the deframer when silent, so its state keeps step, but no command
    // runs and nothing is queued.
    if (faults_ & kSilent) {
        return out;
    }
    for (const std::string& payload : payloads) {
        Command(payload, &out, transmit);
    }
    return out;
}

void UsbCanDevice::Command(const std::string& payload, std::string* out,
                           std::vector<CanFrame>* transmit) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(payload[i]); };
    // A two-byte payload led by the reply marker is a command.
    if (payload.size() == 2 && at(0) == kReplyMarker) {
        const std::uint8_t command = at(1);
        if (command == kCmdStateQuery) {
            Reply(command, Bytes({state_}), out);
        } else if (command == kCmdStart) {
            // Start sends no reply; the host learns the state by querying it.
            if (!(faults_ & kNeverReady)) {
                state_ = kReady;
            }
        } else if (command >= kCmdBitRate && command <= kCmdBitRate + 3) {
            bitRate_ = command - kCmdBitRate;
            Reply(command, {}, out);
        } else if (command == kCmdClose) {
            state_ = kNotReady;
            Reply(command, {}, out);
        } else {
            ++rejected_;
        }
        return;
    }
    // A transmit payload is the marker, four identifier bytes, three ignored bytes, a length of 0
    // to 8 and exactly that many data bytes; length 2 needs 11 bytes.
    if (payload.size() >= 9 && at(0) == kTransmitMarker && at(8) <= 8 &&
        payload.size() == 9u + at(8)) {
        // When not ready, a well-formed transmit is dropped without counting as rejected.
        if (state_ == kReady) {
            // Bytes 1 to 4 hold the identifier most significant first, with the top byte cut to 5
            // bits to keep 29.
            const std::uint32_t id = (static_cast<std::uint32_t>(at(1) & 0x1F) << 24) |
                                     (at(2) << 16) | (at(3) << 8) | at(4);
            transmit->push_back(CanFrame::Make(
                id, reinterpret_cast<const std::uint8_t*>(payload.data()) + 9, at(8)));
        }
        return;
    }
    ++rejected_;
}

void UsbCanDevice::Reply(std::uint8_t command, std::string_view data, std::string* out) {
    // The reply repeats the command with its top bit cleared: 0x80 comes back as 0x00 and 0x93 as
    // 0x13.
    std::string payload = Bytes({kReplyMarker, static_cast<std::uint8_t>(command & 0x7F)});
    payload.append(data);
    // Going through Send lets the fault flags shape replies as well as records.
    out->append(Send(payload));
}

std::string UsbCanDevice::Record(const CanFrame& frame, std::uint32_t timeStamp) {
    if (state_ != kReady || (faults_ & kSilent)) {
        return {};
    }
    // Layout: flags at 0, identifier at 1 to 4, time stamp at 5 to 8, spare at 9, length at 10,
    // data from 11.
    std::string payload(1, static_cast<char>(kRecordFlags));
    PutLsbFirst(&payload, j1939::IdentifierIn(frame.id));
    PutLsbFirst(&payload, timeStamp);
    payload.push_back(0);  // spare
    payload.push_back(static_cast<char>(frame.len));
    payload.append(reinterpret_cast<const char*>(frame.data.data()), frame.len);
    return Send(payload);
}

std::string UsbCanDevice::Send(const std::string& payload) {
    using usbcan::Frame;
    const bool record = static_cast<std::uint8_t>(payload[0]) == kRecordFlags;
    std::string out;
    if (faults_ & kNotices) {
        out += Frame(Bytes({kNoticeMarker, 0x01, 0x00}));
    }
    if (faults_ & kStrayBytes) {
        // Never ends in DLE, which would swallow the DLE STX behind it.
        out += Bytes({0x55, usbcan::kDle, 0x41, usbcan::kEtx, 0xAA});
    }
    if (faults_ & kShortPayload) {
        out += Frame(Bytes({kReplyMarker}));
        out += Frame(Bytes({kRecordFlags, 0x01, 0x02, 0x03, 0x04}));
    }
    if (faults_ & kOversize) {
        std::string big = Bytes({kReplyMarker, kUnaskedCode});
        big.append(300, '\xEE');
        out += Frame(big);
        if (record) {
            std::string claims = payload;
            // Byte 10 is a record's length, so 0xFF claims more data than the frame holds.
            claims[10] = '\xFF';
            out += Frame(claims);
        }
    }
    if (faults_ & kBadCheck) {
        out += Frame(payload, 0x5A);
    }
    // The real frame always comes last, after any fault output.
    out += Frame(payload);
    return out;
}

// ---- UsbCanAdapter ----

UsbCanAdapter::UsbCanAdapter(std::string description, std::string serial)
    : description_(std::move(description)), serial_(std::move(serial)) {
    // FtdiEntry joins the fields with '|', so neither text may contain it; ';' is refused as well.
    for (const std::string* text : {&description_, &serial_}) {
        if (text->find_first_of("|;") != std::string::npos) {
            throw std::invalid_argument(
                "USB-CAN adapter description and serial must not hold '|' or ';'");
        }
    }
}

UsbCanAdapter::~UsbCanAdapter() {
    Shutdown();
}

std::string UsbCanAdapter::FtdiEntry() const {
    return description_ + "|" + serial_ + "|" + devicePath();
}

void UsbCanAdapter::SetFaults(unsigned faults) {
    std::lock_guard lock(mutex_);
    device_.SetFaults(faults);
}

std::uint8_t UsbCanAdapter::state() const {
    std::lock_guard lock(mutex_);
    return device_.state();
}

int UsbCanAdapter::bitRate() const {
    std::lock_guard lock(mutex_);
    return device_.bitRate();
}

void UsbCanAdapter::OnFrame(const CanFrame& frame, std::uint64_t nowMs) {
    std::lock_guard lock(mutex_);
    // A millisecond counter that wraps, like the adapter's own.
    WriteToHost(device_.Record(frame, static_cast<std::uint32_t>(nowMs)));
}

void UsbCanAdapter::OnHostBytes(const std::uint8_t* data, std::size_t size) {
    std::vector<CanFrame> transmit;
    // The lock is held to the end, through the reply write and each Send of a frame the host asked
    // to transmit.
    std::lock_guard lock(mutex_);
    WriteToHost(
        device_.Input(std::string_view(reinterpret_cast<const char*>(data), size), &transmit));
    // Replies reach the host before the transmit frames go on.
    for (const CanFrame& frame : transmit) {
        Send(frame);
    }
}

}  // namespace qx::sim
