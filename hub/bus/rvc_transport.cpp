// J1939 transport reassembly of every transfer seen on the bus, and the
// answers the hub gives as node 249.
#include <algorithm>
#include <array>

#include "hub/bus/rvc_manager.h"
#include "rvc/j1939.h"

namespace qx::hub {

namespace {

constexpr std::uint8_t kAnswerPriority = 6;

// The hub's NAME, least significant byte first; its function field is 249.
constexpr std::array<std::uint8_t, 8> kAddressClaim = {0x00, 0x00, 0x00, 0x0E,
                                                       0x00, 0xF9, 0x00, 0x00};
// Status 0xF5, the hub's address, no fault.
constexpr std::array<std::uint8_t, 8> kDiagnosticMessage = {0xF5, 0xF9, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0xFF, 0xFF};
// Make, model, serial number and unit number, each ended by '*'.
constexpr std::string_view kProductIdentification = "QUILLMARSH*PROTOTYPE*0**";

}  // namespace

void RVCManager::HandleTransportLocked(const rvc::CookedFrameRecord& frame) {
    switch (j1939::FormatGroupOf(frame.dgn)) {
        case j1939::kDgnTpConnection:
            HandleConnectionLocked(frame);
            break;
        case j1939::kDgnTpData:
            HandleDataLocked(frame);
            break;
        default:
            AnswerRequestLocked(frame);
            break;
    }
}

RVCManager::TransportSlot* RVCManager::FindSlotLocked(std::uint8_t source,
                                                      std::uint8_t destination) {
    for (TransportSlot& slot : slots_) {
        if (slot.active && slot.message.source == source && slot.destination == destination) {
            return &slot;
        }
    }
    return nullptr;
}

void RVCManager::HandleConnectionLocked(const rvc::CookedFrameRecord& frame) {
    const std::uint8_t* d = frame.data.data();
    const std::uint8_t control = d[0];
    const std::uint8_t destination = j1939::DestinationOf(frame.dgn);

    if (control == j1939::kTpAbort) {
        // Either side may abort: the originator towards the responder, or
        // the responder back towards the originator.
        for (TransportSlot* slot : {FindSlotLocked(frame.source, destination),
                                    FindSlotLocked(destination, frame.source)}) {
            if (slot != nullptr) {
                slot->active = false;
            }
        }
        return;
    }
    // Only an announcement opens a transfer; clear-to-send, acknowledgements
    // and unknown control bytes leave the slots alone.
    if (control != j1939::kTpRequestToSend && control != j1939::kTpBroadcastAnnounce) {
        return;
    }

    const std::uint16_t length = static_cast<std::uint16_t>(d[1] | (d[2] << 8));
    const std::uint8_t packets = d[3];
    // A new announcement from the same sender to the same destination
    // replaces its unfinished transfer.
    TransportSlot* slot = FindSlotLocked(frame.source, destination);
    if (length > mailslot::kMaxDataLength || packets == 0) {
        if (slot != nullptr) {
            slot->active = false;
        }
        return;
    }
    if (slot == nullptr) {
        slot = &slots_[slotCursor_];
        slotCursor_ = static_cast<std::uint8_t>((slotCursor_ + 1) % kTransportSlots);
    }
    slot->message.dgn = j1939::DgnAt(frame.data, 5);
    slot->message.source = frame.source;
    slot->message.length = length;
    std::fill_n(slot->message.data.begin(), length, std::uint8_t{0xFF});
    slot->destination = destination;
    slot->expected = packets;
    slot->received = 0;
    slot->seen.reset();
    slot->active = true;

    if (control == j1939::kTpRequestToSend && MuteMode() != Mute::kTransmitNothing) {
        // Clear to send, all packets at once, in the addressee's name.
        const std::array<std::uint8_t, 8> cts = {
            j1939::kTpClearToSend, d[3], 0x01, 0xFF, d[4], d[5], d[6], d[7]};
        SendFromAddress(mailslot::EncodeSendFromAddress(
            destination, j1939::kDgnTpConnection + frame.source, kAnswerPriority, cts));
    }
}

void RVCManager::HandleDataLocked(const rvc::CookedFrameRecord& frame) {
    const std::uint8_t sequence = frame.data[0];
    const std::uint8_t destination = j1939::DestinationOf(frame.dgn);
    for (TransportSlot& slot : slots_) {
        if (!slot.active || slot.message.source != frame.source ||
            slot.destination != destination) {
            continue;
        }
        if (sequence == 0 || sequence > slot.expected || slot.seen[sequence]) {
            continue;  // out of range, or a repeat: stored once only
        }
        const std::size_t offset = 7u * (sequence - 1u);
        // A data frame too short for the bytes the message needs from it is
        // not taken: its missing bytes would read as data.
        const std::size_t needed = offset < slot.message.length
                                       ? std::min<std::size_t>(7, slot.message.length - offset)
                                       : 0;
        if (frame.length < 1 + needed) {
            continue;
        }
        std::copy_n(frame.data.begin() + 1, 7, slot.message.data.begin() + offset);
        slot.seen[sequence] = true;
        ++slot.received;
        if (slot.received == slot.expected) {
            slot.active = false;
            const std::size_t carried = 7u * slot.expected;
            if (slot.message.length > carried) {
                slot.message.length = static_cast<std::uint16_t>(carried);
            }
            DistributeCookedLocked(slot.message);
        }
    }
}

void RVCManager::AnswerRequestLocked(const rvc::CookedFrameRecord& frame) {
    if (MuteMode() == Mute::kTransmitNothing) {
        return;
    }
    const std::uint32_t requested = j1939::DgnAt(frame.data, 0);
    if (frame.dgn == j1939::kDgnRequest + j1939::kHubAddress) {
        if (requested == j1939::kDgnAddressClaim) {
            SendFromHub(
                mailslot::EncodeSendFrame(j1939::kDgnAddressClaim, kAnswerPriority, kAddressClaim));
        }
        return;
    }
    if (frame.dgn != j1939::kDgnRequest) {
        return;
    }
    switch (requested) {
        case j1939::kDgnDm1:
            if (supportLegacyDM1_.Value() != 0) {
                SendFromHub(
                    mailslot::EncodeSendFrame(j1939::kDgnDm1, kAnswerPriority, kDiagnosticMessage));
            }
            break;
        case j1939::kDgnDmRv:
            SendFromHub(
                mailslot::EncodeSendFrame(j1939::kDgnDmRv, kAnswerPriority, kDiagnosticMessage));
            break;
        case j1939::kDgnAddressClaim:
            SendFromHub(
                mailslot::EncodeSendFrame(j1939::kDgnAddressClaim, kAnswerPriority, kAddressClaim));
            break;
        case j1939::kDgnProductId: {
            // One 24-byte transmission: the transmit path splits it into the
            // broadcast announce and its four data frames under the conduit's
            // transmit lock, so no other transfer from 249 can interleave.
            const auto* text = reinterpret_cast<const std::uint8_t*>(kProductIdentification.data());
            SendFromHub(mailslot::EncodeSendFrame(
                j1939::kDgnProductId, kAnswerPriority,
                std::span<const std::uint8_t>(text, kProductIdentification.size())));
            break;
        }
        default:
            break;
    }
}

}  // namespace qx::hub
