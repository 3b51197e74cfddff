/*
 * Implements J1939 multi-packet transport over TP.CM and TP.DT frames. TransportSender moves one
 * message at a time: Start sends an announce or request, OnFrame takes the peer's clear-to-send,
 * end-of-message and abort, and Tick sends paced data packets and ends stalled transfers with an
 * Outcome. TransportReceiver keeps one broadcast session and one connection session per source,
 * grants windows of packets, stores packets in sequence and hands finished messages to its Done
 * callback. Neither keeps a clock: every deadline is a nowMs passed in plus a J1939 time-out.
 */
#include "sim/transport.h"

#include <algorithm>

namespace qx::sim {

namespace {

// A TP.CM frame: control byte, four bytes that depend on it, the PGN.
CanFrame ConnectionFrame(std::uint8_t priority, std::uint8_t source, std::uint8_t destination,
                         std::uint8_t control, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                         std::uint8_t b4, std::uint32_t pgn) {
    // PutDgn writes the PGN from byte 5 on, over the trailing zeros.
    std::vector<std::uint8_t> data = {control, b1, b2, b3, b4, 0, 0, 0};
    j1939::PutDgn(data, 5, pgn);
    // The connection DGN carries the destination in its low byte.
    return CanFrame::Make(j1939::MakeId(priority, j1939::kDgnTpConnection | destination, source),
                          data.data(), data.size());
}

std::uint32_t PgnOf(const CanFrame& frame) {
    return j1939::DgnAt(frame.data, 5);
}

// A message's size and packet count as a TP.CM frame carries them. Sizes
// stop at 1785 bytes: the high byte and the count (at most 255) are whole.
std::uint8_t SizeLow(unsigned size) {
    // For 1785 bytes (0x06F9) the low byte is 0xF9 and the high byte 0x06.
    return static_cast<std::uint8_t>(size & 0xFF);
}
std::uint8_t SizeHigh(unsigned size) {
    return static_cast<std::uint8_t>(size >> 8);
}
std::uint8_t PacketCountByte(unsigned size) {
    return static_cast<std::uint8_t>(j1939::PacketCount(size));
}

}  // namespace

std::uint32_t DgnToward(std::uint32_t dgn, std::uint8_t destination) {
    return j1939::AddressedTo(dgn, destination);
}

// ---- sender ----

TransportSender::TransportSender(FrameSink send, unsigned packetGapMs)
    : send_(std::move(send)), gapMs_(packetGapMs) {}

bool TransportSender::Start(const Message& message, std::uint64_t nowMs) {
    // Eight bytes or fewer fit one frame and are refused, as is a start while a transfer is under
    // way.
    if (busy() || message.data.size() <= 8 || message.data.size() > j1939::kMaxTransportLength) {
        return false;
    }
    message_ = message;
    packets_ = j1939::PacketCount(static_cast<unsigned>(message.data.size()));
    outcome_ = Outcome::None;
    const auto size = static_cast<unsigned>(message.data.size());
    // A broadcast gets no clear-to-send, so the whole message is one window from packet 1, with
    // the first packet due one gap after the announce.
    if (message.destination == j1939::kGlobalAddress) {
        SendControl(j1939::kTpBroadcastAnnounce, SizeLow(size), SizeHigh(size),
                    PacketCountByte(size), 0xFF);
        state_ = State::Broadcasting;
        next_ = 1;
        windowEnd_ = packets_;
        dueMs_ = nowMs + gapMs_.load();
    } else {
        // 0xFF: any number of packets per clear-to-send suits us.
        SendControl(j1939::kTpRequestToSend, SizeLow(size), SizeHigh(size), PacketCountByte(size),
                    0xFF);
        state_ = State::WaitingCts;
        // No answer within T3 makes Tick abort the request.
        deadlineMs_ = nowMs + kT3Ms;
    }
    return true;
}

void TransportSender::SendControl(std::uint8_t control, std::uint8_t b1, std::uint8_t b2,
                                  std::uint8_t b3, std::uint8_t b4) {
    send_(ConnectionFrame(message_.priority, message_.source, message_.destination, control, b1, b2,
                          b3, b4, message_.dgn));
}

void TransportSender::SendPacket(unsigned sequence) {
    std::uint8_t bytes[8] = {
        static_cast<std::uint8_t>(sequence), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Packet n carries bytes from 7(n-1). For a 20-byte message, packet 3 copies 6 bytes from
    // offset 14 and its last byte stays at the 0xFF fill.
    const std::size_t offset = 7u * (sequence - 1);
    const std::size_t count = std::min<std::size_t>(7, message_.data.size() - offset);
    std::copy_n(message_.data.begin() + static_cast<std::ptrdiff_t>(offset), count, bytes + 1);
    send_(CanFrame::Make(
        j1939::MakeId(message_.priority, j1939::kDgnTpData | message_.destination, message_.source),
        bytes, 8));
}

void TransportSender::OnFrame(const CanFrame& frame, std::uint64_t nowMs) {
    // Only a directed transfer takes answers, and a frame shorter than 8 bytes has no PGN to
    // match.
    if (state_ == State::Idle || state_ == State::Broadcasting || frame.len < 8) {
        return;
    }
    const std::uint32_t dgn = j1939::DgnOf(frame.id);
    // The answer must be a TP.CM addressed to our source, sent by our destination and naming our
    // PGN, so frames about other transfers pass by.
    if (dgn != (j1939::kDgnTpConnection | message_.source) ||
        j1939::SourceOf(frame.id) != message_.destination || PgnOf(frame) != message_.dgn) {
        return;
    }
    switch (frame.data[0]) {
        case j1939::kTpClearToSend: {
            // A second grant while a window is going out is a duplicate (the
            // hub grants every request on the bus in the destination's name).
            if (state_ == State::SendingWindow) {
                return;
            }
            const unsigned count = frame.data[1];
            const unsigned first = frame.data[2];
            if (count == 0) {
                state_ = State::WaitingCts;  // the receiver holds the transfer
                deadlineMs_ = nowMs + kT4Ms;
                return;
            }
            // A window starting outside 1 to packets_ is ignored, leaving the sender waiting for
            // another grant or the time-out.
            if (first < 1 || first > packets_) {
                return;
            }
            next_ = first;
            // The grant is clamped to the message: with 10 packets, first 9 and count 5, the
            // window ends at 10.
            windowEnd_ = std::min(packets_, first + count - 1);
            state_ = State::SendingWindow;
            // Due now, so the next Tick starts sending at once.
            dueMs_ = nowMs;
            return;
        }
        // End-of-message ends the transfer in any directed state, even with packets still unsent.
        case j1939::kTpEndOfMessage:
            Finish(Outcome::Acknowledged);
            return;
        case j1939::kTpAbort:
            Finish(Outcome::Aborted);
            return;
        default:
            return;
    }
}

void TransportSender::Tick(std::uint64_t nowMs) {
    switch (state_) {
        case State::Idle:
            return;
        case State::Broadcasting:
        case State::SendingWindow:
            // A gap moves dueMs_ past nowMs after one packet and the loop stops. With gap 0,
            // dueMs_ stays put and the whole window goes out in this tick.
            while (next_ <= windowEnd_ && nowMs >= dueMs_) {
                SendPacket(next_++);
                const unsigned gap = gapMs_.load();
                if (gap > 0) {
                    dueMs_ = nowMs + gap;  // one packet per tick at most: real nodes pace them
                }
            }
            // The last packet and the change of state happen in the same tick.
            if (next_ > windowEnd_) {
                WindowDone(nowMs);
            }
            return;
        case State::WaitingCts:
            if (nowMs >= deadlineMs_) {
                SendControl(j1939::kTpAbort, kAbortTimeout, 0xFF, 0xFF, 0xFF);
                Finish(Outcome::TimedOut);
            }
            return;
        case State::WaitingEom:
            // Every packet went out; a receiver that never acknowledges (the
            // hub does not) gets no abort, which would only read as a fault.
            if (nowMs >= deadlineMs_) {
                Finish(Outcome::Unacknowledged);
            }
            return;
    }
}

void TransportSender::WindowDone(std::uint64_t nowMs) {
    if (state_ == State::Broadcasting) {
        Finish(Outcome::Sent);
        return;
    }
    // Once every packet is out, only end-of-message is awaited; otherwise the receiver owes the
    // next clear-to-send. Both wait up to T3.
    state_ = next_ > packets_ ? State::WaitingEom : State::WaitingCts;
    deadlineMs_ = nowMs + kT3Ms;
}

void TransportSender::Finish(Outcome outcome) {
    // message_ is left as it was; Start overwrites state and outcome before the next transfer.
    state_ = State::Idle;
    outcome_ = outcome;
}

// ---- receiver ----

TransportReceiver::TransportReceiver(std::uint8_t address, FrameSink send, Done done)
    : address_(address), send_(std::move(send)), done_(std::move(done)) {}

void TransportReceiver::SendControl(std::uint8_t destination, std::uint8_t control, std::uint8_t b1,
                                    std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                    std::uint32_t pgn) {
    send_(ConnectionFrame(6, address_, destination, control, b1, b2, b3, b4, pgn));
}

void TransportReceiver::OnFrame(const CanFrame& frame, std::uint64_t nowMs) {
    const std::uint32_t dgn = j1939::DgnOf(frame.id);
    const std::uint8_t source = j1939::SourceOf(frame.id);
    const std::uint8_t destination = j1939::DestinationOf(dgn);
    // Short frames, our own frames and frames for another address are ignored; the global address
    // reaches every receiver.
    if (frame.len < 8 || source == address_ ||
        (destination != j1939::kGlobalAddress && destination != address_)) {
        return;
    }
    if (j1939::IsGroup(dgn, j1939::kDgnTpConnection)) {
        OnConnection(frame, source, destination, nowMs);
    } else if (j1939::IsGroup(dgn, j1939::kDgnTpData)) {
        OnData(frame, source, destination, nowMs);
    }
}

void TransportReceiver::OnConnection(const CanFrame& frame, std::uint8_t source,
                                     std::uint8_t destination, std::uint64_t nowMs) {
    // The size is little-endian in bytes 1 and 2. fits demands more than 8 bytes, no more than the
    // maximum, and the packet count that size implies.
    const unsigned size = frame.data[1] | (frame.data[2] << 8);
    const unsigned packets = frame.data[3];
    const std::uint32_t pgn = PgnOf(frame);
    const bool fits =
        size > 8 && size <= j1939::kMaxTransportLength && packets == j1939::PacketCount(size);
    const bool global = destination == j1939::kGlobalAddress;

    Session session;
    session.message.dgn = pgn;
    session.message.priority = j1939::PriorityOf(frame.id);
    session.message.source = source;
    session.message.destination = destination;
    // The buffer starts as 0xFF and is filled packet by packet; the session is dropped if the
    // control byte does not use it.
    session.message.data.assign(size, 0xFF);
    session.packets = packets;

    switch (frame.data[0]) {
        case j1939::kTpBroadcastAnnounce:
            // A new announce from the same sender replaces the old one.
            broadcasts_.erase(source);
            // An announce sent to one address still clears that source's broadcast but starts
            // none.
            if (global && fits) {
                session.deadlineMs = nowMs + kT1Ms;
                broadcasts_[source] = std::move(session);
            }
            return;
        case j1939::kTpRequestToSend:
            if (global) {
                return;
            }
            // A new request replaces any connection from the same source, even one half received.
            connections_.erase(source);
            if (!fits) {
                SendControl(source, j1939::kTpAbort, kAbortNoResources, 0xFF, 0xFF, 0xFF, pgn);
                return;
            }
            // A zero limit from the sender is taken as no limit.
            session.senderWindow = frame.data[4] == 0 ? 0xFF : frame.data[4];
            // The session is stored first, so GrantWindow sets the window and deadline of the
            // stored copy.
            GrantWindow(source, connections_[source] = std::move(session), nowMs);
            return;
        case j1939::kTpAbort:
            // An abort to the global address is ignored; a broadcast only ends by replacement,
            // completion or time-out.
            if (!global) {
                connections_.erase(source);
            }
            return;
        default:
            return;
    }
}

void TransportReceiver::GrantWindow(std::uint8_t source, Session& session, std::uint64_t nowMs) {
    // The window is the smallest of our limit, the sender's and the packets left. With 10 packets,
    // next 9 and both limits 255, it is 2 and ends at 10.
    const unsigned window =
        std::min({static_cast<unsigned>(perCts_), static_cast<unsigned>(session.senderWindow),
                  session.packets - session.next + 1});
    session.windowEnd = session.next + window - 1;
    // T2 runs until the window's first packet; each packet after that renews T1.
    session.deadlineMs = nowMs + kT2Ms;
    SendControl(source, j1939::kTpClearToSend, static_cast<std::uint8_t>(window),
                static_cast<std::uint8_t>(session.next), 0xFF, 0xFF, session.message.dgn);
}

void TransportReceiver::OnData(const CanFrame& frame, std::uint8_t source, std::uint8_t destination,
                               std::uint64_t nowMs) {
    const bool global = destination == j1939::kGlobalAddress;
    auto& sessions = global ? broadcasts_ : connections_;
    auto it = sessions.find(source);
    if (it == sessions.end()) {
        return;
    }
    Session& session = it->second;
    // Out of order or repeated: not stored. A gap ends in a time-out.
    if (frame.data[0] != session.next) {
        return;
    }
    // The final packet copies only what remains, so its padding never lands in the message.
    const std::size_t offset = 7u * (session.next - 1);
    const std::size_t count = std::min<std::size_t>(7, session.message.data.size() - offset);
    std::copy_n(frame.data.begin() + 1, count,
                session.message.data.begin() + static_cast<std::ptrdiff_t>(offset));
    ++session.next;
    session.deadlineMs = nowMs + kT1Ms;

    if (session.next > session.packets) {
        // The message is moved out before erasing, since session refers into the map; the session
        // is gone before Done runs.
        const Message message = std::move(session.message);
        sessions.erase(it);
        if (!global) {
            const auto size = static_cast<unsigned>(message.data.size());
            // Only a connection is acknowledged; a broadcast finishes silently.
            SendControl(source, j1939::kTpEndOfMessage, SizeLow(size), SizeHigh(size),
                        PacketCountByte(size), 0xFF, message.dgn);
        }
        if (done_) {
            done_(message, nowMs);
        }
    } else if (!global && session.next > session.windowEnd) {
        GrantWindow(source, session, nowMs);
    }
}

void TransportReceiver::Tick(std::uint64_t nowMs) {
    // Broadcasts expire without a word.
    std::erase_if(broadcasts_, [&](const auto& entry) { return nowMs >= entry.second.deadlineMs; });
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (nowMs >= it->second.deadlineMs) {
            // A quiet connection is aborted toward its sender with the time-out reason, then
            // erased; erase returns the next iterator, so the loop goes on.
            SendControl(it->first, j1939::kTpAbort, kAbortTimeout, 0xFF, 0xFF, 0xFF,
                        it->second.message.dgn);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace qx::sim
