/*
 * Keeps the hub's link and mute state under one mutex and decides whether a send may go out. Each
 * change to link or mute, and a switch to a different followed conduit, bumps the epoch. A caller
 * that captured the epoch earlier is then refused with kEarlierLink. Pass judges and copies the
 * state under a single lock, so the answer and the state it reports agree. NotSentText turns a
 * refusal into text for the user.
 */
#include "hub/bus/send_gate.h"

namespace qx::hub {

std::string NotSentText(rvc::NotSent why, const rvc::HubState& state) {
    switch (why) {
        case rvc::NotSent::kNotConnected:
            return "Quexarion is not connected to the bus";
        case rvc::NotSent::kAdapterLost:
            return "Quexarion has lost its adapter";
        case rvc::NotSent::kMuted:
            return state.mute == rvc::HubMute::kHousekeepingOnly
                       ? "Quexarion is set to Transmit Housekeeping Messages Only (Mute Mode)"
                       : "Quexarion is set to Transmit Nothing (Mute Mode)";
        case rvc::NotSent::kEarlierLink:
            return "it was asked before the link to the bus last changed";
    }
    return {};
}

rvc::HubState SendGate::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool SendGate::SetLink(rvc::HubLink link) {
    std::lock_guard lock(mutex_);
    if (state_.link == link) {
        return false;
    }
    state_.link = link;
    // Only a real change bumps the epoch; setting the same link again returns false and leaves
    // earlier epochs valid.
    ++state_.epoch;
    return true;
}

bool SendGate::SetMute(rvc::HubMute mute) {
    std::lock_guard lock(mutex_);
    if (state_.mute == mute) {
        return false;
    }
    state_.mute = mute;
    ++state_.epoch;
    return true;
}

void SendGate::Follow(const BusWay& way) {
    std::lock_guard lock(mutex_);
    // The first conduit followed is stored without a bump; only a switch to a different way
    // invalidates earlier epochs.
    if (way_ && *way_ != way) {
        ++state_.epoch;
    }
    way_ = way;
}

std::optional<rvc::NotSent> SendGate::Judge(SendKind kind,
                                            std::optional<std::uint32_t> epoch) const {
    std::lock_guard lock(mutex_);
    return JudgeLocked(kind, epoch);
}

GateAnswer SendGate::Pass(SendKind kind, std::optional<std::uint32_t> epoch) const {
    std::lock_guard lock(mutex_);
    GateAnswer answer;
    answer.notSent = JudgeLocked(kind, epoch);
    answer.sent = !answer.notSent;
    answer.state = state_;
    return answer;
}

std::optional<rvc::NotSent> SendGate::JudgeLocked(SendKind kind,
                                                  std::optional<std::uint32_t> epoch) const {
    // A caller that passes no epoch skips this check.
    if (epoch && *epoch != state_.epoch) {
        return rvc::NotSent::kEarlierLink;
    }
    // The conduit's own word comes first: the link as told lags it by up
    // to a look of the window's timer.
    const bool wayOpen = way_ ? way_->open : state_.link == rvc::HubLink::kOnBus;
    if (state_.link == rvc::HubLink::kNotConnected) {
        return rvc::NotSent::kNotConnected;
    }
    if (state_.link == rvc::HubLink::kAdapterLost || !wayOpen) {
        return rvc::NotSent::kAdapterLost;
    }
    // Housekeeping-only blocks plain frames, and transmit-nothing lets only confirmed sends
    // through.
    switch (state_.mute) {
        case rvc::HubMute::kTransmitNormally:
            return std::nullopt;
        case rvc::HubMute::kHousekeepingOnly:
            if (kind == SendKind::kFrame) {
                return rvc::NotSent::kMuted;
            }
            return std::nullopt;
        case rvc::HubMute::kTransmitNothing:
            if (kind != SendKind::kConfirmed) {
                return rvc::NotSent::kMuted;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace qx::hub
