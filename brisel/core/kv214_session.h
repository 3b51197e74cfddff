// The session with the KV214 through the hub, the main window's logic
// without the window: the command line, the hub client (registration, the
// pump, the source-address filter, the lock and the unregistration at exit),
// the receive dispatcher with its NAK texts and the unlock prompt, the log's
// line splitting and the feature buttons' enabling.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisel/core/criteria.h"
#include "brisel/core/frames.h"
#include "brisel/core/module_state.h"
#include "brisel/core/parser.h"
#include "platform/clock.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/write_answers.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/hub_client.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/link/module_session.h"
#include "toolkit/link/notice_text.h"
#include "toolkit/link/quiet_watch.h"

namespace qx::brisel {

// The two addresses from the last two words of the command line, each cut
// to 8 bits (leading digits; none give 0). Fewer than two words: 255 255.
struct Addresses {
    std::uint8_t target = 255;
    std::uint8_t targetDefault = 255;
};

// The text of a J1939 acknowledgement code.
std::string_view AckText(std::uint8_t code);

// The log list's rule for appending `text` to the open last line: line
// feeds are dropped and every carriage return ends a line. Returns the lines
// that replace the last one (at least one).
std::vector<std::string> SplitAppend(std::string_view lastLine, std::string_view text);

// The log as lines: the last is always the open line.
class LogLines {
  public:
    void Append(std::string_view text);
    // Append, then open a new empty line.
    void WriteLine(std::string_view text);
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_{""};
};

// The main window's twenty feature buttons.
enum class MainButton {
    Features,
    Generator,
    GenStart,
    AnalogTanks,
    TqbTanks,
    LpgTank,
    PumpFill,
    DcSource,
    ChargeBridge,
    TempSensors,
    TileHeat,
    EntryDoorLock,
    DcDisconnect,
    J1939,
    Clock,
    Vin,
    WaterHeater,
    SlideRooms,
    DigitalOutputs,
    Awning,
};
constexpr int kMainButtonCount = 20;

struct MainButtonInfo {
    MainButton button;
    int id;
    const char* text;
    int x, y, width;
    // Null for the buttons that are always enabled.
    bool (*condition)(const FeatureFlags&);
};
std::span<const MainButtonInfo> MainButtons();
bool ButtonEnabled(const MainButtonInfo& info, const FeatureFlags& flags, bool showAll);

// What the logic needs of the hub's two mailslots: whole messages each way
// (for the hub client), and whether the hub still runs.
class HubLink : public qx::toolkit::HubTransport {
  public:
    // False once the hub this program registered with is gone: nothing
    // listens at its slot any more, or another hub, which does not know
    // this program, has taken it.
    virtual bool HubRunning() { return true; }
};

// What the logic needs of the window.
class MainView {
  public:
    enum class Answer { Yes, No, Cancel };
    virtual ~MainView() = default;
    virtual void WriteLog(const std::string& line) = 0;
    // The modal "Unit is Locked" prompt; the pump may run while it is open.
    virtual Answer AskUnlock() = 0;
    virtual void ShowUnlockAttempt() = 0;
    virtual void UpdateButtons() = 0;
    // A short note where the user looks, beside the log (the hub is gone,
    // the module is not answering); empty when all is well again.
    virtual void ShowStatus(const std::string& /*note*/) {}
    // A change the module refused or did not take, as the log says it: also
    // said in the feature dialog the technician works in.
    virtual void ShowChangeOutcome(const std::string& /*line*/) {}
};

// The KV214 answers at this address alone, whatever the hub was told.
constexpr std::uint8_t kModuleAddress = 0xFA;

struct MainConfig {
    Addresses addresses;
    std::string clientName;
    LockCodes codes;
};

class Kv214Session final : public FrameSender {
  public:
    // How often the window looks for the hub's answer to Done's
    // unregistration (it waits the hub client's close bound at most, on the
    // clock).
    static constexpr int kDonePollMs = 100;
    // The quiet watch's period for the KV214, shorter than the watch's
    // default: nothing at all came from the module this long while a
    // dialog's poll (every 250 ms to 1 s) went unanswered, or for the
    // session's longer bound while nothing is asked of it: it is taken as
    // not answering, none of its values is shown, and the window says so
    // until it is heard again, whether or not anything was sent meanwhile.
    static constexpr std::uint64_t kModuleQuietMs = 3000;
    // What the session says of the module.
    static constexpr const char* kQuietLine =
        "KV-214 not answering: its values are not shown until it answers again";
    static constexpr const char* kAdapterLine =
        qx::toolkit::kJoinedText<"No node is heard, the KV-214 included: ",
                                 qx::toolkit::kAdapterClause>.chars;
    static constexpr const char* kRestartLine = "KV-214 started: reading its settings again";
    static constexpr const char* kBackLine = "KV-214 answering again";
    // A frame of the module this soon after a change may have left it
    // before it took the change: it does not confirm the change, nor say
    // that it was not taken.
    static constexpr std::uint64_t kChangeAnswerMs = qx::toolkit::ModuleSession::kCrossingMs;
    // A named change whose field the module has not reported again within
    // this long is no longer watched (the quiet notice speaks for it): once
    // a report can no longer have crossed it, a dialog's next poll (every
    // second at most) is answered within the time a healthy module takes.
    static constexpr std::uint64_t kChangeWatchMs =
        kChangeAnswerMs + qx::toolkit::ModuleSession::kAnswerMs;

    Kv214Session(HubLink& hub, MainView& view, MainConfig config,
                 const qx::platform::Clock& clock = qx::platform::SystemClock::Instance());

    // Registers, unlocks the module and asks it for its DD record. Both
    // frames go out before the registration reply has been read.
    void Start();
    // The source address asked of the hub: the module's own, whatever the
    // target (255 or another node would let any node's frames in).
    std::uint8_t filterAddress() const { return kModuleAddress; }
    // Reads every waiting message, then looks whether the module has gone
    // quiet or come back; returns how many messages.
    std::size_t Pump();
    void HandleFrame(const ReceivedFrame& frame);
    void SendFeatureRequests();
    void Send(const SentFrame& frame) override;
    void SendLong(const SentMessage& message) override;
    void Note(ChangeNote note) override;
    void NoteValue(std::string value, std::function<bool()> taken,
                   std::function<std::string()> reported) override;
    std::uint64_t LinkLosses() const override { return session_.link_losses(); }
    // As after its restart: the open dialogs show none of its old values
    // and ask again.
    void ModuleResetSent() override {
        ++state.Announcements;
        ForgetModule();
    }
    qx::toolkit::LinkLoss LastLinkLoss() const override { return lastLoss_; }
    void SendUnlock() { Send(config_.codes.UnlockFrame()); }

    void ToggleShowAll();
    bool Enabled(const MainButtonInfo& info) const;

    // The exit path: the lock frame whenever an unlock went out (whether
    // or not the hub ever answered the registration), then the
    // unregistration when registered. Once the lock is out no other frame
    // follows it. Returns true when there is nothing to wait for.
    bool BeginDone();
    // One look for the hub's answer (every 100 ms): true once it was read or
    // the hub client's close bound has passed on the clock since BeginDone
    // ("Hub did not answer" is logged).
    bool DonePoll();
    // After the exit's lock: what to tell the technician when the lock may
    // not have reached the module (it was not answering, or the hub is
    // gone); nothing when all was well.
    std::optional<std::string> LockInDoubt() const;

    std::uint32_t token() const { return client_.token(); }
    // The exit's wait ran out without the hub's answer.
    bool hubSilent() const { return hubSilent_; }
    bool showAll() const { return showAll_; }
    bool lockSent() const { return lockSent_; }
    // The hub this program registered with is no longer running.
    bool hubGone() const { return hubGone_; }
    bool noLockPrompt() const { return noLockPrompt_; }
    // Nothing came from the module for kModuleQuietMs (or from the whole
    // bus): none of its values is shown.
    bool moduleQuiet() const { return !session_.live() && !session_.hub_gone(); }
    // Whether the module's values are current: the controls that send on
    // them are off while not.
    bool moduleLive() const { return session_.live() && !hubLost_; }
    const Addresses& addresses() const { return config_.addresses; }
    const LockCodes& codes() const { return config_.codes; }
    const std::string& clientName() const { return config_.clientName; }

    ModuleState state;
    GenStartCriteria criteria;
    GenDemandStatus demand;
    std::string componentId;

  private:
    void HandleMessage(const std::vector<std::uint8_t>& message);
    void HandleAck(const ReceivedFrame& frame);
    // "name <value>" of the change a refusal is laid on (empty: a write
    // sent without a name).
    std::string RefusedName(qx::rvc::WriteAnswers::Id id) const;
    // A refusal settled on one change: its box shows the module's value
    // again, and it is judged no more.
    void SettleRefused(qx::rvc::WriteAnswers::Id id);
    // The id of a setting's writes: each change of it sent again is the
    // same setting to a refusal.
    qx::rvc::WriteAnswers::Id WriteId(const std::string& name);
    // The named changes a refusal may be about; empty when it names none.
    std::string OneOf(const std::vector<qx::rvc::WriteAnswers::Id>& ids) const;
    void Sent(bool change);
    void CheckModule();
    // A module silent for its quiet period with nothing asked of it since
    // it was last heard is asked once (its features): its silence is then
    // evidence within its quiet period and answer bound (about 6 s), not
    // only after the longer bound of a module asked nothing.
    void AskWhenSilent();
    // Forgets everything the module reported: none of it is current.
    void ForgetModule();
    void CheckChanges();
    void CheckHub();
    void HubGone();
    void ModuleHeard(const ReceivedFrame& frame);
    void ShowState();
    // Why nothing is heard from the module, as far as the program knows
    // (the module itself only where other nodes are heard).
    std::string SilenceCause() const;
    // `frame` was not handed to a hub that holds frames back (`why`): a
    // change is named as not sent, the lock noted for the exit.
    void HeldBack(const SentFrame& frame, const std::string& why);
    // The hub's gate did not send a frame handed to it: the frame it was is
    // said as HeldBack says it, and a named change is no longer awaited.
    void Refused(const rvc::SendRefusal& refusal);
    // Takes a write's outcome: a hub that took nothing is said.
    void Wrote(bool written);

    HubLink& hub_;
    qx::toolkit::HubClient client_{hub_};
    MainView& view_;
    MainConfig config_;
    VRVCParser parser_;
    bool showAll_ = false;
    bool noLockPrompt_ = false;
    bool promptOpen_ = false;
    bool done_ = false;
    bool hubSilent_ = false;
    bool unlockSent_ = false;
    bool lockSent_ = false;
    bool hubLost_ = false;
    bool hubGone_ = false;
    const qx::platform::Clock& clock_;
    // Every frame of the module counted, of the other nodes (the bus
    // watch) and its address claims; whether it has gone quiet (counted
    // from the program's start until it is first heard).
    std::uint64_t moduleFrames_ = 0;
    std::uint64_t otherFrames_ = 0;
    // What the hub last told of its way onto the bus (HubStateRecord).
    std::optional<rvc::HubState> hubState_;
    // The hub's word on whose write the frame being handled refuses.
    std::optional<rvc::RefusalOwner> refusalOwner_;
    std::uint64_t restarts_ = 0;
    std::uint64_t polls_ = 0;  // requests the module answers, for the session
    // The module's frames, the time and the polls when it was last heard.
    struct Silence {
        std::uint64_t frames = 0;
        std::uint64_t sinceMs = 0;
        std::uint64_t polls = 0;
        bool asked = false;  // asked once this silence
    };
    std::optional<Silence> silence_;
    qx::toolkit::LinkLoss lastLoss_ = qx::toolkit::LinkLoss::kNone;
    // Why the hub held back the exit's lock, and the last change held back
    // without a name (said once while the reason lasts).
    std::string lockHeld_;
    // Why the hub, as it last told, puts none of the program's frames on
    // the bus; empty while it does.
    std::string HubHolds() const;
    std::string heldSaid_;
    qx::toolkit::ModuleSession session_{
        {kQuietLine, kAdapterLine, kRestartLine, kBackLine, qx::toolkit::kHubGoneNotice},
        kModuleQuietMs};
    // When the hub is next looked at.
    qx::toolkit::HubLookPace hubLook_;
    // Runs from the latest setting sent until a frame of the module comes
    // kChangeAnswerMs or more after it: while it runs, that setting is not
    // confirmed.
    qx::toolkit::BoundedWait unconfirmed_{kChangeAnswerMs};
    bool quietChangeLogged_ = false;
    // The description of the setting about to go out, and the named
    // settings sent lately, newest last.
    struct Change {
        std::uint32_t dgn = 0;
        qx::rvc::WriteAnswers::Id id = 0;  // as the refusals know it
        ChangeNote note;
        std::uint32_t baseline = 0;  // the field's reports by kChangeAnswerMs after sending
        // Both run from the send: a report before `crossing` runs out may
        // have crossed it; once `watch` has, the change is watched no more.
        qx::toolkit::BoundedWait crossing{kChangeAnswerMs};
        qx::toolkit::BoundedWait watch{kChangeWatchMs};
    };
    std::optional<ChangeNote> nextNote_;
    std::vector<Change> changes_;
    // The frames handed to the hub lately, newest last, for its gate's
    // refusals: the gate answers at once, so a refusal is of the newest of
    // its DGN not yet refused (every frame after a hold's start is refused
    // alike, so which of them is named first does not matter).
    struct Handed {
        std::uint32_t dgn = 0;
        SentFrame frame;
        std::optional<ChangeNote> note;  // a named change's name and value
        qx::rvc::WriteAnswers::Id id = 0;
        std::uint64_t atMs = 0;
    };
    std::vector<Handed> handed_;
    // Which write of this program a refusal answers: every program sends
    // from the hub's address, so a refusal of a frame this program did not
    // send is another's. Id 0: a write sent without a name.
    qx::rvc::WriteAnswers answers_{qx::toolkit::ModuleSession::kAnswerMs};
    std::map<std::string, qx::rvc::WriteAnswers::Id> ids_;
    // Writes without a name each get an id of their own, above the names'.
    qx::rvc::WriteAnswers::Id unnamed_ = qx::rvc::WriteAnswers::Id{1} << 30;
};

// "KV2" followed by the minute and the second, without leading zeros.
std::string MakeClientName(int minute, int second);

// The lock codes from the settings section [Brisel]: a value that is not 7
// printable characters falls back to the default, and `warn` gets a line
// that names the value, never its content.
LockCodes ReadLockCodes(const std::function<std::optional<std::string>(const char*)>& read,
                        const std::function<void(const std::string&)>& warn);

}  // namespace qx::brisel
