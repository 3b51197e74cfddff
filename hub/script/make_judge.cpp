#include "hub/script/make_judge.h"

namespace qx::hub {

MakeJudge::Action MakeJudge::Step(std::uint64_t nowMs, const Reading& reading, bool holds) {
    if (holds && !reading.asking) {
        return Action::kMet;
    }
    if (!reading.followed) {
        // The test decides alone: the frame goes once, and no report can
        // say whether it arrived.
        return sends_ == 0 ? Action::kSend : Action::kWait;
    }
    if (!restartsKnown_) {
        restartsKnown_ = true;
        restarts_ = reading.restarts;
    } else if (reading.restarts != restarts_) {
        // The node started again: what it held before is gone, and so is a
        // frame it had not yet taken. Its next report decides afresh.
        restarts_ = reading.restarts;
        asked_ = false;
        if (phase_ != Phase::kWatch) {
            phase_ = Phase::kNeedValue;
        }
    }
    switch (phase_) {
        case Phase::kNeedValue:
            return NeedValue(reading);
        case Phase::kSent:
            return AfterSend(nowMs, reading);
        case Phase::kSettling:
            if (reading.reports != lastReports_) {
                lastReports_ = reading.reports;
                if (reading.value != lastValue_) {
                    lastValue_ = reading.value;
                    settling_.Start(nowMs);
                }
            }
            return settling_.RanOut(nowMs) ? GiveUp(Stuck::kOtherEffect) : Action::kWait;
        case Phase::kWatch:
            break;
    }
    return Action::kStuck;
}

MakeJudge::Action MakeJudge::NeedValue(const Reading& reading) {
    if (reading.current) {
        return sends_ >= kMaxSends ? GiveUp(Stuck::kNoEffect) : Action::kSend;
    }
    if (reading.asking) {
        asked_ = true;  // the script's own REQUEST asks for it too
        return Action::kWait;
    }
    if (reading.ownFrame && sends_ == 0) {
        return Action::kSend;
    }
    return AskOnceOrStuck(reading, Stuck::kCannotTell);
}

MakeJudge::Action MakeJudge::AfterSend(std::uint64_t nowMs, const Reading& reading) {
    if (reading.reports != baseReports_) {
        if (!hasBase_ || reading.value != baseValue_) {
            // The node acted on the frame (or, for a value it never reported
            // before, answered it): sending again could undo what it did.
            phase_ = Phase::kSettling;
            lastValue_ = reading.value;
            lastReports_ = reading.reports;
            settling_.Start(nowMs);
            return Action::kWait;
        }
        if (!effect_.running() && reading.reports != boundReports_) {
            // Reported after the bound, and still as before the frame: the
            // frame did not arrive, or the node did not take it.
            return sends_ >= kMaxSends ? GiveUp(Stuck::kNoEffect) : Action::kSend;
        }
    }
    if (effect_.running()) {
        if (!effect_.RanOut(nowMs)) {
            return Action::kWait;
        }
        // Nothing has shown the frame's effect: the node is asked, and its
        // answer, sent after it took the frame, decides.
        effect_.Reset();
        boundReports_ = reading.reports;
        asked_ = false;
    }
    if (reading.asking) {
        return Action::kWait;
    }
    return AskOnceOrStuck(reading, Stuck::kNoAnswer);
}

MakeJudge::Action MakeJudge::AskOnceOrStuck(const Reading& reading, Stuck why) {
    if (reading.askable && !asked_) {
        asked_ = true;
        return Action::kAsk;
    }
    stuck_ = why;
    return Action::kStuck;
}

MakeJudge::Action MakeJudge::GiveUp(Stuck why) {
    phase_ = Phase::kWatch;
    stuck_ = why;
    return Action::kStuck;
}

void MakeJudge::Sent(std::uint64_t nowMs, const Reading& reading) {
    ++sends_;
    phase_ = Phase::kSent;
    stuck_ = Stuck::kNone;
    effect_.Start(nowMs);
    hasBase_ = reading.current;
    baseValue_ = reading.value;
    baseReports_ = reading.reports;
}

}  // namespace qx::hub
