#include "rvc/write_answers.h"

#include <algorithm>

#include "rvc/j1939.h"

namespace qx::rvc {

std::optional<Acknowledgement> DecodeAcknowledgement(std::uint32_t dgn,
                                                     std::span<const std::uint8_t> data) {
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
    return sent == acked || (j1939::IsDestinationSpecific(sent) &&
                             (sent & ~0xFFu) == (acked & ~0xFFu) && (acked & 0xFF) == 0);
}

void WriteAnswers::Sent(Id id, std::uint32_t dgn, std::span<const std::uint8_t> data,
                        std::uint64_t now_ms) {
    Write write{id, dgn, {0xFF, 0xFF, 0xFF}, now_ms};
    for (std::size_t i = 0; i < write.leading.size() && i < data.size(); ++i) {
        write.leading[i] = data[i];
    }
    sent_.push_back(write);
}

void WriteAnswers::Expire(std::uint64_t now_ms) {
    while (!sent_.empty() && now_ms - sent_.front().at_ms > answer_ms_) {
        sent_.pop_front();
    }
}

WriteAnswers::Refused WriteAnswers::Refusal(const Acknowledgement& ack, std::uint64_t now_ms) {
    Expire(now_ms);
    Refused refused;
    refused.code = ack.code;
    refused.dgn = ack.dgn;
    const auto agrees = [&ack](const Write& w) {
        if (!AnswersDgn(w.dgn, ack.dgn)) {
            return false;
        }
        for (std::size_t i = 0; i < ack.leading.size(); ++i) {
            if (ack.leading[i] != 0xFF && ack.leading[i] != w.leading[i]) {
                return false;
            }
        }
        return true;
    };
    auto oldest = sent_.end();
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
        }
    }
    if (oldest == sent_.end()) {
        return refused;  // none of ours
    }
    // The answer is the oldest write's: later answers belong to later writes.
    sent_.erase(oldest);
    if (refused.settled()) {
        const Id id = refused.writes.front();
        std::erase_if(sent_, [id](const Write& w) { return w.id == id; });
        std::erase_if(open_, [id](const Refused& r) {
            return std::find(r.writes.begin(), r.writes.end(), id) != r.writes.end();
        });
        return refused;
    }
    if (open_.size() >= kMaxOpen) {
        open_.pop_front();
    }
    open_.push_back(refused);
    return refused;
}

std::vector<WriteAnswers::Refused> WriteAnswers::Answered(Id id, bool taken) {
    std::erase_if(sent_, [id](const Write& w) { return w.id == id; });
    std::vector<Refused> settled;
    for (auto r = open_.begin(); r != open_.end();) {
        const auto named = std::find(r->writes.begin(), r->writes.end(), id);
        if (named == r->writes.end()) {
            ++r;
            continue;
        }
        // A write dropped unanswered says nothing of which one was refused.
        if (!taken) {
            r = open_.erase(r);
            continue;
        }
        r->writes.erase(named);
        if (r->writes.size() > 1) {
            ++r;
            continue;
        }
        if (r->writes.size() == 1) {
            const Id left = r->writes.front();
            std::erase_if(sent_, [left](const Write& w) { return w.id == left; });
            settled.push_back(*r);
        }
        r = open_.erase(r);
    }
    return settled;
}

void WriteAnswers::Clear() {
    sent_.clear();
    open_.clear();
}

bool WriteAnswers::Waiting(Id id) const {
    return std::any_of(sent_.begin(), sent_.end(), [id](const Write& w) { return w.id == id; });
}

}  // namespace qx::rvc
