/*
 * Records each frame a monitor hands in, works out its DGN, source and destination, and builds
 * messages from them. A non-transport frame becomes a message at once. Transport connection and
 * data frames go through Transport, which gathers packets per sender and receiver pair and adds
 * the message once every announced packet has arrived. All state sits under one mutex, and OnFrame
 * notifies changed_ after each frame so that WaitForMessage can rescan from its index. Hex,
 * FrameText and SameBytes format bytes for test output.
 */
#include "tests/support/recorder.h"

#include <cstdio>

#include "rvc/j1939.h"

namespace qx::rig {

// Each set field must equal the frame's value and unset fields pass, so a default Match accepts
// everything.
bool Match::operator()(std::uint32_t frameDgn, std::uint8_t frameSource,
                       std::uint8_t frameDestination) const {
    return (!dgn || *dgn == frameDgn) && (!source || *source == frameSource) &&
           (!destination || *destination == frameDestination);
}

void FrameRecorder::OnFrame(const sim::CanFrame& frame, std::uint64_t nowMs) {
    RecordedFrame recorded;
    recorded.frame = frame;
    recorded.atMs = nowMs;
    const std::uint32_t dgn = j1939::DgnOf(frame.id);
    const bool specific = j1939::IsDestinationSpecific(dgn);
    // For a destination-specific DGN the mask clears the low eight bits, and the destination is
    // taken from the DGN instead. Any other DGN keeps all its bits and counts as sent to the
    // global address.
    recorded.dgn = specific ? dgn & 0x1FF00u : dgn;
    recorded.destination = specific ? j1939::DestinationOf(dgn) : j1939::kGlobalAddress;
    recorded.source = j1939::SourceOf(frame.id);

    // Everything above is derived from the frame alone, so the lock covers only the shared
    // containers.
    std::lock_guard lock(mutex_);
    frames_.push_back(recorded);
    // Transport frames stay in frames_ but never become messages themselves.
    if (recorded.dgn == j1939::kDgnTpConnection || recorded.dgn == j1939::kDgnTpData) {
        Transport(recorded);
    } else {
        RecordedMessage message;
        message.message.dgn = recorded.dgn;
        message.message.priority = j1939::PriorityOf(frame.id);
        message.message.source = recorded.source;
        message.message.destination = recorded.destination;
        message.message.data.assign(frame.data.begin(), frame.data.begin() + frame.len);
        message.atMs = nowMs;
        Add(std::move(message));
    }
    // Waiters are woken after every frame, including transport frames that complete nothing; their
    // predicate then rescans.
    changed_.notify_all();
}

void FrameRecorder::Transport(const RecordedFrame& frame) {
    const auto& d = frame.frame.data;
    // Both the connection fields read below and the data copy use the full data array, so shorter
    // frames are dropped.
    if (frame.frame.len < 8) {
        return;
    }
    // A new announce or request-to-send from the same pair replaces any transfer still in
    // progress.
    const auto key = std::make_pair(frame.source, frame.destination);
    if (frame.dgn == j1939::kDgnTpConnection) {
        const std::uint8_t control = d[0];
        if (control == j1939::kTpBroadcastAnnounce || control == j1939::kTpRequestToSend) {
            Transfer transfer;
            // The size is little-endian in bytes 1 and 2: d[1]=0x10 and d[2]=0x01 give 272. The
            // buffer is prefilled with 0xFF for packets*7 bytes, so 3 packets give 21 bytes.
            transfer.size = d[1] | (d[2] << 8);
            transfer.packets = d[3];
            transfer.got.assign(transfer.packets, false);
            transfer.message.dgn = j1939::DgnAt(d, 5);
            transfer.message.priority = j1939::PriorityOf(frame.frame.id);
            transfer.message.source = frame.source;
            transfer.message.destination = frame.destination;
            transfer.message.data.assign(transfer.packets * 7u, 0xFF);
            transfers_[key] = std::move(transfer);
        } else if (control == j1939::kTpAbort) {
            // Either side may abort a connection.
            transfers_.erase(key);
            // An abort from the receiver has source and destination reversed, so both directions
            // are erased. Any other control byte leaves transfers_ unchanged.
            transfers_.erase(std::make_pair(frame.destination, frame.source));
        }
        return;
    }
    // Data frames with no announced transfer for their pair are ignored.
    auto it = transfers_.find(key);
    if (it == transfers_.end()) {
        return;
    }
    Transfer& transfer = it->second;
    const unsigned sequence = d[0];
    // Sequence numbers run from 1 to packets. Rejecting anything else keeps the copy below inside
    // the buffer.
    if (sequence == 0 || sequence > transfer.packets) {
        return;
    }
    // Packet n lands at offset 7*(n-1), so packet 3 starts at byte 14. A repeated packet
    // overwrites its own slot.
    std::copy(d.begin() + 1, d.end(), transfer.message.data.begin() + 7 * (sequence - 1));
    transfer.got[sequence - 1] = true;
    // Completion needs every flag set, so packets may arrive in any order.
    for (bool got : transfer.got) {
        if (!got) {
            return;
        }
    }
    RecordedMessage message;
    message.message = std::move(transfer.message);
    // Trimming to the announced size drops the 0xFF padding: size 16 with 3 packets cuts the last
    // 5 bytes.
    message.message.data.resize(transfer.size);
    // The message is timed by the packet that completed it.
    message.atMs = frame.atMs;
    message.long_ = true;
    transfers_.erase(it);
    Add(std::move(message));
}

// Called only from OnFrame and Transport, with mutex_ already held.
void FrameRecorder::Add(RecordedMessage message) {
    messages_.push_back(std::move(message));
}

// Returns copies, so the caller can use them after the lock is released.
std::vector<RecordedFrame> FrameRecorder::frames(const Match& match) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedFrame> out;
    for (const RecordedFrame& frame : frames_) {
        if (match(frame.dgn, frame.source, frame.destination)) {
            out.push_back(frame);
        }
    }
    return out;
}

std::vector<RecordedMessage> FrameRecorder::messages(const Match& match) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedMessage> out;
    for (const RecordedMessage& m : messages_) {
        if (match(m.message.dgn, m.message.source, m.message.destination)) {
            out.push_back(m);
        }
    }
    return out;
}

std::size_t FrameRecorder::messageCount() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

std::optional<RecordedMessage> FrameRecorder::WaitForMessage(const Match& match,
                                                             std::chrono::milliseconds limit,
                                                             std::size_t from) const {
    std::unique_lock lock(mutex_);
    std::optional<RecordedMessage> found;
    std::size_t next = from;
    // next persists across wakeups, so each message is checked once. The first match at or after
    // `from` wins; on timeout found stays nullopt.
    changed_.wait_for(lock, limit, [&] {
        for (; next < messages_.size(); ++next) {
            const sim::Message& m = messages_[next].message;
            if (match(m.dgn, m.source, m.destination)) {
                found = messages_[next];
                return true;
            }
        }
        return false;
    });
    return found;
}

// Transfers in progress are dropped too, so later data packets of an earlier announce are ignored.
void FrameRecorder::Clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    messages_.clear();
    transfers_.clear();
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t byte : bytes) {
        char text[4];
        // The separator goes only before the second and later bytes: {1, 2, 255} gives "01 02 FF".
        // Four chars fit " FF" and its terminator.
        std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X", byte);
        out += text;
    }
    return out;
}

std::string FrameText(const sim::CanFrame& frame) {
    char id[16];
    // The identifier is printed as eight hex digits followed by '#', then the first len data
    // bytes.
    std::snprintf(id, sizeof id, "%08X#", frame.id);
    return id + Hex(std::vector<std::uint8_t>(frame.data.begin(), frame.data.begin() + frame.len));
}

::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // at ends at the first differing index, or at the shorter length when one is a prefix: {1,2}
    // against {1,2,3} gives offset 2.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << at << " (lengths " << actual.size() << " and "
           << expected.size() << ")\n  actual:   " << Hex(actual)
           << "\n  expected: " << Hex(expected);
}

}  // namespace qx::rig
