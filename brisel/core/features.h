// The Features dialog's logic: its 43 switches, the frames of its 86
// buttons, the series of commands that clear conflicting switches (paced
// 1 s apart by the clock, never by blocking) and the module reset.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "brisel/core/dialog_core.h"
#include "platform/clock.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/paced_resend.h"

namespace qx::brisel {

struct FeatureRow {
    const char* group;
    const char* label;
    int edit, plus, minus;
    Byte FeatureFlags::*field;
};
// The 43 rows in dialog order.
std::span<const FeatureRow> FeatureRows();
const FlagPlace& PlaceOf(Byte FeatureFlags::*field);

// One switch set to `value` (1 on, 0 off) in a command of its set code.
SentFrame FeatureCommand(Byte FeatureFlags::*field, std::uint8_t value);
// The commands one button sends, in order (one frame, or a series).
std::vector<SentFrame> FeatureCommands(const FeatureRow& row, bool plus);

class FeaturesCore {
  public:
    static constexpr std::uint64_t kPacingMs = 1000;

    FeaturesCore(const DialogContext& context, const qx::platform::Clock& clock)
        : c_(context), clock_(clock) {}

    // The three flag polls of every tick.
    void Poll() const;
    std::vector<std::string> Texts() const;

    // A press sends the first command at once; the rest of a series follow
    // from Service(), each kPacingMs after the one before. Presses while a
    // series runs are ignored (the dialog's buttons are disabled).
    void Press(const FeatureRow& row, bool plus);
    // Sends what is due; true while a series still runs.
    bool Service();
    bool busy() const { return !pending_.empty(); }
    // Sends the rest of a running series now: a half-done series would
    // leave excluded switches on together.
    void Flush();
    // The program's exit: the series keeps its pace until `exit` runs out
    // (the exit's lock must follow within the hub's grace period); what is
    // left then goes out at once, and the log says so. True while commands
    // remain.
    bool ServiceUntil(const qx::toolkit::BoundedWait& exit);

    void Reset() const { c_.Send(Built(0x17FFA, {0xFD})); }
    void Done() const { c_.SendUnlock(); }

    // After a series: its last command's effect is read this long after it
    // went out (the module has applied it and answered a poll by then),
    // from a status asked for then; the answer is awaited at most
    // kCheckBoundMs. What the module did not take is sent once more, then
    // checked again; what it still did not take is named in the log
    // (kFeaturesResend).
    static constexpr std::uint64_t kCheckAfterMs = qx::toolkit::kFeaturesResend.period_ms;
    static constexpr std::uint64_t kCheckBoundMs = 3000;
    static constexpr std::uint64_t kCheckPollMs = 500;
    bool checking() const { return phase_ != Phase::Idle; }

  private:
    // One switch a command of the series set.
    struct Check {
        Byte FeatureFlags::*field;
        std::uint8_t value;
        SentFrame frame;
    };
    enum class Phase { Idle, Waiting, Reading };

    void SendCommand(const SentFrame& frame) const;
    // The link was lost since the series began: what it had left to send
    // or to check ends, each named; nothing of it goes when the link is
    // back.
    void EndOnLinkLoss();
    void Start(const std::vector<SentFrame>& commands);
    void Checking(std::uint64_t now);
    void Judge();
    // The value a check asks for, as the log names it.
    static std::string Asked(const Check& check);
    const void* KeyOf(const Check& check) const { return &(c_.state.Flags.*check.field); }

    DialogContext c_;
    const qx::platform::Clock& clock_;
    std::deque<SentFrame> pending_;
    // The pause before a series' next command, from the one before.
    qx::toolkit::BoundedWait pace_{kPacingMs};
    std::vector<Check> checks_;
    Phase phase_ = Phase::Idle;
    // Waiting: the module's time to apply the last command. Reading: the
    // bound on the status asked for then (from the poll, or from when the
    // link was last away), and the pause before asking again.
    qx::toolkit::BoundedWait applying_{kCheckAfterMs};
    qx::toolkit::BoundedWait reading_{kCheckBoundMs};
    qx::toolkit::BoundedWait poll_{kCheckPollMs};
    qx::toolkit::PacedResend resends_{qx::toolkit::kFeaturesResend};
    // The losses of the link when the series began.
    std::uint64_t losses_ = 0;
};

}  // namespace qx::brisel
