/*
 * Drives the module side of the hub's mailslot protocol from a test. Register creates the client's
 * own slot, opens the hub's slot, sends the registration and keeps the token from the reply; the
 * filter and unregister requests then carry that token. Every wait for a reply goes through
 * WaitForRecord, which reads records until one matches and keeps the rest in skipped_, so records
 * that arrive out of turn can still be inspected.
 */
#include "tests/support/slot_client.h"

#include "rvc/j1939.h"
#include "tests/kit/wait.h"

namespace qx::rig {

using kit::WaitUntil;

SlotClient::SlotClient(std::string name) : name_(std::move(name)) {}

bool SlotClient::Register(std::chrono::milliseconds limit) {
    // The own slot exists before the registration is sent, since the reply is read from it.
    // Opening the hub's slot is retried every 20 ms up to `limit`.
    slot_ = platform::MailslotReader::Create(mailslot::ClientSlotName(name_));
    if (!slot_ || !WaitUntil(
                      [&] {
                          hub_ = platform::MailslotWriter::Open(mailslot::kServerSlotName);
                          return hub_ != nullptr;
                      },
                      limit, std::chrono::milliseconds(20))) {
        return false;
    }
    // Only when the hub reader's process is known does the slot restrict its senders to it;
    // otherwise it accepts any.
    hubPid_ = hub_->ReaderProcess();
    if (hubPid_) {
        slot_->AcceptOnlyFrom(*hubPid_);
    }
    if (!Send(mailslot::EncodeRegisterClient(name_))) {
        return false;
    }
    // The reply gets a fresh `limit`, so Register can take up to about twice `limit` in all.
    std::optional<Bytes> answer = WaitForRecord(
        [](const Bytes& r) { return mailslot::DecodeClientRegistered(r).has_value(); }, limit);
    if (!answer) {
        return false;
    }
    token_ = *mailslot::DecodeClientRegistered(*answer);
    return true;
}

bool SlotClient::AddAddressFilter(std::uint8_t address) {
    if (!Send(mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, token_, address))) {
        return false;
    }
    const auto ack = mailslot::EncodeAddressFilterReply(mailslot::kAddSAFilter, address);
    // The acknowledgement must equal, byte for byte, what the protocol's own encoder produces for
    // this address. The wait uses the default limit.
    return WaitForRecord([&](const Bytes& r) { return r == Bytes(ack.begin(), ack.end()); })
        .has_value();
}

bool SlotClient::Unregister() {
    return Send(mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, token_)) &&
           WaitForRecord([](const Bytes& r) {
               return r == Bytes{mailslot::kClientUnregistered};
           }).has_value();
}

bool SlotClient::Send(const Bytes& request) {
    // Fails when no hub slot is open; each write is bounded at 500 ms.
    return hub_ && hub_->Write(request.data(), request.size(), std::chrono::milliseconds(500)) ==
                       platform::SlotError::None;
}

bool SlotClient::SendFrame(std::uint32_t dgn, std::uint8_t priority, const Bytes& data) {
    return Send(mailslot::EncodeSendFrame(dgn, priority, data));
}

std::optional<Bytes> SlotClient::Next(std::chrono::milliseconds limit) {
    if (!slot_ || !slot_->WaitForMessage(limit)) {
        return std::nullopt;
    }
    return slot_->Read();
}

std::optional<Bytes> SlotClient::WaitForRecord(const std::function<bool(const Bytes&)>& match,
                                               std::chrono::milliseconds limit) {
    // The deadline is fixed once, so skipped records do not stretch the wait; the time left is
    // recomputed each turn.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is truncated to whole milliseconds, so under 1 ms left counts as expired.
        if (left.count() <= 0) {
            return std::nullopt;
        }
        std::optional<Bytes> record = Next(left);
        if (record && match(*record)) {
            return record;
        }
        if (record) {
            skipped_.push_back(std::move(*record));
        }
    }
}

std::optional<rvc::CookedFrameRecord> SlotClient::WaitForCooked(std::uint8_t source,
                                                                std::uint32_t dgn,
                                                                std::chrono::milliseconds limit) {
    std::optional<Bytes> record = WaitForRecord(
        [&](const Bytes& r) {
            std::optional<rvc::CookedFrameRecord> cooked = mailslot::DecodeCooked(r);
            // For destination-specific DGNs, both the wanted and the received DGN are compared
            // with their low byte masked, and the source must match exactly.
            const std::uint32_t wanted = j1939::IsDestinationSpecific(dgn) ? dgn & 0x1FF00u : dgn;
            return r[0] == mailslot::kCookedRecord && cooked && cooked->source == source &&
                   (j1939::IsDestinationSpecific(cooked->dgn) ? cooked->dgn & 0x1FF00u
                                                              : cooked->dgn) == wanted;
        },
        limit);
    // The matching record is decoded again to return its fields.
    return record ? mailslot::DecodeCooked(*record) : std::nullopt;
}

}  // namespace qx::rig
