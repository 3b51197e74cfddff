/*
 * Runs a script file one line per Tick. Start or RunAgain read the file into memory through
 * BeginRun; Tick takes the next line, and Execute dispatches its keyword through the Commands
 * table to a handler, while EventPass polls the event and timer items after each line. Sends go
 * through Sender, which asks MayTransmit whether the link is connected and unmuted, counts and
 * logs held-back frames, and notes each frame sent, so LogRefusals can tie negative
 * acknowledgements to the script's writes and log each spell of them once. AgeVariables, also run
 * from Tick, marks followed values not current when their node is silent, restarts, leaves the
 * device list or leaves a REQUEST unanswered. The variables, which an adapter thread also updates,
 * are reached through variables_.Lock(), with logging and host calls kept outside that lock where
 * the code says so. The log lives in log_ with a running character count and is trimmed from the
 * front when it grows too long.
 */
#include "hub/script/script_engine.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "hub/script/log_box.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/numbers.h"
#include "rvc/text_helpers.h"

namespace qx::hub {

using script::ExtractBetween;
using script::TakeWord;
using script::ToUpper;
using script::TrimLeft;

// Every name lookup here, of variables and of labels, goes through this: the first word of rest,
// upper-cased.
std::string ScriptEngine::Name(std::string_view rest) {
    return ToUpper(TakeWord(rest));
}

// Turns menu text made of tokens, each followed by quoted display text, into lines of the form
// "display\t[token]". For example, RUN "Start it" STOP "Stop" gives "Start it\t[RUN]" and
// "Stop\t[STOP]". A token shorter than three characters gets empty brackets, so MenuToken reads an
// empty string from its line.
std::vector<std::string> MenuLines(std::string_view menuText) {
    std::vector<std::string> lines;
    std::string_view text = TrimLeft(menuText);
    std::string_view token = text.substr(0, std::min(text.find(' '), text.size()));
    while (!token.empty()) {
        text.remove_prefix(token.size());
        const std::string shown = token.size() < 3 ? std::string() : std::string(token);
        while (!text.empty() && (text.front() == ' ' || text.front() == '"')) {
            text.remove_prefix(1);
        }
        const std::size_t end = std::min(text.find('"'), text.size());
        const std::string_view display = text.substr(0, end);
        // Drops the display and its closing quote. The min keeps the removal inside the text when
        // no closing quote is left.
        text.remove_prefix(std::min(end + 1, text.size()));
        lines.push_back(std::string(display) + "\t[" + shown + "]");
        text = TrimLeft(text);
        token = text.substr(0, std::min(text.find(' '), text.size()));
    }
    return lines;
}

std::string MenuToken(std::string_view line) {
    return ExtractBetween(line, '[', ']');
}

// Makes the text of one log entry. Control characters other than CR and LF, and DEL, become \xNN,
// so a tab shows as \x09. The length check runs before each character, so an escape can carry the
// text up to three characters past kMaxLogLineLength.
std::string LogText(std::string_view text) {
    std::string shown;
    shown.reserve(std::min(text.size(), ScriptEngine::kMaxLogLineLength));
    std::size_t used = 0;
    for (; used < text.size() && shown.size() < ScriptEngine::kMaxLogLineLength; ++used) {
        const auto c = static_cast<unsigned char>(text[used]);
        // Carriage returns and line feeds are the log's own line breaks.
        if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    // used counts input characters, so the cut note appears only when input was left unread, and
    // it gives the full input length.
    if (used < text.size()) {
        shown += " ... (cut: " + std::to_string(text.size()) + " characters in all)";
    }
    return shown;
}

// logChars_ holds the total number of characters in log_. The old last line's size comes off first
// because LogBox::AppendLine may extend that line, and every line from the index it returns is
// counted again.
void ScriptEngine::Log::AppendLine(std::string_view line) {
    std::vector<std::string>& log = engine_.log_;
    // Only the open last line and what follows it change.
    engine_.logChars_ -= log.empty() ? 0 : log.back().size();
    const std::size_t first = LogBox::AppendLine(log, LogText(line));
    for (std::size_t i = first; i < log.size(); ++i) {
        engine_.logChars_ += log[i].size();
    }
    engine_.ui_.LogChanged(first);
    if (engine_.logChars_ <= kLogCapacity) {
        return;
    }
    // Down to nine tenths at once, so that a full log is not trimmed on
    // every line.
    std::size_t dropped = 0;
    // Whole lines go from the front until the total is at most nine tenths of capacity, with the
    // integer division done first: a capacity of 1000 trims to 900 or fewer. At least one line
    // always stays, so the open last line is kept.
    while (engine_.logChars_ > kLogCapacity / 10 * 9 && dropped + 1 < log.size()) {
        engine_.logChars_ -= log[dropped].size();
        ++dropped;
    }
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(dropped));
    // The UI is told how many leading lines went, after it was told of the appended ones.
    engine_.ui_.LogDropped(dropped);
}

// language_ is given this engine's own run state, log sink and sender, so lines it parses change
// the same state and pass the same send checks as the commands here.
ScriptEngine::ScriptEngine(DatumList& variables, ScriptEngineHost& host, ScriptUi& ui,
                           const qx::platform::Clock& clock)
    : variables_(variables),
      host_(host),
      ui_(ui),
      clock_(clock),
      language_(variables, state_, logSink_, sender_, clock) {}

// Frames sent through the sender are noted without the request flag that Request passes for its
// own DGN.
void ScriptEngine::Sender::Note(const rvc::TransmitRequest& request) {
    engine_.NoteSent(request.dgn, request.source, request.data);
}

namespace {

// kTransmitNothing breaks to the shared return, which also covers any value outside the three
// cases.
const char* MuteText(rvc::HubMute mute) {
    switch (mute) {
        case rvc::HubMute::kTransmitNormally:
            return "Transmit Normally";
        case rvc::HubMute::kHousekeepingOnly:
            return "Transmit Housekeeping Messages Only";
        case rvc::HubMute::kTransmitNothing:
            break;
    }
    return "Transmit Nothing";
}

}  // namespace

// Makes the same test as MayTransmit, without logging or counting. Request uses it to decide
// whether answers are awaited before the send.
bool ScriptEngine::LinkTransmits() const {
    const ScriptEngineHost::Link link = host_.LinkNow();
    return link.connected && link.mute == rvc::HubMute::kTransmitNormally;
}

// A held-back frame sets heldBack_, which Request reads after its send. It adds to mutedFrames_
// when any mute is set and to unsentFrames_ otherwise, so a hub that is both muted and
// disconnected counts as muted. Both counts stop at UINT32_MAX.
bool ScriptEngine::MayTransmit(std::uint32_t dgn) {
    const ScriptEngineHost::Link link = host_.LinkNow();
    const bool muted = link.mute != rvc::HubMute::kTransmitNormally;
    if (link.connected && !muted) {
        return true;
    }
    heldBack_ = true;
    std::uint32_t& count = muted ? mutedFrames_ : unsentFrames_;
    count += count < UINT32_MAX ? 1 : 0;
    char text[160];
    if (muted) {
        std::snprintf(text, sizeof text, "ERROR: Mute Mode is \"%s\": frame of DGN %05X not sent",
                      MuteText(link.mute), dgn);
    } else {
        std::snprintf(text, sizeof text, "ERROR: No adapter connected: frame of DGN %05X not sent",
                      dgn);
    }
    logSink_.AppendLine(text);
    return false;
}

// Called by Complete and Abort. Refusal lines give each node, DGN and code with the run's count.
// MAKE lines give the first kMaxUnmetKept tests by text and the rest as a number: 5 unmet with 3
// kept prints three lines and then "2 further".
void ScriptEngine::LogRunEnd() {
    for (const auto& [key, spell] : refusals_) {
        const auto& [node, dgn, code] = key;
        char text[128];
        std::snprintf(text, sizeof text,
                      "Node %02X refused DGN %05X with code %u: %u %s in this run", node, dgn, code,
                      spell.count, spell.count == 1 ? "time" : "times");
        logSink_.AppendLine(text);
    }
    for (const std::string& test : unmetMakes_) {
        logSink_.AppendLine("ERROR: MAKE [" + test + "] was not met in this run");
    }
    if (unmetCount_ > unmetMakes_.size()) {
        logSink_.AppendLine("ERROR: " + std::to_string(unmetCount_ - unmetMakes_.size()) +
                            " further MAKE commands were not met in this run");
    }
    if (unsentFrames_ > 0) {
        logSink_.AppendLine("ERROR: " + std::to_string(unsentFrames_) +
                            (unsentFrames_ == 1 ? " frame" : " frames") +
                            " of this run not sent: no adapter was connected");
    }
    if (mutedFrames_ > 0) {
        logSink_.AppendLine("ERROR: " + std::to_string(mutedFrames_) +
                            (mutedFrames_ == 1 ? " frame" : " frames") +
                            " of this run not sent: the hub's Mute Mode held them");
    }
}

// A message that decodes as a send frame must pass MayTransmit and is noted from the hub's
// address. One that does not decode goes to the host without either step.
void ScriptEngine::Sender::SendFromHub(std::span<const std::uint8_t> message) {
    if (std::optional<rvc::TransmitRequest> request = mailslot::DecodeSendFrame(message)) {
        if (!engine_.MayTransmit(request->dgn)) {
            return;
        }
        // The hub address is put in as the writer, because LogRefusals looks refusals up in
        // answers_ by their writer.
        request->source = j1939::kHubAddress;
        Note(*request);
    }
    engine_.host_.SendFromHub(message);
}

// Here the source decoded from the message stays, so refusals are matched under whatever address
// the frame went from.
void ScriptEngine::Sender::SendFromAddress(std::span<const std::uint8_t> message) {
    if (const std::optional<rvc::TransmitRequest> request =
            mailslot::DecodeSendFromAddress(message)) {
        if (!engine_.MayTransmit(request->dgn)) {
            return;
        }
        Note(*request);
    }
    engine_.host_.SendFromAddress(message);
}

// One Write is kept for each distinct combination of source, DGN, request flag and data bytes, and
// sending the same frame again reuses it. Once kMaxSentKept Writes exist, a new distinct frame is
// not recorded at all, so no refusal can be tied to it.
void ScriptEngine::NoteSent(std::uint32_t dgn, std::uint8_t from,
                            std::span<const std::uint8_t> data, bool request) {
    auto write = std::find_if(sent_.begin(), sent_.end(), [&](const Write& w) {
        return w.from == from && w.dgn == dgn && w.request == request &&
               std::equal(w.data.begin(), w.data.end(), data.begin(), data.end());
    });
    if (write == sent_.end()) {
        if (sent_.size() >= kMaxSentKept) {
            return;
        }
        Write added;
        added.from = from;
        added.dgn = dgn;
        added.data.assign(data.begin(), data.end());
        added.request = request;
        write = sent_.insert(sent_.end(), std::move(added));
    }
    const std::uint64_t now = clock_.MonotonicMs();
    // A write still being judged is judged by this one.
    write->judging.Start(now);
    // Each send reopens the question: refused is cleared, and it is set again only if a refusal
    // names this Write.
    write->refused = false;
    static_assert(kMaxSentKept <= (1u << kWriteIndexBits));
    // The id packs the running count of all sends above the Write's index in sent_. With 8 index
    // bits, if the third send overall is of the Write at index 5, it gets 3<<8|5 = 773, and
    // WriteOf masks the 5 back out. The static_assert keeps every index inside those bits.
    const rvc::WriteAnswers::Id id =
        ++sends_ << kWriteIndexBits | static_cast<rvc::WriteAnswers::Id>(write - sent_.begin());
    // The send waits in its Write's queue, with its time, until LogRefusals settles it
    // kRefusalWaitMs later.
    write->waiting.push_back({id, now});
    // answers_ has one entry per source address, made on that address's first send with
    // kRefusalWaitMs as its wait.
    answers_.try_emplace(from, kRefusalWaitMs).first->second.Sent(id, dgn, data, now);
}

// Masks off the send count to find the index. In this file sent_ is only appended to, and it is
// cleared together with answers_, so an id handed out earlier still finds its Write.
ScriptEngine::Write& ScriptEngine::WriteOf(rvc::WriteAnswers::Id id) {
    return sent_[id & ((rvc::WriteAnswers::Id{1} << kWriteIndexBits) - 1)];
}

// Marks the Write refused and flags the one waiting send with that id as named. When the send's
// wait ends, Answered is told the send was taken only if it was never named.
void ScriptEngine::NameRefused(rvc::WriteAnswers::Id id) {
    Write& write = WriteOf(id);
    write.refused = true;
    for (Write::Send& send : write.waiting) {
        send.named = send.named || send.id == id;
    }
}

// For example, ten data bytes 01 to 0A show as "01 02 03 04 05 06 07 08 ...", and any request
// shows as REQUEST whatever its data.
std::string ScriptEngine::WriteText(const Write& write) const {
    if (write.request) {
        return "REQUEST";
    }
    // The leading bytes tell frames of one DGN apart; a long frame is cut.
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t i = 0; i < write.data.size() && i < kShown; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", write.data[i]);
        text += (i == 0 ? "" : " ") + std::string(byte);
    }
    return write.data.size() > kShown ? text + " ..." : text;
}

// On each Tick, takes the refusals gathered under the variables' lock and ties each to frames this
// script sent from that address. A refusal is logged only at the start of a spell; repeats within
// a spell only add to the count LogRunEnd reports. With log false, from BeginRun, the refusals are
// still taken and then dropped, so none from before the run is reported, and all tracking is
// cleared.
void ScriptEngine::LogRefusals(bool log) {
    const std::vector<Refusal> refusals = variables_.Lock().TakeRefusals();
    if (!log) {
        sent_.clear();
        answers_.clear();
        refusals_.clear();
        return;
    }
    const std::uint64_t now = clock_.MonotonicMs();
    for (const Refusal& refusal : refusals) {
        // A frame that went from an address the script never sent from is
        // another sender's.
        const auto answers = answers_.find(refusal.writer);
        if (answers == answers_.end()) {
            continue;
        }
        rvc::Acknowledgement ack;
        ack.code = refusal.code;
        ack.leading = refusal.leading;
        ack.writer = refusal.writer;
        ack.dgn = refusal.dgn;
        const rvc::WriteAnswers::Refused refused = answers->second.Refusal(ack, now);
        if (refused.writes.empty()) {
            continue;  // no frame the script sent: another program's
        }
        // Where several of its frames could be meant, none counts as taken:
        // the line names them all. Sends of one frame are one frame.
        std::vector<const Write*> frames;
        // Every candidate send is named refused, since any of them may be the one meant.
        for (const rvc::WriteAnswers::Id id : refused.writes) {
            NameRefused(id);
            if (const Write* write = &WriteOf(id);
                std::find(frames.begin(), frames.end(), write) == frames.end()) {
                frames.push_back(write);
            }
        }
        std::string oneOf;
        for (const Write* write : frames) {
            oneOf += (oneOf.empty() ? "" : "; ") + WriteText(*write);
        }
        const auto key = std::make_tuple(refusal.node, refusal.dgn, refusal.code);
        // The spell map is bounded like sent_: with kMaxSentKept keys held, a new combination of
        // node, DGN and code is neither counted nor logged.
        if (refusals_.size() >= kMaxSentKept && !refusals_.contains(key)) {
            continue;
        }
        RefusalSpell& spell = refusals_[key];
        // A spell is new when its quiet timer never started or has run out. Every refusal restarts
        // the timer, so refusals that arrive closer together than its bound are logged once but
        // counted each time.
        const bool newSpell = !spell.quiet.running() || spell.quiet.RanOut(now);
        spell.quiet.Start(now);
        spell.count += spell.count < UINT32_MAX ? 1 : 0;
        if (!newSpell) {
            continue;
        }
        char text[128];
        std::snprintf(text, sizeof text,
                      "ERROR: Node %02X refused DGN %05X: negative acknowledgement, code %u",
                      refusal.node, refusal.dgn, refusal.code);
        // With one candidate the line stands alone. With two writes of one DGN, carrying data 01
        // and 02, it ends "(one of the script's frames 01; 02)".
        logSink_.AppendLine(frames.size() == 1 ? std::string(text)
                                               : std::string(text) +
                                                     " (one of the script's frames " + oneOf + ")");
    }
    // A write that drew no refusal was taken: the next refusal of its DGN
    // is news again, and is logged.
    for (Write& write : sent_) {
        // A send's answer is over: one no refusal named was taken, and a
        // refusal that named it among others is settled on the one left;
        // one that was named may have been the one refused, and such a
        // refusal stays as it was said.
        rvc::WriteAnswers& answers = answers_.at(write.from);
        // Sends older than kRefusalWaitMs leave the queue oldest first. Answered is told whether
        // the send went unnamed, and each refusal it settles has its first write named refused in
        // turn.
        while (!write.waiting.empty() && now - write.waiting.front().atMs >= kRefusalWaitMs) {
            const Write::Send send = write.waiting.front();
            write.waiting.pop_front();
            for (const rvc::WriteAnswers::Refused& settled :
                 answers.Answered(send.id, !send.named)) {
                NameRefused(settled.writes.front());
            }
        }
        // A Write is judged only when its judging timer, started again by each of its sends, runs
        // out, and the timer is reset once the Write is judged.
        if (!write.judging.RanOut(now)) {
            continue;
        }
        write.judging.Reset();
        if (write.refused) {
            continue;
        }
        for (auto& [key, spell] : refusals_) {
            if (std::get<1>(key) == write.dgn) {
                spell.quiet.Reset();
            }
        }
    }
}

// Clears the shared list, so none of this script's variables stay in it once the engine is gone.
ScriptEngine::~ScriptEngine() {
    ClearVariables();
}

// The table is built once, on the first call. Execute compares whole upper-cased keywords against
// it, so CMD runs the SEND handler and ZEROCOUNTER runs the ZERO one; a keyword missing here is
// reported as not recognized.
const std::vector<ScriptEngine::Command>& ScriptEngine::Commands() {
    static const std::vector<Command> commands = {
        {"TARGET", &ScriptEngine::CmdTarget},
        {"FINDFIRSTTARGET", &ScriptEngine::CmdFindFirstTarget},
        {"FINDNEXTTARGET", &ScriptEngine::CmdFindNextTarget},
        {"PRIORITY", &ScriptEngine::CmdPriority},
        {"SOURCE", &ScriptEngine::CmdSource},
        {"REQUEST", &ScriptEngine::CmdRequest},
        {"WAIT", &ScriptEngine::CmdWait},
        {"IF", &ScriptEngine::CmdIf},
        {"SEND", &ScriptEngine::CmdSend},
        {"LOOP", &ScriptEngine::CmdLoop},
        {"GOTO", &ScriptEngine::CmdGoto},
        {"SETCURTIME", &ScriptEngine::CmdSetCurTime},
        {"CMD", &ScriptEngine::CmdSend},
        {"PAUSE", &ScriptEngine::CmdPause},
        {"MONITOR", &ScriptEngine::CmdMonitor},
        {"DEFINE", &ScriptEngine::CmdDefine},
        {"FORMULA", &ScriptEngine::CmdFormula},
        {"UPDATE", &ScriptEngine::CmdUpdate},
        {"UPDATEMIN", &ScriptEngine::CmdUpdateMin},
        {"UPDATEMAX", &ScriptEngine::CmdUpdateMax},
        {"UPDATEMEAN", &ScriptEngine::CmdUpdateMean},
        {"UPDATESUM", &ScriptEngine::CmdUpdateSum},
        {"RESET", &ScriptEngine::CmdReset},
        {"FORMAT", &ScriptEngine::CmdFormat},
        {"ASKFORPARAMS", &ScriptEngine::CmdAskForParams},
        {"CLEARPARAMS", &ScriptEngine::CmdClearParams},
        {"SETPARAMS", &ScriptEngine::CmdSetParams},
        {"MENU", &ScriptEngine::CmdMenu},
        {"CONSTANT", &ScriptEngine::CmdConstant},
        {"MAKE", &ScriptEngine::CmdMake},
        {"BUTTON", &ScriptEngine::CmdButton},
        {"EXECUTE", &ScriptEngine::CmdExecute},
        {"ABORT", &ScriptEngine::CmdAbort},
        {"SIMRX", &ScriptEngine::CmdSimRx},
        {"CLEARLOG", &ScriptEngine::CmdClearLog},
        {"DICTIONARY", &ScriptEngine::CmdDictionary},
        {"MAKEVISIBLE", &ScriptEngine::CmdMakeVisible},
        {"COUNTER", &ScriptEngine::CmdCounter},
        {"INCREMENT", &ScriptEngine::CmdIncrement},
        {"ZEROCOUNTER", &ScriptEngine::CmdZero},
        {"ZERO", &ScriptEngine::CmdZero},
        {"SAVE", &ScriptEngine::CmdSave},
        {"IDLE", &ScriptEngine::CmdIdle},
        {"ZEROTIMER", &ScriptEngine::CmdZeroTimer},
        {"ONEVENT", &ScriptEngine::CmdOnEvent},
        {"ONEVENTGO", &ScriptEngine::CmdOnEventGo},
        {"ONTIMER", &ScriptEngine::CmdOnTimer},
        {"ONTIMERGO", &ScriptEngine::CmdOnTimerGo},
        {"ONESHOT", &ScriptEngine::CmdOneShot},
        {"ONESHOTGO", &ScriptEngine::CmdOneShotGo},
        {"SUSPEND", &ScriptEngine::CmdSuspend},
        {"RESUME", &ScriptEngine::CmdResume},
        {"TRIGGER", &ScriptEngine::CmdTrigger},
        {"GRAPHSTART", &ScriptEngine::CmdGraphStart},
        {"GRAPHITEM", &ScriptEngine::CmdGraphItem},
        {"GRAPHADVANCE", &ScriptEngine::CmdGraphAdvance},
        {"RESETDEVICELIST", &ScriptEngine::CmdResetDeviceList},
    };
    return commands;
}

// ---- Run state ----

void ScriptEngine::SetButtons(bool cont, bool retry, bool abort, bool close, bool runAgain) {
    // The UI is told only when some button actually changes.
    const Buttons next{cont, retry, abort, close, runAgain};
    if (!(next == buttons_)) {
        buttons_ = next;
        ui_.ButtonsChanged();
    }
}

bool ScriptEngine::OpenScript() {
    // Read once into memory, read-only: a script marked read-only runs, and
    // jumps move a position in this copy.
    text_.clear();
    lineEnds_.clear();
    execPoints_.clear();
    // Line by line: a script of millions of short lines starts at once.
    bool tooLarge = false;
    const std::string refusal = qx::platform::ReadTextFileLines(
        path_, ScriptLanguage::kMaxFileBytes,
        [&](qx::platform::TextLine&& file_line) { AddScriptLine(std::move(file_line)); },
        &tooLarge);
    // A read that fails partway discards the lines and labels already added, so nothing of the
    // file runs. tooLarge picks which message is logged.
    if (!refusal.empty()) {
        text_.clear();
        lineEnds_.clear();
        execPoints_.clear();
        logSink_.AppendLine(
            tooLarge
                ? "ERROR: Script " + path_ + " is " + ScriptLanguage::kTooLargeText + ": not run"
                : "ERROR: Script " + path_ + " was not read: " + refusal + ". Not run.");
        return false;
    }
    return true;
}

void ScriptEngine::AddScriptLine(qx::platform::TextLine&& file_line) {
    std::string& line = file_line.text;
    // Most lines have no problem: asked only of the rare one that may.
    if (const std::string problem =
            line.size() > ScriptLanguage::kMaxLineLength || file_line.lost != 0
                ? ScriptLanguage::LineProblem(file_line, "")
                : std::string();
        !problem.empty()) {
        // Refused whole: a line cut short could run as something else.
        // It keeps its place, so that jumps still land where they did.
        logSink_.AppendLine(problem);
        line.clear();
    }
    const std::string_view text = TrimLeft(line);
    // A label line starts with one or more @ after any indent. All of them are stripped, and the
    // first word after them, upper-cased, names the point. The fourth line of the file, with three
    // ends already stored, gives point 4, the position_ of the fifth line.
    if (!text.empty() && text.front() == '@') {
        std::string_view label = text;
        while (!label.empty() && label.front() == '@') {
            label.remove_prefix(1);
        }
        // A label on the first line resumes there, any other just after
        // its own line: either way the line after the label runs next.
        execPoints_.push_back({Name(label), lineEnds_.empty() ? 0 : lineEnds_.size() + 1});
    }
    text_ += line;
    // lineEnds_ holds each line's end offset in text_, which has no separators. Lines "AB" and
    // "CDE" give text_ "ABCDE" and ends 2 and 5, and Tick slices each line from the end before it
    // to its own end.
    lineEnds_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void ScriptEngine::Start(const std::string& path, const std::string& params, std::uint8_t target) {
    std::size_t skip = 0;
    // Leading asterisks are dropped from the path before it is opened, so "**run.scr" opens
    // "run.scr".
    while (skip < path.size() && path[skip] == '*') {
        ++skip;
    }
    path_ = path.substr(skip);
    state_ = ScriptRunState{};
    // The target handed in survives the reset of state_ and is shown at once.
    state_.target = target;
    startParams_ = params;
    runFlag_ = false;
    graphOpen_ = false;
    // A new script shows nothing of the last one, even when it cannot be
    // read.
    ClearVariables();
    // The log restarts as one empty open line with logChars_ at 0, which matches what AppendLine
    // counts.
    log_.assign(1, std::string());
    logChars_ = 0;
    ui_.LogChanged(0);
    SetButtons(false, false, false, true, false);
    ui_.ShowTarget(state_.target);
    BeginRun("Starting Script");
}

// Shared by Start and RunAgain. A file that cannot be read returns before anything of the run
// changes. Otherwise the variables are cleared, every per-run count, wait, timer and queue starts
// afresh, and PARAMS goes back to what Start was given.
bool ScriptEngine::BeginRun(const std::string& status) {
    if (!OpenScript()) {
        Status("Could not open file.");
        return false;
    }
    ClearVariables();
    Status(status);
    runFlag_ = true;
    paused_ = waiting_ = idle_ = false;
    currentLine_.clear();
    state_.params = startParams_;
    state_.warnedBroadcast = false;
    SetButtons(false, false, true, false, false);
    const std::uint64_t now = clock_.MonotonicMs();
    state_.timerStartMs = lastSecond_ = now;
    gotoQueue_.Clear();
    position_ = 0;
    // Drops the last run's writes, answers and spells, and discards refusals gathered before now.
    LogRefusals(false);
    unsentFrames_ = 0;
    mutedFrames_ = 0;
    // link_ holds the link as the run starts, so FollowLink ends waits only on changes made after
    // it.
    link_ = host_.LinkNow();
    linesRun_ = 0;
    make_.reset();
    waitingMakes_.clear();
    endWaiting_ = false;
    runStatusShown_ = false;
    unmetMakes_.clear();
    unmetCount_ = 0;
    // Every node gets the whole bound from the start of the run, and what
    // nodes announced before it is no news to it.
    {
        auto vars = variables_.Lock();
        // heardCounts_ and claimsAskedCounts_ take the counters as they stand, so AgeVariables
        // treats only frames and claim requests after this point as new.
        heardCounts_ = vars.heard();
        claimsAskedCounts_ = vars.claimsAsked();
        vars.TakeAnnouncements();
    }
    for (toolkit::BoundedWait& wait : claimAnswers_) {
        wait.Reset();
    }
    for (std::size_t node = 0; node < nodeWatches_.size(); ++node) {
        nodeWatches_[node] = toolkit::QuietWatch(kSilentNodeMs);
        nodeWatches_[node].Step(now, heardCounts_[node]);
    }
    // Gaps are measured from the start of the run, and longestGapMs_ learns only from frames heard
    // within it.
    heardMs_.fill(now);
    heardInRun_.fill(false);
    longestGapMs_.fill(0);
    return true;
}

void ScriptEngine::Complete() {
    DropWaitingMakes();
    LogRunEnd();
    // A run whose frames reached no bus, whose MAKE was not met, or that ran
    // no line at all (a file of comments, or one whose lines could not be
    // read), did not do what it says.
    if (linesRun_ == 0) {
        logSink_.AppendLine("Script " + path_ + ": no line of it ran.");
    }
    // The checks run in this order, so a run that ran no line says so even when frames were also
    // held back, and held-back frames take precedence over an unmet MAKE.
    Status(linesRun_ == 0                          ? "Script Ended: No Line Ran"
           : unsentFrames_ > 0 || mutedFrames_ > 0 ? "Script Ended: Frames Not Sent"
           : unmetCount_ > 0                       ? "Script Ended: MAKE Not Met"
                                                   : "Script Complete");
    runFlag_ = false;
    SetButtons(false, false, false, true, true);
    // With events_ empty, nothing of the ended run fires again.
    events_.clear();
}

// gone keeps the items alive past the lock block, so they are released when the function returns
// rather than while the lock is held. refreshAll_ then rebuilds the table empty.
void ScriptEngine::ClearVariables() {
    // The variables go with the lock held only for the list itself.
    DatumList::Items gone;
    {
        auto vars = variables_.Lock();
        gone = vars.items();
        vars.Clear();
    }
    refreshAll_ = true;
}

// The test's error is logged once per wait, because SetWait clears pendingErrorLogged_.
bool ScriptEngine::PendingTestTrue() {
    ScriptLanguage::TestResult result = language_.EvaluateExpression(pendingTest_);
    if (!result.error.empty() && !pendingErrorLogged_) {
        pendingErrorLogged_ = true;
        logSink_.AppendLine(result.error);
    }
    return result.value;
}

void ScriptEngine::SetWait(bool retry) {
    if (waiting_) {
        EndWait();  // a wait the new one replaces
    }
    pendingErrorLogged_ = false;
    waiting_ = true;
    // Continue is enabled, Retry only when asked for, and the other buttons stay as they were.
    SetButtons(true, retry, buttons_.abort, buttons_.close, buttons_.runAgain);
}

// Every unmet MAKE is counted, with the count stopping at UINT32_MAX, but only the first
// kMaxUnmetKept keep their text for LogRunEnd.
void ScriptEngine::NoteUnmet(const std::string& test) {
    unmetCount_ += unmetCount_ < UINT32_MAX ? 1 : 0;
    if (unmetMakes_.size() < kMaxUnmetKept) {
        unmetMakes_.push_back(test);
    }
}

// Only a MAKE that ends unmet is counted; a plain WAIT has no make_ and never is.
void ScriptEngine::EndWait(bool met) {
    if (make_ && waiting_ && !met) {
        NoteUnmet(make_->test);
    }
    make_.reset();
    waiting_ = false;
    SetButtons(false, false, buttons_.abort, buttons_.close, buttons_.runAgain);
    // The running status is refreshed only when one was on show and the run is not in its end
    // wait.
    if (runStatusShown_ && !endWaiting_) {
        RunStatus(RunningStatus());
    }
}

// Sending the same text again is skipped. Status clears runStatusShown_, so the next RunStatus
// after it always reaches the UI.
void ScriptEngine::RunStatus(const std::string& text) {
    if (runStatusShown_ && text == runStatus_) {
        return;
    }
    runStatusShown_ = true;
    runStatus_ = text;
    ui_.SetStatus(text);
}

void ScriptEngine::Status(const std::string& text) {
    runStatusShown_ = false;
    ui_.SetStatus(text);
}

void ScriptEngine::FollowLink() {
    const ScriptEngineHost::Link now = host_.LinkNow();
    std::string why;
    // A changed epoch, or a drop from connected to not connected, counts as the connection
    // changing, and the reason names the state it is in now. A mute change is reported only when
    // the connection did not change.
    if (now.epoch != link_.epoch || (link_.connected && !now.connected)) {
        why = now.connected ? "the hub's bus connection was made anew"
                            : "the hub's bus connection was lost";
    } else if (now.mute != link_.mute) {
        why = std::string("the hub's Mute Mode changed to \"") + MuteText(now.mute) + "\"";
    }
    // link_ is updated on every Tick, so each change ends waits only once.
    link_ = now;
    if (!why.empty()) {
        EndWaitsFor(why);
    }
}

void ScriptEngine::EndWaitsFor(const std::string& why) {
    if (waiting_) {
        if (make_) {
            logSink_.AppendLine("ERROR: MAKE [" + make_->test + "] ended: " + why +
                                "; the script goes on");
        } else {
            logSink_.AppendLine("ERROR: WAIT ended: " + why + "; the script goes on");
        }
        // A plain WAIT ends as met and is not counted; a MAKE ends unmet, and EndWait counts it.
        EndWait(!make_.has_value());
    }
    // MAKE commands the run went on without are logged and counted too, then dropped.
    for (const PendingMake& make : waitingMakes_) {
        logSink_.AppendLine("ERROR: MAKE [" + make.test + "] ended: " + why);
        NoteUnmet(make.test);
    }
    waitingMakes_.clear();
    if (runStatusShown_ && !waiting_) {
        RunStatus(RunningStatus());
    }
}

void ScriptEngine::Tick() {
    if (runFlag_) {
        // The order matters. Link changes end waits before any wait is judged, ageing marks values
        // not current before a test reads them, and at most one line of the file runs per Tick.
        FollowLink();
        LogRefusals();
        AgeVariables();
        if (waiting_) {
            ++state_.waitCount;
            // A MAKE with a frame is judged by StepMake, which can also report it stuck. A MAKE
            // without one gives up when its passive timer runs out. Otherwise the test itself
            // decides.
            if (make_ && !make_->frame.empty()) {
                const MakeJudge::Action action = StepMake(*make_);
                if (action == MakeJudge::Action::kMet) {
                    EndWait(true);
                } else if (action == MakeJudge::Action::kStuck) {
                    GoOnWithout();
                }
            } else if (make_ && make_->passive.RanOut(clock_.MonotonicMs())) {
                logSink_.AppendLine("ERROR: MAKE [" + make_->test + "] not met within " +
                                    std::to_string(kMaxWaitSeconds) +
                                    " seconds: the script goes on");
                EndWait();
            } else {
                // While TestValueState reports Asking for a MAKE's test, the test is not evaluated
                // at all.
                const bool asking = make_ && TestValueState(pendingTest_) == TestValue::Asking;
                if (!asking && PendingTestTrue()) {
                    EndWait(true);
                }
            }
        }
        StepWaitingMakes();
        if (!paused_ && !waiting_ && !idle_) {
            if (position_ < lineEnds_.size()) {
                endWaiting_ = false;  // an event's jump took the run back into the file
                // With lineEnds_ of 10 and 25 and position_ 1, the line is the 15 characters of
                // text_ starting at offset 10.
                const std::size_t start = position_ == 0 ? 0 : lineEnds_[position_ - 1];
                currentLine_.assign(text_, start, lineEnds_[position_] - start);
                // position_ moves past the line before it runs, so a handler that sets position_
                // decides which line comes next.
                ++position_;
                Execute(currentLine_, 0);
            } else if (EndWaitOver()) {
                Complete();
            }
        }
        // Complete clears runFlag_, so no event item runs after the run has ended.
        if (runFlag_) {
            EventPass();
        }
    }
}

// A run that is idle runs the go command at once; otherwise the command goes to QueueGoto with the
// labels and the goto queue.
void ScriptEngine::RunGo(const std::string& command) {
    if (idle_) {
        idle_ = false;
        Execute(command, 0);
    } else {
        QueueGoto(command, execPoints_, gotoQueue_);
    }
}

void ScriptEngine::EventPass() {
    const std::uint64_t now = clock_.MonotonicMs();
    // A second tick needs more than 1000 ms since the last one, so timer items count at most once
    // a second.
    const bool secondTick = now - lastSecond_ > 1000;
    if (secondTick) {
        lastSecond_ = now;
    }
    // Commands may add items (or a LOOP pass the same line again): only the
    // items there at the start of the pass run, by index.
    const std::size_t count = events_.size();
    // The size is checked again because a command run here may have shortened the list.
    for (std::size_t i = 0; i < count && i < events_.size(); ++i) {
        if (!events_[i].enabled) {
            continue;
        }
        const EventType type = events_[i].eventType;
        // The command is copied because Execute may add items, which can move the list's elements.
        const std::string command = events_[i].eventCommand;
        if (events_[i].IsTest()) {
            ScriptLanguage::TestResult result = language_.EvaluateExpression(events_[i].eventTest);
            if (!result.error.empty() && !events_[i].testErrorLogged) {
                events_[i].testErrorLogged = true;
                logSink_.AppendLine(result.error);
            }
            // A test item fires only on a rising edge: its test is true now and lastResult is 0.
            // It fires again only after its test has read false, or after RESET has set lastResult
            // to 0.
            const bool rising = result.value && events_[i].lastResult == 0;
            events_[i].lastResult = result.value ? 1 : 0;
            if (rising) {
                if (type == EventType::OnEvent) {
                    Execute(command, 0);
                } else {
                    RunGo(command);
                }
            }
            continue;
        }
        const bool oneShot = type == EventType::OnOneShot || type == EventType::OnOneShotGo;
        // A one-shot that has fired counts no further until its lastResult is cleared.
        if (!secondTick || (oneShot && events_[i].lastResult != 0)) {
            continue;
        }
        // With periodSeconds 3 the item fires on every third second tick, its count going 1, 2,
        // then 3 and back to 0.
        if (++events_[i].secondCount < events_[i].periodSeconds) {
            continue;
        }
        events_[i].secondCount = 0;
        if (oneShot) {
            events_[i].lastResult = 1;
        }
        if (events_[i].IsGo()) {
            RunGo(command);
        } else {
            Execute(command, 0);
        }
    }
}

// ---- Buttons ----

void ScriptEngine::Continue() {
    // Clears a pause as well as any wait.
    paused_ = false;
    EndWait();
    if (endWaiting_) {
        // The run stops waiting for the MAKE commands it went on without.
        DropWaitingMakes();
    }
    Status("Continuing Script");
}

void ScriptEngine::Retry() {
    Status("Retrying Command");
    paused_ = false;
    make_.reset();  // the line runs again and decides anew
    EndWait();
    // The line run again is currentLine_, the last line Tick took from the file, not a command run
    // by an event or a button.
    Execute(currentLine_, 0);
}

void ScriptEngine::Abort() {
    // The run-end summary is logged before the stop line, as in Complete, and events_ is emptied
    // so nothing fires after the stop.
    EndWait();
    DropWaitingMakes();
    LogRunEnd();
    // The log kept or printed says the run did not reach its end.
    logSink_.AppendLine("Script stopped before its end");
    Status("Script Stopped");
    runFlag_ = false;
    SetButtons(false, false, false, true, true);
    events_.clear();
}

void ScriptEngine::RunAgain() {
    // The file is read again, with its labels as they are now; PARAMS is
    // what the script was started with. A file that cannot be read now
    // leaves the last run's variables shown.
    BeginRun("Restarting Script");
}

void ScriptEngine::Close() {
    // The labels and event items go too, so no jump or event outlives the script, and an open
    // graph gets GraphEnableClose.
    ClearVariables();
    execPoints_.clear();
    events_.clear();
    runFlag_ = false;
    if (graphOpen_) {
        ui_.GraphEnableClose();
    }
}

bool ScriptEngine::Escape() {
    // On a running script the first press aborts it and returns false; with no run in progress it
    // closes and returns true.
    if (runFlag_) {
        Abort();
        return false;
    }
    Close();
    return true;
}

bool ScriptEngine::SaveLog(const std::string& path) {
    // Each line ends in CR LF, the last one included, and the whole text replaces the file at
    // path.
    std::string bytes;
    for (const std::string& line : log_) {
        bytes += line + "\r\n";
    }
    Status("Saving " + path);
    if (const qx::platform::FileWrite written = qx::platform::ReplaceFile(path, bytes); !written) {
        const std::string why =
            "Error Trying to Initialize File (" + path + "): " + written.Reason() + ".";
        Status(why);
        ui_.ShowMessage({.caption = "Error", .text = why});
        return false;
    }
    Status("Saved " + path);
    return true;
}

void ScriptEngine::SaveLogButton() {
    std::optional<std::string> path = ui_.ChooseLogFile();
    if (!path) {
        return;
    }
    // ".log" is added only when the chosen name has no extension.
    if (std::filesystem::path(*path).extension().empty()) {
        *path += ".log";
    }
    SaveLog(*path);
}

void ScriptEngine::PrintLog() {
    std::string text;
    for (const std::string& line : log_) {
        text += line + "\r\n";
    }
    // Only an empty log_ makes the text empty, because a single empty line still gives "\r\n".
    if (text.empty()) {
        ui_.ShowMessage({.caption = "Error", .text = "Nothing to Print"});
        return;
    }
    Status("Printing");
    ui_.PrintText(text);
}

void ScriptEngine::PrintFinished(bool ok, const std::string& error) {
    if (ok) {
        Status("Log sent to the printer");
        return;
    }
    Status("Printing failed");
    ui_.ShowMessage({.caption = "Error", .text = "Error Trying to Print the Log: " + error});
}

void ScriptEngine::RowClicked(std::size_t row) {
    // row counts visible items only, matching how TakeRowUpdates numbers them. The command runs
    // after the lock is released, since a handler may lock the variables itself.
    std::string command;
    {
        auto vars = variables_.Lock();
        std::size_t index = 0;
        for (const auto& datum : vars.items()) {
            if (!datum->visible) {
                continue;
            }
            if (index++ == row) {
                command = datum->buttonCommand;
                break;
            }
        }
    }
    if (!command.empty()) {
        Execute(command, 0);
        Status("Executing " + command);
    }
}

// When *rebuild is set, every visible item comes back; otherwise only those changed since the last
// call do. Each comes with its index among the visible items, and its changed flag is cleared
// under the lock.
std::vector<ScriptEngine::Row> ScriptEngine::TakeRowUpdates(bool* rebuild) {
    std::vector<Row> rows;
    *rebuild = refreshAll_;
    auto vars = variables_.Lock();
    std::size_t index = 0;
    for (const auto& datum : vars.items()) {
        if (!datum->visible) {
            continue;
        }
        if (refreshAll_ || datum->changed) {
            datum->changed = false;
            rows.push_back({index, datum->FormatLine()});
        }
        ++index;
    }
    refreshAll_ = false;
    return rows;
}

// ---- Interpreter ----

void ScriptEngine::Execute(std::string line, int depth) {
    // The text as received is kept for the not-recognized message, because line may be rewritten
    // below.
    const std::string received = line;
    // A frame line with its source: "DGNxx  SA:aa data..." (the five
    // characters before "SA:" must be a hexadecimal DGN above 0).
    if (const std::size_t s = line.find("SA:"); s != std::string::npos) {
        // A frame line such as "1FF00  SA:44 01 02" has "SA:" at 7. The DGN is read from the five
        // characters starting seven before it, and the line becomes "SEND 1FF00 01 02", sent from
        // address 44. When "SA:" comes before position 7, the first five characters are read
        // instead.
        const std::size_t start = s < 7 ? 0 : s - 7;
        const std::string dgn = line.substr(start, 5);
        const rvc::NumberRead dgnNumber = rvc::ReadNumber(dgn);
        if (dgn.size() == 5 && dgnNumber && *dgnNumber.value > 0) {
            // A digit next to the five, or after the address's two, would be
            // cut off: the frame would go on another DGN, or from another
            // address, than the line says.
            auto digitAt = [&](std::size_t i) {
                return i < line.size() && platform::HexDigitValue(line[i]) >= 0;
            };
            if ((start > 0 && digitAt(start - 1)) || digitAt(start + 5)) {
                logSink_.AppendLine("ERROR: Frame line DGN longer than five digits in " + line);
                return;
            }
            // The address is the whole word after "SA:": "4G" is no
            // address 4 with its "G" dropped.
            std::size_t end = s + 3;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
                ++end;
            }
            bool hex = end > s + 3;
            for (std::size_t i = s + 3; i < end; ++i) {
                hex = hex && digitAt(i);
            }
            if (!hex) {
                RefuseAddress("Source address", line);
                return;
            }
            // Three or more digits, such as SA:123, do not fit in a byte.
            if (end - (s + 3) > 2) {
                RefuseNumber("Source address", "0 to FF", line);
                return;
            }
            state_.source = static_cast<std::uint8_t>(
                *rvc::ReadNumber(line.substr(s + 3, end - (s + 3)), rvc::kLeadingDigits).value);
            line = "SEND " + dgn + line.substr(end);
            char note[64];
            std::snprintf(note, sizeof note,
                          "Frame line sent from address %02X as: ", state_.source);
            logSink_.AppendLine(note + line);
        }
    }
    const std::string_view text = TrimLeft(line);
    // Blank lines and lines starting with ':' or '@' do nothing and do not count as run.
    if (text.empty() || text.front() == ':' || text.front() == '@') {
        return;
    }
    // A line starting with a double quote logs the rest with its tags expanded; one starting with
    // an apostrophe shows the rest as status.
    if (text.front() == '"') {
        ++linesRun_;
        logSink_.AppendLine(language_.ExpandTags(text.substr(1)));
        return;
    }
    if (text.front() == '\'') {
        ++linesRun_;
        Status(language_.ExpandTags(text.substr(1)));
        return;
    }
    // The keyword ends at the first space only, and rest keeps that space, so for "REQUEST 1FF00"
    // the handler gets " 1FF00".
    const std::size_t space = std::min(text.find(' '), text.size());
    const std::string keyword = ToUpper(text.substr(0, space));
    const std::string_view rest = text.substr(space);
    for (const Command& command : Commands()) {
        if (keyword == command.keyword) {
            ++linesRun_;
            (this->*command.handler)(rest, depth);
            return;
        }
    }
    // An unrecognized keyword does not count toward linesRun_.
    logSink_.AppendLine("Command [" + keyword + "] not recognized <<" + received + ">>");
}

// Starts the answer timer of each followed variable of that DGN that the request reaches. A
// request to 0xFF reaches every variable, and a variable with source 0xFF takes any node's answer.
// Clearing unread drops what an earlier answer left behind.
void ScriptEngine::AwaitAnswers(std::uint32_t dgn, std::uint8_t node) {
    const std::uint64_t now = clock_.MonotonicMs();
    auto vars = variables_.Lock();
    for (const auto& datum : vars.items()) {
        RVCDatum::Ageing& ageing = datum->ageing;
        const bool asked = node == 0xFF || ageing.source == 0xFF || ageing.source == node;
        if (ageing.follows && asked && datum->dgn == static_cast<std::int32_t>(dgn)) {
            ageing.answer.Start(now);
            ageing.unread = {};
        }
    }
}

namespace {

// "06 11" (at most eight, then "..."): the instances of `heard` but `own`.
std::string OtherInstances(const std::bitset<256>& heard, std::uint8_t own) {
    std::string text;
    int listed = 0;
    for (unsigned i = 0; i < 256; ++i) {
        if (!heard.test(i) || i == own) {
            continue;
        }
        // The ninth other instance ends the list, so at most eight are shown before "...".
        if (listed++ == 8) {
            return text + " ...";
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", i);
        text += hex;
    }
    return text;
}

}  // namespace

void ScriptEngine::AgeVariables() {
    const std::uint64_t now = clock_.MonotonicMs();
    // The device list is read before the variables are locked (never the
    // bus's objects under that lock), and only once a second.
    std::optional<std::vector<bool>> listed;
    // Between checks listed stays empty, so the device-list test below is skipped on that pass.
    if (now - lastListCheckMs_ >= kListCheckMs) {
        lastListCheckMs_ = now;
        listed.emplace(256, false);
        for (const RVCDevice& device : host_.Devices()) {
            (*listed)[device.sourceAddress] = true;
        }
    }
    // One line per node, DGN and reason, however many variables follow it:
    // it names the first of them.
    std::map<std::tuple<std::uint8_t, std::uint32_t, std::string>, std::string> silent;
    // Nodes that started again: what showed it, and the values it made not
    // current (the first by name, and how many).
    struct Restart {
        std::string why;
        std::string first;
        std::size_t values = 0;
    };
    std::map<std::uint8_t, Restart> restarted;
    // Answers to a REQUEST that held no value of the variable asked for.
    std::vector<std::string> unread;
    {
        auto vars = variables_.Lock();
        const std::array<std::uint32_t, 256>& heard = vars.heard();
        const std::array<std::uint8_t, 256> announced = vars.TakeAnnouncements();
        const std::array<std::uint32_t, 256>& asked = vars.claimsAsked();
        // A changed claim-request counter for an address opens its claimAnswers_ window, and
        // during that window a claim from the address counts as an answer.
        for (std::size_t to = 0; to < asked.size(); ++to) {
            if (asked[to] != claimsAskedCounts_[to]) {
                claimsAskedCounts_[to] = asked[to];
                claimAnswers_[to].Start(now);
            }
        }
        const auto askedLately = [&](std::size_t to) {
            return claimAnswers_[to].running() && !claimAnswers_[to].RanOut(now);
        };
        for (std::size_t node = 0; node < heard.size(); ++node) {
            nodeWatches_[node].Step(now, heard[node]);
            // Only nodes heard since the last pass go on; quiet is the time since the frame
            // before.
            if (heard[node] == heardCounts_[node]) {
                continue;
            }
            const std::uint64_t quiet = now - heardMs_[node];
            heardCounts_[node] = heard[node];
            heardMs_[node] = now;
            // A node starting up claims its address, identifies itself and
            // sends its DM-RV; one that answers a request while it talks
            // has not been quiet. Its identification and DM-RV without the
            // claim tell a start only after a quiet longer than twice any
            // gap of its own pace, which may bring both at once.
            const std::uint8_t said = announced[node];
            const bool claimed = (said & DatumList::kAnnouncedClaim) != 0;
            const bool unasked = claimed && !askedLately(node) && !askedLately(0xFF);
            // For example, with a longest gap of 2000 ms, a node silent for 5000 ms that then
            // sends two announcements qualifies, provided it was heard earlier in this run.
            const bool announcedBoth = std::bitset<8>(said).count() >= 2 &&
                                       quiet > 2 * longestGapMs_[node] && heardInRun_[node];
            // A claim, or both announcements, after at least kRestartQuietMs of quiet is a
            // restart; a claim that no request asked for is a restart after any quiet.
            if (quiet >= kRestartQuietMs && (claimed || announcedBoth)) {
                restarted[static_cast<std::uint8_t>(node)].why =
                    std::string(claimed ? "address claim" : "power-up announcement") + " after " +
                    std::to_string(quiet / 1000) + " s quiet";
            } else if (unasked) {
                restarted[static_cast<std::uint8_t>(node)].why =
                    "address claim that answers no request";
            } else if (heardInRun_[node]) {
                // Only frames after the first in the run widen the longest gap, and a gap that
                // ended in a restart never does.
                longestGapMs_[node] = std::max(longestGapMs_[node], quiet);
            }
            heardInRun_[node] = true;
        }
        for (const auto& datum : vars.items()) {
            RVCDatum::Ageing& a = datum->ageing;
            if (!a.follows) {
                continue;
            }
            const bool fromNode = a.reported() && a.source != 0xFF;
            if (fromNode) {
                if (const auto node = restarted.find(a.source); node != restarted.end()) {
                    // What it reported before the start is gone with it.
                    a.value.Lost(toolkit::NotCurrent::kRestart);
                    a.restarts += 1;
                    // The row is marked changed only when it is shown.
                    datum->changed = datum->visible;
                    if (node->second.values++ == 0) {
                        node->second.first = datum->name;
                    }
                    continue;
                }
            }
            // Only evidence that the node is silent makes a value stale: a
            // gap between its own frames says nothing, as a node may send
            // it only on change, or once.
            std::string reason;
            if (a.answer.RanOut(now) && a.unread.heard) {
                // Its node answered: the frame did not hold the field.
                a.answer.Reset();
                char head[96];
                std::snprintf(head, sizeof head, "ERROR: Node %02X answered DGN %05X ",
                              a.unread.source, static_cast<std::uint32_t>(datum->dgn));
                unread.push_back(head +
                                 (a.unread.noData
                                      ? std::string("with \"no data\" in the field of ")
                                      : "in " + std::to_string(a.unread.length) +
                                            " bytes, which do not reach the field of ") +
                                 datum->name + ": " + datum->name + " reads " +
                                 std::string(script::Trim(datum->FormatValue())));
                continue;
            }
            if (a.answer.RanOut(now)) {
                a.answer.Reset();
                reason = "no answer to REQUEST within " + std::to_string(a.answer.bound_s()) + " s";
                const std::bitset<256>* instances = vars.InstancesHeard(datum->dgn);
                // A DM-RV variable is not judged by instance, and neither is one with instance
                // 0xFF.
                const bool byInstance = datum->instance != 0xFF &&
                                        datum->dgn != static_cast<std::int32_t>(j1939::kDgnDmRv);
                // The instance note is added only for a variable not tied to a node, and only when
                // some other instance of the DGN was heard.
                if (!fromNode && byInstance && instances != nullptr &&
                    !OtherInstances(*instances, datum->instance).empty()) {
                    // The DGN is heard, only not for this instance: no node has it.
                    char instance[64];
                    std::snprintf(instance, sizeof instance, " for instance %02X", datum->instance);
                    reason += instance + std::string("; the DGN is heard for instances ") +
                              OtherInstances(*instances, datum->instance);
                }
            } else if (a.stale()) {
                continue;  // said already
            } else if (fromNode && nodeWatches_[a.source].quiet()) {
                reason = "no frame of any DGN for " +
                         std::to_string((now - heardMs_[a.source]) / 1000) + " s";
            } else if (fromNode && listed) {
                // A node counts as gone only after it was once seen in the list; a node never
                // listed gives no reason here.
                if ((*listed)[a.source]) {
                    a.sourceListed = true;
                } else if (a.sourceListed) {
                    reason = "gone from the device list";
                }
            }
            // A value already stale is not reported again. emplace keeps the first name for a key,
            // so further variables with the same node, DGN and reason add no line.
            if (reason.empty() || a.stale()) {
                continue;
            }
            a.value.Lost(toolkit::NotCurrent::kSilence);
            a.sourceListed = false;
            datum->changed = datum->visible;
            silent.emplace(std::make_tuple(a.source, static_cast<std::uint32_t>(datum->dgn),
                                           std::move(reason)),
                           datum->name);
        }
    }
    for (const auto& [node, restart] : restarted) {
        if (restart.values == 0) {
            continue;  // nothing it reported was followed
        }
        char head[96];
        std::snprintf(head, sizeof head, "WARNING: Node %02X started again (", node);
        // A restart of node 44, found by its claim after 12 s of quiet and holding three values,
        // logs "WARNING: Node 44 started again (address claim after 12 s quiet): X and 2 more read
        // N/D until it reports again", where X is the first value's name.
        logSink_.AppendLine(head + restart.why + "): " + restart.first +
                            (restart.values == 1
                                 ? std::string(" reads")
                                 : " and " + std::to_string(restart.values - 1) + " more read") +
                            " N/D until it reports again");
    }
    for (const std::string& line : unread) {
        logSink_.AppendLine(line);
    }
    for (const auto& [key, name] : silent) {
        const auto& [node, dgn, reason] = key;
        char head[64];
        // A source of 0xFF means the variable is tied to no node, so the line names the DGN
        // instead.
        if (node == 0xFF) {
            std::snprintf(head, sizeof head, "ERROR: No node answers DGN %05X (", dgn);
        } else {
            std::snprintf(head, sizeof head, "ERROR: Node %02X is not answering (DGN %05X: ", node,
                          dgn);
        }
        logSink_.AppendLine(head + reason + "): " + name + " reads N/D");
    }
}

}  // namespace qx::hub
