// The link between a program and its module, as every program that reaches
// the bus through the hub meets it: whether the module is heard, whether
// the hub still serves the program, whether the bus behind the hub is heard
// at all, and so whether what the program shows of the module is current,
// whether its controls may send, and whether a write the module does not
// take may be blamed on it. Each change is said once, in the program's own
// words; the program supplies its texts and its period.
//
// What the program can tell apart, and how:
// - the hub gone: the hub connection's word (HubWatch); for good;
// - the module silent: a value goes stale only on evidence, never on a
//   guess at the module's period. A healthy module may send nothing for
//   5 s (RV-C's slowest statuses and DM-RV) and answer 1-2 s late, so a
//   silence of one quiet period alone proves nothing. Evidence is either
//   a request of the program's own (a poll) that the module has left
//   unanswered for kAnswerMs, once it has been silent for the program's
//   quiet period (a program that polls thus says it within about that
//   period, plus at most one poll's spacing); or, with no poll waiting, a
//   silence of two of RV-C's slowest periods (kUnpolledQuietMs), which no
//   live node keeps;
// - the adapter (or the bus) gone: the module silent and no other node
//   heard either for two of RV-C's slowest periods (kBusQuietMs: each node
//   sends at least every 5 s, and a frame may come late), where other
//   nodes were heard before. A program that hears only its module cannot
//   tell the two apart: it blames the module, as far as it can know.
//   Every program therefore asks the hub for two messages every node sends
//   (kBusWatchDgns); they are counted here, never shown;
// - the module restarted: its address claim.
// While the cause of a silence is not yet known (other nodes were heard
// until just before), the values are already not current, and the cause is
// named as soon as another node is heard (the module) or the bus has been
// silent for kBusQuietMs (the adapter).
//
// No Qt, no I/O, no threads: the program steps it on one thread with its
// clock and its counts of frames, each kept by whoever receives them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rvc/j1939.h"
#include "rvc/write_answers.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/notice_text.h"
#include "toolkit/link/paced_resend.h"
#include "toolkit/link/quiet_watch.h"

namespace qx::toolkit {

// Messages every node on an RV-C bus sends: its diagnostic (DM-RV, at least
// every 5 s and whenever the hub asks everyone for it) and its product
// identification (which the hub asks of one active node every 200 ms). A
// program asks the hub for these from every node, to hear the bus itself.
inline constexpr std::array<std::uint32_t, 2> kBusWatchDgns = {j1939::kDgnDmRv,
                                                               j1939::kDgnProductId};
// How every program asks the hub for them: `add_filter` adds the hub's
// filter on one DGN, and is called for each in turn.
template <class AddFilter>
void AskForBusWatch(AddFilter&& add_filter) {
    for (const std::uint32_t dgn : kBusWatchDgns) {
        add_filter(dgn);
    }
}

// Whether a frame of `dgn` from `source` reached a program that listens to
// `target` only because it watches the bus: it is counted, never handled.
bool OnlyBusWatch(std::uint8_t source, std::uint8_t target, std::uint32_t dgn);
// Whether a frame from `source`, not the target, says the bus is heard:
// not one from the service tools' own address (the program's own frames,
// echoed, come at the program's pace, not the bus's).
bool HeardFromTheBus(std::uint8_t source);

// How every program names the cause of a silent bus as far as it can know
// it; where the hub has said why it hears nothing (not connected, its
// adapter lost), the session puts the hub's word in this phrase's place.
inline constexpr NoticeText kAdapterClause =
    "the adapter of Quexarion is unplugged, or the bus is down";
inline constexpr const char* kAdapterCause = kAdapterClause.chars;

// What has cut a program off from its module, as far as it can tell.
enum class LinkLoss {
    kNone,     // the module is heard
    kUnknown,  // the module is silent; whether the bus is too is not yet known
    kModule,   // the module is silent; other nodes are heard (or none ever was)
    kAdapter,  // no node is heard any more: the hub's adapter or the bus is gone
    kHub,      // the hub that served the program is gone
};

// Why the link is lost, in words (kAdapter or kHub).
std::string LinkLossCause(LinkLoss loss);
// The line that names a write a loss of the link ended: it is not sent, now
// or when the link is back (the technician asks again then).
std::string NotSentOnLinkLoss(std::string_view name, std::string_view asked, LinkLoss loss);
// The line that names a write asked, or under way, while the hub holds the
// program's frames back (`why`: HubMutes): it is not sent, now or when the
// hub sends again.
std::string NotSentWhileHeld(std::string_view name, std::string_view asked, std::string_view why);

// The program's words for each change.
struct SessionTexts {
    std::string module_quiet;
    std::string adapter_gone;
    std::string restarted;
    std::string back;
    std::string hub_gone;
};

class ModuleSession {
  public:
    // What the program counted so far, each a running total.
    struct Heard {
        std::uint64_t module = 0;    // frames of the module
        std::uint64_t others = 0;    // frames of any other node
        std::uint64_t restarts = 0;  // the module's address claims
        bool hub_gone = false;       // the hub connection's word
        // False where nothing is asked of one module (no target): its
        // silence says nothing.
        bool listening = true;
        // Requests the program sent the module that it must answer (its
        // polls); not writes, keep-alives or anything it may leave
        // unanswered.
        std::uint64_t polls = 0;
    };

    enum class Change {
        kLost,       // values no longer current: the cause is `loss` (its line may follow)
        kNamed,      // the cause of a silence is now known
        kRestarted,  // the module started again: every value is read anew
        kBack,       // the module is heard again
        kHubGone,
        // The hub's link epoch changed (a loss, a return, a Disconnect, a
        // Connect, a Mute change, however quick): nothing the module said
        // before is its state now, and its quiet watch starts again.
        kNewLink,
    };
    struct Said {
        Change change;
        LinkLoss loss;
        // Why the values are not current (for a restart: kRestart).
        NotCurrent why;
        // The line to log; empty where the cause is not yet known.
        std::string line;
    };

    // RV-C's slowest pace: a live node sends its statuses and its DM-RV at
    // least this often.
    static constexpr std::uint64_t kSlowestPaceMs = 5000;
    // A healthy module answers a request within this (1-2 s late at worst,
    // and the way through the hub): the bound a write waits for its answer.
    static constexpr std::uint64_t kAnswerMs = rvc::kWriteAnswerMs;
    // A report of a node this soon after a command may have left it before
    // it took the command (a periodic status crossing the command on the
    // bus), so it shows neither that the command was taken nor that it was
    // not: a healthy node takes a command and answers within kAnswerMs, and
    // a second more covers the bus and the step of whoever reads the
    // report. A node that answers later is judged on a report that crossed.
    static constexpr std::uint64_t kCrossingMs = kAnswerMs + 1000;
    // With no poll of the program's waiting, the silence that proves the
    // module gone; and the bus's silence that proves the adapter gone.
    static constexpr std::uint64_t kUnpolledQuietMs = 2 * kSlowestPaceMs;
    static constexpr std::uint64_t kBusQuietMs = 2 * kSlowestPaceMs;
    // The module and every other node silent this long, where other nodes
    // were heard before: the adapter may be gone (the hub asks a node on the
    // bus every 200 ms, so a live bus is rarely this quiet). Until the cause
    // is known nothing is blamed on the module.
    static constexpr std::uint64_t kBusDoubtMs = kAnswerMs;
    // A silence of the module and of every other node this long, once they
    // are heard again, was a loss of the link: no live node keeps it, even
    // with its frame late.
    static constexpr std::uint64_t kBrokenLinkMs = kSlowestPaceMs + kAnswerMs;

    // `quiet_ms`: how long the module must be silent, with a poll of the
    // program's unanswered, to count as quiet.
    explicit ModuleSession(SessionTexts texts, std::uint64_t quiet_ms = QuietWatch::kQuietMs);

    // One step at `now_ms`; what changed, in order (mostly nothing).
    std::vector<Said> Step(std::uint64_t now_ms, const Heard& heard);
    // Why the hub hears nothing, as it has told the program (not connected,
    // its adapter lost: HubHoldsFrames); empty while it is on the bus or has
    // said nothing. A silence is then not the module's, and the bus's
    // silence is named with this cause. Set before each Step.
    // The hub's word that it hears nothing, and its word that it hears the
    // bus again, each end the link as the program knew it: nothing asked on
    // one side of them goes out on the other, and nothing is blamed on the
    // module meanwhile.
    void SetHubCause(std::string cause) {
        if (started_ && cause.empty() != hub_cause_.empty()) {
            ++link_losses_;
        }
        hub_cause_ = std::move(cause);
    }

    // Why the hub, on the bus, holds the program's frames back (HubMutes);
    // empty while it sends them. Nothing the program asks meanwhile reaches
    // the module: it counts as asking nothing, nothing is blamed on the
    // module, and the program ends each write asked or under way, naming it
    // (NotSentWhileHeld). Set before each Step.
    void SetHubHolds(std::string why) { held_ = std::move(why); }
    // The hub's link epoch as it last told it (HubStateRecord; 0 until
    // told). A new one ends the link as the program knew it, however
    // quickly the hub's states changed between two steps: it counts as a
    // loss of the link, the next Step says kNewLink, and the module's
    // silence is timed from then on (a return is not its fault). Set
    // before each Step.
    void SetHubEpoch(std::uint32_t epoch) {
        if (started_ && epoch != epoch_) {
            ++link_losses_;
            new_link_ = true;
        }
        epoch_ = epoch;
    }
    const std::string& hub_holds() const { return held_; }

    LinkLoss loss() const { return loss_; }
    // Whether what the program shows from the module may read as current,
    // and its controls that send on those values may be used.
    bool live() const { return loss_ == LinkLoss::kNone; }
    bool hub_gone() const { return loss_ == LinkLoss::kHub; }
    // While the hub or the adapter is gone (or a silence's cause is not
    // known yet), nothing the module does not take is its fault: sends are
    // not counted, no write is named as not taken, no clone is stuck.
    bool blames_module() const {
        return !doubt_ && hub_cause_.empty() && held_.empty() &&
               (loss_ == LinkLoss::kNone || loss_ == LinkLoss::kModule);
    }
    // Whether the program's link to the bus is lost: the adapter (or the
    // relay, or the bus) or the hub. Nothing asked before a loss goes out
    // after it: every write, resend and clone under way ends.
    bool link_lost() const { return loss_ == LinkLoss::kAdapter || loss_ == LinkLoss::kHub; }
    // How often the link was lost so far: a program that sees this change
    // ends what it had under way, even where the loss has already ended.
    // A silence of the module and of every other node of kBrokenLinkMs
    // counts too, once they are heard again.
    std::uint64_t link_losses() const { return link_losses_; }
    // Why values are not current while not live.
    std::optional<NotCurrent> why() const;
    const SessionTexts& texts() const { return texts_; }
    std::uint64_t quiet_ms() const { return quiet_ms_; }
    // How long the module must be silent, with no poll waiting, to count
    // as quiet.
    std::uint64_t unpolled_quiet_ms() const { return std::max(quiet_ms_, kUnpolledQuietMs); }

    // A paced resend asked through the session: while the module cannot be
    // blamed nothing goes out, nothing is counted and nothing is named (the
    // write waits for the link to come back).
    PacedResend::Due Resend(PacedResend& resend, const void* key, const std::string& asked,
                            std::uint64_t now_ms) const;
    PacedResend::Due Resend(PacedResend& resend, const void* key, const std::string& asked,
                            std::uint64_t now_ms, const ResendRule& rule) const;

  private:
    Said Lost(LinkLoss loss);
    // Enters `loss`, counting a new loss of the link.
    void Enter(LinkLoss loss);
    // Names the cause of a silence once it is known; nothing while not.
    std::optional<LinkLoss> Cause(std::uint64_t now_ms) const;
    // Whether the module's silence is evidence that it is gone (above).
    bool ProvenSilent(std::uint64_t now_ms) const;
    NotCurrent WhySilent() const {
        return module_ == 0 ? NotCurrent::kNeverHeard : NotCurrent::kSilence;
    }

    SessionTexts texts_;
    std::uint64_t quiet_ms_;
    LinkLoss loss_ = LinkLoss::kNone;
    bool started_ = false;
    bool quiet_ = false;
    std::uint64_t module_ = 0;     // the module's frames so far
    std::uint64_t module_ms_ = 0;  // when it was last heard (or the watch began)
    std::uint64_t polls_ = 0;
    // Runs from the first poll since the module was last heard.
    BoundedWait asked_{kAnswerMs};
    std::uint64_t restarts_ = 0;
    std::uint64_t others_ = 0;
    bool others_ever_ = false;
    std::uint64_t others_ms_ = 0;  // when another node was last heard
    std::uint64_t quiet_at_ms_ = 0;
    std::string hub_cause_;
    std::string held_;
    // The module and the bus silent since kBusDoubtMs (above), and when
    // either was last heard.
    bool doubt_ = false;
    std::uint64_t heard_ms_ = 0;
    std::uint64_t link_losses_ = 0;
    std::uint32_t epoch_ = 0;
    bool new_link_ = false;  // a new epoch since the last Step
};

// The bus's silence, for the programs that name it with the bound waited.
inline constexpr auto kBusQuietNotice =
    JoinedText<"No node has sent anything for ", SecondsText<ModuleSession::kBusQuietMs>(),
               " s: ", kAdapterClause, ".">();

}  // namespace qx::toolkit
