/*
 * Turns the module's negative acknowledgements into named refusals of this program's writes.
 * OnFrame queues each acknowledgement that has a nonzero code and is aimed at this program or at
 * everyone. Sent and Answered keep rvc::WriteAnswers and the value asked of each item in step.
 * Take then lays the queued acknowledgements on the writes that were waiting, and adds the
 * refusals that Answered narrowed to one write. Items go to WriteAnswers as their own addresses,
 * so Named can turn each id back into its item.
 */
#include "toolkit/clone/write_refusals.h"

#include <algorithm>
#include <span>

#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

namespace {

// An item's address serves as its WriteAnswers id; Named casts it back.
rvc::WriteAnswers::Id IdOf(const Datum* item) {
    return reinterpret_cast<rvc::WriteAnswers::Id>(item);
}

}  // namespace

WriteRefusals::WriteRefusals() : Datum("write refusals") {
    // Without a master parser no frame reaches OnFrame, so nothing is ever heard.
    if (QXMasterParser* master = Globals().master_parser) {
        auto lock = LockModel();
        master->AddReceiver(this);
    }
}

void WriteRefusals::OnFrame(const FrameRecord& record) {
    if (!record.IsFrame()) {
        return;
    }
    std::uint8_t data[8];
    const std::size_t length = std::min<std::size_t>(record.length(), 8);
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = record.Data(i);
    }
    const auto ack = rvc::DecodeAcknowledgement(record.dgn(), std::span(data, length));
    // Code 0 is not a refusal, and neither is a record that does not decode as an acknowledgement.
    if (!ack || ack->code == 0) {
        return;
    }
    // The low byte of the DGN is the destination; only acknowledgements to this program's address
    // or to the global 0xFF are kept.
    const std::uint8_t destination = record.dgn() & 0xFF;
    if (destination != Globals().own_address && destination != 0xFF) {
        return;
    }
    heard_.push_back({*ack, record.refusal_owner()});
}

void WriteRefusals::Sent(Datum* item, const HubFrame& frame, std::uint64_t now_ms) {
    asked_[item] = item->FormatPendingValue();
    answers_.Sent(IdOf(item), frame.dgn, frame.data, now_ms);
}

bool WriteRefusals::MayGo(Datum* item, std::uint64_t now_ms) {
    return answers_.MayGo(IdOf(item), item->setter()->BuildFrame().dgn, now_ms);
}

void WriteRefusals::Answered(const Datum* item, bool taken) {
    for (const rvc::WriteAnswers::Refused& refused : answers_.Answered(IdOf(item), taken)) {
        settled_.push_back(Named(refused));
    }
    asked_.erase(item);
}

void WriteRefusals::Clear() {
    answers_.Clear();
    asked_.clear();
    heard_.clear();
    settled_.clear();
}

WriteRefusals::Refused WriteRefusals::Named(const rvc::WriteAnswers::Refused& refused) const {
    Refused named{{}, {}, refused.code};
    for (const rvc::WriteAnswers::Id id : refused.writes) {
        // The ids are the list's own items.
        Datum* item = reinterpret_cast<Datum*>(id);
        const auto asked = asked_.find(item);
        named.items.push_back(item);
        named.values.push_back(asked != asked_.end() ? asked->second : item->FormatPendingValue());
    }
    return named;
}

std::vector<WriteRefusals::Refused> WriteRefusals::Take(std::uint64_t now_ms) {
    // Clearing after the move leaves settled_ empty, which a moved-from vector is not guaranteed
    // to be.
    std::vector<Refused> refused = std::move(settled_);
    settled_.clear();
    for (const Heard& heard : heard_) {
        const rvc::WriteAnswers::Refused answer = answers_.Refusal(heard.ack, now_ms, heard.whose);
        if (!answer.writes.empty() && !answer.another) {
            refused.push_back(Named(answer));
        }
    }
    heard_.clear();
    return refused;
}

std::string RefusalLine(const WriteRefusals::Refused& refused) {
    const std::string code =
        " (negative acknowledgement, code " + std::to_string(refused.code) + ")";
    if (refused.settled()) {
        return "WARNING  " + refused.items.front()->GetDescription() + ": the module refused " +
               refused.values.front() + code + "; not sent again.";
    }
    std::string line = "WARNING  The module refused one of";
    for (std::size_t i = 0; i < refused.items.size(); ++i) {
        line +=
            (i == 0 ? " " : ", ") + refused.items[i]->GetDescription() + " = " + refused.values[i];
    }
    return line + code + "; each is sent until the module takes it or refuses it alone.";
}

}  // namespace qx::toolkit
