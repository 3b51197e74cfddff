#include "hub/bus/write_owners.h"

#include <algorithm>

#include "rvc/j1939.h"

namespace qx::hub {

namespace {

std::uint8_t DestinationOfWrite(std::uint32_t dgn) {
    return j1939::IsDestinationSpecific(dgn) ? j1939::DestinationOf(dgn) : j1939::kGlobalAddress;
}

}  // namespace

void WriteOwners::Sent(std::uint32_t token, std::uint32_t dgn, std::span<const std::uint8_t> data,
                       std::uint64_t now_ms) {
    Write write{token, dgn, {0xFF, 0xFF, 0xFF}, now_ms};
    std::copy_n(data.begin(), std::min(data.size(), write.leading.size()), write.leading.begin());
    std::lock_guard lock(mutex_);
    ExpireLocked(now_ms);
    const Key key{DestinationOfWrite(dgn), j1939::DgnGroupOf(dgn)};
    if (!writes_.contains(key) && writes_.size() >= kMaxModuleDgns) {
        // Too many at once to follow: forget the module and DGN written to
        // longest ago, and stay unsure while its writes could be answered.
        // (A module and DGN whose writes are all gone is kept for its doubt.)
        const auto answerable_until = [](const Writes& w) {
            return std::max(w.unsure_until_ms,
                            w.writes.empty() ? 0 : w.writes.back().at_ms + kAnswerMs);
        };
        const auto stalest =
            std::min_element(writes_.begin(), writes_.end(), [&](const auto& a, const auto& b) {
                return answerable_until(a.second) < answerable_until(b.second);
            });
        unsure_until_ms_ = std::max(unsure_until_ms_, answerable_until(stalest->second));
        writes_.erase(stalest);
    }
    Writes& writes = writes_[key];
    if (writes.writes.size() >= kPerModuleDgn) {
        writes.unsure_until_ms =
            std::max(writes.unsure_until_ms, writes.writes.front().at_ms + kAnswerMs);
        writes.writes.erase(writes.writes.begin());
    }
    writes.writes.push_back(write);
}

void WriteOwners::ExpireLocked(std::uint64_t now_ms) {
    for (auto entry = writes_.begin(); entry != writes_.end();) {
        Writes& writes = entry->second;
        std::erase_if(writes.writes,
                      [now_ms](const Write& w) { return now_ms - w.at_ms > kAnswerMs; });
        if (writes.writes.empty() && now_ms >= writes.unsure_until_ms) {
            entry = writes_.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::optional<WriteOwners::Writers> WriteOwners::Refusal(std::uint8_t module,
                                                         const rvc::Acknowledgement& ack,
                                                         std::uint64_t now_ms) {
    std::lock_guard lock(mutex_);
    ExpireLocked(now_ms);
    if (now_ms < unsure_until_ms_) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> tokens;
    for (const std::uint8_t destination : {module, j1939::kGlobalAddress}) {
        const auto found = writes_.find({destination, j1939::DgnGroupOf(ack.dgn)});
        if (found == writes_.end()) {
            continue;
        }
        if (now_ms < found->second.unsure_until_ms) {
            return std::nullopt;
        }
        for (const Write& w : found->second.writes) {
            if (rvc::CanAnswer(ack, w.dgn, w.leading)) {
                tokens.push_back(w.token);
            }
        }
    }
    return Writers(std::move(tokens));
}

rvc::RefusalOwner WriteOwners::Writers::For(std::uint32_t token) const {
    const bool own = std::find(tokens_.begin(), tokens_.end(), token) != tokens_.end();
    const bool others = std::any_of(tokens_.begin(), tokens_.end(),
                                    [token](std::uint32_t t) { return t != token; });
    if (!own) {
        return rvc::RefusalOwner::kOthers;
    }
    return others ? rvc::RefusalOwner::kShared : rvc::RefusalOwner::kOwn;
}

}  // namespace qx::hub
