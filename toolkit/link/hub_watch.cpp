/*
 * Paces the looks of a hub watch, keeps its gone flag and gives the words programs use for the
 * hub's state. A watch that follows a connection asks only that connection whether the hub's end
 * is closed; without one, each look opens a probe to the hub's slot. Writes and looks only ever
 * set the flag, never clear it. OpenClientSlots opens both slots, then hands the hub connection to
 * the watch.
 */
#include "toolkit/link/hub_watch.h"

#include "rvc/mailslot_protocol.h"

namespace qx::toolkit {

// A pace made without a start is armed by its first call: a call at 5000 gives false, one at 6000
// gives true, and the next is due at 7000. Each next time counts from the call that found a look
// due.
bool HubLookPace::Due(std::uint64_t now_ms) {
    if (!next_ms_) {
        next_ms_ = now_ms + kHubLookMs;
        return false;
    }
    if (now_ms < *next_ms_) {
        return false;
    }
    next_ms_ = now_ms + kHubLookMs;
    return true;
}

bool HubWatch::LookWhenDue(std::uint64_t now_ms) {
    // Once gone, the pace is not advanced and no look is made.
    if (!gone_.load() && pace_.Due(now_ms)) {
        LookNow();
    }
    return gone_.load();
}

bool HubWatch::Wrote(qx::platform::SlotError result) {
    // Only ReaderGone marks the hub gone; any other error returns false and leaves the flag as it
    // was.
    if (result == qx::platform::SlotError::ReaderGone) {
        gone_.store(true);
    }
    return result == qx::platform::SlotError::None;
}

void HubWatch::Follow(const qx::platform::MailslotWriter& connection) {
    connection_ = &connection;
    hub_process_ = connection.ReaderProcess();
}

bool HubWatch::LookNow() {
    if (gone_.load()) {
        return true;
    }
    if (connection_ != nullptr) {
        // The slot's path says nothing more: a hub that is alive holds this
        // end open whatever became of its socket file.
        if (connection_->ReaderGone()) {
            gone_.store(true);
        }
        return gone_.load();
    }
    qx::platform::SlotError error = qx::platform::SlotError::None;
    // Only NotFound counts as a dead hub; other open errors, such as a hub too busy to take the
    // connection, leave the flag unchanged.
    const auto probe = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName, &error);
    if (probe == nullptr) {
        if (error == qx::platform::SlotError::NotFound) {
            gone_.store(true);
        }
        return gone_.load();
    }
    const std::optional<int> listener = probe->ReaderProcess();
    // Both processes must be known: with either unknown, any listener passes as the hub.
    if (hub_process_ && listener && *listener != *hub_process_) {
        gone_.store(true);
    }
    return gone_.load();
}

ClientSlots OpenClientSlots(const std::string& own_slot_name, SlotOrder order, HubWatch& watch) {
    ClientSlots slots;
    auto openOwn = [&] {
        slots.own = qx::platform::MailslotReader::Create(own_slot_name, &slots.error);
        if (slots.own == nullptr) {
            slots.failed = ClientSlots::Failed::Own;
        }
        return slots.own != nullptr;
    };
    auto openHub = [&] {
        slots.hub = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName, &slots.error);
        if (slots.hub == nullptr) {
            slots.failed = ClientSlots::Failed::Hub;
        }
        return slots.hub != nullptr;
    };
    // && stops at the first failure, so the second slot is never tried and `failed` and `error`
    // name the one that failed.
    const bool both =
        order == SlotOrder::HubFirst ? openHub() && openOwn() : openOwn() && openHub();
    if (both) {
        // Records are taken from the hub's process alone; other local senders are refused.
        watch.Follow(*slots.hub);
        // With the hub's process unknown, the own slot is left open to every sender.
        if (const std::optional<int> hub_process = slots.hub->ReaderProcess()) {
            slots.own->AcceptOnlyFrom(*hub_process);
        }
    }
    return slots;
}

std::string HubHearsNothing(const std::optional<rvc::HubState>& state) {
    // No state told is read as on the bus, so nothing is said.
    switch (state ? state->link : rvc::HubLink::kOnBus) {
        case rvc::HubLink::kNotConnected:
            return "Quexarion is not connected to the bus";
        case rvc::HubLink::kAdapterLost:
            return "Quexarion has lost its adapter";
        case rvc::HubLink::kOnBus:
            break;
    }
    return {};
}

std::string HubHoldsFrames(const rvc::HubState& state) {
    if (std::string cause = HubHearsNothing(state); !cause.empty()) {
        return cause;
    }
    switch (state.mute) {
        case rvc::HubMute::kHousekeepingOnly:
            return "Quexarion is set to Transmit Housekeeping Messages Only";
        case rvc::HubMute::kTransmitNothing:
            return "Quexarion is set to Transmit Nothing";
        case rvc::HubMute::kTransmitNormally:
            break;
    }
    return {};
}

std::string HubHoldsFrames(const std::optional<rvc::HubState>& state) {
    std::string why = HubHearsNothing(state);
    // A mute is named through HubMutes, which adds the Mute Mode, unlike the plain-state overload.
    return why.empty() ? HubMutes(state) : why;
}

std::string HubMutes(const std::optional<rvc::HubState>& state) {
    // Empty while the hub hears nothing, so a link cause is never named as a mute.
    if (!state || !HubHearsNothing(state).empty()) {
        return {};
    }
    // Dereferencing picks the plain-state overload; the optional one would call back into this
    // function.
    std::string why = HubHoldsFrames(*state);
    return why.empty() ? why : why + " (Mute Mode)";
}

}  // namespace qx::toolkit
