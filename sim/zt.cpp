/*
 * Simulates the ZT-series adapter's side of its line protocol. ZtDevice splits host bytes into
 * lines and answers each with CRLF-ended text. It queues transmitted frames against a fixed credit
 * budget and formats bus frames as lines for the host. ZtAdapter wraps the device in a mutex and
 * ties it to a pseudo-terminal and a segment. Each tick the adapter drains at most kFramesPerTick
 * queued frames onto the bus, which is what gives credits back to the host. Fault bits add broken
 * lines before real ones, silence answers, zero the credits or flood the host with unrelated text.
 */
#include "sim/zt.h"

#include "platform/text.h"
#include "rvc/j1939.h"

#include <cstdio>
#include <stdexcept>

namespace qx::sim {

namespace {

// Lines of nearly the forms the host accepts, none of which it may take.
constexpr const char* kGarbage[] = {
    "?",          // nothing it knows
    "R18FEF2F",   // a frame line one digit short
    "b=x",        // credits without a number
    "i=1234567",  // an identity one character short
    "c=250K ",    // a bit rate with a trailing blank
    "QME SHORT",  // an identification under 10 characters
};

}  // namespace

ZtDevice::ZtDevice(std::string identity) : identity_(std::move(identity)) {
    // Only the length is checked; any 8 characters are accepted.
    if (identity_.size() != 8) {
        throw std::invalid_argument("a ZT-series identity has 8 characters");
    }
}

// Credits are the free room in the buffer, e.g. 10 frames waiting gives 54; the no-credits fault
// reports 0 without touching the buffer, so QueueFrame then drops every frame line.
int ZtDevice::credits() const {
    if (faults_ & kNoCredits) {
        return 0;
    }
    return kBufferFrames - static_cast<int>(buffer_.size());
}

std::string ZtDevice::Line(std::string_view text) const {
    std::string out;
    // The faulty prefixes come in a fixed order, the long line and then the garbage lines, so with
    // both faults on the genuine line is still last.
    if (faults_ & kLongLines) {
        out.append(300, 'Z');
        out += "\r\n";
    }
    if (faults_ & kGarbageLines) {
        for (const char* garbage : kGarbage) {
            out += garbage;
            out += "\r\n";
        }
    }
    out += text;
    out += "\r\n";
    return out;
}

std::string ZtDevice::Input(std::string_view bytes) {
    std::string out;
    // partial_ persists across calls, so a command split over two writes is handled when its end
    // arrives; CR and LF both end a line, and the empty line between them in CRLF is skipped.
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!discarding_ && !partial_.empty()) {
                out += HandleLine(partial_);
            }
            partial_.clear();
            discarding_ = false;
        } else if (!discarding_) {
            // A line is rejected once, when its 129th character arrives, and then ignored up to
            // its end; a line of exactly 128 characters is still handled.
            if (partial_.size() == kMaxLine) {
                ++rejected_;
                partial_.clear();
                discarding_ = true;
            } else {
                partial_.push_back(c);
            }
        }
    }
    return out;
}

std::string ZtDevice::HandleLine(std::string_view line) {
    // In chatter mode nothing is answered, not even "v:", so the host can never open the device.
    if (faults_ & kChatter) {
        return {};
    }
    if (line == "v:") {
        if (faults_ & kNeverIdentify) {
            return {};
        }
        opened_ = true;
        return Line(kIdentification);
    }
    if (line == "v.") {
        opened_ = false;
        return {};
    }
    if (line == "b?") {
        return Line("b=" + std::to_string(credits()));
    }
    // Matching is exact, so "c=250K " with a trailing blank fails and is counted as rejected; the
    // answer echoes the command line itself.
    if (line == "c=250K" || line == "c=500K") {
        rateKbps_ = line == "c=250K" ? 250 : 500;
        return Line(line);
    }
    if (line == "i?") {
        return Line("i=" + identity_);
    }
    // A T line that QueueFrame refuses falls through and is counted as rejected.
    if (!line.empty() && line[0] == 'T' && QueueFrame(line)) {
        return {};
    }
    ++rejected_;
    return {};
}

// "T" + 8 hex digits of identifier + 2 per data byte, at most 8 bytes.
bool ZtDevice::QueueFrame(std::string_view line) {
    const std::string_view digits = line.substr(1);
    // Eight identifier digits plus an even number of data digits, at most 16: "T18FEF20012AB" has
    // 12 digits, 8 for the identifier and 4 for two data bytes, while 9 or 26 digits fail.
    if (digits.size() < 8 || digits.size() > 8 + 16 || digits.size() % 2 != 0) {
        return false;
    }
    // Every digit is checked before any is decoded, so the loops below never see a negative value.
    for (char c : digits) {
        if (platform::HexDigitValue(c) < 0) {
            return false;
        }
    }
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        id = id << 4 | static_cast<std::uint32_t>(platform::HexDigitValue(digits[i]));
    }
    if (id > j1939::kMaxIdentifier) {
        return false;
    }
    std::uint8_t data[8];
    const std::size_t count = (digits.size() - 8) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        data[i] = static_cast<std::uint8_t>(platform::HexDigitValue(digits[8 + 2 * i]) << 4 |
                                            platform::HexDigitValue(digits[9 + 2 * i]));
    }
    // Credits are checked only after a successful parse, so a well-formed line that is dropped
    // still counts as handled, not rejected; it is counted as overflowed instead.
    if (credits() <= 0) {
        ++overflowed_;  // the host wrote beyond its credits: the frame is lost
        return true;
    }
    buffer_.push_back(CanFrame::Make(id, data, count));
    return true;
}

std::string ZtDevice::Record(const CanFrame& frame, std::uint32_t timeStamp) {
    if (!opened_ || (faults_ & kChatter)) {
        return {};
    }
    // With at most 8 data bytes, 'R', 8 identifier digits and 16 data digits use 25 bytes, which
    // leaves 15 for the comma, the time stamp (at most 10 decimal digits) and the terminator.
    char text[8 + 16 + 16];
    int n = std::snprintf(text, sizeof text, "R%08X", j1939::IdentifierIn(frame.id));
    for (std::uint8_t i = 0; i < frame.len; ++i) {
        n += std::snprintf(text + n, sizeof text - n, "%02X", frame.data[i]);
    }
    std::snprintf(text + n, sizeof text - n, ",%u", timeStamp);
    return Line(text);
}

std::vector<CanFrame> ZtDevice::TakeTransmit(std::size_t max) {
    std::vector<CanFrame> frames;
    // Frames leave in the order the host wrote them.
    while (!buffer_.empty() && frames.size() < max) {
        frames.push_back(buffer_.front());
        buffer_.pop_front();
    }
    return frames;
}

std::string ZtDevice::Chatter() {
    if (!(faults_ & kChatter)) {
        return {};
    }
    // About 2 KB a tick: more than a reader that takes 1 KB every few
    // milliseconds can empty.
    std::string out;
    // Each line is 36 bytes while the counter stays within six digits, so one call gives 48 × 36 =
    // 1,728 bytes.
    for (int i = 0; i < 48; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "$NOISE,%06u,NOT A CAN ADAPTER*00\r\n", chatterCount_++);
        out += line;
    }
    return out;
}

// ---- ZtAdapter ----

ZtAdapter::ZtAdapter(std::string identity) : device_(std::move(identity)) {}

ZtAdapter::~ZtAdapter() {
    Shutdown();
}

void ZtAdapter::SetFaults(unsigned faults) {
    std::lock_guard lock(mutex_);
    device_.SetFaults(faults);
}

int ZtAdapter::credits() const {
    std::lock_guard lock(mutex_);
    return device_.credits();
}

bool ZtAdapter::opened() const {
    std::lock_guard lock(mutex_);
    return device_.opened();
}

int ZtAdapter::rateKbps() const {
    std::lock_guard lock(mutex_);
    return device_.rateKbps();
}

void ZtAdapter::OnFrame(const CanFrame& frame, std::uint64_t nowMs) {
    std::lock_guard lock(mutex_);
    // The millisecond time is cut to 32 bits for the record, so the stamp wraps after about 49.7
    // days.
    WriteToHost(device_.Record(frame, static_cast<std::uint32_t>(nowMs)));
}

void ZtAdapter::Tick(std::uint64_t) {
    std::lock_guard lock(mutex_);
    // Queued frames are drained only here, at most 8 per tick; a host that writes faster sees its
    // credits fall to zero, and its further frame lines are lost.
    for (const CanFrame& frame : device_.TakeTransmit(kFramesPerTick)) {
        Send(frame);
    }
    // Keep the host's side never empty, but don't pile up without end.
    if (pendingToHost() < 4096) {
        WriteToHost(device_.Chatter());
    }
}

void ZtAdapter::OnHostBytes(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    // Replies are written under the same lock as OnFrame's records, so the two cannot interleave.
    WriteToHost(device_.Input(std::string_view(reinterpret_cast<const char*>(data), size)));
}

}  // namespace qx::sim
