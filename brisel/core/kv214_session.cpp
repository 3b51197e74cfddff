#include "brisel/core/kv214_session.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "toolkit/link/hub_watch.h"

namespace qx::brisel {

namespace {

// A value as the log quotes it: without the blanks that align it in its box.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool On(const Byte& flag) {
    return flag.value != 0;
}

using FF = FeatureFlags;

constexpr MainButtonInfo kButtons[] = {
    {MainButton::Features, 1037, "Features", 10, 15, 155, nullptr},
    {MainButton::Generator, 1010, "Generator", 10, 40, 70,
     [](const FF& f) { return On(f.NonRvcGen) || On(f.Onan); }},
    {MainButton::GenStart, 1021, "GenStart", 10, 55, 70,
     [](const FF& f) { return On(f.GenStart); }},
    {MainButton::AnalogTanks, 1011, "Analog Tanks", 10, 90, 70,
     [](const FF& f) { return On(f.AnalogSensors); }},
    {MainButton::TqbTanks, 1101, "TQB Tanks", 10, 105, 70,
     [](const FF& f) { return On(f.TqbTanks); }},
    {MainButton::LpgTank, 1042, "LPG/Fuel Tank", 10, 120, 70,
     [](const FF& f) { return On(f.LpgTank); }},
    {MainButton::PumpFill, 1012, "Pump/Fill", 10, 135, 70,
     [](const FF& f) { return On(f.SecondWaterPump) || On(f.WaterPump) || On(f.Autofill); }},
    {MainButton::DcSource, 1007, "DC Source", 95, 40, 70,
     [](const FF& f) { return On(f.Outback) || On(f.Xanbus) || On(f.DcMonitor); }},
    {MainButton::ChargeBridge, 1269, "Charge Bridge", 95, 55, 70,
     [](const FF& f) { return On(f.ChargeBridge); }},
    {MainButton::TempSensors, 1017, "Temp Sensors", 95, 90, 70,
     [](const FF& f) {
         return On(f.ValenceBms) || On(f.RecBattery) || On(f.EliteBattery) || On(f.HeatControl) ||
                On(f.Thermometer);
     }},
    {MainButton::TileHeat, 1019, "Tile Heat", 95, 105, 70,
     [](const FF& f) { return On(f.FloorHeat); }},
    {MainButton::EntryDoorLock, 1609, "Entry Door Lock", 95, 120, 70,
     [](const FF& f) { return On(f.DoorLockOutput); }},
    {MainButton::DcDisconnect, 1044, "DC Disconnect", 95, 135, 70,
     [](const FF& f) { return On(f.DcDisconnect); }},
    {MainButton::J1939, 1025, "J1939", 180, 40, 70,
     [](const FF& f) { return On(f.ChassisStatus) || On(f.J1939Bridge); }},
    {MainButton::Clock, 1039, "Clock", 180, 55, 70, nullptr},
    {MainButton::Vin, 1435, "VIN", 180, 70, 70, nullptr},
    {MainButton::WaterHeater, 1266, "Water Heater", 180, 90, 70,
     [](const FF& f) { return On(f.WaterHeater); }},
    {MainButton::SlideRooms, 1247, "Slide Rooms", 180, 105, 70,
     [](const FF& f) { return On(f.SlideRoom); }},
    {MainButton::DigitalOutputs, 1538, "Digital Outputs", 180, 120, 70, nullptr},
    {MainButton::Awning, 1194, "Awning", 180, 135, 70,
     [](const FF& f) { return On(f.AwningControl); }},
};

}  // namespace

std::string_view AckText(std::uint8_t code) {
    static constexpr std::string_view kTexts[] = {
        "ACK",
        "NAK",
        "Command not accepted from source.",
        "Conditions do not allow command to be implemented.",
        "Invalid Command Format.",
        "Request Out of Range.",
        "Security Password Required.",
        "More Time Required to Comply.",
        "User override has priority.",
    };
    return code < std::size(kTexts) ? kTexts[code] : "Unknown NAK";
}

std::vector<std::string> SplitAppend(std::string_view lastLine, std::string_view text) {
    std::string work;
    work.reserve(lastLine.size() + text.size());
    for (std::string_view part : {lastLine, text}) {
        for (char c : part) {
            if (c != '\n') {
                work.push_back(c);
            }
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t cr = work.find('\r'); cr != std::string::npos; cr = work.find('\r', start)) {
        lines.push_back(work.substr(start, cr - start));
        start = cr + 1;
    }
    lines.push_back(work.substr(start));
    return lines;
}

void LogLines::Append(std::string_view text) {
    auto replaced = SplitAppend(lines_.back(), text);
    lines_.pop_back();
    lines_.insert(lines_.end(), replaced.begin(), replaced.end());
}

void LogLines::WriteLine(std::string_view text) {
    Append(text);
    lines_.emplace_back();
}

std::span<const MainButtonInfo> MainButtons() {
    return kButtons;
}

bool ButtonEnabled(const MainButtonInfo& info, const FeatureFlags& flags, bool showAll) {
    return info.condition == nullptr || showAll || info.condition(flags);
}

Kv214Session::Kv214Session(HubLink& hub, MainView& view, MainConfig config,
                           const qx::platform::Clock& clock)
    : hub_(hub),
      view_(view),
      config_(std::move(config)),
      parser_(qx::j1939::kHubAddress, state),
      clock_(clock),
      hubLook_(clock.MonotonicMs()) {
    // The module's silence counts from the program's start.
    session_.Step(clock.MonotonicMs(), {moduleFrames_, otherFrames_, restarts_});
    // Asked at each registration's answer: the module's frames, and what
    // every node sends, so that a silent KV-214 is told from a silent bus.
    std::vector<qx::toolkit::HubFilter> filters{
        {.kind = qx::toolkit::HubFilter::Kind::kAddress, .address = filterAddress()}};
    qx::toolkit::AskForBusWatch([&filters](std::uint32_t dgn) {
        filters.push_back({.kind = qx::toolkit::HubFilter::Kind::kDgn, .dgn = dgn});
    });
    client_.AskFilters(std::move(filters));
}

void Kv214Session::Start() {
    if (config_.addresses.target != kModuleAddress) {
        char line[120];
        std::snprintf(line, sizeof line,
                      "Target %u is not a KV214: listening to the KV214 at its fixed address %u",
                      config_.addresses.target, kModuleAddress);
        view_.WriteLog(line);
    }
    Wrote(client_.Register(config_.clientName));
    SendUnlock();
    Send(Command(0xDD));
}

void Kv214Session::Wrote(bool written) {
    if (written || hubLost_) {
        return;
    }
    if (!hub_.HubRunning()) {
        HubGone();
        return;
    }
    // Said once: every later write fails the same way.
    hubLost_ = true;
    view_.WriteLog("Hub not reachable: changes are not reaching the KV-214");
    ShowState();
}

void Kv214Session::CheckHub() {
    if (hubGone_ || !hubLook_.Due(clock_.MonotonicMs())) {
        return;
    }
    if (!hub_.HubRunning()) {
        HubGone();
    }
}

void Kv214Session::HubGone() {
    if (hubGone_) {
        return;
    }
    hubGone_ = hubLost_ = true;
    // Said by the session, at once.
    CheckModule();
}

void Kv214Session::ShowState() {
    // The hub's loss says more than the module's silence that follows it.
    const qx::toolkit::LinkLoss loss = session_.loss();
    view_.ShowStatus(hubGone_                                  ? qx::toolkit::kHubGoneNotice
                     : hubLost_                                ? "Hub not reachable"
                     : loss == qx::toolkit::LinkLoss::kAdapter ? "No node heard"
                     : loss == qx::toolkit::LinkLoss::kModule  ? "KV-214 not answering"
                     : moduleQuiet()                           ? "KV-214 and the bus silent"
                                                               : "");
}

namespace {

// A frame that only asks: a request, the unlock (which the module never
// answers), or a poll: every byte after its selector "no data". The
// selector is the proprietary code, and also the door or tank for the door
// lock's (0x9D) and the dry counts' (0x9F) queries; for a thermostat, an
// air conditioner, a furnace or a load, a bare command with its instance,
// which the module answers with its status.
bool OnlyAsks(const SentFrame& frame, const SentFrame& unlock) {
    if (frame == unlock || qx::j1939::IsRequest(frame.dgn)) {
        return true;
    }
    const auto noDataFrom = [&frame](std::size_t at) {
        return std::all_of(frame.data.begin() + at, frame.data.end(),
                           [](std::uint8_t b) { return b == 0xFF; });
    };
    if (j1939::PduFormatOf(frame.dgn) == j1939::kProprietaryFormat) {
        return noDataFrom(frame.data[0] == 0x9D || frame.data[0] == 0x9F ? 2 : 1);
    }
    switch (frame.dgn) {
        case 0x1FEF9:  // thermostat
        case 0x1FFE0:  // air conditioner
        case 0x1FFE3:  // furnace
        case 0x1FFBC:  // load
            return noDataFrom(1);
        default:
            return false;
    }
}

}  // namespace

void Kv214Session::Sent(bool change) {
    if (!change) {
        return;
    }
    unconfirmed_.Start(clock_.MonotonicMs());
    if (moduleQuiet() && !quietChangeLogged_) {
        // Once a quiet spell: a slider or a timer may send many. The module
        // is named only where the bus is heard without it.
        quietChangeLogged_ = true;
        view_.WriteLog("Change not confirmed: " + SilenceCause());
    }
}

void Kv214Session::ForgetModule() {
    // Nothing it reported reads as current until it reports it again: not
    // the clock it broadcast, not its settings, not the devices around it.
    const std::uint32_t announcements = state.Announcements;
    state = ModuleState{};
    state.Announcements = announcements;
    criteria.Forget();
    demand = GenDemandStatus{};
    // Nor is a change judged by what it reports after this.
    changes_.clear();
    answers_.Clear();
    view_.UpdateButtons();
}

void Kv214Session::AskWhenSilent() {
    const std::uint64_t now = clock_.MonotonicMs();
    if (!silence_ || silence_->frames != moduleFrames_) {
        silence_ = Silence{moduleFrames_, now, polls_, false};
        return;
    }
    // Not registered, closing, already quiet, asked since, or held back by
    // the hub: nothing to ask now.
    if (!client_.registered() || done_ || lockSent_ || moduleQuiet() || silence_->asked ||
        polls_ != silence_->polls || now - silence_->sinceMs < kModuleQuietMs ||
        !HubHolds().empty()) {
        return;
    }
    silence_->asked = true;
    SendFeatureRequests();
}

void Kv214Session::CheckModule() {
    AskWhenSilent();
    qx::toolkit::ModuleSession::Heard heard;
    heard.module = moduleFrames_;
    heard.others = otherFrames_;
    heard.restarts = restarts_;
    heard.polls = polls_;
    heard.hub_gone = hubGone_;
    session_.SetHubCause(qx::toolkit::HubHearsNothing(hubState_));
    session_.SetHubHolds(qx::toolkit::HubMutes(hubState_));
    session_.SetHubEpoch(hubState_ ? hubState_->epoch : 0);
    using Said = qx::toolkit::ModuleSession::Change;
    bool changed = false;
    bool restarted = false;
    for (const auto& said : session_.Step(clock_.MonotonicMs(), heard)) {
        changed = true;
        restarted = restarted || said.change == Said::kRestarted;
        if (said.change == Said::kLost || said.change == Said::kHubGone) {
            ForgetModule();
            quietChangeLogged_ = unconfirmed_.running();
        }
        if (said.change == Said::kNewLink) {
            // The link changed under the program, perhaps onto another
            // vehicle: nothing the module said before is its state now, and
            // everything shown is asked for again.
            ForgetModule();
            ++state.Announcements;
            SendFeatureRequests();
        }
        if (!said.line.empty()) {
            view_.WriteLog(said.line);
        }
        if (said.change == Said::kLost && unconfirmed_.running() && !said.line.empty()) {
            view_.WriteLog(said.loss == qx::toolkit::LinkLoss::kModule
                               ? "Change not confirmed: the KV-214 did not answer"
                               : "Change not confirmed: " + SilenceCause());
        }
        if (said.change == Said::kBack && !restarted) {
            // Back after a silence, perhaps after a reboot: everything shown
            // is asked for again (a restart has asked already).
            ++state.Announcements;
            SendFeatureRequests();
        }
    }
    if (session_.link_lost()) {
        lastLoss_ = session_.loss();
    }
    if (changed) {
        ShowState();
    }
}

void Kv214Session::Send(const SentFrame& frame) {
    if (lockSent_) {
        // Whatever a timer or a dialog still sends after the exit's lock
        // would leave the module unlocked or half configured.
        return;
    }
    // A hub that holds the program's frames back (muted, not connected, its
    // adapter lost) would drop it unsaid.
    if (const std::string why = HubHolds(); !why.empty()) {
        HeldBack(frame, why);
        return;
    }
    heldSaid_.clear();
    if (frame == config_.codes.UnlockFrame()) {
        unlockSent_ = true;
    }
    Wrote(client_.Send({.dgn = frame.dgn, .priority = frame.priority, .data = frame.data}));
    const bool change = !OnlyAsks(frame, config_.codes.UnlockFrame());
    // Each write without a name is its own to a refusal.
    const qx::rvc::WriteAnswers::Id id =
        change && nextNote_ && moduleLive() ? WriteId(nextNote_->name) : ++unnamed_;
    if (handed_.size() >= 32) {
        handed_.erase(handed_.begin());
    }
    handed_.push_back({.dgn = frame.dgn,
                       .frame = frame,
                       .note = change ? nextNote_ : std::nullopt,
                       .id = id,
                       .atMs = clock_.MonotonicMs()});
    if (change) {
        answers_.Sent(id, frame.dgn, frame.data, clock_.MonotonicMs());
    }
    if (!(frame == config_.codes.UnlockFrame()) && !(frame == config_.codes.LockFrame())) {
        // A poll or a setting, periodic or not: the module answers each
        // (its status, or the setting's report), so its silence after one
        // tells. Only the lock codes go unanswered.
        ++polls_;
    }
    Sent(change);
    // A change sent while the module's values are not current is not
    // judged by what it reports later: it may never have reached it.
    if (change && nextNote_ && moduleLive()) {
        // An earlier change of the same setting not yet answered is judged
        // no more: the module is asked for this one now. Its late answer
        // comes before this one's crossing bound, and is not judged.
        std::erase_if(changes_, [&](const Change& c) { return c.note.name == nextNote_->name; });
        if (changes_.size() >= 16) {
            changes_.erase(changes_.begin());
        }
        Change& sent = changes_.emplace_back();
        sent.dgn = frame.dgn;
        sent.id = id;
        sent.note = std::move(*nextNote_);
        sent.baseline = sent.note.reports ? sent.note.reports() : 0;
        const std::uint64_t now = clock_.MonotonicMs();
        sent.crossing.Start(now);
        sent.watch.Start(now);
        nextNote_.reset();
    }
}

std::string Kv214Session::HubHolds() const {
    return qx::toolkit::HubHoldsFrames(hubState_);
}

void Kv214Session::HeldBack(const SentFrame& frame, const std::string& why) {
    const SentFrame unlock = config_.codes.UnlockFrame();
    if (frame == config_.codes.LockFrame()) {
        lockHeld_ = why;
    } else if (frame == unlock) {
        view_.WriteLog("WARNING  The unlock code was not sent: " + why + ".");
    } else if (!OnlyAsks(frame, unlock)) {
        // A named change each time; a slider's or a timer's, once a spell.
        if (nextNote_) {
            view_.WriteLog(qx::toolkit::NotSentWhileHeld(nextNote_->name, nextNote_->value, why));
        } else if (heldSaid_ != why) {
            view_.WriteLog("WARNING  A change was not sent: " + why + ".");
            heldSaid_ = why;
        }
    }
    nextNote_.reset();
}

void Kv214Session::Note(ChangeNote note) {
    nextNote_ = std::move(note);
}

void Kv214Session::NoteValue(std::string value, std::function<bool()> taken,
                             std::function<std::string()> reported) {
    if (nextNote_) {
        nextNote_->value = Trimmed(value);
        nextNote_->taken = std::move(taken);
        nextNote_->reported = std::move(reported);
    }
}

void Kv214Session::CheckChanges() {
    const std::uint64_t now = clock_.MonotonicMs();
    std::vector<qx::rvc::WriteAnswers::Refused> settled;
    // A change judged no more waits for no refusal; one taken settles a
    // refusal that named it with one other on that other.
    const auto answered = [&](const Change& change, bool taken) {
        for (auto& refused : answers_.Answered(change.id, taken)) {
            settled.push_back(std::move(refused));
        }
        return true;
    };
    std::erase_if(changes_, [&](Change& change) {
        const ChangeNote& note = change.note;
        const std::uint32_t reports = note.reports ? note.reports() : 0;
        if (!change.crossing.RanOut(now)) {
            // A report this soon may have left the module before the change.
            change.baseline = reports;
            return false;
        }
        if (reports <= change.baseline) {
            return change.watch.RanOut(now) && answered(change, false);
        }
        if (note.taken && !note.taken()) {
            const std::string line = "Change not taken: " + note.name + " <" + note.value +
                                     ">: the KV-214 reports " + Trimmed(note.reported());
            view_.WriteLog(line);
            view_.ShowChangeOutcome(line);
            return answered(change, false);
        }
        return answered(change, true);
    });
    for (const qx::rvc::WriteAnswers::Refused& refused : settled) {
        const qx::rvc::WriteAnswers::Id id = refused.writes.front();
        const std::string name = RefusedName(id);
        if (name.empty()) {
            continue;
        }
        char line[64];
        std::snprintf(line, sizeof line, "Response Rcvd : PGN %5X  Code %X - ",
                      static_cast<unsigned>(refused.dgn), refused.code);
        const std::string text = line + std::string(AckText(refused.code)) + ": " + name;
        SettleRefused(id);
        view_.ShowChangeOutcome(text);
        view_.WriteLog(text);
    }
}

qx::rvc::WriteAnswers::Id Kv214Session::WriteId(const std::string& name) {
    return ids_.try_emplace(name, ids_.size() + 1).first->second;
}

std::string Kv214Session::OneOf(const std::vector<qx::rvc::WriteAnswers::Id>& ids) const {
    std::string names;
    bool unnamed = false;
    for (const qx::rvc::WriteAnswers::Id id : ids) {
        if (const std::string name = RefusedName(id); !name.empty()) {
            names += (names.empty() ? "" : ", ") + name;
        } else {
            unnamed = true;
        }
    }
    if (names.empty()) {
        return {};
    }
    return names + (unnamed ? ", or a frame sent without a setting's name" : "");
}

std::string Kv214Session::RefusedName(qx::rvc::WriteAnswers::Id id) const {
    const auto change = std::find_if(changes_.begin(), changes_.end(),
                                     [id](const Change& c) { return id != 0 && c.id == id; });
    if (change == changes_.end()) {
        return {};
    }
    std::string name = change->note.name;
    if (!change->note.value.empty()) {
        name += " <" + change->note.value + ">";
    }
    return name;
}

void Kv214Session::SettleRefused(qx::rvc::WriteAnswers::Id id) {
    const auto change = std::find_if(changes_.begin(), changes_.end(),
                                     [id](const Change& c) { return id != 0 && c.id == id; });
    if (change == changes_.end()) {
        return;
    }
    if (change->note.restore) {
        change->note.restore();
    }
    changes_.erase(change);
}

void Kv214Session::SendLong(const SentMessage& message) {
    if (const std::string why = HubHolds(); !why.empty() && !lockSent_) {
        view_.WriteLog("WARNING  A change was not sent: " + why + ".");
        return;
    }
    if (!lockSent_) {
        Wrote(
            client_.Send({.dgn = message.dgn, .priority = message.priority, .data = message.data}));
        Sent(true);  // the long messages are settings (a tank's geometry)
    }
}

std::size_t Kv214Session::Pump() {
    std::size_t handled = 0;
    while (!done_) {
        auto message = client_.Read();
        if (!message) {
            break;
        }
        ++handled;
        if (message->size() > kReceiveBufferSize) {
            char line[80];
            std::snprintf(line, sizeof line, "Record of %zu bytes dropped", message->size());
            view_.WriteLog(line);
            continue;
        }
        HandleMessage(*message);
    }
    if (!done_) {
        CheckHub();
        CheckModule();
        CheckChanges();
    }
    // A description is for a setting sent in the same step of the window.
    nextNote_.reset();
    return handled;
}

void Kv214Session::HandleMessage(const std::vector<std::uint8_t>& message) {
    using Kind = qx::toolkit::HubClient::Record::Kind;
    const qx::toolkit::HubClient::Record record = client_.Take(message);
    switch (record.kind) {
        case Kind::kHubState:
            hubState_ = client_.hub_state();
            break;
        case Kind::kRefused:
            hubState_ = client_.hub_state();
            Refused(*record.refusal);
            break;
        case Kind::kFrame:
            refusalOwner_ = record.refusal_owner;
            if (message[0] == mailslot::kCookedRecord) {
                if (auto frame = ReceivedFrame::FromRecord(message)) {
                    HandleFrame(*frame);
                }
            }
            break;
        default:  // the registration (the client asks the filters), filter answers
            break;
    }
}

void Kv214Session::Refused(const rvc::SendRefusal& refusal) {
    // Long past, a frame is no longer the one the gate answers at once.
    const std::uint64_t now = clock_.MonotonicMs();
    std::erase_if(handed_, [now](const Handed& h) {
        return now - h.atMs > qx::toolkit::ModuleSession::kAnswerMs;
    });
    const auto newest = std::find_if(handed_.rbegin(), handed_.rend(),
                                     [&refusal](const Handed& h) { return h.dgn == refusal.dgn; });
    if (newest == handed_.rend()) {
        return;
    }
    Handed refused = std::move(*newest);
    handed_.erase(std::next(newest).base());
    const std::string why = qx::toolkit::RefusalText(refusal);
    if (refused.note) {
        // Not sent: nothing the module reports later answers it, and its box
        // shows the module's value again.
        const auto change =
            std::find_if(changes_.begin(), changes_.end(),
                         [&refused](const Change& c) { return c.id == refused.id; });
        if (change != changes_.end()) {
            if (change->note.restore) {
                change->note.restore();
            }
            changes_.erase(change);
        }
        answers_.Answered(refused.id, false);
        const std::string line =
            qx::toolkit::NotSentWhileHeld(refused.note->name, refused.note->value, why);
        view_.WriteLog(line);
        view_.ShowChangeOutcome(line);
        return;
    }
    HeldBack(refused.frame, why);
}

void Kv214Session::ModuleHeard(const ReceivedFrame& frame) {
    const std::uint64_t now = clock_.MonotonicMs();
    ++moduleFrames_;
    if (unconfirmed_.RanOut(now)) {
        unconfirmed_.Reset();
    }
    if (qx::j1939::IsAddressClaim(frame.dgn)) {
        // Its address claim: it has (re)started, perhaps with its defaults.
        // What it said before no longer counts (before what it sends next
        // is taken); the open dialogs ask again. The session says it.
        ++restarts_;
        ++state.Announcements;
        ForgetModule();
        SendFeatureRequests();
    }
}

void Kv214Session::HandleFrame(const ReceivedFrame& frame) {
    if (frame.source == kModuleAddress) {
        ModuleHeard(frame);
    } else {
        if (qx::toolkit::HeardFromTheBus(frame.source)) {
            ++otherFrames_;
        }
        if (qx::toolkit::OnlyBusWatch(frame.source, kModuleAddress, frame.dgn)) {
            return;  // the bus watch's: counted, never shown
        }
    }
    if (frame.dgn == qx::j1939::kDgnProductId) {
        SendFeatureRequests();
        componentId.assign(frame.data.begin(), frame.data.begin() + frame.length);
    }
    if (frame.dgn == kGenDemandStatusDgn) {
        demand.Decode(frame);
    }
    if (frame.dgn == kCriterionStatusDgn) {
        view_.WriteLog(criteria.DecodeStatus(frame));
    }
    if (qx::j1939::IsAcknowledgement(frame.dgn)) {
        HandleAck(frame);
    }
    parser_.Parse(frame);
    if (j1939::PduFormatOf(frame.dgn) == j1939::kProprietaryFormat) {
        view_.UpdateButtons();
    }
}

void Kv214Session::HandleAck(const ReceivedFrame& frame) {
    const auto ack =
        qx::rvc::DecodeAcknowledgement(frame.dgn, std::span(frame.data.data(), std::size_t{8}));
    if (!ack) {
        return;
    }
    // A refusal is laid on the write of this program it answers; one of
    // no write sent from here is another program's, and the module has
    // refused nothing of ours. One the hub says may be another program's
    // is not ours until a refusal can be laid on our write alone.
    qx::rvc::WriteAnswers::Refused refused;
    if (ack->code != 0) {
        refused = answers_.Refusal(*ack, clock_.MonotonicMs(), refusalOwner_);
    }
    const bool ours = ack->code == 0 || (!refused.writes.empty() && !refused.another);
    // A module that says it is locked is locked whoever's write it refused:
    // the prompt comes for any refusal that may be of a frame of ours (one
    // sent before the hub knew the program is nobody's to the hub).
    const bool mayBeOurs = ours || !refused.writes.empty();
    if (ack->code == 6 && mayBeOurs && !noLockPrompt_ && !promptOpen_) {
        // The prompt runs a modal loop in which the pump goes on; a further
        // refusal meanwhile is only logged.
        // The message that follows Yes counts as part of the prompt: the
        // refusals of the module's other frames arrive while it is open.
        promptOpen_ = true;
        const MainView::Answer answer = view_.AskUnlock();
        if (answer == MainView::Answer::Yes) {
            SendUnlock();
            view_.ShowUnlockAttempt();
        } else if (answer == MainView::Answer::Cancel) {
            noLockPrompt_ = true;
        }
        promptOpen_ = false;
    }
    char line[64];
    std::snprintf(line, sizeof line, "Response Rcvd : PGN %5X  Code %X - ",
                  static_cast<unsigned>(ack->dgn), ack->code);
    std::string text = std::string(line) + std::string(AckText(ack->code));
    if (!ours) {
        view_.WriteLog(text + (refused.another ? " (perhaps of a frame another program sent)"
                                               : " (of a frame another program sent)"));
        return;
    }
    if (refused.settled()) {
        // The box shows the setting again as the module has it.
        const qx::rvc::WriteAnswers::Id id = refused.writes.front();
        if (const std::string name = RefusedName(id); !name.empty()) {
            text += ": " + name;
            SettleRefused(id);
            view_.ShowChangeOutcome(text);
        }
    } else if (const std::string names = OneOf(refused.writes); !names.empty()) {
        // Every setting of the module shares one PGN: with two waiting the
        // refusal may be either's, and is settled once the other is taken.
        text += ": one of " + names;
        view_.ShowChangeOutcome(text);
    }

    view_.WriteLog(text);
}

void Kv214Session::SendFeatureRequests() {
    for (std::uint8_t code : std::to_array<std::uint8_t>({0xF4, 0xC2, 0x77, 0xB5})) {
        Send(Command(code));
    }
}

void Kv214Session::ToggleShowAll() {
    showAll_ = !showAll_;
    view_.UpdateButtons();
}

bool Kv214Session::Enabled(const MainButtonInfo& info) const {
    return ButtonEnabled(info, state.Flags, showAll_);
}

bool Kv214Session::BeginDone() {
    if (done_) {
        return !client_.registered();
    }
    done_ = true;
    if (unlockSent_) {
        Send(config_.codes.LockFrame());
        lockSent_ = true;
    }
    const bool registered = client_.registered();
    client_.Unregister(clock_.MonotonicMs());
    return !registered;
}

bool Kv214Session::DonePoll() {
    using Kind = qx::toolkit::HubClient::Record::Kind;
    std::optional<std::vector<std::uint8_t>> message;
    while (!client_.Closed(clock_.MonotonicMs()) && (message = client_.Read())) {
        const qx::toolkit::HubClient::Record record = client_.Take(*message);
        if (record.kind == Kind::kRefused) {
            // The gate's word on the lock comes before its answer to the
            // unregistration: a lock that did not go out is said.
            hubState_ = client_.hub_state();
            Refused(*record.refusal);
        }
    }
    if (!client_.Closed(clock_.MonotonicMs())) {
        return false;
    }
    if (client_.close_timed_out() && !hubSilent_) {
        hubSilent_ = true;
        view_.WriteLog("Hub did not answer");
    }
    return true;
}

std::optional<std::string> Kv214Session::LockInDoubt() const {
    if (!lockSent_) {
        return std::nullopt;
    }
    if (hubGone_) {
        return std::string(
            "Quexarion is not running: the lock could not reach the KV-214. It stays unlocked "
            "until it is powered off and on again.");
    }
    if (hubLost_) {
        return std::string(
            "Quexarion did not take the lock: it may not have reached the KV-214. It stays "
            "unlocked until it is powered off and on again.");
    }
    if (!lockHeld_.empty()) {
        return lockHeld_ +
               ": the lock was not sent to the KV-214. It stays unlocked until it is powered off "
               "and on again.";
    }
    if (moduleQuiet()) {
        // The module is blamed only where the bus is heard without it.
        if (session_.loss() == qx::toolkit::LinkLoss::kModule) {
            return std::string(
                "The KV-214 is not answering: the lock may not have reached it. It stays "
                "unlocked if it comes back without being powered off and on again.");
        }
        return "The lock may not have reached the KV-214: " + SilenceCause() +
               ". It stays unlocked if it comes back without being powered off and on again.";
    }
    return std::nullopt;
}

std::string Kv214Session::SilenceCause() const {
    switch (session_.loss()) {
        case qx::toolkit::LinkLoss::kModule:
            return "the KV-214 is not answering";
        case qx::toolkit::LinkLoss::kAdapter:
            return std::string("no node is heard, the KV-214 included (") +
                   qx::toolkit::kAdapterCause + ")";
        default:
            return "nothing is heard from the KV-214 nor, lately, from the bus";
    }
}

std::string MakeClientName(int minute, int second) {
    return "KV2" + std::to_string(minute) + std::to_string(second);
}

LockCodes ReadLockCodes(const std::function<std::optional<std::string>(const char*)>& read,
                        const std::function<void(const std::string&)>& warn) {
    LockCodes codes;
    struct Slot {
        const char* name;
        std::string* code;
    };
    for (const Slot& slot :
         {Slot{"KV214UnlockCode", &codes.unlock}, Slot{"KV214LockCode", &codes.lock}}) {
        const auto value = read(slot.name);
        if (!value) {
            continue;
        }
        if (IsValidLockCode(*value)) {
            *slot.code = *value;
        } else {
            warn(std::string("Setting ") + slot.name +
                 " is not 7 printable characters; the default is used");
        }
    }
    return codes;
}

}  // namespace qx::brisel
