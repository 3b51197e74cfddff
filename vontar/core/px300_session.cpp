#include "vontar/core/px300_session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "platform/text.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/write_answers.h"
#include "toolkit/link/hub_watch.h"
#include "vontar/clone/clone_file.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"

namespace qx::vontar {

namespace {

constexpr std::uint8_t kPolls[3][3] = {{0x1D, 0x1F, 0x11}, {0x1B, 0x17, 0x13}, {0x15, 0x19, 0x32}};

std::uint8_t ByteAt(std::span<const std::uint8_t> data, std::size_t i) {
    return i < data.size() ? data[i] : 0xFF;
}

}  // namespace

std::string ClientName(std::int64_t wallSeconds) {
    std::time_t now = static_cast<std::time_t>(wallSeconds);
    std::tm local{};
    localtime_r(&now, &local);
    return qx::platform::StrPrintf("PX300%02d%02d", local.tm_min, local.tm_sec);
}

namespace {

qx::toolkit::SessionTexts Texts(int address) {
    return {qx::platform::StrPrintf("The module at SA %d is not answering", address),
            qx::platform::StrPrintf("No node is heard, the module at SA %d included: %s", address,
                                    qx::toolkit::kAdapterCause),
            qx::platform::StrPrintf(
                "The module at SA %d has started again: its values are read anew", address),
            qx::platform::StrPrintf("The module at SA %d is answering again", address),
            qx::toolkit::kHubGoneNotice};
}

}  // namespace

Px300Session::Px300Session(VontarContext& context, const Catalogue& catalogue, RecordSource& source,
                           MainView& view, Later& later)
    : context_(context),
      catalogue_(catalogue),
      source_(source),
      view_(view),
      later_(later),
      session_(Texts(context.targetAddress)) {
    resendPass_.Start(context_.NowMs());

    // Asked at each registration's answer.
    // Without a target the filter's address 255 would ask for every node's
    // frames: no filter then.
    std::vector<qx::toolkit::HubFilter> filters;
    if (context_.HasTarget()) {
        filters.push_back(
            {.kind = qx::toolkit::HubFilter::Kind::kAddress, .address = context_.targetAddress});
        // What every node sends: a silent module is told from a silent bus.
        qx::toolkit::AskForBusWatch([&filters](std::uint32_t dgn) {
            filters.push_back({.kind = qx::toolkit::HubFilter::Kind::kDgn, .dgn = dgn});
        });
    }
    context_.hubClient.AskFilters(std::move(filters));
}

void Px300Session::Register(const std::string& clientName) {
    context_.hubClient.Register(clientName);
    context_.Status("Opening Mailslot");
    resendPass_.Start(context_.NowMs());
    pollPhase_ = 0;
    view_.ShowMessages("No Message");
    view_.ShowProductId("No Message");
    if (!context_.HasTarget()) {
        view_.SetRebootEnabled(false);
        context_.Status(kNoTargetText);
    }
}

void Px300Session::Tick() {
    Drain();
    // Nothing more can reach the module, nor come from it: no status of the
    // module may suggest otherwise.
    if (NoticeHubGone()) {
        return;
    }
    NoteTaken();
    NoteCloneHeld();
    WatchModule();
    if (rebooting_ || closing_) {
        return;
    }
    const int tab = view_.SelectedTab();
    if (context_.rebootPending && RebootMayGo(context_)) {
        context_.rebootPending = false;
        Reboot();
    }
    if (!initDone_) {
        if (ReadinessComplete()) {
            initDone_ = true;
            if (!context_.cloning && !context_.holdStatus && !rebooting_) {
                context_.Status("Ready");
            }
            view_.EnableModuleControls();
            serialFor_.reset();
            FollowSerialInstances();
        } else if (context_.HasTarget() && !context_.holdStatus && !ModuleQuiet()) {
            context_.Status("Initializing Instance Data");
        }
    }
    if (initDone_) {
        FollowSerialInstances();
    }
    RebuildThermostatItems(context_, catalogue_);
    profiles_.Apply(context_, catalogue_);
    view_.RefreshPage(tab);
    ResendPass();
    Poll();
    ServeSave();
}

void Px300Session::RequestSave(const std::string& path) {
    savePath_ = path;
    saveWait_.Start(context_.NowMs());
    ServeSave();
    if (savePath_) {
        context_.holdStatus = true;
        context_.Status("Saving Clone File: waiting for " +
                        std::to_string(NotHeardForClone(context_).size()) +
                        " settings the module has not reported yet");
    }
}

void Px300Session::ServeSave() {
    if (!savePath_) {
        return;
    }
    if (!NotHeardForClone(context_).empty() && !saveWait_.RanOut(context_.NowMs()) && !closing_) {
        return;
    }
    const std::string path = *savePath_;
    savePath_.reset();
    SaveCloneFile(context_, path);
}

std::string Px300Session::NotAnsweringText() const {
    // The module is named as not answering only where the bus is heard
    // without it.
    switch (session_.loss()) {
        case qx::toolkit::LinkLoss::kModule:
            return qx::platform::StrPrintf("The module at SA %d is not answering",
                                           context_.targetAddress);
        case qx::toolkit::LinkLoss::kAdapter:
            return std::string("No node is heard: ") + qx::toolkit::kAdapterCause;
        default:
            return qx::platform::StrPrintf(
                "Nothing is heard from the module at SA %d nor, lately, from the bus",
                context_.targetAddress);
    }
}

void Px300Session::NoteCloneHeld() {
    if (!context_.cloning) {
        cloneHeld_.clear();
        return;
    }
    for (const CloneSetting& s : context_.cloneSettings) {
        if (s.item->HasValue() && s.item->HeardFrame() > context_.cloneFreshFrom) {
            if (s.item->IsAtPending() && s.item->Reports(s.text)) {
                cloneHeld_.insert(s.item);
            } else {
                cloneHeld_.erase(s.item);
            }
        }
    }
}

void Px300Session::EndOnLinkLoss(qx::toolkit::LinkLoss loss) {
    EndCut("the link to the module was lost: " + qx::toolkit::LinkLossCause(loss),
           "the link is back", "the link to the module was lost",
           [loss](const std::string& name, const std::string& asked) {
               return qx::toolkit::NotSentOnLinkLoss(name, asked, loss);
           });
}

void Px300Session::EndWhileHeld(const std::string& why) {
    EndCut(why, "Quexarion sends again", why,
           [&why](const std::string& name, const std::string& asked) {
               return qx::toolkit::NotSentWhileHeld(name, asked, why);
           });
}

void Px300Session::EndCut(
    const std::string& why, const std::string& until, const std::string& status,
    const std::function<std::string(const std::string&, const std::string&)>& notSent) {
    if (context_.cloning) {
        context_.Log("WARNING  Cloning stopped: " + why +
                     ". The clone is not complete, and it does not go on when " + until + ".");
        std::vector<std::string> held;
        for (const CloneSetting& s : context_.cloneSettings) {
            if (cloneHeld_.contains(s.item)) {
                held.push_back(s.item->Name() + " <" + s.text + ">");
            }
        }
        if (held.empty()) {
            context_.Log("The module was not seen to hold any setting of the file.");
        } else {
            context_.Log("The module was seen to hold " + std::to_string(held.size()) +
                         " setting(s) of the file:");
            for (const std::string& line : held) {
                context_.Log("  " + line);
            }
        }
        context_.cloning = false;
        context_.cloneSettings.clear();
        cloneHeld_.clear();
        context_.Status("Cloning not complete: " + status);
        context_.holdStatus = true;
    }
    for (const auto& item : context_.items) {
        if (!item->IsAtPending()) {
            context_.Log(notSent(item->Name(), item->PendingText()));
            item->CancelPending();
        }
    }
    if (rebooting_) {
        // A reset from before the cut is never sent again after it, on this
        // module or on the next vehicle's.
        rebooting_ = false;
        context_.Status("Reboot stopped: " + status);
        context_.Log("WARNING  Reboot stopped: " + why +
                     "; the module may not have restarted. It is not sent again when " + until +
                     ": press Reboot then.");
    }
    context_.rebootPending = false;
    context_.writeAnswers.Clear();
    resends_.Clear();
    waitingNamed_.clear();
}

void Px300Session::WatchModule() {
    const std::uint64_t nowMs = context_.NowMs();
    qx::toolkit::ModuleSession::Heard heard;
    heard.module = heard_;
    heard.others = others_;
    heard.restarts = restarts_;
    heard.polls = polls_;
    heard.listening = context_.HasTarget() && !closing_;
    session_.SetHubCause(qx::toolkit::HubHearsNothing(hubState_));
    session_.SetHubHolds(qx::toolkit::HubMutes(hubState_));
    session_.SetHubEpoch(hubState_ ? hubState_->epoch : 0);
    context_.hubHolds = session_.hub_holds();
    using Change = qx::toolkit::ModuleSession::Change;
    for (const auto& said : session_.Step(nowMs, heard)) {
        if (said.change == Change::kNewLink) {
            // The link changed under the program (on this vehicle or the
            // next): nothing the module said before is its state now.
            for (const auto& item : context_.items) {
                item->InvalidateValue(said.why);
            }
            context_.holdStatus = false;
        } else if (said.change == Change::kLost) {
            // What the module reported last is no longer its state: a row,
            // a page or a box shows it as not available until it is heard.
            for (const auto& item : context_.items) {
                item->InvalidateValue(said.why);
            }
            context_.holdStatus = false;
            view_.SetRebootEnabled(false);
            view_.SetModuleLive(false);
        } else if (said.change == Change::kBack) {
            view_.SetRebootEnabled(true);
            view_.SetModuleLive(true);
            // What went out while it could not be heard says nothing of
            // whether it takes a setting: the count starts afresh.
            resends_.Clear();
        }
        if (said.line.empty()) {
            continue;
        }
        // The restart was met where its claim arrived; it is said here.
        if (said.change != Change::kRestarted) {
            context_.Status(said.line);
        }
        const bool warning = said.change == Change::kLost || said.change == Change::kNamed;
        context_.Log(warning ? "WARNING  " + said.line : said.line);
    }
    // Nothing asked before a loss of the link goes out after it, nor
    // anything asked while it lasts.
    // Nor anything asked while the hub holds the program's frames back: it
    // would drop them.
    if (!session_.hub_holds().empty() && !session_.link_lost()) {
        linkLosses_ = session_.link_losses();
        EndWhileHeld(session_.hub_holds());
    } else if (session_.link_losses() != linkLosses_ || session_.link_lost()) {
        linkLosses_ = session_.link_losses();
        EndOnLinkLoss(session_.link_lost() ? session_.loss() : qx::toolkit::LinkLoss::kAdapter);
    }
}

bool Px300Session::NoticeHubGone() {
    if (hubGone_) {
        return true;
    }
    if (!context_.HubGone()) {
        return false;
    }
    hubGone_ = true;
    EndOnLinkLoss(qx::toolkit::LinkLoss::kHub);
    // Nothing the module sends reaches the window any more.
    for (const auto& item : context_.items) {
        item->InvalidateValue(qx::toolkit::NotCurrent::kHubGone);
    }
    ++pollRound_;  // nor polls to send
    context_.holdStatus = false;
    context_.Status(qx::toolkit::kHubGoneNotice);
    context_.Log(qx::toolkit::kHubGoneNotice);
    view_.ShowHubGone(qx::toolkit::kHubGoneNotice);
    return true;
}

void Px300Session::FollowSerialInstances() {
    const SerialInstances coming = ComingSerialInstances(catalogue_);
    if (serialFor_ == coming) {
        return;
    }
    serialFor_ = coming;
    view_.ShowSerialRows(BuildSerialItems(context_, catalogue_));
}

void Px300Session::Drain() {
    while (auto record = source_.ReadRecord()) {
        if (record->size() > kMaxRecordSize) {
            context_.Log(qx::platform::StrPrintf("Dropped a record of %zu bytes", record->size()));
            continue;
        }
        HandleRecord(*record);
    }
    // The line shows the last frame heard: it is drawn only once the drain
    // is over, so the frames before it are not each laid out in turn.
    if (lastHeard_) {
        const auto& [dgn, data] = *lastHeard_;
        view_.ShowMessages(qx::platform::StrPrintf(
            "PGN: %06X  SA: %02X  Data: %02X %02X %02X %02X %02X %02X %02X %02X", dgn,
            context_.targetAddress, data[0], data[1], data[2], data[3], data[4], data[5], data[6],
            data[7]));
        lastHeard_.reset();
    }
}

void Px300Session::HandleRecord(const std::vector<std::uint8_t>& record) {
    using Kind = qx::toolkit::HubClient::Record::Kind;
    const qx::toolkit::HubClient::Record taken = context_.hubClient.Take(record);
    switch (taken.kind) {
        case Kind::kRegistered:
            // The client has asked the filters.
            context_.Status(qx::platform::StrPrintf("Mailslot Established.  Handle = %u \r\n",
                                                    context_.hubClient.token()));
            if (!context_.HasTarget()) {
                context_.Status(kNoTargetText);
                break;
            }
            context_.Status(qx::platform::StrPrintf(
                "Starting SA %3d [%02X]", context_.targetAddress, context_.targetAddress));
            break;
        case Kind::kUnregistered:
            context_.Status("Mailslot Closed");
            closed_ = true;
            break;
        case Kind::kHubState:
            hubState_ = context_.hubClient.hub_state();
            if (hubState_ && hubState_->TakesFrames()) {
                refusedSaid_.clear();
            }
            break;
        case Kind::kRefused:
            hubState_ = context_.hubClient.hub_state();
            Refused(*taken.refusal);
            break;
        case Kind::kFrame:
            refusalOwner_ = taken.refusal_owner;
            if (record[0] != mailslot::kCookedRecord) {
                break;
            }
            if (auto frame = mailslot::DecodeCooked(record)) {
                if (frame->source == context_.targetAddress) {
                    HandleFrame(frame->dgn, frame->payload());
                } else if (qx::toolkit::HeardFromTheBus(frame->source)) {
                    ++others_;  // the bus watch: counted, never shown
                }
            }
            break;
        case Kind::kOther:  // filter answers
            break;
    }
}

void Px300Session::HandleFrame(std::uint32_t dgn, std::span<const std::uint8_t> data) {
    ++heard_;
    auto& heard = lastHeard_.emplace(dgn, std::array<std::uint8_t, 8>{});
    for (std::size_t i = 0; i < heard.second.size(); ++i) {
        heard.second[i] = ByteAt(data, i);
    }
    switch (dgn) {
        case qx::j1939::kDgnDm1:
            // A held clone outcome stays readable: the module repeats this.
            if (!context_.holdStatus) {
                context_.Status("Obsolete routine...");
            }
            return;
        // Answers to the service tools' address, or to every node.
        case qx::j1939::kDgnAcknowledgement + qx::j1939::kHubAddress:
        case qx::j1939::kDgnAcknowledgement + qx::j1939::kGlobalAddress:
            HandleAcknowledgement(dgn, data);
            return;
        case qx::j1939::kDgnProductId:
            view_.ShowProductId(std::string(data.begin(), data.end()));
            // The hub asks every node for this every few seconds: only the
            // answer that ends a reboot says "Ready", and only once the
            // module has claimed its address again, which it does as it
            // starts. An answer without that is from a module that has not
            // restarted (the reset was lost, or is still on its way).
            if (rebooting_) {
                if (restarts_ == restartsAtReset_) {
                    NotRestarted();
                    return;
                }
                context_.Status("Ready");
                rebooting_ = false;
                ModuleRestarted();
            }
            return;
        default:
            if (qx::j1939::IsAddressClaim(dgn)) {
                // An address claim: the module has just started, perhaps
                // with other values. Nothing it reported before is shown as
                // its state until it reports it again (the session says it).
                for (const auto& item : context_.items) {
                    item->InvalidateValue(qx::toolkit::NotCurrent::kRestart);
                }
                ++restarts_;
                ModuleRestarted();
            }
            DispatchFrame(context_, dgn, data);
    }
}

namespace {

// A setting as the technician finds it on the pages: its title, and its
// catalogue name where that says more (every channel has a "Ramp Speed").
std::string SettingName(const ReportItem& item) {
    const std::string name = item.Name();
    const std::string& title = item.GetLabel();
    return title.empty() || title == name ? name : title + " (" + name + ")";
}

std::string NamedValue(const ReportItem& item) {
    return SettingName(item) + " <" + item.PendingText() + ">";
}

std::string AckStatus(std::uint8_t code) {
    const char* text = code == 0 ? "Ok" : code == 1 ? "Denied" : code == 6 ? "Locked" : "Failure";
    return qx::platform::StrPrintf("%d - %s", code, text);
}

}  // namespace

void Px300Session::HandleAcknowledgement(std::uint32_t dgn, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 8> bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = ByteAt(data, i);
    }
    const qx::rvc::Acknowledgement ack = *qx::rvc::DecodeAcknowledgement(dgn, bytes);
    std::string status = AckStatus(ack.code);
    if (ack.code == 0) {
        if (!context_.holdStatus) {
            context_.Status(status);
        }
        return;
    }
    // The module answers writes in the order they reach it: the refusal is
    // the oldest waiting write's on its DGN, named when only one setting
    // can be meant, else each that can ("one of"), none given up. A setting
    // that reports the value it was sent was not refused.
    NoteTaken();
    const qx::rvc::WriteAnswers::Refused refused =
        context_.writeAnswers.Refusal(ack, context_.NowMs(), refusalOwner_);
    if (refused.settled()) {
        SettleRefusal(refused);
        return;
    }
    // Another program's write may be the one refused: no setting of ours
    // is named until a refusal can be laid on it.
    const bool ours = !refused.writes.empty() && !refused.another;
    if (refused.writes.empty()) {
        status += qx::platform::StrPrintf(": PGN %05X, no setting sent from here waits on it",
                                          static_cast<unsigned>(ack.dgn));
    } else if (refused.another) {
        status +=
            qx::platform::StrPrintf(": PGN %05X, another program's write may be the one refused",
                                    static_cast<unsigned>(ack.dgn));
    } else {
        status += ": one of";
        for (std::size_t i = 0; i < refused.writes.size(); ++i) {
            status += (i == 0 ? " " : ", ") +
                      NamedValue(*reinterpret_cast<const ReportItem*>(refused.writes[i]));
        }
    }
    // Another sender's answer does not hide a clone's outcome.
    if (ours || !context_.holdStatus) {
        context_.Status(status);
    }
}

void Px300Session::NoteTaken() {
    // A setting the module reports as sent waits for no answer; a refusal
    // that named it with one other is the other's.
    for (const auto& item : context_.items) {
        const auto id = reinterpret_cast<qx::rvc::WriteAnswers::Id>(item.get());
        if (item->IsAtPending() && context_.writeAnswers.Waiting(id)) {
            for (const auto& refused : context_.writeAnswers.Answered(id, true)) {
                SettleRefusal(refused);
            }
        }
    }
}

void Px300Session::SettleRefusal(const qx::rvc::WriteAnswers::Refused& refused) {
    // The ids are the context's own items.
    auto* item = reinterpret_cast<ReportItem*>(refused.writes.front());
    const std::string named = NamedValue(*item);
    item->CancelPending();
    CloneItemRefused(context_, *item);
    context_.Status(AckStatus(refused.code) + ", not sent again: " + named);
}

void Px300Session::ModuleRestarted() {
    if (context_.cloning) {
        CloneModuleRestarted(context_);
    }
}

bool Px300Session::ReadinessComplete() const {
    std::vector<const ReportItem*> watched;
    for (std::size_t c = 0; c < kChannels; ++c) {
        watched.push_back(catalogue_.highSide.At(ChannelFamily::kType, c));
        watched.push_back(catalogue_.highSide.At(ChannelFamily::kInstance, c));
    }
    for (SerialItem s : {SerialItem::kHellaInstance, SerialItem::kWaterHeaterInstance,
                         SerialItem::kAirHeaterInstance, SerialItem::kDeviceType}) {
        watched.push_back(catalogue_.serial[s]);
    }
    for (const ReportItem* item : watched) {
        if (item->ValueText().find("N/A") != std::string::npos) {
            return false;
        }
    }
    return true;
}

void Px300Session::ResendPass() {
    const std::uint64_t now = context_.NowMs();
    // From this pass, not from when it was due: a late tick does not make
    // the next pass early.
    if (!resendPass_.RanOut(now)) {
        return;
    }
    resendPass_.Start(now);
    // A loaded setting goes only under the instance and the type the file
    // sets: not resent while the module reports others.
    if (context_.cloning && !rebooting_) {
        CloneHold(context_);
    }
    bool resent = false;
    // Only items still pending are kept: a setting taken, or a new value
    // asked for, starts its count afresh.
    std::unordered_set<const void*> pending;
    for (const auto& item : context_.items) {
        if (item->IsAtPending()) {
            continue;
        }
        pending.insert(item.get());
        resent = true;
        if (!session_.blames_module()) {
            continue;  // it waits for the link; nothing is counted meanwhile
        }
        if (!item->InstanceCurrent()) {
            // Built on an instance the module has not reported since it was
            // forgotten: it waits, said once, and is not counted.
            if (waitingNamed_.insert(item.get()).second) {
                context_.Log("WARNING  " + item->Name() +
                             " is not sent: the module has not reported its instance since it "
                             "was forgotten; it goes once the module reports it.");
            }
            continue;
        }
        waitingNamed_.erase(item.get());
        // Held back, it is neither sent nor counted as sent.
        if (!item->SettingMayGo()) {
            continue;
        }
        const std::string asked = item->PendingText();
        if (!resends_.Follows(item.get(), asked)) {
            // Every change goes out at once when it is asked for.
            resends_.SentWhenAsked(item.get(), asked);
        }
        // While the hub or its adapter is gone nothing is sent or counted.
        const qx::toolkit::PacedResend::Due due = session_.Resend(resends_, item.get(), asked, now);
        if (due.name) {
            context_.Log(qx::toolkit::NotTakenWarning(item->Name(), asked, due.sends,
                                                      TrimLeadingSpace(item->ValueText()),
                                                      resends_.rule().then));
        }
        if (!due.send) {
            continue;
        }
        item->SendPending();
        resends_.Sent(item.get(), asked, now);
        // A module that is not answering is the news, not the resending.
        if (!ModuleQuiet()) {
            context_.Status("Updating " + item->PaddedName() + " " + item->ValueText() + " -> " +
                            item->PendingText());
        }
    }
    resends_.ForgetIf(
        [&pending](const void* key, const std::string&, bool) { return !pending.contains(key); });
    // A clone that made the module reboot is finished once the module is
    // back and has reported every loaded value as the file says.
    if (context_.cloning && !rebooting_) {
        const bool settled = CloneSettled(context_);
        if (settled && !resent && !context_.rebootPending) {
            context_.cloning = false;
            const std::string outcome = CloneOutcome(context_);
            context_.cloneSettings.clear();
            context_.Status(outcome);
            if (outcome != "Finished Cloning") {
                context_.Log(outcome);
            }
            context_.holdStatus = true;
        }
    }
}

void Px300Session::Poll() {
    if (!context_.HasTarget()) {
        return;
    }
    const std::uint8_t* codes = kPolls[pollPhase_];
    ++polls_;  // the module answers each round: its silence after one tells
    // A frame still waiting when Reboot is pressed or the window closes is
    // dropped: the module is not polled again until it has announced itself.
    const unsigned round = ++pollRound_;
    auto frame = [this, round](std::uint8_t code) {
        if (round != pollRound_ || closing_) {
            return;
        }
        const std::uint8_t data[8] = {code, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        SendHubFrame(0xEF00, data);
    };
    frame(codes[0]);
    const std::uint8_t second = codes[1];
    const std::uint8_t third = codes[2];
    later_.After(kPollGapMs, [frame, second] { frame(second); });
    later_.After(pollPhase_ == 2 ? kPollGapMs : 2 * kPollGapMs, [frame, third] { frame(third); });
    pollPhase_ = (pollPhase_ + 1) % 3;
}

void Px300Session::SendHubFrame(std::uint32_t dgn, const std::uint8_t (&data)[8]) {
    // A group of destination-specific DGNs, not yet addressed, goes to the
    // module; one already addressed goes where it says.
    if (qx::j1939::IsDestinationSpecific(dgn) && qx::j1939::DestinationOf(dgn) == 0) {
        if (!context_.HasTarget()) {
            return;
        }
        dgn += context_.targetAddress;
    }
    context_.Send({.dgn = dgn, .priority = 6, .data = data});
}

void Px300Session::Refused(const rvc::SendRefusal& refusal) {
    // The hub's gate answered at once: what the press asked, and everything
    // still under way, ends named with the hub's reason.
    const std::string why = qx::toolkit::RefusalText(refusal);
    const bool underWay = context_.cloning || rebooting_ ||
                          std::any_of(context_.items.begin(), context_.items.end(),
                                      [](const auto& item) { return !item->IsAtPending(); });
    if (underWay) {
        EndWhileHeld(why);
    } else if (refusedSaid_ != why) {
        // A page's frame or a poll: said once while the reason lasts.
        context_.Log("WARNING  A frame was not sent: " + why + ".");
        refusedSaid_ = why;
    }
}

void Px300Session::Reboot() {
    if (hubGone_) {
        context_.Status(qx::toolkit::kHubGoneNotice);
        return;
    }
    if (!context_.HasTarget()) {
        context_.Status(kNoTargetText);
        return;
    }
    if (!context_.hubHolds.empty()) {
        // The reset would not reach the module, which would then be said
        // not to restart.
        context_.Status("Reboot was not sent: " + context_.hubHolds);
        context_.Log("WARNING  Reboot was not sent: " + context_.hubHolds + ".");
        return;
    }
    // What already waits is read first: an identification the module sent
    // before it was told to reboot must not end the reboot it has not begun.
    Drain();
    context_.holdStatus = false;
    restartsAtReset_ = restarts_;
    resetsSent_ = 0;
    SendReset();
    context_.Status(qx::platform::StrPrintf("Rebooting Device at SA %d", context_.targetAddress));
    // A module that already sends nothing is not said to be rebooting.
    if (ModuleQuiet()) {
        context_.Status(NotAnsweringText());
    }
    rebooting_ = true;
    initDone_ = false;
    ++pollRound_;
}

void Px300Session::SendReset() {
    const std::uint8_t data[8] = {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    SendHubFrame(0x17F00, data);
    resetAgain_.Start(context_.NowMs());
    ++resetsSent_;
}

void Px300Session::NotRestarted() {
    // An answer sent before the reset reached the module proves nothing.
    if (!resetAgain_.RanOut(context_.NowMs())) {
        return;
    }
    if (!context_.hubHolds.empty()) {
        // Its resets are held back: the module is not to blame.
        rebooting_ = false;
        const std::string text = "Reboot stopped: " + context_.hubHolds;
        context_.Status(text);
        context_.Log("WARNING  " + text + "; the module may not have restarted.");
        return;
    }
    const int sa = context_.targetAddress;
    if (resetsSent_ < kResetTries) {
        context_.Log(qx::platform::StrPrintf(
            "WARNING  The module at SA %d has not restarted: its reset is sent again", sa));
        SendReset();
        return;
    }
    // Given up: the module is running as it was, and nothing the reboot was
    // for (a clone's channel settings) is in force.
    const std::string text = qx::platform::StrPrintf(
        "The module at SA %d did not restart after %d resets", sa, kResetTries);
    rebooting_ = false;
    context_.Status(text);
    context_.Log("WARNING  " + text);
    if (context_.cloning) {
        context_.notCloned.push_back("the reboot for the channel settings (" + text + ")");
    }
}

void Px300Session::TabChanged() {
    if (context_.channelsChanged && RebootMayGo(context_)) {
        context_.channelsChanged = false;
        Reboot();
    }
}

void Px300Session::BeginClose() {
    closing_ = true;
    if (context_.cloning) {
        // Closed before the module reported the file's values: the log
        // keeps what was left.
        std::string text = CloneUnfinished(context_);
        if (ModuleQuiet()) {
            std::string why = NotAnsweringText();
            why[0] = qx::platform::ToLowerAscii(why[0]);
            text += " (" + why + ")";
        }
        context_.Status(text);
        context_.Log(text);
    }
    if (hubGone_ || !context_.hubClient.registered()) {
        // No registration is left to end.
        closed_ = true;
        return;
    }
    context_.hubClient.Unregister(context_.NowMs());
    if (NoticeHubGone()) {
        closed_ = true;
        return;
    }
    context_.Status("Closing Mailslot");
}

bool Px300Session::ClosePoll() {
    if (!closed_) {
        Drain();
    }
    if (closed_) {
        return true;
    }
    if (context_.hubClient.Closed(context_.NowMs())) {
        if (context_.hubClient.close_timed_out()) {
            context_.Status("Hub did not answer");
        }
        closed_ = true;
    }
    return closed_;
}

}  // namespace qx::vontar
