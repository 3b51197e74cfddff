// ScriptEngine: runs one hub script, one line per Tick (the script window
// calls Tick every 100 ms), with its events, waits, labels and jumps, its
// log and the rows of its visible variables. It holds no widget: the window
// is reached through ScriptUi and the hub through ScriptEngineHost, so a
// test drives it on a fake clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "hub/bus/rvc_node.h"
#include "hub/script/make_judge.h"
#include "hub/script/rvc_datum.h"
#include "hub/script/script_events.h"
#include "hub/script/script_language.h"
#include "platform/clock.h"
#include "platform/message_notifier.h"
#include "rvc/write_answers.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/quiet_watch.h"

namespace qx::hub {

// The hub as the script commands reach it beyond the language core.
class ScriptEngineHost : public ScriptHost {
  public:
    // Empties the device list; feeds the hub's own records in again when
    // an adapter is selected.
    virtual void ResetDeviceList() = 0;
    virtual std::vector<RVCNode> Nodes() = 0;
    virtual std::vector<RVCDevice> Devices() = 0;
    // EXECUTE: a program is started directly with its parameters as
    // arguments, any other file opened with the desktop's handler. False
    // with `error` set when nothing could be started.
    virtual bool Execute(const std::string& file, const std::string& parameters,
                         std::string* error) = 0;
    // The hub's link to the bus as it stands now.
    struct Link {
        // An adapter is connected and open: frames sent without one reach
        // no bus.
        bool connected = true;
        // Another number after every loss of the adapter or relay, every
        // Disconnect and every new connection: what a node said before it
        // is no answer to what is asked after it.
        std::uint64_t epoch = 0;
        // The hub's Mute Mode: a script's frames go out only while it
        // transmits normally.
        rvc::HubMute mute = rvc::HubMute::kTransmitNormally;
    };
    virtual Link LinkNow() = 0;
};

// The script window as the engine sees it; its OK boxes are the
// notifier's.
class ScriptUi : public qx::platform::MessageNotifier {
  public:
    virtual void SetStatus(const std::string& text) = 0;
    virtual void ShowTarget(std::uint8_t target) = 0;
    // The engine's buttons() changed.
    virtual void ButtonsChanged() = 0;
    // Lines of the log from `first` on are new or rewritten.
    virtual void LogChanged(std::size_t first) = 0;
    // The oldest `count` lines of the log were dropped.
    virtual void LogDropped(std::size_t count) = 0;
    // The menu chooser over the text after MENU: the chosen token, or
    // nullopt for Cancel.
    virtual std::optional<std::string> ChooseMenu(const std::string& menuText) = 0;
    // The parameter entry preset with PARAMS: the edited text, or nullopt.
    virtual std::optional<std::string> AskForParams(const std::string& params) = 0;
    // The Save Log file dialog: a path, or nullopt.
    virtual std::optional<std::string> ChooseLogFile() = 0;
    // Starts printing the log's text without waiting for the printer (a
    // hung spooler must not freeze the window); the result comes back
    // through ScriptEngine::PrintFinished.
    virtual void PrintText(const std::string& text) = 0;
    // The graph window. GraphStart opens a new one (the old one stays);
    // the others act on the newest, and do nothing once the user closed it.
    virtual void GraphStart(int width, int height) = 0;
    virtual bool GraphAvailable() = 0;
    virtual void GraphAddItem(std::uint32_t colour) = 0;
    virtual void GraphSetItemValue(std::size_t index, std::uint32_t value) = 0;
    virtual void GraphAdvance() = 0;
    virtual void GraphEnableClose() = 0;
};

// The lines of a MENU text: "display<TAB>[token]" for each token and quoted
// display string.
std::vector<std::string> MenuLines(std::string_view menuText);
// The token of a menu line: the text between its first "[" and the next "]".
std::string MenuToken(std::string_view line);
// A text as the script log shows it: control characters (but for the line
// breaks) written as \xNN, and cut after kMaxLogLineLength characters with
// a note of its length.
std::string LogText(std::string_view text);

class ScriptEngine {
  public:
    static constexpr std::uint64_t kTickMs = 100;
    static constexpr int kMaxNesting = 16;
    static constexpr int kMaxGraphSize = 2000;
    static constexpr std::size_t kGraphSlots = 8;
    // A WAIT lasts a day at most: a script can never stall the window for
    // longer, and ten times the seconds stays well within the tick count.
    static constexpr std::int64_t kMaxWaitSeconds = 86400;
    // A variable asked for by a REQUEST waits this long for its answer; then
    // its node is taken as not answering and the value reads N/D. As long as
    // a MAKE gives a node to show a command's effect: a node's answer bound
    // (toolkit::ModuleSession::kAnswerMs, which the programs wait) and the
    // second a report may take to cross the request on the bus, so that an
    // answer the programs take is never called missing here.
    static constexpr std::uint64_t kRequestWaitMs = RVCDatum::Ageing::kRequestWaitMs;
    // A node heard from in no frame at all (of any DGN) for this long is
    // taken as silent and its values read N/D. RV-C's slowest regular
    // broadcasts come every 5 s, so a live node is never this quiet; a
    // value it sends only on change, or sent once, stays current.
    static constexpr std::uint64_t kSilentNodeMs = 30000;
    // How often the variables' nodes are looked for in the device list.
    static constexpr std::uint64_t kListCheckMs = 1000;
    // A node has started again when it claims its address unasked, however
    // short the quiet before it (a node claims only when it starts, when
    // asked, or over an address it contends for), or when after this long a
    // quiet it claims its address or sends its product identification and
    // DM-RV at once (after a quiet longer than twice its own pace): a node
    // that is talking and answers a request for its identification has not.
    // Every value it reported before is not current until it reports it
    // again.
    static constexpr std::uint64_t kRestartQuietMs = 2000;
    // A claim this soon after a request for claims (to its node or to all,
    // by the hub or by a node) answers it: answers up to 3 s late.
    static constexpr std::uint64_t kClaimAnswerMs = kRequestWaitMs;
    // At the script's end, MAKE commands it went on without are waited for
    // until none of them has moved (a send, a REQUEST, one met) for this
    // long: two of the slowest regular statuses, 5 s apart.
    static constexpr std::uint64_t kEndWaitQuietMs = 10000;
    // MAKE commands the run goes on without, kept at most; a further one is
    // named as not met at once.
    static constexpr std::size_t kMaxWaitingMakes = 256;
    // The log keeps its newest lines, at most this many characters: a script
    // that logs on every tick for hours must not fill the memory.
    static constexpr std::size_t kLogCapacity = 1'000'000;
    // A longer log line is cut, with a note: one line must not push the
    // others out of the log.
    static constexpr std::size_t kMaxLogLineLength = 8192;
    static constexpr std::array<std::uint32_t, kGraphSlots> kGraphColours = {
        0xFFFFFF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x8080FF, 0x80FF80, 0xFF8080, 0x404040};

    struct Buttons {
        bool continueEnabled = false;
        bool retry = false;
        bool abort = false;
        bool close = true;
        bool runAgain = false;
        bool operator==(const Buttons&) const = default;
    };
    struct Row {
        std::size_t index;
        std::string text;
    };

    ScriptEngine(DatumList& variables, ScriptEngineHost& host, ScriptUi& ui,
                 const qx::platform::Clock& clock);
    ~ScriptEngine();

    // Opens the script and starts it (the window's start).
    void Start(const std::string& path, const std::string& params, std::uint8_t target);
    // One 100 ms step: at most one line of the script, the events.
    void Tick();
    // One line of script text, at once.
    void ExecuteLine(const std::string& line) { Execute(line, 0); }

    // Buttons.
    void Continue();
    void Retry();
    void Abort();
    void RunAgain();
    // Close: the variables and labels go; a graph may be closed again.
    void Close();
    // Escape: aborts a running script; true when the window may close.
    bool Escape();
    void SaveLogButton();
    void PrintLog();
    // The printing PrintLog started has ended.
    void PrintFinished(bool ok, const std::string& error);
    bool SaveLog(const std::string& path);
    // A click on the variable box's row.
    void RowClicked(std::size_t row);

    // The rows of the visible variables to redraw, with their changed flags
    // cleared; `rebuild` set when the box must be filled from scratch.
    std::vector<Row> TakeRowUpdates(bool* rebuild);

    const Buttons& buttons() const { return buttons_; }
    const std::vector<std::string>& logLines() const { return log_; }
    const ScriptRunState& state() const { return state_; }
    const std::string& scriptPath() const { return path_; }
    bool running() const { return runFlag_; }
    bool waiting() const { return waiting_; }
    bool idle() const { return idle_; }
    bool paused() const { return paused_; }
    const EventList& events() const { return events_; }
    const ExecPointList& execPoints() const { return execPoints_; }
    std::size_t position() const { return position_; }
    ScriptLanguage& language() { return language_; }

  private:
    class Log final : public ScriptLog {
      public:
        explicit Log(ScriptEngine& engine) : engine_(engine) {}
        void AppendLine(std::string_view line) override;

      private:
        ScriptEngine& engine_;
    };
    // The hub as the script's commands reach it: every frame sent is noted
    // (its DGN and the address it goes from), so that a refusal of the
    // script's frame is told from a refusal of another program's.
    class Sender final : public ScriptHost {
      public:
        explicit Sender(ScriptEngine& engine) : engine_(engine) {}
        void SendFromHub(std::span<const std::uint8_t> message) override;
        void SendFromAddress(std::span<const std::uint8_t> message) override;
        void DistributeCooked(const rvc::CookedFrameRecord& record) override {
            engine_.host_.DistributeCooked(record);
        }
        std::optional<RVCNode> FindNode(std::uint8_t address) override {
            return engine_.host_.FindNode(address);
        }
        std::string ModuleFolder() override { return engine_.host_.ModuleFolder(); }

      private:
        void Note(const rvc::TransmitRequest& request);
        ScriptEngine& engine_;
    };
    // Frames sent (and refusals) kept per run, at most this many.
    static constexpr std::size_t kMaxSentKept = 1024;
    // A write with no refusal within this long (from its last send) was
    // taken; a refusal later than that is no answer to it.
    static constexpr std::uint64_t kRefusalWaitMs = 1000;
    // A refusal after this long without one of its kind starts a new spell.
    static constexpr std::uint64_t kRefusalQuietMs = 10000;
    struct GraphSlot {
        std::weak_ptr<RVCDatum> variable;
        float lowerBound = 0;
        float upperBound = 0;
    };
    using Handler = void (ScriptEngine::*)(std::string_view rest, int depth);
    struct Command {
        const char* keyword;
        Handler handler;
    };
    static const std::vector<Command>& Commands();
    // The name a command's line starts with (a variable's, an event's or a
    // label's), upper-cased.
    static std::string Name(std::string_view rest);

    void Execute(std::string line, int depth);
    bool OpenScript();
    // One line of the script file: kept, with its label.
    void AddScriptLine(qx::platform::TextLine&& file_line);
    void Complete();
    // The one start of a run, the first (Start) and each again (RunAgain):
    // the file read afresh, and nothing kept of the run before (variables,
    // waits, jumps, its timer, refusals, unsent frames, MAKE commands, the
    // nodes it heard); `status` said once it runs. False, and nothing
    // changed but the status, when the file cannot be read.
    bool BeginRun(const std::string& status);
    void ClearVariables();
    // Marks the values whose frames have stopped (N/D, with a log line
    // saying which node is not answering).
    void AgeVariables();
    // A REQUEST of `dgn` went out to `node` (0xFF: to every node): tests on
    // the variables it asks for wait for the answer.
    void AwaitAnswers(std::uint32_t dgn, std::uint8_t node = 0xFF);
    // A REQUEST of `dgn` from the hub to `node` (0xFF: to every node).
    void Request(std::uint32_t dgn, std::uint8_t node);
    // How the variable a test names stands (for a MAKE without BYSENDING).
    enum class TestValue {
        NotFollowed,  // no monitored value: the test decides alone
        Current,      // reported by its node and not in doubt
        Asking,       // a REQUEST for it is not answered yet
        Unknown,      // never reported, reset, or its node is silent
    };
    TestValue TestValueState(std::string_view test);
    // A REQUEST of the variable's DGN to its node (to every node while none
    // has sent it).
    void AskForValue(const std::string& variable);
    // A MAKE ... BYSENDING the run waits on, or went on without.
    struct PendingMake {
        std::string test;
        std::string variable;  // the name its test reads, upper-cased
        std::string frame;     // the frame text after BYSENDING
        std::uint32_t frameDgn = 0;
        // How the frame goes, as the MAKE line found it.
        std::uint8_t target = 0xFF;
        std::uint8_t source = 0xFF;
        std::uint8_t priority = 6;
        MakeJudge judge;
        // Its frame was not sent (a text that cannot be sent, no adapter,
        // Mute Mode): it ends at once.
        bool notSent = false;
        bool testErrorLogged = false;
        // A MAKE without BYSENDING waits for its test at most this long.
        toolkit::BoundedWait passive{static_cast<std::uint64_t>(kMaxWaitSeconds) * 1000};
    };
    // What the judge is told of the MAKE's variable.
    MakeJudge::Reading ReadTested(const PendingMake& make);
    // One step of a MAKE's judge; what it asked for (a send, a REQUEST) is
    // done.
    MakeJudge::Action StepMake(PendingMake& make);
    void SendMake(PendingMake& make, const MakeJudge::Reading& reading);
    // The run goes on without the MAKE it waited on: it is named, and
    // waits for its value beside the run.
    void GoOnWithout();
    // The MAKE commands the run went on without, one step each; at the
    // script's end, whether the run still waits for them.
    void StepWaitingMakes();
    bool EndWaitOver();
    // Each MAKE still waited for counts as not met.
    void DropWaitingMakes();
    void NoteUnmet(const std::string& test);
    // The status line, when it says where the run stands.
    void RunStatus(const std::string& text);
    // Any other text of the status line.
    void Status(const std::string& text);
    // "Running Script", with the MAKE commands that wait beside the run.
    std::string RunningStatus() const;
    // Whether a frame of `dgn` may go out now; when not, it is named in the
    // log and counted, and the frame is not handed to the hub.
    bool MayTransmit(std::uint32_t dgn);
    // Whether the link would take a script's frame now.
    bool LinkTransmits() const;
    // The link changed since the last tick (lost, made anew, Mute Mode):
    // every MAKE and WAIT ends, named, as nothing the nodes say from now on
    // answers what was asked before.
    void FollowLink();
    // Ends the MAKE the run waits on, the WAIT, and those the run went on
    // without, with `why`.
    void EndWaitsFor(const std::string& why);
    // A MAKE that cannot be judged or whose frame was not sent: named, not
    // met, and the run goes on.
    void DropMake(const PendingMake& make, const std::string& why);
    // What the end of a run says of its unsent frames and refusals.
    void LogRunEnd();
    void SetButtons(bool cont, bool retry, bool abort, bool close, bool runAgain);
    void SetWait(bool retry);
    void EventPass();
    void RunGo(const std::string& command);
    bool PendingTestTrue();
    void LogProblems(const std::vector<std::string>& problems);
    // A variable of a script line (keyword and rest): a new row, or the row
    // of the variable of the same name, which keeps its place.
    void AddVariable(std::string_view keyword, std::string_view rest,
                     std::shared_ptr<RVCDatum> datum);
    // The first variable of the command's name, or the "not recognized" line.
    template <class Operation>
    void OnDatum(std::string_view rest, Operation operation);
    // One of the UPDATE commands on the variable the line names; a formula
    // that gives no number says why, once.
    void UpdateDatum(std::string_view rest, void (RVCDatum::*update)(const DatumLookup&));
    EventItem* EventOrLog(std::string_view rest);
    // An event line: a new item unless the same line made one already.
    void AddEvent(EventType type, std::string_view keyword, std::string_view rest);
    // Ends a pending WAIT or MAKE; a MAKE whose test did not hold (`met`
    // false) is named at the run's end.
    void EndWait(bool met = false);
    // Logs the modules' refusals of the script's frames, once per spell of
    // each node, DGN and code: a spell ends with a write that was taken or
    // with a quiet while. With `log` false, forgets an earlier run's instead.
    void LogRefusals(bool log = true);
    // A frame of the script's went out from `from` with `data`; a REQUEST
    // (`request`) is noted by the DGN it asks for, refused by that DGN.
    void NoteSent(std::uint32_t dgn, std::uint8_t from, std::span<const std::uint8_t> data,
                  bool request = false);
    // The log line of a number that the field it is meant for cannot hold:
    // the command changes nothing and sends nothing.
    void RefuseNumber(std::string_view what, std::string_view range, std::string_view line);
    // Logs that an address word held no number (it would have read 0).
    void RefuseAddress(std::string_view what, std::string_view line);
    // A hexadecimal address word (0 to FF), or nothing after the line that
    // refuses it.
    std::optional<std::uint8_t> HexAddress(std::string_view text, std::string_view what,
                                           std::string_view line);

    // Commands, in the order of the keyword table. Each family has a file of
    // its own: script_bus_commands.cpp, script_datum_commands.cpp,
    // script_flow_commands.cpp, script_event_commands.cpp,
    // script_prompt_commands.cpp, script_file_commands.cpp and
    // script_graph_commands.cpp.
    void CmdTarget(std::string_view rest, int depth);
    void CmdFindFirstTarget(std::string_view rest, int depth);
    void CmdFindNextTarget(std::string_view rest, int depth);
    void CmdPriority(std::string_view rest, int depth);
    void CmdSource(std::string_view rest, int depth);
    void CmdRequest(std::string_view rest, int depth);
    void CmdWait(std::string_view rest, int depth);
    void CmdIf(std::string_view rest, int depth);
    void CmdSend(std::string_view rest, int depth);
    void CmdLoop(std::string_view rest, int depth);
    void CmdGoto(std::string_view rest, int depth);
    void CmdSetCurTime(std::string_view rest, int depth);
    void CmdPause(std::string_view rest, int depth);
    void CmdMonitor(std::string_view rest, int depth);
    void CmdDefine(std::string_view rest, int depth);
    void CmdFormula(std::string_view rest, int depth);
    void CmdUpdate(std::string_view rest, int depth);
    void CmdUpdateMin(std::string_view rest, int depth);
    void CmdUpdateMax(std::string_view rest, int depth);
    void CmdUpdateMean(std::string_view rest, int depth);
    void CmdUpdateSum(std::string_view rest, int depth);
    void CmdReset(std::string_view rest, int depth);
    void CmdFormat(std::string_view rest, int depth);
    void CmdAskForParams(std::string_view rest, int depth);
    void CmdClearParams(std::string_view rest, int depth);
    void CmdSetParams(std::string_view rest, int depth);
    void CmdMenu(std::string_view rest, int depth);
    void CmdConstant(std::string_view rest, int depth);
    void CmdMake(std::string_view rest, int depth);
    void CmdButton(std::string_view rest, int depth);
    void CmdExecute(std::string_view rest, int depth);
    void CmdAbort(std::string_view rest, int depth);
    void CmdSimRx(std::string_view rest, int depth);
    void CmdClearLog(std::string_view rest, int depth);
    void CmdDictionary(std::string_view rest, int depth);
    void CmdMakeVisible(std::string_view rest, int depth);
    void CmdCounter(std::string_view rest, int depth);
    void CmdIncrement(std::string_view rest, int depth);
    void CmdZero(std::string_view rest, int depth);
    void CmdSave(std::string_view rest, int depth);
    void CmdIdle(std::string_view rest, int depth);
    void CmdZeroTimer(std::string_view rest, int depth);
    void CmdOnEvent(std::string_view rest, int depth);
    void CmdOnEventGo(std::string_view rest, int depth);
    void CmdOnTimer(std::string_view rest, int depth);
    void CmdOnTimerGo(std::string_view rest, int depth);
    void CmdOneShot(std::string_view rest, int depth);
    void CmdOneShotGo(std::string_view rest, int depth);
    void CmdSuspend(std::string_view rest, int depth);
    void CmdResume(std::string_view rest, int depth);
    void CmdTrigger(std::string_view rest, int depth);
    void CmdGraphStart(std::string_view rest, int depth);
    void CmdGraphItem(std::string_view rest, int depth);
    void CmdGraphAdvance(std::string_view rest, int depth);
    void CmdResetDeviceList(std::string_view rest, int depth);

    DatumList& variables_;
    ScriptEngineHost& host_;
    ScriptUi& ui_;
    const qx::platform::Clock& clock_;
    ScriptRunState state_;
    Log logSink_{*this};
    Sender sender_{*this};
    ScriptLanguage language_;
    // This run's writes, one for each frame it sends (the address it goes
    // from, its DGN as sent, its data): its last send waits kRefusalWaitMs
    // for a refusal; none means it was taken.
    struct Write {
        std::uint8_t from = 0;
        std::uint32_t dgn = 0;
        std::vector<std::uint8_t> data;
        bool request = false;                          // a REQUEST, refused by the DGN it asks for
        toolkit::BoundedWait judging{kRefusalWaitMs};  // runs from the last send
        bool refused = false;  // since its last send, alone or as one of several
        // Its sends still waiting for an answer, oldest first, by their ids
        // in `answers_`; `named`: a refusal named it.
        struct Send {
            std::uintptr_t id = 0;
            std::uint64_t atMs = 0;
            bool named = false;
        };
        std::deque<Send> waiting;
    };
    std::vector<Write> sent_;
    // Each send has an id of its own, which holds the index of its write in
    // its low bits: each send of a frame can be refused.
    static constexpr unsigned kWriteIndexBits = 16;
    std::uintptr_t sends_ = 0;
    // By the address the writes went from: the one matcher that lays a
    // refusal on the oldest unanswered write of its DGN whose leading data
    // bytes it can be told by.
    std::map<std::uint8_t, rvc::WriteAnswers> answers_;
    // How a refused write is named in "one of" lines: its data bytes.
    std::string WriteText(const Write& write) const;
    Write& WriteOf(rvc::WriteAnswers::Id id);
    // A refusal named the send `id`.
    void NameRefused(rvc::WriteAnswers::Id id);
    // Refusals by (node, DGN, code): how many, and the spell they are in.
    struct RefusalSpell {
        std::uint32_t count = 0;
        // Runs from its last refusal while the spell is open; a refusal
        // after it ran out starts a new spell.
        toolkit::BoundedWait quiet{kRefusalQuietMs};
    };
    std::map<std::tuple<std::uint8_t, std::uint32_t, std::uint8_t>, RefusalSpell> refusals_;

    std::string path_;
    std::string startParams_;
    // The script's lines one after another, and where each ends in `text_`:
    // a file of short lines costs a few bytes a line, not a string each.
    std::string text_;
    std::vector<std::uint32_t> lineEnds_;
    std::size_t position_ = 0;
    std::vector<std::string> log_;
    std::size_t logChars_ = 0;
    Buttons buttons_;
    bool runFlag_ = false;
    bool paused_ = false;
    bool waiting_ = false;
    bool idle_ = false;
    bool refreshAll_ = true;
    bool pendingErrorLogged_ = false;
    // Frames of this run held back: no adapter, Mute Mode.
    std::uint32_t unsentFrames_ = 0;
    std::uint32_t mutedFrames_ = 0;
    // A frame was held back since this was last cleared.
    bool heldBack_ = false;
    // The link as the last tick found it.
    ScriptEngineHost::Link link_;
    // Lines of this run that did something (a command, a log or status
    // line).
    std::uint32_t linesRun_ = 0;
    std::uint64_t lastListCheckMs_ = 0;
    // Whether each source address is heard (any frame): a node quiet for
    // kSilentNodeMs is silent, and its values read N/D.
    std::array<toolkit::QuietWatch, 256> nodeWatches_;
    // The frame counts of each source address as last looked at, and when
    // it was last heard, on the engine's clock: how long a quiet a restart's
    // announcement ends, and how long a silent node has been silent.
    std::array<std::uint32_t, 256> heardCounts_{};
    std::array<std::uint64_t, 256> heardMs_{};
    // Whether each node was heard in this run, and the longest gap between
    // its frames: the pace a restart's quiet must clearly exceed.
    std::array<bool, 256> heardInRun_{};
    std::array<std::uint64_t, 256> longestGapMs_{};
    // The requests for claims to each address (FF: all) as last looked at,
    // and the wait for a claim that answers the last one seen (not running
    // while none was seen in this run).
    std::array<std::uint32_t, 256> claimsAskedCounts_{};
    std::vector<toolkit::BoundedWait> claimAnswers_ =
        std::vector<toolkit::BoundedWait>(256, toolkit::BoundedWait(kClaimAnswerMs));

    std::string currentLine_;
    std::string pendingTest_;
    // The MAKE the run waits on (with or without BYSENDING), and those it
    // went on without because their values could not be had yet: they are
    // judged beside the run, and the run's end waits for them.
    std::optional<PendingMake> make_;
    std::vector<PendingMake> waitingMakes_;
    bool endWaiting_ = false;
    // Runs from the last move of a MAKE the end waits for.
    toolkit::BoundedWait endWait_{kEndWaitQuietMs};
    // The status line says where the run stands (a MAKE's wait), not a
    // script's own text.
    bool runStatusShown_ = false;
    std::string runStatus_;
    // The tests of this run's MAKEs that were not met, for the run's end.
    static constexpr std::size_t kMaxUnmetKept = 64;
    std::vector<std::string> unmetMakes_;
    std::uint32_t unmetCount_ = 0;
    std::uint64_t lastSecond_ = 0;
    EventList events_;
    ExecPointList execPoints_;
    GotoQueue gotoQueue_;
    bool graphOpen_ = false;
    std::size_t graphItemCount_ = 0;
    std::array<GraphSlot, kGraphSlots> graphSlots_;
};

}  // namespace qx::hub
