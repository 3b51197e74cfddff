/*
 * Matches acknowledgements heard on the bus to this program's pending writes. Sent records each
 * write in sent_ in the order it went out. Refusal uses CanAnswer to find the waiting writes a
 * refusal agrees with, then either settles it on one write or keeps an Open "one of" entry.
 * Answered removes a taken or dropped write and may settle open entries by elimination. MayGo and
 * Refusal first call Expire, which drops writes older than answer_ms_.
 */
#include "rvc/write_answers.h"

#include <algorithm>
#include <utility>

#include "rvc/j1939.h"

namespace qx::rvc {

std::optional<Acknowledgement> DecodeAcknowledgement(std::uint32_t dgn,
                                                     std::span<const std::uint8_t> data) {
    // A frame shorter than 8 bytes reads as no acknowledgement, so bytes 5 to 7 are never read
    // past the data.
    if (!j1939::IsAcknowledgement(dgn) || data.size() < 8) {
        return std::nullopt;
    }
    Acknowledgement ack;
    ack.code = data[0];
    ack.leading = {data[1], data[2], data[3]};
    ack.writer = data[4];
    ack.dgn = j1939::DgnAt(data, 5);
    return ack;
}

bool AnswersDgn(std::uint32_t sent, std::uint32_t acked) {
    // A write on a destination-specific DGN also matches an acknowledgement of the same group with
    // destination 0. It does not work the other way round: a write sent with destination 0 does
    // not match an acknowledgement that names a destination.
    return sent == acked || (j1939::IsDestinationSpecific(sent) &&
                             j1939::DgnGroupOf(sent) == j1939::DgnGroupOf(acked) &&
                             j1939::DestinationOf(acked) == 0);
}

bool CanAnswer(const Acknowledgement& ack, std::uint32_t dgn, std::span<const std::uint8_t> data) {
    if (!AnswersDgn(dgn, ack.dgn)) {
        return false;
    }
    for (std::size_t i = 0; i < ack.leading.size(); ++i) {
        // A write shorter than three bytes counts as 0xFF in the missing places, and 0xFF in the
        // acknowledgement matches any byte. For example, leading {02,FF,FF} agrees with a write
        // starting 02 and rejects one starting 03.
        const std::uint8_t sent = i < data.size() ? data[i] : 0xFF;
        if (ack.leading[i] != 0xFF && ack.leading[i] != sent) {
            return false;
        }
    }
    return true;
}

std::optional<RefusalOwner> SpendWord(std::optional<RefusalWord>& word, std::uint8_t source,
                                      std::uint32_t dgn, std::span<const std::uint8_t> data) {
    // The word is cleared whatever frame follows, so it never carries over to a later frame.
    const std::optional<RefusalWord> spent = std::exchange(word, std::nullopt);
    // A frame in between (the refusal's own record dropped at a full slot)
    // is not the one it speaks of.
    const std::optional<Acknowledgement> ack = DecodeAcknowledgement(dgn, data);
    if (!spent || !ack || source != spent->module || ack->dgn != spent->dgn) {
        return std::nullopt;
    }
    return spent->whose;
}

void WriteAnswers::Sent(Id id, std::uint32_t dgn, std::span<const std::uint8_t> data,
                        std::uint64_t now_ms) {
    // Data past 8 bytes is dropped. Both CanAnswer and the resend comparison below see only this
    // truncated copy.
    Write write{
        id, dgn, {data.begin(), data.begin() + std::min<std::size_t>(data.size(), 8)}, now_ms};
    // A write that asks for something else now says nothing of what the
    // module refused before: a refusal naming it ends.
    std::erase_if(open_, [&write](const Open& open) {
        // Open.data runs parallel to refused.writes, so index i holds the data that id was sent
        // with when the refusal was heard. Resending the same data keeps the refusal open.
        for (std::size_t i = 0; i < open.refused.writes.size(); ++i) {
            if (open.refused.writes[i] == write.id && open.data[i] != write.data) {
                return true;
            }
        }
        return false;
    });
    sent_.push_back(std::move(write));
}

bool WriteAnswers::MayGo(Id id, std::uint32_t dgn, std::uint64_t now_ms) {
    Expire(now_ms);
    const bool doubtful = std::any_of(open_.begin(), open_.end(), [dgn](const Open& open) {
        return AnswersDgn(dgn, open.refused.dgn);
    });
    // A waiting write with the same id does not block, so a setting sent again is not held back by
    // its own earlier write.
    return !doubtful || std::none_of(sent_.begin(), sent_.end(), [id, dgn](const Write& w) {
        return w.id != id && w.dgn == dgn;
    });
}

void WriteAnswers::Expire(std::uint64_t now_ms) {
    // sent_ is in send order, so stopping at the first fresh write leaves no stale one behind it.
    while (!sent_.empty() && now_ms - sent_.front().at_ms > answer_ms_) {
        sent_.pop_front();
    }
}

WriteAnswers::Refused WriteAnswers::Refusal(const Acknowledgement& ack, std::uint64_t now_ms,
                                            std::optional<RefusalOwner> whose) {
    Expire(now_ms);
    Refused refused;
    refused.code = ack.code;
    refused.dgn = ack.dgn;
    if (whose == RefusalOwner::kOthers) {
        return refused;  // the hub saw no write of ours it can answer
    }
    refused.another = whose == RefusalOwner::kShared;
    const auto agrees = [&ack](const Write& w) { return CanAnswer(ack, w.dgn, w.data); };
    auto oldest = sent_.end();
    Open open;
    // Each agreeing id is collected once, oldest first, and the data of its first agreeing write
    // goes into the matching slot of open.data. oldest keeps the first agreeing entry of all.
    for (auto w = sent_.begin(); w != sent_.end(); ++w) {
        if (!agrees(*w)) {
            continue;
        }
        if (oldest == sent_.end()) {
            oldest = w;
        }
        if (std::find(refused.writes.begin(), refused.writes.end(), w->id) ==
            refused.writes.end()) {
            refused.writes.push_back(w->id);
            open.data.push_back(w->data);
        }
    }
    if (oldest == sent_.end()) {
        return refused;  // none of ours
    }
    // When the hub says another program's write may be meant, no entry is consumed, since the
    // answer may belong to that program's write.
    if (!refused.another) {
        // The answer is the oldest write's: later answers belong to later writes.
        sent_.erase(oldest);
    }
    // Example: if writes A and B on one DGN both agree, writes is {A,B}; A's entry is erased and
    // the refusal stays open. If only A agrees, it is settled here, and every entry of A and every
    // open refusal naming A go.
    if (refused.settled()) {
        const Id id = refused.writes.front();
        std::erase_if(sent_, [id](const Write& w) { return w.id == id; });
        std::erase_if(open_, [id](const Open& o) {
            const std::vector<Id>& w = o.refused.writes;
            return std::find(w.begin(), w.end(), id) != w.end();
        });
        return refused;
    }
    // At kMaxOpen the oldest open refusal is dropped, and a later answer can no longer settle it.
    if (open_.size() >= kMaxOpen) {
        open_.pop_front();
    }
    open.refused = refused;
    open_.push_back(std::move(open));
    return refused;
}

std::vector<WriteAnswers::Refused> WriteAnswers::Answered(Id id, bool taken) {
    std::erase_if(sent_, [id](const Write& w) { return w.id == id; });
    std::vector<Refused> settled;
    for (auto o = open_.begin(); o != open_.end();) {
        std::vector<Id>& writes = o->refused.writes;
        const auto named = std::find(writes.begin(), writes.end(), id);
        if (named == writes.end()) {
            ++o;
            continue;
        }
        // A write dropped unanswered says nothing of which one was refused.
        if (!taken) {
            o = open_.erase(o);
            continue;
        }
        // The same index is erased from data and from writes, which keeps the two lists aligned.
        o->data.erase(o->data.begin() + (named - writes.begin()));
        writes.erase(named);
        // Another program's write may be the one refused: ours left are not
        // refused by elimination, and once none is left it was the other's.
        if (o->refused.another && !writes.empty()) {
            ++o;
            continue;
        }
        if (o->refused.another) {
            o = open_.erase(o);
            continue;
        }
        if (writes.size() > 1) {
            ++o;
            continue;
        }
        // Without another, an open entry starts with two or more ids, so removing one leaves at
        // least one. When exactly one is left, it is settled and its waiting writes are removed.
        if (writes.size() == 1) {
            const Id left = writes.front();
            std::erase_if(sent_, [left](const Write& w) { return w.id == left; });
            settled.push_back(o->refused);
        }
        o = open_.erase(o);
    }
    return settled;
}

void WriteAnswers::Clear() {
    sent_.clear();
    open_.clear();
}

// Waiting does not call Expire, so an entry older than answer_ms_ still counts until MayGo or
// Refusal runs.
bool WriteAnswers::Waiting(Id id) const {
    return std::any_of(sent_.begin(), sent_.end(), [id](const Write& w) { return w.id == id; });
}

}  // namespace qx::rvc
