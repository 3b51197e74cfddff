/*
 * Send checks each mailslot request and puts it on the current conduit. When a gate is set, it is
 * first shown the current way onto the bus and decides whether the send goes on. A request is
 * decoded by its form, checked against the protocol's priority, DGN and length limits, shown to
 * the watch, and transmitted. A refused one is decoded again by header alone and printed to the
 * console as a Tx Error line.
 */
#include "hub/adapters/hub_transmitter.h"

#include <array>

#include "rvc/mailslot_protocol.h"

namespace qx::hub {

HubTransmitter::HubTransmitter(Conduit& nullConduit, ConsoleOutput& console)
    : current_(&nullConduit), null_(nullConduit), console_(console) {}

void HubTransmitter::FollowWay() {
    // With no gate, every request passes on its limits alone.
    SendGate* gate = gate_.load(std::memory_order_acquire);
    if (gate == nullptr) {
        return;
    }
    Conduit& conduit = current();
    gate->Follow({.conduit = &conduit,
                  .opens = conduit.opens(),
                  .losses = conduit.losses(),
                  .open = &conduit != &null_ && conduit.GetState() == kConduitOpen});
}

GateAnswer HubTransmitter::Send(std::span<const std::uint8_t> message, bool fromHub, SendKind kind,
                                std::optional<std::uint32_t> epoch) {
    GateAnswer answer;
    // Starts as sent, so with no gate the answer depends only on the decode and the limits.
    answer.sent = true;
    if (SendGate* gate = gate_.load(std::memory_order_acquire)) {
        FollowWay();
        // A gate refusal returns at once, and the message is never decoded or transmitted.
        answer = gate->Pass(kind, epoch);
        if (!answer.sent) {
            return answer;
        }
    }
    const std::optional<rvc::TransmitRequest> request =
        fromHub ? mailslot::DecodeSendFrame(message) : mailslot::DecodeSendFromAddress(message);
    if (request && request->priority <= mailslot::kMaxPriority &&
        request->dgn <= mailslot::kMaxTransmitDgn && request->length <= mailslot::kMaxDataLength) {
        if (TransmitWatch* watch = watch_.load(std::memory_order_acquire)) {
            watch->OnTransmit(*request);
        }
        current().Transmit(request->dgn, request->source, request->priority, request->data);
        return answer;
    }
    // The gate may have passed it, but the decode or a limit refused it, so the caller is told it
    // was not sent.
    answer.sent = false;
    // Refused. The line shows what the header says; a message too short for
    // its header or its data shows zeros for what it does not hold.
    const std::optional<rvc::TransmitRequest> header =
        fromHub ? mailslot::DecodeSendFrameHeader(message)
                : mailslot::DecodeSendFromAddressHeader(message);
    std::uint32_t dgn = 0;
    unsigned length = 0;
    // Up to four data bytes are shown; any the header does not hold stay zero.
    std::array<unsigned, 4> data{};
    if (header) {
        dgn = header->dgn;
        length = header->length;
        for (std::size_t i = 0; i < data.size() && i < header->data.size(); ++i) {
            data[i] = header->data[i];
        }
    }
    console_.Printf("%s Tx Error\r\n   %05X Len:%d  Data:%02X %02X %02X %02X\r\n",
                    fromHub ? "Send" : "SendFromAddress", dgn, static_cast<int>(length), data[0],
                    data[1], data[2], data[3]);
    return answer;
}

}  // namespace qx::hub
