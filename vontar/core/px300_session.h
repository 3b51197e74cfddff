// The session with the PX300 through the hub, the main window's work
// without widgets: the hub pump and frame dispatch, the page upkeep, the
// re-send pass, the page polls, reboot and the close handshake. The window
// calls it from its timer and buttons.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rvc/mailslot_protocol.h"
#include "rvc/write_answers.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/link/module_session.h"
#include "toolkit/link/paced_resend.h"
#include "vontar/catalogue/catalogue.h"
#include "vontar/core/page_logic.h"
#include "vontar/items/context.h"

namespace qx::vontar {

class ReportItem;

// The program's own mailslot.
class RecordSource {
  public:
    virtual ~RecordSource() = default;
    virtual std::optional<std::vector<std::uint8_t>> ReadRecord() = 0;
};

// What the logic shows beyond the status line.
class MainView {
  public:
    virtual ~MainView() = default;
    virtual void ShowMessages(std::string_view text) = 0;
    virtual void ShowProductId(std::string_view text) = 0;
    // The clone buttons and the tab control, once the module has been read.
    virtual void EnableModuleControls() = 0;
    virtual void SetRebootEnabled(bool enabled) = 0;
    // The serial page's rows after its rebuild.
    virtual void ShowSerialRows(const std::vector<ReportItem*>& rows) = 0;
    virtual int SelectedTab() const = 0;
    virtual void RefreshPage(int tab) = 0;
    // The hub has ended: the window says so where it is seen first (its
    // title), and offers nothing that would need the hub.
    virtual void ShowHubGone(std::string_view text) = 0;
    // Whether the module's values are current (it, the bus behind the hub
    // and the hub are heard): while not, nothing that acts on them (the
    // clone buttons, the pages' settings) is offered.
    virtual void SetModuleLive(bool /*live*/) {}
};

// Runs work later on the same thread (a single-shot timer in the window).
class Later {
  public:
    virtual ~Later() = default;
    virtual void After(int milliseconds, std::function<void()> work) = 0;
};

inline constexpr std::string_view kNoTargetText = "No target device selected";
// The window's timer: it only says when to look; what is timed reads the
// clock.
inline constexpr int kTickMs = 250;
// A module still answering as before this long after its reset was sent did
// not restart: the reset goes again, up to kResetTries in all.
inline constexpr std::uint64_t kResetAgainMs = 3000;
inline constexpr int kResetTries = 3;
inline constexpr int kPollGapMs = 15;
// The close's tick, once the main ticks have stopped: the close waits for
// the hub at most the hub client's close bound on the program's clock.
inline constexpr int kClosePollMs = 100;
inline constexpr std::size_t kMaxRecordSize = 4000;
// The re-send pass runs once this long has passed since the last one: the
// same period as a setting's sends, so each pass finds every setting not
// taken due again (five ticks at a healthy pace).
inline constexpr std::uint64_t kResendPassMs = qx::toolkit::kVontarResend.period_ms;
// A setting the module has not taken after this many sends (one a pass) is
// named in the log, once; it is still sent (kVontarResend).
inline constexpr int kResendsBeforeNaming = qx::toolkit::kVontarResend.name_after;

// Save For Cloning waits at most this long for settings the module has not
// given a value yet, while the pages are polled again (a whole round every
// 0.75 s); then the file holds what there is.
inline constexpr std::uint64_t kSaveWaitMs = 8000;

class Px300Session {
  public:
    Px300Session(VontarContext& context, const Catalogue& catalogue, RecordSource& source,
                 MainView& view, Later& later);

    // Registers under the client name and sets the fields' first texts.
    void Register(const std::string& clientName);
    void Tick();
    void Reboot();
    void TabChanged();
    // Save For Cloning to `path`: written at once when every setting has a
    // value from the module, else once they have come (asked for again by
    // the polls) or the wait's bound has passed.
    void RequestSave(const std::string& path);
    // Re-targets the serial page's items when the LIN instances they follow
    // moved (read from the module, or on their way to it).
    void FollowSerialInstances();
    // The close handshake: BeginClose unregisters (when registered); the
    // window then calls ClosePoll at once and every kClosePollMs until it
    // answers true: the hub answered, or the hub client's close bound passed on the
    // program's clock.
    void BeginClose();
    bool ClosePoll();

    std::uint32_t Token() const { return context_.hubClient.token(); }
    bool Rebooting() const { return rebooting_; }
    bool HubGone() const { return hubGone_; }
    // Whether the module has sent nothing for 5 s (or nothing at all is
    // heard from the bus).
    bool ModuleQuiet() const { return !session_.live() && !session_.hub_gone(); }
    bool ReadinessComplete() const;

    // The frames the window writes itself: destination-specific DGNs get the
    // target in their low byte, and are not written without a target.
    void SendHubFrame(std::uint32_t dgn, const std::uint8_t (&data)[8]);

  private:
    void Drain();
    void HandleRecord(const std::vector<std::uint8_t>& record);
    void HandleFrame(std::uint32_t dgn, std::span<const std::uint8_t> data);
    void HandleAcknowledgement(std::uint32_t dgn, std::span<const std::uint8_t> data);
    // Settings that report the value they were sent wait for no answer.
    void NoteTaken();
    // A refusal laid on one setting: named, not sent again, and not cloned.
    void SettleRefusal(const qx::rvc::WriteAnswers::Refused& refused);
    // The module started up (again) during a clone: what it reported before
    // counts no more.
    void ModuleRestarted();
    void ResendPass();
    void Poll();
    // True once a write has found the hub gone; says so the first time.
    bool NoticeHubGone();
    // Says when the module stops sending (or the bus behind the hub does),
    // when it has started again and when it is back; while it is quiet none
    // of its values reads as current.
    void WatchModule();
    // Why nothing is heard from the module, as far as the session knows:
    // the module itself only where other nodes are heard.
    std::string NotAnsweringText() const;
    // Notes which loaded settings the module is heard holding, while it is.
    void NoteCloneHeld();
    // The link to the module was lost (`loss`): every setting under way and
    // the clone end, named; nothing of them goes when the link is back.
    void EndOnLinkLoss(qx::toolkit::LinkLoss loss);
    // The same while the hub holds the program's frames back (`why`).
    void EndWhileHeld(const std::string& why);
    // Ends the clone (`why`, until `until`; the status names `status`) and
    // every setting under way, each named by `notSent` (name, value).
    void EndCut(const std::string& why, const std::string& until, const std::string& status,
                const std::function<std::string(const std::string&, const std::string&)>& notSent);
    // The module answered during a reboot without having restarted.
    void NotRestarted();
    // The hub's gate did not send a frame of the program's.
    void Refused(const rvc::SendRefusal& refusal);
    void SendReset();

    VontarContext& context_;
    const Catalogue& catalogue_;
    RecordSource& source_;
    MainView& view_;
    Later& later_;
    ChannelProfiles profiles_;
    // Since the last re-send pass.
    qx::toolkit::BoundedWait resendPass_{kResendPassMs};
    int pollPhase_ = 0;
    unsigned pollRound_ = 0;
    std::uint64_t polls_ = 0;                   // rounds of polls sent, for the session
    std::optional<SerialInstances> serialFor_;  // what the serial items follow
    // The value each pending item was last sent with, and how often.
    qx::toolkit::PacedResend resends_{qx::toolkit::kVontarResend};
    // Pending items named as waiting for their instance.
    std::unordered_set<const ReportItem*> waitingNamed_;
    std::uint64_t heard_ = 0;  // frames of the target so far
    // The target's last frame of this drain, for the Messages line.
    std::optional<std::pair<std::uint32_t, std::array<std::uint8_t, 8>>> lastHeard_;
    std::uint64_t others_ = 0;  // frames of other nodes (the bus watch)
    // What the hub last told of its way onto the bus (HubStateRecord).
    std::optional<rvc::HubState> hubState_;
    // The hub's word on whose write the frame being handled refuses.
    std::optional<rvc::RefusalOwner> refusalOwner_;
    std::uint64_t restarts_ = 0;  // the target's address claims
    // The reboot under way: the wait since its reset last went, how many
    // went, and the address claims heard before the first.
    qx::toolkit::BoundedWait resetAgain_{kResetAgainMs};
    int resetsSent_ = 0;
    std::uint64_t restartsAtReset_ = 0;
    qx::toolkit::ModuleSession session_;
    std::uint64_t linkLosses_ = 0;  // the losses of the link already met
    // The loaded settings the module was last heard holding as the file
    // sets them.
    std::unordered_set<const ReportItem*> cloneHeld_;
    // Writes the waiting save once its values are there or its bound passed.
    void ServeSave();

    std::optional<std::string> savePath_;
    qx::toolkit::BoundedWait saveWait_{kSaveWaitMs};
    bool initDone_ = false;
    bool rebooting_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool hubGone_ = false;
    // The refusal of a frame with nothing under way, said once a reason.
    std::string refusedSaid_;
};

// "PX300" and the local minute and second, two digits each.
std::string ClientName(std::int64_t wallSeconds);

}  // namespace qx::vontar
