// The program-wide values of the PX300 service program and the small
// interfaces through which its model reaches the hub and the user. A test
// makes a fresh context with fakes; the program makes one for its run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/message_notifier.h"
#include "rvc/write_answers.h"
#include "toolkit/link/hub_client.h"
#include "toolkit/link/module_session.h"

namespace qx::platform {
class Clock;
}

namespace qx::vontar {

class ReportItem;

// Whole mailslot messages to the hub's slot; the result is not waited for.
class HubWriter {
  public:
    virtual ~HubWriter() = default;
    virtual void WriteToHub(std::span<const std::uint8_t> message) = 0;
    // A write found the hub's slot closed: the hub has ended, and a hub
    // started since knows nothing of this program.
    virtual bool HubGone() const { return false; }
};

// The main window's status field, and the log for what a technician need not
// see at once.
class StatusLine {
  public:
    virtual ~StatusLine() = default;
    virtual void ShowStatus(std::string_view text) = 0;
    virtual void Log(std::string_view text) = 0;
};

// The texts of the "Change Setting" box. `newValue` holds an option list
// when it begins with "#"; the box then offers its texts and answers in
// `chosen`, otherwise it answers in `newValue`. The box shows the setting by
// its title (its label, "Ramp Speed"), and by its name only beside it.
struct ChangeSettingTexts {
    std::string name;
    std::string title;
    std::string current;
    std::string newValue;
    std::string chosen;
    // What of the answer has no Windows-1252 byte ("the character U+4E2D"),
    // or empty: such an answer is refused, never sent with a '?'.
    std::string unheld;
};

class ChangeSettingAsker {
  public:
    virtual ~ChangeSettingAsker() = default;
    // False on Cancel.
    virtual bool AskChangeSetting(ChangeSettingTexts& texts) = 0;
};

// What a setting rests on besides its own value: the item that holds the
// RV-C instance its command goes to (whichever device has that instance
// takes it), and the item whose value picks its profile or option list
// (a channel's type, the LIN device type). The catalogue fills it in.
struct SettingBasis {
    ReportItem* instance = nullptr;
    ReportItem* profile = nullptr;
};

// A value the module must report, as a clone file sets it, before a
// setting that rests on it is sent.
struct CloneWait {
    ReportItem* item = nullptr;
    std::string text;
};

// One setting a clone file loaded. The file's text is kept: it is turned
// into a raw value with the profile in force when it is sent, and the
// module's reports are judged against it until the clone is over.
struct CloneSetting {
    ReportItem* item = nullptr;
    std::string text;
    // The instance and the profile the file sets for it: it is sent only
    // while the module reports them, so that it never reaches a device at
    // another instance nor is read with another type's profile.
    std::vector<CloneWait> waits;
    // The instance its command must carry (-1: not instance-bound).
    int instance = -1;
    bool sent = false;
    bool refused = false;  // the module refused it; not sent again
    // The module started up since it was sent: it goes again unless the
    // module reports it as the file says first.
    bool recheck = false;
};

inline constexpr std::uint8_t kToolSourceAddress = 249;

struct VontarContext;

// The hub's slot as the hub client writes it: through the context's
// HubWriter. The program's own slot is read by the session, which hands
// each record to the client.
class ContextHubTransport : public qx::toolkit::HubTransport {
  public:
    explicit ContextHubTransport(const VontarContext& context) : context_(context) {}
    bool Write(std::span<const std::uint8_t> message) override;
    std::optional<std::vector<std::uint8_t>> Read() override { return std::nullopt; }

  private:
    const VontarContext& context_;
};
inline constexpr std::uint8_t kNoTarget = 255;
inline constexpr std::string_view kChangeSettingCaption = "Change Setting";

struct VontarContext {
    VontarContext();
    ~VontarContext();
    VontarContext(const VontarContext&) = delete;
    VontarContext& operator=(const VontarContext&) = delete;

    std::uint8_t targetAddress = kNoTarget;
    std::uint8_t targetDefaultAddress = kNoTarget;
    std::uint8_t toolSourceAddress = kToolSourceAddress;
    std::string modelName = "PX300";
    // Why the hub holds the program's frames back (its Mute Mode), as the
    // session last heard it; empty while it sends them. Nothing is handed
    // to it meanwhile.
    std::string hubHolds;

    // Every report item once, in catalogue order; the context owns them.
    std::vector<std::unique_ptr<ReportItem>> items;
    // The channel configuration items under their padded names.
    std::unordered_map<std::string, ReportItem*> channelItemsByName;
    // The settings that rest on other items' values.
    std::unordered_map<const ReportItem*, SettingBasis> basis;

    // Requests the high-side page and the clone reader raise: reboot on the
    // next tick, and again at the next change of tab.
    bool rebootPending = false;
    bool channelsChanged = false;
    // The channel settings a page wrote that asked for those reboots, each
    // with the value asked: a reboot waits until the module reports them,
    // and none follows a value it refused or never took.
    struct RebootWait {
        ReportItem* item = nullptr;
        std::string asked;
    };
    std::vector<RebootWait> rebootWaits;
    // Set when a clone file was loaded; the timer clears it once every item
    // reports its pending value.
    bool cloning = false;
    // The settings of the clone file loaded last, and the lines of it that
    // set nothing ("name <value>"), for the clone's outcome.
    std::vector<CloneSetting> cloneSettings;
    // How many settings the clone file gave that this module takes.
    std::size_t cloneTaken = 0;
    std::vector<std::string> notCloned;
    // While set, an identification from the module does not replace the
    // status line: it holds a clone's outcome until the next action.
    bool holdStatus = false;

    // Item writes not yet answered (each item's address its id), dated by
    // the program's clock: an acknowledgement later than a healthy module
    // answers names none of them.
    qx::rvc::WriteAnswers writeAnswers{qx::toolkit::ModuleSession::kAnswerMs};
    // The program's clock in ms: monotonic, so a late tick neither stretches
    // nor bunches what is timed by it.
    std::uint64_t NowMs() const { return clock->MonotonicMs(); }
    // Frames handed to the items so far, and that count when the module
    // last started up during a clone: only what it reported since then
    // counts for the clone.
    std::uint64_t frames = 0;
    std::uint64_t cloneFreshFrom = 0;

    HubWriter* hub = nullptr;
    StatusLine* status = nullptr;
    qx::platform::MessageNotifier* boxes = nullptr;
    ChangeSettingAsker* asker = nullptr;
    // The program's one clock, never null (tests set a fake one).
    const qx::platform::Clock* clock = &qx::platform::SystemClock::Instance();
    // The program's one client of the hub, over `hub`.
    mutable ContextHubTransport hubTransport{*this};
    mutable qx::toolkit::HubClient hubClient{hubTransport};

    // A setting or a frame meant for the target may go out only when there
    // is one: with the global address every node would take it.
    bool HasTarget() const { return targetAddress != kNoTarget; }

    ReportItem& Add(std::unique_ptr<ReportItem> item);
    // The first item whose name (its padded name without trailing blanks) is
    // `name`, or nullptr.
    ReportItem* Find(std::string_view name) const;

    // Hands a frame to the hub through the one hub client.
    void Send(const qx::toolkit::HubFrame& frame) const;
    // A command frame of the program's from its own address.
    void SendFromTool(std::uint32_t dgn, std::uint8_t priority,
                      std::span<const std::uint8_t> data) const;
    bool HubGone() const { return hub != nullptr && hub->HubGone(); }
    void Status(std::string_view text) const;
    void Log(std::string_view text) const;
    void Box(const qx::platform::OkBox& box) const;
    // The "Change Setting" box.
    void ChangeSettingBox(std::string_view text) const;
};

// Hands a received frame's data to every item that listens to its DGN and
// instance. Builds no text and allocates nothing.
void DispatchFrame(VontarContext& context, std::uint32_t dgn, std::span<const std::uint8_t> data);

}  // namespace qx::vontar
