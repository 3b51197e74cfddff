// How one MAKE ... BYSENDING decides, step by step, whether its frame goes
// out: only on a value its node has just reported (or, for a value no
// REQUEST can ask for, as the frame of that value's own DGN, whose answer
// decides), and again only on evidence that the last send did not have its
// effect. A command that toggles is never sent twice for one change: a
// report that may have crossed the frame on the bus proves nothing.
//
// The judge does no I/O and reads no clock: the script engine hands it the
// time and what the tested variable reads, and does what it answers (send,
// ask the node with a REQUEST, end the MAKE, or go on without it).
#pragma once

#include <cstdint>

#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/module_session.h"

namespace qx::hub {

class MakeJudge {
  public:
    // How long a node is given to take a command and report what it did:
    // until then a report that still reads as before the send may have
    // crossed the frame, so it proves nothing; a report after the bound that
    // still reads the same says the frame did not arrive. A node that
    // answers later than this gets a second frame.
    static constexpr std::uint64_t kEffectMs = toolkit::ModuleSession::kCrossingMs;
    // Sends of one MAKE whose effect never shows: then it is named and
    // watched without sending (a node that refuses it, or takes it without
    // saying so, is not sent the frame for ever).
    static constexpr int kMaxSends = 5;

    // The tested variable as the script sees it at one step.
    struct Reading {
        bool followed = false;  // a field of received frames (else the test decides alone)
        bool current = false;   // reported by its node and in no doubt since
        bool asking = false;    // a REQUEST for it is not answered yet
        bool askable = true;    // a REQUEST can ask for it
        // Never reported, no REQUEST can ask for it (a destination-specific
        // page), and the frame is of its own DGN: the node's answer to the
        // frame is the report that decides.
        bool ownFrame = false;
        std::uint32_t restarts = 0;  // restarts of its node that made it not current
        std::uint32_t reports = 0;   // reports of it so far
        std::uint64_t value = 0;     // what it reads (raw)
    };

    enum class Action {
        kWait,   // nothing to do now
        kMet,    // the test holds: the MAKE is done
        kSend,   // send the frame now (then call Sent)
        kAsk,    // ask the value's node for it with a REQUEST
        kStuck,  // nothing more can be done until the value is reported anew
    };
    // Why a MAKE is stuck.
    enum class Stuck {
        kNone,
        kCannotTell,   // its value was not reported: the frame was not sent
        kNoAnswer,     // the frame went, the node said nothing since
        kOtherEffect,  // the node took the frame: the value changed, not as tested
        kNoEffect,     // sent kMaxSends times, the value never changed
    };

    Action Step(std::uint64_t nowMs, const Reading& reading, bool holds);
    // The frame went out.
    void Sent(std::uint64_t nowMs, const Reading& reading);
    // A value that could not be had is asked for once more.
    void AskAgain() { asked_ = false; }
    Stuck stuck() const { return stuck_; }
    int sends() const { return sends_; }

  private:
    enum class Phase {
        kNeedValue,  // nothing sent on the value as it is now
        kSent,       // the frame is out; its effect has not shown yet
        kSettling,   // the node took it: the value moves, no further send
        kWatch,      // nothing more to send: only the test can end it
    };
    Action NeedValue(const Reading& reading);
    Action AfterSend(std::uint64_t nowMs, const Reading& reading);
    Action GiveUp(Stuck why);
    // The node asked once for the value; asked already (or not askable), stuck.
    Action AskOnceOrStuck(const Reading& reading, Stuck why);

    Phase phase_ = Phase::kNeedValue;
    Stuck stuck_ = Stuck::kNone;
    int sends_ = 0;
    bool asked_ = false;
    std::uint32_t restarts_ = 0;
    bool restartsKnown_ = false;
    // The node's time to show the last send's effect: runs from the send
    // until the bound, then the node is asked.
    toolkit::BoundedWait effect_{kEffectMs};
    // What the value read at the last send (no base: not reported).
    bool hasBase_ = false;
    std::uint64_t baseValue_ = 0;
    std::uint32_t baseReports_ = 0;
    // Once the effect bound has passed: the reports counted by then, which
    // may all have crossed the frame.
    std::uint32_t boundReports_ = 0;
    // While settling: the last value, and the wait that runs from when it
    // last changed.
    std::uint64_t lastValue_ = 0;
    std::uint32_t lastReports_ = 0;
    toolkit::BoundedWait settling_{kEffectMs};
};

}  // namespace qx::hub
