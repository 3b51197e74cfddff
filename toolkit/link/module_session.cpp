#include "toolkit/link/module_session.h"

#include <algorithm>
#include <utility>

namespace qx::toolkit {

bool OnlyBusWatch(std::uint8_t source, std::uint8_t target, std::uint32_t dgn) {
    if (source == target || target == 0xFF) {
        return false;
    }
    return std::find(kBusWatchDgns.begin(), kBusWatchDgns.end(), dgn) != kBusWatchDgns.end();
}

bool HeardFromTheBus(std::uint8_t source) {
    return source != j1939::kHubAddress;
}

std::string LinkLossCause(LinkLoss loss) {
    return loss == LinkLoss::kHub
               ? "Quexarion is not running"
               : "no node is heard (the adapter of Quexarion is unplugged, the cloud relay is "
                 "gone, or the bus is down)";
}

std::string NotSentOnLinkLoss(std::string_view name, std::string_view asked, LinkLoss loss) {
    return "WARNING  " + std::string(name) + " = " + std::string(asked) +
           " was not sent: the link to the module was lost: " + LinkLossCause(loss) +
           ". It is not sent when the link is back: set it again then.";
}

std::string NotSentWhileHeld(std::string_view name, std::string_view asked, std::string_view why) {
    return "WARNING  " + std::string(name) + " = " + std::string(asked) +
           " was not sent: " + std::string(why) +
           ". It is not sent when Quexarion sends again: set it again then.";
}

ModuleSession::ModuleSession(SessionTexts texts, std::uint64_t quiet_ms)
    : texts_(std::move(texts)), quiet_ms_(quiet_ms) {}

std::optional<NotCurrent> ModuleSession::why() const {
    switch (loss_) {
        case LinkLoss::kNone:
            return std::nullopt;
        case LinkLoss::kHub:
            return NotCurrent::kHubGone;
        default:
            return WhySilent();
    }
}

void ModuleSession::Enter(LinkLoss loss) {
    const bool was_lost = link_lost();
    loss_ = loss;
    if (link_lost() && !was_lost) {
        ++link_losses_;
    }
}

ModuleSession::Said ModuleSession::Lost(LinkLoss loss) {
    Enter(loss);
    const NotCurrent why = WhySilent();
    switch (loss) {
        case LinkLoss::kModule:
            return {Change::kLost, loss, why, texts_.module_quiet};
        case LinkLoss::kAdapter: {
            std::string line = texts_.adapter_gone;
            const std::string unplugged = kAdapterCause;
            if (const std::size_t at = line.find(unplugged);
                at != std::string::npos && !hub_cause_.empty()) {
                line.replace(at, unplugged.size(), hub_cause_);
            }
            return {Change::kLost, loss, why, std::move(line)};
        }
        default:
            return {Change::kLost, loss, why, {}};
    }
}

std::optional<LinkLoss> ModuleSession::Cause(std::uint64_t now_ms) const {
    // The hub has said it hears nothing: the bus is silent for that cause,
    // not the module, once it has been silent as long as the notice says.
    if (!hub_cause_.empty()) {
        const std::uint64_t heard_ms = std::max(others_ms_, module_ms_);
        return now_ms - heard_ms >= kBusQuietMs ? std::optional(LinkLoss::kAdapter) : std::nullopt;
    }
    // A program that never heard another node cannot tell the bus from its
    // module: it names the module.
    if (!others_ever_ || others_ms_ >= quiet_at_ms_) {
        return LinkLoss::kModule;
    }
    if (now_ms - others_ms_ >= kBusQuietMs) {
        return LinkLoss::kAdapter;
    }
    return std::nullopt;
}

bool ModuleSession::ProvenSilent(std::uint64_t now_ms) const {
    const std::uint64_t silent_ms = now_ms - module_ms_;
    if (silent_ms >= unpolled_quiet_ms()) {
        return true;
    }
    return asked_.RanOut(now_ms) && silent_ms >= quiet_ms_;
}

std::vector<ModuleSession::Said> ModuleSession::Step(std::uint64_t now_ms, const Heard& heard) {
    std::vector<Said> said;
    if (loss_ == LinkLoss::kHub) {
        return said;
    }
    if (heard.hub_gone) {
        // Nothing comes through it any more, the module's silence that
        // follows included: that is said once, and nothing after it.
        Enter(LinkLoss::kHub);
        doubt_ = false;
        said.push_back({Change::kHubGone, loss_, NotCurrent::kHubGone, texts_.hub_gone});
        return said;
    }
    if (!started_) {
        started_ = true;
        restarts_ = heard.restarts;
        others_ = heard.others;
        others_ever_ = heard.others != 0;
        others_ms_ = now_ms;
        module_ = heard.module;
        module_ms_ = now_ms;
        heard_ms_ = now_ms;
        polls_ = heard.polls;
    }
    if (new_link_) {
        // What was heard and asked before the change says nothing of the
        // link now: every silence starts from here.
        new_link_ = false;
        module_ms_ = now_ms;
        others_ms_ = now_ms;
        heard_ms_ = now_ms;
        polls_ = heard.polls;
        asked_.Reset();
        doubt_ = false;
        said.push_back({Change::kNewLink, loss_, NotCurrent::kSilence, {}});
    }
    if (heard.others != others_ || heard.module != module_) {
        // Heard again after every node missed its slowest period, late
        // frames allowed for: the link broke meanwhile (an adapter pulled
        // and plugged in again, perhaps on another vehicle), though not for
        // long enough to be named.
        if (doubt_ && !link_lost() && now_ms - heard_ms_ >= kBrokenLinkMs) {
            ++link_losses_;
        }
        heard_ms_ = now_ms;
    }
    if (heard.others != others_) {
        others_ = heard.others;
        others_ever_ = true;
        others_ms_ = now_ms;
    }
    // Frames from the module or another node end a doubt; the silence of
    // both (where others were heard) begins one.
    doubt_ = others_ever_ && heard.others == others_ && heard.module == module_ &&
             now_ms - others_ms_ >= kBusDoubtMs && now_ms - module_ms_ >= kBusDoubtMs;
    if (heard.restarts != restarts_) {
        restarts_ = heard.restarts;
        said.push_back({Change::kRestarted, loss_, NotCurrent::kRestart, texts_.restarted});
    }
    if (heard.module != module_ || !heard.listening) {
        // Heard (or nothing is asked of it): whatever was asked before is
        // answered, and its silence starts afresh.
        module_ = heard.module;
        module_ms_ = now_ms;
        polls_ = heard.polls;
        asked_.Reset();
        const bool was_quiet = quiet_;
        quiet_ = false;
        if (was_quiet && loss_ != LinkLoss::kNone) {
            Enter(LinkLoss::kNone);
            said.push_back({Change::kBack, loss_, NotCurrent::kSilence, texts_.back});
        }
        return said;
    }
    if (heard.polls != polls_) {
        polls_ = heard.polls;
        // What the hub holds back never reached the module.
        if (!asked_.running() && held_.empty()) {
            asked_.Start(now_ms);
        }
    }
    if (!quiet_ && ProvenSilent(now_ms)) {
        quiet_ = true;
        quiet_at_ms_ = now_ms;
        said.push_back(Lost(Cause(now_ms).value_or(LinkLoss::kUnknown)));
        return said;
    }
    if (loss_ == LinkLoss::kUnknown || loss_ == LinkLoss::kAdapter) {
        // Another node heard again while the module stays silent: the bus
        // is back, the module is the one not answering.
        const std::optional<LinkLoss> cause = Cause(now_ms);
        if (cause && *cause != loss_) {
            Said named = Lost(*cause);
            named.change = Change::kNamed;
            said.push_back(std::move(named));
        }
    }
    return said;
}

PacedResend::Due ModuleSession::Resend(PacedResend& resend, const void* key,
                                       const std::string& asked, std::uint64_t now_ms) const {
    return Resend(resend, key, asked, now_ms, resend.rule());
}

PacedResend::Due ModuleSession::Resend(PacedResend& resend, const void* key,
                                       const std::string& asked, std::uint64_t now_ms,
                                       const ResendRule& rule) const {
    if (!blames_module()) {
        return {};
    }
    return resend.Next(key, asked, now_ms, rule);
}

}  // namespace qx::toolkit
