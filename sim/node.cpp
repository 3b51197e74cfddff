/*
 * Implements the frame handling shared by simulated nodes, and three small nodes built on it.
 * Frames arrive through OnFrame and the clock through Tick, and both are ignored while Powered
 * says no. Transport frames go to the sender and the optional receiver, requests go to OnRequest,
 * other frames go to OnMessage, and each path ends in Pump so that queued long messages start as
 * soon as the sender is free. Outgoing messages go through SendMessage: up to eight bytes become
 * one frame and longer ones join the outbox. Every frame passes Emits in Put, and Every paces the
 * periodic sends of DmRvNode and StatusSource.
 */
#include "sim/node.h"

#include "rvc/numbers.h"

namespace qx::sim {

// With period 250, a first call at 1000 is due and sets next to 1250; a call at 1300 is due and
// moves next to 1500. A later call at 2000 moves next to 1750, which has already passed, so next
// becomes 2250 instead of firing several times in a row.
bool Every::Due(std::uint64_t nowMs) {
    const unsigned period = periodMs_.load();
    // The period is read on each call, so SetPeriodMs from another thread takes effect at once.
    // Period 0 leaves nextMs_ untouched, and when a non-zero period returns the call is due at
    // once if the old time has passed.
    if (period == 0) {
        return false;
    }
    if (!nextMs_) {
        nextMs_ = nowMs + period;
        return true;
    }
    if (nowMs < *nextMs_) {
        return false;
    }
    // Keep the rate, but after a long stall start afresh rather than burst.
    *nextMs_ += period;
    if (*nextMs_ <= nowMs) {
        *nextMs_ = nowMs + period;
    }
    return true;
}

// ---- Node ----

Node::Node(std::uint8_t address)
    : address_(address), sender_([this](const CanFrame& frame) { Put(frame); }) {}

// IdentityNode, DmRvNode and StatusSource each call DetachFromSegment in their own destructors as
// well, while their own members still exist.
Node::~Node() {
    DetachFromSegment();
}

// Replaces any earlier receiver. Reassembled messages reach OnMessage like single frames, and
// frames the receiver emits go through Put and therefore through Emits.
void Node::EnableReassembly(std::uint8_t packetsPerCts) {
    receiver_ = std::make_unique<TransportReceiver>(
        address_, [this](const CanFrame& frame) { Put(frame); },
        [this](const Message& message, std::uint64_t nowMs) { OnMessage(message, nowMs); });
    receiver_->SetPacketsPerCts(packetsPerCts);
}

// The queue is cleared before the sender drops its transfer, so no later Pump can start one of the
// forgotten messages.
void Node::DropTransfers() {
    outbox_.clear();
    sender_.Drop();
    if (receiver_) {
        receiver_->Drop();
    }
}

void Node::OnFrame(const CanFrame& frame, std::uint64_t nowMs) {
    if (!Powered(nowMs)) {
        return;
    }
    const std::uint8_t source = j1939::SourceOf(frame.id);
    if (source == address_) {
        return;  // another part of the same device
    }
    const std::uint32_t dgn = j1939::DgnOf(frame.id);
    // Transport frames skip the destination check below; both the sender and, if reassembly is on,
    // the receiver get every one.
    if (j1939::IsTransport(dgn)) {
        sender_.OnFrame(frame, nowMs);
        if (receiver_) {
            receiver_->OnFrame(frame, nowMs);
        }
        Pump(nowMs);
        return;
    }
    const bool specific = j1939::IsDestinationSpecific(dgn);
    // A destination-specific DGN carries its destination in the identifier; every other DGN counts
    // as sent to the global address.
    const std::uint8_t destination = specific ? j1939::DestinationOf(dgn) : j1939::kGlobalAddress;
    if (destination != j1939::kGlobalAddress && destination != address_) {
        return;
    }
    if (j1939::IsRequest(dgn)) {
        // A request shorter than 3 bytes names no DGN and is dropped.
        if (frame.len >= 3) {
            OnRequest(j1939::DgnAt(frame.data, 0), source, destination == j1939::kGlobalAddress,
                      nowMs);
        }
    } else {
        Message message;
        // The destination byte is stripped from a destination-specific DGN so models can compare
        // message.dgn with their constants; the destination travels in message.destination.
        message.dgn = specific ? j1939::FormatGroupOf(dgn) : dgn;
        message.priority = j1939::PriorityOf(frame.id);
        message.source = source;
        message.destination = destination;
        message.data.assign(frame.data.begin(), frame.data.begin() + frame.len);
        OnMessage(message, nowMs);
    }
    Pump(nowMs);
}

void Node::Tick(std::uint64_t nowMs) {
    if (!Powered(nowMs)) {
        return;
    }
    sender_.Tick(nowMs);
    if (receiver_) {
        receiver_->Tick(nowMs);
    }
    OnTick(nowMs);
    Pump(nowMs);
}

void Node::OnRequest(std::uint32_t, std::uint8_t, bool, std::uint64_t) {}
void Node::OnMessage(const Message&, std::uint64_t) {}
void Node::OnTick(std::uint64_t) {}

void Node::Put(const CanFrame& frame) {
    if (Emits(frame)) {
        Send(frame);
    }
}

void Node::SendMessage(Message message, std::uint64_t nowMs) {
    // The source is always overwritten with this node's address before BeforeSending sees the
    // message.
    message.source = address_;
    BeforeSending(message);
    if (message.data.size() <= 8) {
        // A device may answer on a DGN someone asked for: one past the
        // identifier's bits makes no frame.
        const rvc::CheckedId id = rvc::MakeCheckedId(
            message.priority, DgnToward(message.dgn, message.destination), address_);
        if (id) {
            Put(CanFrame::Make(*id.id, message.data.data(), message.data.size()));
        }
        return;
    }
    // A message longer than one transfer can carry is dropped without a trace.
    if (message.data.size() > j1939::kMaxTransportLength) {
        return;
    }
    outbox_.push_back(std::move(message));
    Pump(nowMs);
}

void Node::Pump(std::uint64_t nowMs) {
    // One transfer at a time, in the order asked for.
    while (!sender_.busy() && !outbox_.empty()) {
        Message next = std::move(outbox_.front());
        outbox_.pop_front();
        sender_.Start(next, nowMs);
    }
}

// ---- IdentityNode ----

IdentityNode::IdentityNode(std::uint8_t address, std::string productId, std::uint64_t name)
    : Node(address), productId_(std::move(productId)), name_(name) {}

IdentityNode::~IdentityNode() {
    DetachFromSegment();
}

// For address 0x58 the NAME has identity 0x10058, function 0x58 shifted to bit 40, maker 0x7FE
// shifted to bit 21, and the top bit set.
std::uint64_t IdentityNode::NameFor(std::uint8_t address) {
    // Arbitrary-address capable, function = address, a made-up maker code
    // and an identity number unique per address.
    const std::uint64_t identity = 0x10000u | address;
    const std::uint64_t maker = 0x7FE;
    return (1ull << 63) | (static_cast<std::uint64_t>(address) << 40) | (maker << 21) | identity;
}

void IdentityNode::OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                             std::uint64_t nowMs) {
    Message answer;
    answer.priority = 6;
    if (dgn == j1939::kDgnProductId) {
        answer.dgn = j1939::kDgnProductId;
        // The answer is directed only when directed answers are on and the request was addressed
        // to this node; a global request is answered globally either way.
        answer.destination = directed_.load() && !global ? requester : j1939::kGlobalAddress;
        answer.data.assign(productId_.begin(), productId_.end());
    } else if (dgn == j1939::kDgnAddressClaim) {
        // An address claim always goes to everyone.
        answer.dgn = j1939::kDgnAddressClaim;
        // NAME bytes go least significant first.
        for (int i = 0; i < 8; ++i) {
            answer.data.push_back(static_cast<std::uint8_t>(name_ >> (8 * i)));
        }
    } else {
        return;
    }
    SendMessage(std::move(answer), nowMs);
}

// ---- DmRvNode ----

DmRvNode::DmRvNode(std::uint8_t address, std::uint8_t defaultSourceAddress)
    : Node(address), defaultSourceAddress_(defaultSourceAddress) {}

DmRvNode::~DmRvNode() {
    DetachFromSegment();
}

Message DmRvNode::Diagnostic(std::uint8_t status, std::uint8_t defaultSourceAddress) {
    Message message;
    message.dgn = j1939::kDgnDmRv;
    message.priority = 6;
    message.data = {status, defaultSourceAddress, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return message;
}

void DmRvNode::SendDmRv(std::uint64_t nowMs) {
    SendMessage(Diagnostic(status_.load(), defaultSourceAddress_), nowMs);
}

// Any DM-RV request, global or addressed, is answered with the current status.
void DmRvNode::OnRequest(std::uint32_t dgn, std::uint8_t, bool, std::uint64_t nowMs) {
    if (dgn == j1939::kDgnDmRv) {
        SendDmRv(nowMs);
    }
}

void DmRvNode::OnTick(std::uint64_t nowMs) {
    if (every_.Due(nowMs)) {
        SendDmRv(nowMs);
    }
}

// ---- StatusSource ----

StatusSource::StatusSource(std::uint8_t address, std::uint32_t dgn, std::vector<std::uint8_t> data,
                           unsigned periodMs, std::uint8_t priority)
    : Node(address), dgn_(dgn), priority_(priority), data_(std::move(data)), every_(periodMs) {}

StatusSource::~StatusSource() {
    DetachFromSegment();
}

// SetData may run on a thread other than the ticks; the mutex guards data_, and OnTick copies it
// under the same lock before sending.
void StatusSource::SetData(std::vector<std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    data_ = std::move(data);
}

void StatusSource::OnTick(std::uint64_t nowMs) {
    if (!every_.Due(nowMs)) {
        return;
    }
    Message message;
    message.dgn = dgn_;
    message.priority = priority_;
    {
        std::lock_guard lock(mutex_);
        message.data = data_;
    }
    SendMessage(std::move(message), nowMs);
}

}  // namespace qx::sim
