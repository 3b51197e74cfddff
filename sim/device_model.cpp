/*
 * Implements the DeviceModel base: the node hooks the segment calls (Powered, OnRequest,
 * OnMessage, OnTick, BeforeSending, Emits), wrapped around misbehaviour switches that test threads
 * set through the public calls. Each incoming request or message is first recorded by Keep, then
 * either handled at once or queued in delayed_ for OnTick to take up in arrival order. Writes that
 * match a refusal rule go to OnRefused instead of OnCommand. Outgoing messages get their raw field
 * overrides in BeforeSending, and every frame passes Emits, which applies silence, loss and the
 * SilentAfter countdown; Powered runs the reboot sequence.
 */
#include "sim/device_model.h"

#include <algorithm>

namespace qx::sim {

namespace {
// The DGN without its destination byte, where it has one.
std::uint32_t DeviceModelGroupOf(std::uint32_t dgn) {
    // Lets a rule or raw field given with or without a destination byte match messages sent to any
    // destination on that DGN.
    return j1939::AddressedTo(dgn, 0);
}
}  // namespace

// Delegates with the node's own address as the default source address reported in DM-RV.
DeviceModel::DeviceModel(std::uint8_t address, std::string productId)
    : DeviceModel(address, std::move(productId), address) {}

DeviceModel::DeviceModel(std::uint8_t address, std::string productId, std::uint8_t defaultAddress)
    : IdentityNode(address, std::move(productId), NameFor(address)),
      defaultAddress_(defaultAddress) {
    // Commands and answers of configuration tools are often long.
    EnableReassembly();
}

DeviceModel::~DeviceModel() {
    // Detaches while this class's lock and queues still exist, before any member is destroyed.
    DetachFromSegment();
}

void DeviceModel::SetDmRvStatus(std::uint8_t status) {
    auto lock = Lock();
    dmRvStatus_ = status;
}

std::vector<Message> DeviceModel::received() const {
    auto lock = Lock();
    // A copy in arrival order, at most kReceivedKept long.
    return {received_.begin(), received_.end()};
}

// Compares the whole DGN, so a destination-specific DGN must be given with its destination byte;
// requests are found under kDgnRequest.
std::vector<Message> DeviceModel::ReceivedOf(std::uint32_t dgn) const {
    auto lock = Lock();
    std::vector<Message> out;
    std::copy_if(received_.begin(), received_.end(), std::back_inserter(out),
                 [dgn](const Message& message) { return message.dgn == dgn; });
    return out;
}

void DeviceModel::ClearReceived() {
    auto lock = Lock();
    received_.clear();
}

// The caller holds the lock; once 2048 are kept, each new message pushes out the oldest, so the
// size stays at 2048.
void DeviceModel::Keep(Message message) {
    if (received_.size() == kReceivedKept) {
        received_.pop_front();
    }
    received_.push_back(std::move(message));
}

void DeviceModel::SetSilent(bool silent) {
    auto lock = Lock();
    silent_ = silent;
    // Also cancels a pending SilentAfter countdown, whichever way it is set.
    framesLeft_.reset();
}

bool DeviceModel::silent() const {
    auto lock = Lock();
    // Reports silent during a reboot too, both before it has begun and while off, although silent_
    // itself stays false then.
    return silent_ || rebootOffMs_ || rebootUntilMs_;
}

// Also brings a silent device back. SilentAfter(3): silent_ false and framesLeft_ 3; Emits counts
// 3, 2, 1, lets the third frame out and then sets silent_.
void DeviceModel::SilentAfter(unsigned frames) {
    auto lock = Lock();
    framesLeft_.reset();
    silent_ = frames == 0;
    if (frames > 0) {
        framesLeft_ = frames;
    }
}

void DeviceModel::RefuseWrites(std::uint32_t dgn, std::vector<std::uint8_t> leading,
                               std::optional<std::uint8_t> code) {
    auto lock = Lock();
    // Rules are checked in the order added, and the first match decides the code.
    refused_.push_back({dgn, std::move(leading), code});
}

void DeviceModel::AcceptWrites() {
    auto lock = Lock();
    refused_.clear();
}

void DeviceModel::SetRefusalCode(std::optional<std::uint8_t> code) {
    auto lock = Lock();
    // The fallback for rules added without a code; std::nullopt means a refused write gets no
    // acknowledgement.
    refusalCode_ = code;
}

unsigned DeviceModel::refusedWrites() const {
    auto lock = Lock();
    return refusedWrites_;
}

void DeviceModel::SetAnswerDelayMs(unsigned ms) {
    auto lock = Lock();
    delayMs_ = ms;
}

void DeviceModel::SetLoss(double fraction, std::uint32_t seed) {
    auto lock = Lock();
    // Reseeded on every call, so the same seed gives the same draws again.
    loss_ = std::clamp(fraction, 0.0, 1.0);
    lossDraw_.seed(seed);
}

unsigned DeviceModel::framesLost() const {
    auto lock = Lock();
    return lost_;
}

// Only records the request; the next Powered call starts it, so the off time counts from then.
// Clearing rebootUntilMs_ lets a reboot asked during an off period start a fresh one.
void DeviceModel::Reboot(unsigned offMs, RebootSettings settings) {
    auto lock = Lock();
    rebootOffMs_ = offMs;
    rebootUntilMs_.reset();
    resetOnReboot_ = settings == kResetSettings;
}

void DeviceModel::StayDownAfterNextReboot() {
    auto lock = Lock();
    stayDown_ = true;
}

unsigned DeviceModel::reboots() const {
    auto lock = Lock();
    return reboots_;
}

std::uint32_t DeviceModel::NoData(unsigned bits) {
    // The 32-bit case is handled apart because shifting 1u by 32 is undefined. NoData(8) is 0xFF
    // and Error(8) is 0xFE; NoData(2) is 3.
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

std::uint32_t DeviceModel::Error(unsigned bits) {
    return NoData(bits) - 1u;
}

void DeviceModel::SetRaw(const MessageField& field, std::uint32_t raw) {
    auto lock = Lock();
    // Appended, and BeforeSending applies them in order, so a later overlapping field overwrites
    // an earlier one.
    raw_.push_back({field, raw});
}

void DeviceModel::ClearRaw() {
    auto lock = Lock();
    raw_.clear();
}

bool DeviceModel::ReportStatusEvery(unsigned ms) {
    auto lock = Lock();
    Every* schedule = StatusSchedule();
    // The periods are recorded once, at the first call, so RestoreStatusPeriod returns to them
    // however many calls follow.
    if (!builtDmRvPeriodMs_) {
        builtDmRvPeriodMs_ = dmRv_.periodMs();
    }
    if (schedule == nullptr && *builtDmRvPeriodMs_ == 0) {
        return false;  // nothing it sends unasked
    }
    if (schedule != nullptr) {
        if (!builtStatusPeriodMs_) {
            builtStatusPeriodMs_ = schedule->periodMs();
        }
        schedule->SetPeriodMs(ms);
    }
    // A node slowed down slows its diagnostic too, down to RV-C's slowest
    // (at least every 5 s, whether or not its statuses go only on change);
    // a faster pace leaves it as it was.
    if (*builtDmRvPeriodMs_ != 0) {
        // With a DM-RV period of 1000 ms: ms 500 keeps 1000, ms 3000 gives 3000, and ms 0 or
        // anything above the slowest (5 s) gives the slowest.
        const unsigned slowest = DmRvNode::kRvcSlowestPeriodMs;
        dmRv_.SetPeriodMs(std::max(*builtDmRvPeriodMs_, ms == 0 ? slowest : std::min(ms, slowest)));
    }
    return true;
}

void DeviceModel::RestoreStatusPeriod() {
    auto lock = Lock();
    Every* schedule = StatusSchedule();
    // Before any ReportStatusEvery nothing was recorded, and nothing changes.
    if (schedule != nullptr && builtStatusPeriodMs_) {
        schedule->SetPeriodMs(*builtStatusPeriodMs_);
    }
    if (builtDmRvPeriodMs_) {
        dmRv_.SetPeriodMs(*builtDmRvPeriodMs_);
    }
}

void DeviceModel::Post(Message message) {
    auto lock = Lock();
    // Sent by the next OnTick; PowerLost clears the queue, so posts made while silent or off are
    // dropped.
    posted_.push_back(std::move(message));
}

bool DeviceModel::Powered(std::uint64_t nowMs) {
    auto lock = Lock();
    // Reboot(2000) followed by a call at 10000: off until 12000, queued work dropped, OnPowerCycle
    // run before RestoreDefaults. Calls before 12000 return false; the first call at or after
    // 12000 counts the reboot and sets announce_ for the next OnTick.
    if (rebootOffMs_) {
        rebootUntilMs_ = nowMs + *rebootOffMs_;
        rebootOffMs_.reset();
        PowerLost();
        OnPowerCycle();
        if (stayDown_) {
            stayDown_ = false;
            silent_ = true;
        }
        if (resetOnReboot_) {
            RestoreDefaults();
        }
    }
    if (rebootUntilMs_) {
        if (nowMs < *rebootUntilMs_) {
            return false;
        }
        rebootUntilMs_.reset();
        ++reboots_;
        announce_ = true;
    }
    // Clears the queues on every silent call, so nothing held during silence goes out when it
    // ends.
    if (silent_) {
        PowerLost();
        return false;
    }
    return true;
}

void DeviceModel::PowerLost() {
    // Whatever was under way when the power went is gone.
    posted_.clear();
    delayed_.clear();
    DropTransfers();
}

void DeviceModel::OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                            std::uint64_t nowMs) {
    auto lock = Lock();
    // Recorded as a 0xEA00 message carrying the three DGN bytes, addressed to everyone or to this
    // node, at arrival even when handling is delayed.
    Message request;
    request.dgn = j1939::kDgnRequest;
    request.source = requester;
    request.destination = global ? j1939::kGlobalAddress : address();
    request.data.assign(3, 0);
    j1939::PutDgn(request.data, 0, dgn);
    Keep(std::move(request));
    if (delayMs_ > 0) {
        // Keeps the request's fields; the message slot stays empty.
        delayed_.push_back({nowMs + delayMs_, true, dgn, requester, global, {}});
        return;
    }
    TakeRequest(dgn, requester, global, nowMs);
}

void DeviceModel::TakeRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                              std::uint64_t nowMs) {
    // Product identification and address claim go to IdentityNode, DM-RV is answered with the
    // diagnostic, and everything else goes to OnModelRequest, whose result is not used here.
    if (dgn == j1939::kDgnProductId || dgn == j1939::kDgnAddressClaim) {
        IdentityNode::OnRequest(dgn, requester, global, nowMs);
    } else if (dgn == j1939::kDgnDmRv) {
        SendMessage(DmRvNode::Diagnostic(dmRvStatus_, defaultAddress_), nowMs);
    } else {
        OnModelRequest(dgn, requester, global, nowMs);
    }
}

void DeviceModel::OnMessage(const Message& message, std::uint64_t nowMs) {
    auto lock = Lock();
    Keep(message);
    if (delayMs_ > 0) {
        delayed_.push_back({nowMs + delayMs_, false, 0, 0, false, message});
        return;
    }
    TakeMessage(message, nowMs);
}

void DeviceModel::TakeMessage(const Message& message, std::uint64_t nowMs) {
    // A rule matches when its DGN is kAnyDgn or of the same group, and the data are at least as
    // long as its leading bytes and begin with them; empty leading bytes match any data. The
    // rule's code wins over refusalCode_.
    if (IsWrite(message)) {
        const auto rule = std::find_if(refused_.begin(), refused_.end(), [&](const WriteRule& r) {
            return (r.dgn == kAnyDgn ||
                    DeviceModelGroupOf(r.dgn) == DeviceModelGroupOf(message.dgn)) &&
                   message.data.size() >= r.leading.size() &&
                   std::equal(r.leading.begin(), r.leading.end(), message.data.begin());
        });
        if (rule != refused_.end()) {
            ++refusedWrites_;
            OnRefused(message, rule->code ? rule->code : refusalCode_, nowMs);
            return;
        }
    }
    OnCommand(message, nowMs);
}

void DeviceModel::OnTick(std::uint64_t nowMs) {
    auto lock = Lock();
    // The power-up announcement goes before anything delayed or posted.
    if (announce_) {
        announce_ = false;
        Announce(nowMs);
    }
    // In order of arrival; a later, shorter delay waits its turn.
    while (!delayed_.empty() && delayed_.front().dueMs <= nowMs) {
        const Delayed next = std::move(delayed_.front());
        delayed_.pop_front();
        if (next.request) {
            // Delayed work is handled with the current time, not the time it arrived.
            TakeRequest(next.dgn, next.requester, next.global, nowMs);
        } else {
            TakeMessage(next.message, nowMs);
        }
    }
    for (Message& message : posted_) {
        SendMessage(std::move(message), nowMs);
    }
    posted_.clear();
    // The periodic DM-RV goes after queued work and before the model's own tick.
    if (dmRv_.Due(nowMs)) {
        SendMessage(DmRvNode::Diagnostic(dmRvStatus_, defaultAddress_), nowMs);
    }
    OnModelTick(nowMs);
}

void DeviceModel::BeforeSending(Message& message) {
    auto lock = Lock();
    for (const Raw& raw : raw_) {
        const MessageField& field = raw.field;
        if (DeviceModelGroupOf(field.dgn) != DeviceModelGroupOf(message.dgn) ||
            message.data.size() < field.leading.size() ||
            !std::equal(field.leading.begin(), field.leading.end(), message.data.begin())) {
            continue;
        }
        // Example: byte 1, bit 6, 4 bits, value 0b1011 gives first 14 and end 18: byte 1 bits 6
        // and 7 become 1 and 1, byte 2 bits 0 and 1 become 0 and 1.
        const unsigned bits = std::clamp(field.bits, 1u, 32u);
        const std::size_t first = field.byte * 8u + field.bit;
        const std::size_t end = first + bits;
        // A field past the longest transport message is skipped.
        if (end > j1939::kMaxTransportLength * 8u) {
            continue;
        }
        if (message.data.size() * 8 < end) {
            // With end 18 a 2-byte message grows to (18 + 7) / 8 = 3 bytes.
            message.data.resize((end + 7) / 8, 0xFF);  // a field past the end reads as no data
        }
        for (unsigned i = 0; i < bits; ++i) {
            const std::size_t at = first + i;
            const auto mask = static_cast<std::uint8_t>(1u << (at % 8));
            if ((raw.value >> i) & 1u) {
                message.data[at / 8] |= mask;
            } else {
                message.data[at / 8] &= static_cast<std::uint8_t>(~mask);
            }
        }
    }
}

bool DeviceModel::Emits(const CanFrame&) {
    auto lock = Lock();
    if (silent_) {
        return false;
    }
    // The 32-bit draw is compared with fraction × 2^32: at 0.25 draws below 1073741824 drop about
    // one frame in four, and at 1 every frame drops. Lost frames do not count down framesLeft_.
    if (loss_ > 0 && static_cast<double>(lossDraw_()) < loss_ * 4294967296.0) {
        ++lost_;
        return false;
    }
    // The frame that brings the count to zero still goes out.
    if (framesLeft_ && --*framesLeft_ == 0) {
        framesLeft_.reset();
        silent_ = true;
    }
    return true;
}

void DeviceModel::Announce(std::uint64_t nowMs) {
    // The same order as at power-up: address claim, product identification, then DM-RV.
    IdentityNode::OnRequest(j1939::kDgnAddressClaim, j1939::kGlobalAddress, true, nowMs);
    IdentityNode::OnRequest(j1939::kDgnProductId, j1939::kGlobalAddress, true, nowMs);
    SendMessage(DmRvNode::Diagnostic(dmRvStatus_, defaultAddress_), nowMs);
}

// By default requests go unanswered and commands, ticks, defaults and power cycles do nothing.
bool DeviceModel::OnModelRequest(std::uint32_t, std::uint8_t, bool, std::uint64_t) {
    return false;
}
void DeviceModel::OnCommand(const Message&, std::uint64_t) {}
void DeviceModel::OnModelTick(std::uint64_t) {}
void DeviceModel::RestoreDefaults() {}
void DeviceModel::OnPowerCycle() {}

bool DeviceModel::IsWrite(const Message& message) const {
    // Messages to everyone are never writes by default, so they are never refused.
    return message.destination == address();
}

void DeviceModel::OnRefused(const Message& message, std::optional<std::uint8_t> code,
                            std::uint64_t nowMs) {
    // With no code nothing is sent, and the old value simply stays.
    if (code) {
        Acknowledge(message.source, DgnToward(message.dgn, message.destination), *code, nowMs);
    }
}

void DeviceModel::Acknowledge(std::uint8_t to, std::uint32_t dgn, std::uint8_t code,
                              std::uint64_t nowMs) {
    // Byte 0 the code, bytes 1 to 3 0xFF, byte 4 the address acknowledged, bytes 5 to 7 the DGN.
    std::vector<std::uint8_t> data = {code, 0xFF, 0xFF, 0xFF, to, 0, 0, 0};
    j1939::PutDgn(data, 5, dgn);
    SendTo(to, kDgnAcknowledgement, std::move(data), nowMs);
}

void DeviceModel::Answer(std::uint32_t dgn, std::vector<std::uint8_t> data, std::uint8_t requester,
                         bool global, std::uint64_t nowMs, std::uint8_t priority) {
    // A destination-specific DGN always goes back to whoever asked alone.
    const bool toRequester = !global && (directedAnswers() || j1939::IsDestinationSpecific(dgn));
    const std::uint8_t destination = toRequester ? requester : j1939::kGlobalAddress;
    SendTo(destination, dgn, std::move(data), nowMs, priority);
}

void DeviceModel::SendTo(std::uint8_t destination, std::uint32_t dgn,
                         std::vector<std::uint8_t> data, std::uint64_t nowMs,
                         std::uint8_t priority) {
    Message message;
    message.dgn = dgn;
    message.priority = priority;
    message.destination = destination;
    message.data = std::move(data);
    SendMessage(std::move(message), nowMs);
}

void DeviceModel::Broadcast(std::uint32_t dgn, std::vector<std::uint8_t> data, std::uint64_t nowMs,
                            std::uint8_t priority) {
    // The same as SendTo to the global address.
    SendTo(j1939::kGlobalAddress, dgn, std::move(data), nowMs, priority);
}

}  // namespace qx::sim
