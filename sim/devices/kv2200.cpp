#include "sim/devices/kv2200.h"

#include <algorithm>

#include "sim/devices/catalogue.h"

namespace qx::sim {
namespace {

constexpr std::uint32_t kProprietary = 0xEF00;
constexpr std::uint32_t kReset = 0x17F00;
constexpr std::uint32_t kCriterionStatus = 0x1FEFE;
constexpr std::uint32_t kCriterionCommand = 0x1FEFD;
constexpr std::uint32_t kGeometryStatus = 0x1FFB5;
constexpr std::uint32_t kDateTimeStatus = 0x1FFFF;
constexpr std::uint32_t kDateTimeCommand = 0x1FFFE;
constexpr std::uint32_t kGeometryCommand = 0x1FFB4;
// The clone file name: 5 characters a frame after a count/offset byte.
constexpr std::uint8_t kNamePage = 0x02;
constexpr std::uint8_t kNameAnswer = 0x0C;
constexpr std::size_t kFrame = 8;
// The clone stamp: date (year, month, day) and time (hour, minute), whole bytes.
constexpr std::uint8_t kStampPage = 0x02;
constexpr std::uint8_t kStampAnswer = 0x0F;

// Takes what a write carries into `to`. The tool sets every bit outside the
// field it writes, so the field lies within the span of the 0 bits (widened
// to whole 2-bit groups); a span that reaches bit 7 from the low half is
// taken as a whole byte value.
// With `wholeBytes` every byte but 0xFF is a field of its own: a value
// such as minute 31 (0x1F) would otherwise read as a 3-bit field.
void Merge(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& write, std::size_t from,
           bool wholeBytes = false) {
    if (to.size() < write.size()) {
        to.resize(write.size(), 0);
    }
    for (std::size_t i = from; i < write.size(); ++i) {
        const unsigned zeros = static_cast<std::uint8_t>(~write[i]);
        if (zeros == 0) {
            continue;
        }
        if (wholeBytes) {
            to[i] = write[i];
            continue;
        }
        int lo = 0;
        while (((zeros >> lo) & 1u) == 0) {
            ++lo;
        }
        int hi = 7;
        while (((zeros >> hi) & 1u) == 0) {
            --hi;
        }
        if (hi == 7 && lo <= 3) {
            lo = 0;
        }
        lo &= ~1;
        hi |= 1;
        const unsigned mask = ((1u << (hi + 1)) - 1u) & ~((1u << lo) - 1u);
        to[i] = static_cast<std::uint8_t>((to[i] & ~mask) | (write[i] & mask));
    }
}

}  // namespace

Kv2200Device::Kv2200Device(std::uint8_t address)
    : DeviceModel(address, "Quillmarsh*KV2200*KV2200SIM" + std::to_string(address) + "*1*") {
    const std::uint8_t types[14] = {0,    0x00, 0x00, 0x03, 0x04, 0xFA, 0xF9,
                                    0xF8, 0xF8, 0x01, 0xF7, 0x05, 0x05, 0x05};
    for (std::uint8_t n = 1; n <= 13; ++n) {
        criteria_[n] = {n, 0xF0, types[n], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    }
    for (std::uint8_t t = 0; t < 3; ++t) {
        geometry_[t] = {t, 4, 0, 100, 0, 0, 25, 100, 0, 0, 75, 100, 0, 0, 100, 100, 0, 0, 0};
    }
}

Kv2200Device::~Kv2200Device() = default;

std::vector<std::uint8_t>& Kv2200Device::StateOf(const std::vector<std::uint8_t>& prefix) {
    auto& bytes = properties_[prefix];
    if (bytes.size() < kFrame) {
        bytes.resize(kFrame, 0);
        std::copy(prefix.begin(), prefix.end(), bytes.begin());
    }
    return bytes;
}

std::vector<std::uint8_t> Kv2200Device::Property(const std::vector<std::uint8_t>& prefix) const {
    auto lock = Lock();
    auto it = properties_.find(prefix);
    if (it == properties_.end()) {
        return {};
    }
    return std::vector<std::uint8_t>(it->second.begin() + static_cast<long>(prefix.size()),
                                     it->second.end());
}

void Kv2200Device::SetProperty(const std::vector<std::uint8_t>& prefix,
                               std::vector<std::uint8_t> bytes) {
    auto lock = Lock();
    auto& state = StateOf(prefix);
    std::copy(bytes.begin(), bytes.end(), state.begin() + static_cast<long>(prefix.size()));
}

std::string Kv2200Device::cloneName() const {
    auto lock = Lock();
    return cloneName_;
}

std::array<std::uint8_t, 8> Kv2200Device::criterion(std::uint8_t n) const {
    auto lock = Lock();
    return criteria_.at(n);
}

std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> Kv2200Device::properties() const {
    auto lock = Lock();
    return properties_;
}

void Kv2200Device::SendProperty(const std::vector<std::uint8_t>& prefix, std::uint8_t to,
                                std::uint64_t nowMs) {
    SendTo(to, kProprietary, StateOf(prefix), nowMs);
}

void Kv2200Device::SendCloneName(std::uint8_t to, std::uint64_t nowMs) {
    std::size_t offset = 0;
    do {
        const std::size_t count = std::min<std::size_t>(5, cloneName_.size() - offset);
        std::vector<std::uint8_t> frame = {kNamePage, kNameAnswer,
                                           static_cast<std::uint8_t>((count << 5) + offset)};
        frame.insert(frame.end(), cloneName_.begin() + static_cast<long>(offset),
                     cloneName_.begin() + static_cast<long>(offset + count));
        frame.resize(kFrame, 0);
        SendTo(to, kProprietary, frame, nowMs);
        offset += count;
        if (count < 5) {
            break;
        }
    } while (true);
}

void Kv2200Device::OnProprietary(const Message& message, std::uint64_t nowMs) {
    const std::vector<std::uint8_t>& d = message.data;
    if (d.empty()) {
        return;
    }
    if (d[0] == 0xA6) {
        // The legacy power configuration: written with A6, answered with A7.
        std::vector<std::uint8_t> prefix = {0xA7};
        Merge(StateOf(prefix), d, 1);
        SendProperty(prefix, message.source, nowMs);
        return;
    }
    const std::uint8_t page = d[0];
    const std::uint8_t code = d[1];
    const bool request = code % 3 != 1;  // requests end in n+2, writes in n+1
    const std::uint8_t answer = static_cast<std::uint8_t>(code - (request ? 2 : 1));
    if (page == kNamePage && answer == kNameAnswer) {
        if (!request && d.size() >= 3) {
            const std::size_t count = d[2] >> 5;
            const std::size_t offset = d[2] & 0x1F;
            if (offset + count <= 36) {
                if (cloneName_.size() < offset) {
                    cloneName_.resize(offset, ' ');
                }
                std::string part(
                    d.begin() + 3,
                    d.begin() + 3 + static_cast<long>(std::min<std::size_t>(count, d.size() - 3)));
                part.erase(std::find(part.begin(), part.end(), '\0'), part.end());
                cloneName_ = cloneName_.substr(0, offset) + part;
            }
        }
        SendCloneName(message.source, nowMs);
        return;
    }
    std::size_t length = 2;
    const auto key = std::make_pair(page, answer);
    if (request) {
        length = std::min<std::size_t>(d.size(), 4);
        // A request's bytes after the code are a unit number, never 0xFF.
        while (length > 2 && d[length - 1] == 0xFF) {
            --length;
        }
        prefixLength_[key] = length;
    } else if (auto it = prefixLength_.find(key); it != prefixLength_.end()) {
        length = it->second;
    }
    std::vector<std::uint8_t> prefix(d.begin(), d.begin() + static_cast<long>(length));
    prefix[1] = answer;
    auto& state = StateOf(prefix);
    if (!request) {
        Merge(state, d, length, page == kStampPage && answer == kStampAnswer);
        state.resize(kFrame);
    }
    SendProperty(prefix, message.source, nowMs);
}

bool Kv2200Device::OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                                  std::uint64_t nowMs) {
    switch (dgn) {
        case kCriterionStatus:
            for (std::uint8_t n = 1; n <= 13; ++n) {
                Broadcast(kCriterionStatus, {criteria_[n].begin(), criteria_[n].end()}, nowMs);
            }
            return true;
        case kGeometryStatus:
            for (const auto& g : geometry_) {
                Answer(kGeometryStatus, g, requester, global, nowMs);
            }
            return true;
        default:
            return false;
    }
}

void Kv2200Device::OnCommand(const Message& message, std::uint64_t nowMs) {
    if (message.destination == address() && message.dgn == kProprietary) {
        OnProprietary(message, nowMs);
        return;
    }
    if (message.destination == address() && message.dgn == kReset) {
        if (!message.data.empty() && (message.data[0] & 3) == 1) {
            Reboot(1000);
        }
        return;
    }
    const std::vector<std::uint8_t>& d = message.data;
    if (message.dgn == kDateTimeCommand) {
        clock_.Set(d);
        return;
    }
    if (message.dgn == kCriterionCommand && d.size() >= 3 && d[0] >= 1 && d[0] <= 13 &&
        d[2] == criteria_[d[0]][2]) {
        std::vector<std::uint8_t> state(criteria_[d[0]].begin(), criteria_[d[0]].end());
        Merge(state, d, 1);
        state[1] = static_cast<std::uint8_t>(state[1] & 0xFC);  // bits 0-1 are never set
        std::copy(state.begin(), state.begin() + 8, criteria_[d[0]].begin());
        Broadcast(kCriterionStatus, {criteria_[d[0]].begin(), criteria_[d[0]].end()}, nowMs);
    } else if (message.dgn == kGeometryCommand && !d.empty() && d[0] < 3) {
        Merge(geometry_[d[0]], d, 2);
        Broadcast(kGeometryStatus, geometry_[d[0]], nowMs);
    }
}

void Kv2200Device::OnModelTick(std::uint64_t nowMs) {
    if (!lastClockMs_) {
        lastClockMs_ = nowMs;
        return;
    }
    if (nowMs - *lastClockMs_ < 1000) {
        return;
    }
    *lastClockMs_ += 1000;
    clock_.Advance(1);
    Broadcast(kDateTimeStatus, clock_.Status(), nowMs);
}

}  // namespace qx::sim

QX_SIM_DEVICE(kv2200, qx::sim::Kv2200Device::kAddress, "KV2200 system module (Caldrin)",
              [](std::uint8_t address) {
                  return std::make_unique<qx::sim::Kv2200Device>(address);
              });
