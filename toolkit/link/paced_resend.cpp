/*
 * Keeps one record per key of a write the module has not yet taken, and decides on each call to
 * Next whether it goes out now, is named in the log or is dropped. Follow finds or makes the
 * record and resets it when the value asked changes, so every count belongs to the value now
 * asked. A caller calls Next, sends when `due.send`, then calls Sent, so the period runs from each
 * real send.
 */
#include "toolkit/link/paced_resend.h"

namespace qx::toolkit {

std::string NotTakenWarning(std::string_view name, std::string_view asked, int sends,
                            std::string_view reports, AfterNaming then) {
    std::string line = "WARNING  ";
    line.append(name).append(": the module did not take ").append(asked);
    line.append(" (sent ").append(std::to_string(sends)).append(" times); it reports ");
    // Only a dropped write gets "No longer sent."; a kept one goes on without saying so.
    line.append(reports).append(then == AfterNaming::kDrop ? ". No longer sent." : ".");
    return line;
}

PacedResend::Write& PacedResend::Follow(const void* key, const std::string& asked) {
    Write& write = writes_[key];
    if (write.asked != asked) {
        // A changed value resets sends, timing and the naming, so its one warning and its count of
        // sends are its own.
        write = Write{asked};  // a new value starts afresh
    }
    return write;
}

PacedResend::Due PacedResend::Next(const void* key, const std::string& asked,
                                   std::uint64_t now_ms) {
    return Next(key, asked, now_ms, rule_);
}

PacedResend::Due PacedResend::Next(const void* key, const std::string& asked, std::uint64_t now_ms,
                                   const ResendRule& rule) {
    Write& write = Follow(key, asked);
    Due due;
    due.sends = write.sends;
    // A write never timed (new, or sent only through SentWhenAsked) is due at once. With last
    // 1000, period 1250 and now 2000, 1000 < 1250 and nothing is due yet.
    if (write.timed && now_ms - write.last < rule.period_ms) {
        return due;
    }
    // kNeverNamed is 0, tested first so it never reaches the count. With name_after 8, sends 0 to
    // 7 go out, and the call that finds 8 names it.
    if (rule.name_after == kNeverNamed || write.sends < rule.name_after) {
        due.send = true;
        return due;
    }
    // Gone out often enough, each time a full period given to be taken.
    due.name = !write.named;
    // For kKeep the flag stays set, so later calls send again without naming twice.
    write.named = true;
    if (rule.then == AfterNaming::kDrop) {
        due.drop = true;
        // A dropped key is forgotten, so asking for it again starts at zero sends.
        writes_.erase(key);
        return due;
    }
    due.send = true;
    return due;
}

void PacedResend::Sent(const void* key, const std::string& asked, std::uint64_t now_ms) {
    Write& write = Follow(key, asked);
    ++write.sends;
    write.timed = true;
    write.last = now_ms;
}

void PacedResend::SentWhenAsked(const void* key, const std::string& asked) {
    Write& write = Follow(key, asked);
    ++write.sends;
}

bool PacedResend::Follows(const void* key, const std::string& asked) const {
    const auto found = writes_.find(key);
    return found != writes_.end() && found->second.asked == asked;
}

void PacedResend::ForgetIf(
    const std::function<bool(const void* key, const std::string& asked, bool named)>& gone) {
    std::erase_if(writes_, [&gone](const auto& entry) {
        return gone(entry.first, entry.second.asked, entry.second.named);
    });
}

}  // namespace qx::toolkit
