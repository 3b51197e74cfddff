/*
 * Simulates an RV-C DC dimmer as a map of channels keyed by instance, each with a level, a level
 * to come back to (onLevel), a lock and the last command. A command on kCommandDgn changes one
 * channel and broadcasts that channel's status at once. A request for kStatusDgn, or the due
 * status_ schedule at a tick, broadcasts every channel. Test calls read or change channels under
 * the model's lock. The file registers the dimmer in the catalogue with a factory that sets a 5000
 * ms status period.
 */
#include "sim/devices/dimmer.h"

#include <iterator>

#include "sim/devices/catalogue.h"

namespace qx::sim {

DimmerDevice::DimmerDevice(std::uint8_t address, std::uint8_t firstInstance, std::uint8_t count)
    : DeviceModel(address, kProductId) {
    // As a coach is left: the first channel off, the next ones dimmed, at
    // full and off with a dimmed level to come back to; any further ones off.
    static constexpr std::uint8_t kLevels[] = {0, 0x6B, kFullLevel, 0};
    static constexpr std::uint8_t kOnLevels[] = {kFullLevel, 0x6B, kFullLevel, 0x93};
    // Instances run from firstInstance up, count of them, wrapping past 255 as uint8_t. With
    // firstInstance 1 and count 6, instances 1 to 4 get the levels below, and 5 and 6 a default
    // Channel.
    for (unsigned i = 0; i < count; ++i) {
        Channel channel;
        if (i < std::size(kLevels)) {
            channel.level = kLevels[i];
            channel.onLevel = kOnLevels[i];
        }
        channels_[static_cast<std::uint8_t>(firstInstance + i)] = channel;
    }
}

DimmerDevice::~DimmerDevice() {
    DetachFromSegment();
}

void DimmerDevice::SetStatusPeriodMs(unsigned ms) {
    status_.SetPeriodMs(ms);
}

// An unknown instance is ignored. A nonzero level also becomes onLevel, so a later On or Toggle
// returns to it; level 0 keeps the old onLevel.
void DimmerDevice::SetLevel(std::uint8_t instance, std::uint8_t level) {
    auto lock = Lock();
    auto it = channels_.find(instance);
    if (it != channels_.end()) {
        it->second.level = level;
        if (level > 0) {
            it->second.onLevel = level;
        }
    }
}

DimmerDevice::Channel DimmerDevice::channel(std::uint8_t instance) const {
    auto lock = Lock();
    auto it = channels_.find(instance);
    // An unknown instance reads as a default Channel.
    return it == channels_.end() ? Channel{} : it->second;
}

std::vector<std::uint8_t> DimmerDevice::Status(std::uint8_t instance) const {
    auto lock = Lock();
    auto it = channels_.find(instance);
    // An empty vector for an unknown instance.
    return it == channels_.end() ? std::vector<std::uint8_t>{} : StatusOf(instance, it->second);
}

std::vector<std::uint8_t> DimmerDevice::StatusOf(std::uint8_t instance, const Channel& channel) {
    // Byte 3: lock in bits 0-1, overcurrent, override and enable all clear.
    // Byte 6: interlock clear, load on in bits 2-3, the rest not available.
    return {instance,
            0xFF,
            channel.level,
            static_cast<std::uint8_t>(channel.locked ? 0x01 : 0x00),
            0xFF,
            channel.lastCommand,
            static_cast<std::uint8_t>(channel.level > 0 ? 0xF4 : 0xF0),
            0xFF};
}

void DimmerDevice::BroadcastAll(std::uint64_t nowMs) {
    for (const auto& [instance, channel] : channels_) {
        Broadcast(kStatusDgn, StatusOf(instance, channel), nowMs);
    }
}

// Requester and global are ignored: every channel's status goes to everyone.
bool DimmerDevice::OnModelRequest(std::uint32_t dgn, std::uint8_t, bool, std::uint64_t nowMs) {
    if (dgn != kStatusDgn) {
        return false;
    }
    // Status DGNs with instances are answered to everyone, one frame each.
    BroadcastAll(nowMs);
    return true;
}

void DimmerDevice::OnCommand(const Message& message, std::uint64_t nowMs) {
    // Commands shorter than four bytes, or for an instance it lacks, are ignored without a status.
    if (message.dgn != kCommandDgn || message.data.size() < 4) {
        return;
    }
    auto it = channels_.find(message.data[0]);
    if (it == channels_.end()) {
        return;
    }
    Channel& channel = it->second;
    const std::uint8_t desired = message.data[2];
    const std::uint8_t command = message.data[3];
    // A desired level above full means "not given".
    const bool levelGiven = desired <= kFullLevel;
    // A locked channel takes only an unlock; every other command is ignored, with no status sent.
    if (channel.locked && command != kUnlock) {
        return;
    }
    switch (command) {
        case kSetLevel:
            if (!levelGiven) {
                return;
            }
            channel.level = desired;
            break;
        case kOn:
        case kDelayedOn:
            // An On with a desired level of 0 or not given restores onLevel. Example: level 0x6B,
            // then Toggle gives 0 and a second Toggle gives 0x6B again.
            channel.level = levelGiven && desired > 0 ? desired : channel.onLevel;
            break;
        case kOff:
            channel.level = 0;
            break;
        case kToggle:
            channel.level = channel.level > 0 ? 0 : channel.onLevel;
            break;
        case kLock:
            channel.locked = true;
            break;
        case kUnlock:
            channel.locked = false;
            break;
        default:
            // An unknown command leaves lastCommand unchanged and sends no status.
            return;
    }
    if (channel.level > 0) {
        channel.onLevel = channel.level;
    }
    channel.lastCommand = command;
    // Only the channel commanded is broadcast.
    Broadcast(kStatusDgn, StatusOf(it->first, channel), nowMs);
}

bool DimmerDevice::IsWrite(const Message& message) const {
    // Commands to everyone count as writes too, so RefuseWrites covers them.
    return message.dgn == kCommandDgn;
}

void DimmerDevice::RestoreDefaults() {
    for (auto& entry : channels_) {
        // Every channel becomes a default Channel, not the levels the constructor set, and the
        // instances stay.
        entry.second = Channel{};
    }
}

void DimmerDevice::OnModelTick(std::uint64_t nowMs) {
    if (status_.Due(nowMs)) {
        BroadcastAll(nowMs);
    }
}

}  // namespace qx::sim

namespace qx::sim {

QX_SIM_DEVICE(dimmer, qx::sim::DimmerDevice::kAddress, "RV-C DC dimmer, 4 channels",
              [](std::uint8_t address) {
                  auto dimmer = std::make_unique<qx::sim::DimmerDevice>(address);
                  // Only the catalogue's factory sets this period, so a dimmer made there
                  // broadcasts every channel every 5 s.
                  dimmer->SetStatusPeriodMs(5000);
                  return dimmer;
              })

}  // namespace qx::sim
