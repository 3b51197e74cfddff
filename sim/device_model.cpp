#include "sim/device_model.h"

#include <algorithm>

namespace qx::sim {

DeviceModel::DeviceModel(std::uint8_t address, std::string productId)
    : DeviceModel(address, std::move(productId), address) {}

DeviceModel::DeviceModel(std::uint8_t address, std::string productId, std::uint8_t defaultAddress)
    : IdentityNode(address, std::move(productId), NameFor(address)),
      defaultAddress_(defaultAddress) {
    // Commands and answers of configuration tools are often long.
    EnableReassembly();
}

DeviceModel::~DeviceModel() {
    DetachFromSegment();
}

void DeviceModel::SetDmRvStatus(std::uint8_t status) {
    auto lock = Lock();
    dmRvStatus_ = status;
}

std::vector<Message> DeviceModel::received() const {
    auto lock = Lock();
    return received_;
}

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

void DeviceModel::SetSilent(bool silent) {
    auto lock = Lock();
    silent_ = silent;
}

bool DeviceModel::silent() const {
    auto lock = Lock();
    return silent_ || rebootOffMs_ || rebootUntilMs_;
}

void DeviceModel::Reboot(unsigned offMs) {
    auto lock = Lock();
    rebootOffMs_ = offMs;
    rebootUntilMs_.reset();
}

unsigned DeviceModel::reboots() const {
    auto lock = Lock();
    return reboots_;
}

void DeviceModel::Post(Message message) {
    auto lock = Lock();
    posted_.push_back(std::move(message));
}

bool DeviceModel::Powered(std::uint64_t nowMs) {
    auto lock = Lock();
    if (rebootOffMs_) {
        rebootUntilMs_ = nowMs + *rebootOffMs_;
        rebootOffMs_.reset();
        posted_.clear();
        DropTransfers();
    }
    if (rebootUntilMs_) {
        if (nowMs < *rebootUntilMs_) {
            return false;
        }
        rebootUntilMs_.reset();
        ++reboots_;
        announce_ = true;
    }
    if (silent_) {
        // Whatever was under way when the power went is gone.
        posted_.clear();
        DropTransfers();
        return false;
    }
    return true;
}

void DeviceModel::OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                            std::uint64_t nowMs) {
    auto lock = Lock();
    Message request;
    request.dgn = j1939::kDgnRequest;
    request.source = requester;
    request.destination = global ? j1939::kGlobalAddress : address();
    request.data = {static_cast<std::uint8_t>(dgn), static_cast<std::uint8_t>(dgn >> 8),
                    static_cast<std::uint8_t>(dgn >> 16)};
    received_.push_back(std::move(request));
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
    received_.push_back(message);
    OnCommand(message, nowMs);
}

void DeviceModel::OnTick(std::uint64_t nowMs) {
    auto lock = Lock();
    if (announce_) {
        announce_ = false;
        Announce(nowMs);
    }
    for (Message& message : posted_) {
        SendMessage(std::move(message), nowMs);
    }
    posted_.clear();
    if (dmRv_.Due(nowMs)) {
        SendMessage(DmRvNode::Diagnostic(dmRvStatus_, defaultAddress_), nowMs);
    }
    OnModelTick(nowMs);
}

void DeviceModel::Announce(std::uint64_t nowMs) {
    IdentityNode::OnRequest(j1939::kDgnAddressClaim, j1939::kGlobalAddress, true, nowMs);
    IdentityNode::OnRequest(j1939::kDgnProductId, j1939::kGlobalAddress, true, nowMs);
    SendMessage(DmRvNode::Diagnostic(dmRvStatus_, defaultAddress_), nowMs);
}

bool DeviceModel::OnModelRequest(std::uint32_t, std::uint8_t, bool, std::uint64_t) {
    return false;
}
void DeviceModel::OnCommand(const Message&, std::uint64_t) {}
void DeviceModel::OnModelTick(std::uint64_t) {}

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
    SendTo(j1939::kGlobalAddress, dgn, std::move(data), nowMs, priority);
}

}  // namespace qx::sim
