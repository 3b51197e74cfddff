/*
 * Base conduit behaviour: an atomic state word with a count of entries into open, a mutex-guarded
 * record of the last loss, and Transmit. Transmit sends a message of up to 8 bytes as one frame,
 * and a longer one as a J1939 broadcast announce followed by 7-byte data packets. Every frame goes
 * through the overridable SendFrame and, when the echo setting is nonzero, is also copied for
 * frame intake. Open, Stop, SetState and ExchangeState all act on state_, and only the last two
 * count opens. Echo copies are collected under the transmit lock and handed to intake only once it
 * is released.
 */
#include "hub/adapters/conduit.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/text.h"
#include "rvc/j1939.h"

namespace qx::hub {

Conduit::Conduit(FrameIntake& intake, qx::platform::SettingsStore& settings)
    : echo_(kHubSettingsSection, "EchoTransmits", 0, settings), intake_(intake) {}

bool Conduit::Open() {
    // Only the disabled state refuses; closed, failed or connecting all go straight to open. The
    // plain store bypasses SetState, so the opens count is not touched here.
    if (GetState() == kConduitDisabled) {
        return false;
    }
    state_.store(kConduitOpen);
    return true;
}

// In the base, Reopen is the same as Open; it is virtual so an adapter conduit can redo its own
// setup instead.
bool Conduit::Reopen() {
    return Open();
}

ConduitState Conduit::GetState() const {
    return static_cast<ConduitState>(state_.load());
}

void Conduit::Stop() {
    // On failure compare_exchange_weak reloads `state`, so each retry checks the fresh value
    // against disabled. A disabled state set by another thread mid-loop is therefore never
    // overwritten, and a spurious weak failure just retries.
    std::int32_t state = state_.load();
    // Disabled stays disabled; anything else closes.
    while (state != kConduitDisabled && !state_.compare_exchange_weak(state, kConduitClosed)) {
    }
}

void Conduit::SetState(ConduitState state) {
    // Counts only a transition into open, judged by the value exchange returns: closed to open
    // adds 1, but open to open adds 0.
    if (state_.exchange(state) != kConduitOpen && state == kConduitOpen) {
        opens_.fetch_add(1, std::memory_order_release);
    }
}

// Upper-cases only the first byte; an empty string comes back unchanged.
std::string AsSentence(std::string text) {
    if (!text.empty()) {
        text[0] = qx::platform::ToUpperAscii(text[0]);
    }
    return text;
}

bool Conduit::ExchangeState(ConduitState expected, ConduitState desired) {
    std::int32_t value = expected;
    // The strong form never fails spuriously, so false means the state really was not `expected`
    // and nothing was written.
    if (!state_.compare_exchange_strong(value, desired)) {
        return false;
    }
    // Counts opens the same way as SetState: only when the state moves into open from something
    // else.
    if (desired == kConduitOpen && expected != kConduitOpen) {
        opens_.fetch_add(1, std::memory_order_release);
    }
    return true;
}

void Conduit::ReportLoss(Loss loss) {
    {
        // The loss is stored before losses_ is bumped with release. A thread that acquires the new
        // count and then calls lastLoss sees this loss or a later one, never an older one.
        std::lock_guard<std::mutex> lock(lossMutex_);
        lastLoss_ = std::move(loss);
    }
    losses_.fetch_add(1, std::memory_order_release);
}

Conduit::Loss Conduit::lastLoss() const {
    std::lock_guard<std::mutex> lock(lossMutex_);
    return lastLoss_;
}

std::string Conduit::GetIdentity() const {
    // The base has no physical adapter behind it.
    return "NOTFOUND";
}

// The null conduit drops every frame.
void Conduit::SendFrame(std::uint32_t, std::uint8_t, std::uint8_t, std::span<const std::uint8_t>) {}

void Conduit::Transmit(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                       std::span<const std::uint8_t> data) {
    // Too long for one broadcast transfer: nothing is sent and nothing is echoed.
    if (data.size() > j1939::kMaxTransportLength) {
        return;
    }
    // The echo shows raw filters the frames that went on the bus, a long
    // message as its transport frames; intake reassembles those for the
    // cooked filters as it does any broadcast transfer.
    const bool echo = echo_.Value() != 0;
    std::vector<rvc::RawFrameRecord> echoes;
    auto send = [&](std::uint32_t frameDgn, std::span<const std::uint8_t> frame) {
        SendFrame(frameDgn, source, priority, frame);
        if (echo) {
            rvc::RawFrameRecord record;
            record.dgn = frameDgn;
            record.source = source;
            // Echoes carry a zero time stamp and a zero flag, unlike frames stamped by an adapter.
            record.timestamp = 0;
            record.length = static_cast<std::uint16_t>(frame.size());
            record.priority = priority;
            record.flag = 0;
            // Each frame here is at most 8 bytes: either the short message itself or one of the
            // 8-byte arrays built below.
            std::copy(frame.begin(), frame.end(), record.data.begin());
            echoes.push_back(record);
        }
    };
    {
        // Held across a whole transfer: two broadcasts from one address must
        // not interleave their data frames.
        std::lock_guard<std::mutex> lock(transmitMutex_);
        // Up to 8 bytes goes out as a single frame under the caller's own DGN.
        if (data.size() <= 8) {
            send(dgn, data);
        } else {
            // The length goes into the announce as low byte then high byte. For 20 bytes that
            // gives 0x14, 0x00 and 3 packets, which is the test's "20 14 00 03 FF DA FE 01"
            // announce, with DGN 0x1FEDA written from byte 5.
            const auto length = static_cast<unsigned>(data.size());
            const auto packets = static_cast<std::uint8_t>(j1939::PacketCount(length));
            std::array<std::uint8_t, 8> announce = {j1939::kTpBroadcastAnnounce,
                                                    static_cast<std::uint8_t>(length & 0xFF),
                                                    static_cast<std::uint8_t>(length >> 8),
                                                    packets,
                                                    0xFF,
                                                    0,
                                                    0,
                                                    0};
            j1939::PutDgn(announce, 5, dgn);
            send(j1939::kDgnTpConnection + j1939::kGlobalAddress, announce);
            // Packets are numbered from 1, each carrying 7 bytes from offset 7*(k-1). For 20
            // bytes, packet 3 starts at offset 14 and holds 6 bytes, so its last byte keeps the
            // 0xFF fill.
            for (unsigned k = 1; k <= packets; ++k) {
                std::array<std::uint8_t, 8> packet;
                packet.fill(0xFF);
                packet[0] = static_cast<std::uint8_t>(k);
                const std::size_t offset = 7u * (k - 1);
                const std::size_t count = std::min<std::size_t>(7, data.size() - offset);
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), count,
                            packet.begin() + 1);
                send(j1939::kDgnTpData + j1939::kGlobalAddress, packet);
            }
        }
    }
    // The echo enters intake only after the transmit lock is released:
    // intake may itself transmit (clear-to-send, the hub's answers).
    for (const rvc::RawFrameRecord& record : echoes) {
        // Each echoed frame, announce and packets alike, reaches intake in the order it was sent.
        intake_.InputFrame(record);
    }
}

}  // namespace qx::hub
