/*
 * Turns the program's registration, filter and frame requests into hub messages written through
 * the transport, and turns the hub's answers back into records. Take is the one way in: a
 * registration answer stores the token and asks every stored filter, state and refusal records
 * update the known hub state through Learn, and a frame record spends the refusal word that came
 * just before it. Once closing, no filter or frame is written, and Closed ends the wait on the
 * hub's confirmation or on the time bound.
 */
#include "toolkit/link/hub_client.h"

#include <algorithm>
#include <utility>

#include "rvc/write_answers.h"
#include "toolkit/link/hub_watch.h"

namespace qx::toolkit {

// Builds a state that carries only the refusal's reason, so the text is the same one
// HubHoldsFrames gives for that state.
std::string RefusalText(const rvc::SendRefusal& refusal) {
    switch (refusal.why) {
        case rvc::NotSent::kNotConnected:
            return HubHoldsFrames(rvc::HubState{.link = rvc::HubLink::kNotConnected});
        case rvc::NotSent::kAdapterLost:
            return HubHoldsFrames(rvc::HubState{.link = rvc::HubLink::kAdapterLost});
        case rvc::NotSent::kMuted: {
            // The mode as the hub had it when it refused; a hub that says
            // muted holds everything back at least as far as Transmit Nothing.
            const rvc::HubMute mute = refusal.state.mute == rvc::HubMute::kTransmitNormally
                                          ? rvc::HubMute::kTransmitNothing
                                          : refusal.state.mute;
            // On the bus HubHearsNothing is empty, so a refusal with kHousekeepingOnly reads
            // "Quexarion is set to Transmit Housekeeping Messages Only (Mute Mode)".
            return HubMutes(rvc::HubState{.link = rvc::HubLink::kOnBus, .mute = mute});
        }
        case rvc::NotSent::kEarlierLink:
            break;
    }
    // Reached by kEarlierLink and by any value the switch does not name.
    return "it was asked before the link to the bus last changed";
}

bool HubClient::Register(std::string_view name) {
    // Clearing the token first makes Send write bare requests until Take stores the hub's new
    // answer.
    token_ = 0;
    return Write(mailslot::EncodeRegisterClient(name));
}

void HubClient::AskFilters(std::vector<HubFilter> filters) {
    // Kept even before registration: Take asks each of them on every registration answer it
    // accepts.
    filters_ = std::move(filters);
    if (registered()) {
        for (const HubFilter& filter : filters_) {
            AskFilter(filter);
        }
    }
}

bool HubClient::AskFilter(const HubFilter& filter) {
    // A filter refused here is not retried; while unregistered, AskFilters leaves it to Take.
    if (!registered() || closing_) {
        return false;
    }
    switch (filter.kind) {
        case HubFilter::Kind::kDgn:
            return Write(
                mailslot::EncodePgnFilterRequest(mailslot::kAddPGNFilter, token_, filter.dgn));
        case HubFilter::Kind::kRawAddress:
            return Write(mailslot::EncodeAddressFilterRequest(mailslot::kAddRawFilter, token_,
                                                              filter.address));
        case HubFilter::Kind::kAddress:
            // kAddress, and any kind not named, ends in the kAddSAFilter request below.
            break;
    }
    return Write(
        mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, token_, filter.address));
}

bool HubClient::Send(const HubFrame& frame) {
    return Send(frame, epoch());
}

bool HubClient::Send(const HubFrame& frame, std::uint32_t asked_in) {
    if (closing_) {
        return false;
    }
    // The housekeeping flag chooses the send code only for a frame without a source.
    const std::vector<std::uint8_t> request =
        frame.source
            ? mailslot::EncodeSendFromAddress(*frame.source, frame.dgn, frame.priority, frame.data)
            : mailslot::EncodeSendFrame(
                  frame.dgn, frame.priority, frame.data,
                  frame.housekeeping ? mailslot::kSendHousekeeping : mailslot::kSendFrame);
    if (!registered()) {
        return Write(request);
    }
    // The inner request is wrapped whole; before any state was learned, epoch() gives 0 as the
    // stamp.
    return Write(mailslot::EncodeSendInEpoch(token_, asked_in, request));
}

bool HubClient::Learn(const rvc::HubState& state) {
    // A refusal judged just before a change may reach the program after the
    // change's record: the later epoch stands.
    if (state_ && state.epoch < state_->epoch) {
        return false;
    }
    // True on the first state learned, since an empty optional differs from any value; Take
    // ignores the result.
    const bool changed = state_ != state;
    state_ = state;
    return changed;
}

HubClient::Record HubClient::Take(std::span<const std::uint8_t> message) {
    Record record;
    // An empty message or unknown code gives kOther; a registration, state or refusal record that
    // fails to decode does too, but a frame record is kFrame whether or not it decodes.
    if (message.empty()) {
        return record;
    }
    switch (message[0]) {
        case mailslot::kClientRegistered:
            // Anything but code and token under this code is no registration.
            if (const auto token = mailslot::DecodeClientRegistered(message); token && !closing_) {
                token_ = *token;
                record.kind = Record::Kind::kRegistered;
                for (const HubFilter& filter : filters_) {
                    AskFilter(filter);
                }
            }
            break;
        case mailslot::kClientUnregistered:
            // The answer to the program's own unregistration; a stray one
            // ends nothing.
            if (closing_) {
                token_ = 0;
                closed_ = true;
                record.kind = Record::Kind::kUnregistered;
            }
            break;
        case mailslot::kHubStateRecord:
            if (const auto told = mailslot::DecodeHubState(message)) {
                Learn(*told);
                record.kind = Record::Kind::kHubState;
            }
            break;
        case mailslot::kSendRefusedRecord:
            if (const auto refusal = mailslot::DecodeSendRefused(message)) {
                // The hub's state as it refused: a later press is judged by it
                // even before its state record comes.
                Learn(refusal->state);
                record.kind = Record::Kind::kRefused;
                record.refusal = *refusal;
            }
            break;
        case mailslot::kRefusalOwnerRecord:
            // Replaces any word not yet spent; it waits for the next cooked or raw frame record.
            refusal_word_ = mailslot::DecodeRefusalOwner(message);
            break;
        case mailslot::kCookedRecord:
            record.kind = Record::Kind::kFrame;
            if (const auto frame = mailslot::DecodeCooked(message)) {
                record.refusal_owner =
                    rvc::SpendWord(refusal_word_, frame->source, frame->dgn, frame->payload());
            } else {
                // A frame record that does not decode still drops the waiting word, so it cannot
                // attach to a later frame.
                refusal_word_.reset();
            }
            break;
        case mailslot::kRawRecord:
            record.kind = Record::Kind::kFrame;
            if (const auto frame = mailslot::DecodeRaw(message)) {
                // The told length is capped at the bytes present: a length of 12 with 8 data bytes
                // spends the word on 8.
                const std::size_t length = std::min<std::size_t>(frame->length, frame->data.size());
                record.refusal_owner = rvc::SpendWord(refusal_word_, frame->source, frame->dgn,
                                                      std::span(frame->data.data(), length));
            } else {
                refusal_word_.reset();
            }
            break;
        default:
            break;
    }
    return record;
}

void HubClient::Unregister(std::uint64_t now_ms) {
    // A second call does nothing, so the wait is started only once.
    if (closing_) {
        return;
    }
    closing_ = true;
    // Started before the write, so a request that never reaches the hub still ends through
    // Closed's bound.
    close_wait_.Start(now_ms);
    if (registered()) {
        Write(mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, token_));
    } else {
        closed_ = true;  // no registration to end
    }
}

bool HubClient::Closed(std::uint64_t now_ms) {
    // close_timed_out is set only on this path, so a confirmed close leaves it false.
    if (!closed_ && closing_ && close_wait_.RanOut(now_ms)) {
        closed_ = close_timed_out_ = true;
    }
    return closed_;
}

}  // namespace qx::toolkit
