/*
 * Connects a tool to the hub through a pair of mailslots and runs its worker thread. The worker
 * reads and dispatches records, hands frames to the registered parsers under the model lock, sends
 * queued filter requests one at a time, paces held frames and drives the tick counter that calls
 * the parsers' periodic hooks. Each send must pass a state check, the target rule and an optional
 * write filter before the hub client stamps it. Every use of that client happens under
 * client_mutex_. The worker sleeps on the reader's slot or on a condition variable, and WakeWorker
 * ends either wait.
 */
#include "toolkit/framework/hub_connection.h"

#include <algorithm>
#include <array>

#include "platform/sync.h"
#include "platform/text.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/write_answers.h"
#include "toolkit/framework/frame_record.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/module_session.h"

namespace qx::toolkit {

namespace {

constexpr const char* kInitCaption = "Module Initialization Error";

// Appends the wall clock's millisecond part as three digits, so a tag "ab" at 7 ms past the second
// gives "ab007".
std::string ModuleName(std::string_view tag) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
    return std::string(tag) + qx::platform::StrPrintf("%03d", static_cast<int>(ms));
}

// A request (DGN EA00) to `target`, or, where the target answers it
// (`asks`), a frame not addressed to another node: what it must answer.
bool IsPollOf(std::uint8_t target, const HubFrame& frame, bool asks) {
    // The global address is never a target, so no frame counts as polling it.
    if (target == j1939::kGlobalAddress) {
        return false;
    }
    const std::uint32_t dgn = j1939::RecordedDgn(frame.dgn);
    // A frame without a destination counts only when the target answers every such frame.
    if (!j1939::IsDestinationSpecific(dgn)) {
        return asks;
    }
    // A destination-specific frame counts only when it is aimed at the target, and then only as a
    // request or when the target answers everything it is sent.
    return j1939::DestinationOf(dgn) == target && (asks || j1939::IsRequest(dgn));
}

}  // namespace

HubConnection::HubConnection(ToolGlobals& globals, std::string_view program_tag)
    : HubConnection(globals, program_tag, Options{}) {}

HubConnection::HubConnection(ToolGlobals& globals, std::string_view program_tag, Options options)
    : globals_(globals), options_(options), module_name_(ModuleName(program_tag)) {
    // The hub's slot is opened first. A failure on either side leaves the state kFailed with a
    // message box telling which side failed, and the worker still starts if the options ask for
    // it.
    ClientSlots slots =
        OpenClientSlots(mailslot::ClientSlotName(module_name_), SlotOrder::HubFirst, hub_watch_);
    writer_ = std::move(slots.hub);
    reader_ = std::move(slots.own);
    if (slots.failed == ClientSlots::Failed::Hub) {
        state_ = kFailed;
        globals_.ShowMessage(
            {.caption = kInitCaption,
             .text = std::string("This program must be run through Quexarion.  Reason: ") +
                     qx::platform::SlotErrorText(slots.error),
             .icon = qx::platform::BoxIcon::Warning});
    } else if (slots.failed == ClientSlots::Failed::Own) {
        state_ = kFailed;
        globals_.ShowMessage(
            {.caption = kInitCaption,
             .text = std::string("An error has occurred with the Quexarion connection.  Reason: ") +
                     qx::platform::SlotErrorText(slots.error),
             .icon = qx::platform::BoxIcon::Warning});
    } else {
        // Register only sends; the state becomes kConnected when the hub's registration record
        // arrives in Dispatch.
        std::lock_guard lock(client_mutex_);
        client_.Register(module_name_);
        state_ = kRegistered;
    }
    if (options_.start_worker) {
        worker_ = std::thread([this] { WorkerLoop(); });
    }
}

HubConnection::~HubConnection() {
    // The worker is joined before the parsers are detached, so no delivery or tick can reach a
    // parser while it is being detached.
    StopWorker();
    // Parsers that outlive the connection forget it.
    auto lock = ModelLock(globals_.model_mutex);
    for (QXParser* parser : parsers_) {
        parser->DetachFromHub(this);
    }
    parsers_.clear();
    // The slots close here, after the worker that used them has ended.
}

void HubConnection::StopWorker() {
    {
        std::lock_guard lock(worker_mutex_);
        // stop_ is set under worker_mutex_ before the wake, so the check at the top of the
        // worker's loop cannot miss it.
        stop_ = true;
    }
    WakeWorker();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void HubConnection::QueueRequest(const HubRequest& request) {
    {
        std::lock_guard lock(requests_mutex_);
        requests_.push_back(request);
    }
    WakeWorker();
}

void HubConnection::WakeWorker() {
    {
        std::lock_guard lock(worker_mutex_);
        woken_ = true;
    }
    // Both wakes are needed: the worker waits on worker_wake_ before polling starts or when there
    // is no reader, and on the slot otherwise.
    worker_wake_.notify_all();
    // The worker may be waiting on the slot instead.
    if (reader_ != nullptr) {
        reader_->Interrupt();
    }
}

void HubConnection::SetWriteFilter(WriteFilter filter) {
    std::lock_guard lock(filter_mutex_);
    filter_ = std::move(filter);
}

bool HubConnection::SlotTransport::Write(std::span<const std::uint8_t> message) {
    if (connection_.writer_ == nullptr) {
        return false;
    }
    return connection_.hub_watch_.Wrote(connection_.writer_->Write(message.data(), message.size()));
}

bool HubConnection::Send(const HubFrame& frame) {
    return SendFrame(frame, false);
}

bool HubConnection::SendAsk(const HubFrame& frame) {
    return SendFrame(frame, true);
}

bool HubConnection::SendFrame(const HubFrame& frame, bool asks,
                              std::optional<std::uint32_t> asked_in) {
    // Nothing is sent before the hub has confirmed the registration.
    if (state_.load() != kConnected || writer_ == nullptr) {
        return false;
    }
    if (!TargetRuleAllows(globals_, frame.dgn)) {
        return false;
    }
    {
        std::lock_guard lock(filter_mutex_);
        if (filter_ && !filter_(frame)) {
            return false;
        }
    }
    bool written = false;
    {
        // Stamped with the token and the epoch it was asked in.
        std::lock_guard lock(client_mutex_);
        written = asked_in ? client_.Send(frame, *asked_in) : client_.Send(frame);
    }
    // Only frames the hub client accepted are counted as polls of the watched target.
    if (written && IsPollOf(watched_target_.load(), frame, asks)) {
        target_polls_.fetch_add(1);
    }
    return written;
}

bool HubConnection::Watching() const {
    const int state = state_.load();
    // Hub looks stop once the hub is gone, once Unregister has begun closing, or outside the
    // registered and connected states.
    return !hub_watch_.gone() && !closing_.load() && (state == kRegistered || state == kConnected);
}

bool HubConnection::LookAtHubNow() {
    if (Watching()) {
        hub_watch_.LookNow();
    }
    // Returns whether the hub is gone, whether or not a look was taken.
    return hub_watch_.gone();
}

void HubConnection::WatchHub() {
    // The tick's looks, on the tick thread alone.
    if (Watching()) {
        hub_watch_.LookWhenDue(globals_.clock->MonotonicMs());
    }
}

bool HubConnection::SendPaced(std::vector<HeldFrame> frames, std::chrono::milliseconds gap,
                              const void* owner, bool asks) {
    bool dropped = false;
    bool log_full = false;
    // What waits goes out in the link it was asked in, or not at all.
    const std::uint32_t epoch = [this] {
        std::lock_guard lock(client_mutex_);
        return client_.epoch();
    }();
    {
        std::lock_guard lock(paced_mutex_);
        if (owner != nullptr) {
            // A resend of a set that is already going out returns at once and leaves the queue
            // untouched. Otherwise the owner's earlier frames are dropped, so the new set replaces
            // them.
            if (StillGoingOut(owner, frames, epoch)) {
                return true;
            }
            std::erase_if(paced_, [owner](const PacedFrame& p) { return p.owner == owner; });
        }
        // The whole set is refused when it would pass kPacedLimit, so no set is queued in part.
        // The log line is written once, outside the lock.
        if (paced_.size() + frames.size() > kPacedLimit) {
            dropped = true;
            log_full = !paced_full_logged_;
            paced_full_logged_ = true;
        } else {
            for (HeldFrame& frame : frames) {
                paced_.push_back({std::move(frame), gap, owner, asks, epoch});
            }
        }
    }
    if (log_full) {
        globals_.Log("Too many frames wait to be sent: some were dropped.");
    }
    if (dropped) {
        return false;
    }
    WakeWorker();
    return true;
}

bool HubConnection::StillGoingOut(const void* owner, const std::vector<HeldFrame>& frames,
                                  std::uint32_t epoch) const {
    // A resend of the set that is still going out keeps its place: starting
    // it over on every resend would let a set that takes longer than the
    // resend period never reach its last frames.
    std::vector<const HeldFrame*> waiting;
    for (const PacedFrame& p : paced_) {
        if (p.owner == owner) {
            if (p.epoch != epoch) {
                return false;  // asked in an ended link: the hub refuses it
            }
            waiting.push_back(&p.frame);
        }
    }
    // Example: A, B, C, D are asked, A and B have gone out, and C and D wait. A resend of A, B, C,
    // D ends in C, D, so it matches. A set shorter than what waits, or an owner with nothing
    // waiting, does not match.
    if (waiting.empty() || waiting.size() > frames.size()) {
        return false;
    }
    return std::equal(
        waiting.begin(), waiting.end(), frames.end() - static_cast<std::ptrdiff_t>(waiting.size()),
        [](const HeldFrame* queued, const HeldFrame& asked) { return *queued == asked; });
}

void HubConnection::WithdrawPaced(const void* owner) {
    std::lock_guard lock(paced_mutex_);
    std::erase_if(paced_, [owner](const PacedFrame& p) { return p.owner == owner; });
}

void HubConnection::ServicePaced(std::chrono::steady_clock::time_point now) {
    for (;;) {
        HeldFrame frame;
        bool asks = false;
        std::uint32_t epoch = 0;
        {
            std::lock_guard lock(paced_mutex_);
            // paced_next_ spaces frames by the gap of the frame sent before. With a 20 ms gap the
            // next frame waits until 20 ms after this call's now, so one frame goes per call; a
            // zero gap lets the loop send every waiting frame.
            if (paced_.empty() || now < paced_next_) {
                return;
            }
            frame = std::move(paced_.front().frame);
            asks = paced_.front().asks;
            epoch = paced_.front().epoch;
            paced_next_ = now + paced_.front().gap;
            paced_.pop_front();
        }
        // Sent outside paced_mutex_ with the epoch it was queued in; a send that fails is not
        // queued again.
        SendFrame(frame.View(), asks, epoch);
    }
}

std::size_t HubConnection::paced_waiting() const {
    std::lock_guard lock(paced_mutex_);
    return paced_.size();
}

void HubConnection::Unregister() {
    // A hub that answers by closing is not a hub that died.
    closing_.store(true);
    std::lock_guard lock(client_mutex_);
    client_.Unregister(globals_.clock->MonotonicMs());
}

void HubConnection::EndCloseWait() {
    std::lock_guard lock(client_mutex_);
    // Reaches kClosed only while the client is closing and Closed reports done at the current
    // monotonic time.
    if (client_.closing() && client_.Closed(globals_.clock->MonotonicMs())) {
        state_.store(kClosed);
    }
}

void HubConnection::OnTickTimer() {
    {
        auto lock = ModelLock(globals_.model_mutex);
        // The counter runs 0 to 100 and then wraps. OnTick10 runs at 2, 12, ... 92 (ten times per
        // 101 ticks), OnTick40 at 13, 53 and 93, and OnTick101 only at 83.
        int counter = tick_counter_.load() + 1;
        if (counter > 100) {
            counter = 0;
        }
        tick_counter_.store(counter);
        // Indexes, not iterators: a parser may be made during a tick.
        for (std::size_t i = 0; i < parsers_.size(); ++i) {
            parsers_[i]->OnTick();
        }
        if (counter % 10 == 2) {
            // heartbeat advances once with each OnTick10 round.
            globals_.heartbeat.fetch_add(1);
            for (std::size_t i = 0; i < parsers_.size(); ++i) {
                parsers_[i]->OnTick10();
            }
        }
        if (counter % 40 == 13) {
            for (std::size_t i = 0; i < parsers_.size(); ++i) {
                parsers_[i]->OnTick40();
            }
        }
        if (counter % 200 == 83) {
            for (std::size_t i = 0; i < parsers_.size(); ++i) {
                parsers_[i]->OnTick101();
            }
        }
    }
    // Both run after the model lock is released.
    EndCloseWait();
    WatchHub();
}

void HubConnection::Poll() {
    // One worker pass's reading and one filter request, without the worker's pacing by
    // poll_period.
    ReadRecords();
    SendRequest();
}

bool HubConnection::Reading() const {
    const int state = state_.load();
    return (state == kRegistered || state == kConnected) && reader_ != nullptr;
}

bool HubConnection::RequestWaiting() const {
    if (state_.load() != kConnected) {
        return false;
    }
    std::lock_guard lock(requests_mutex_);
    return !requests_.empty();
}

void HubConnection::ReadRecords() {
    if (!Reading()) {
        return;
    }
    // Read looks at the slot's sockets only once what it has taken in is
    // gone: a run of records costs one look, and one more to find no more.
    while (auto message = reader_->Read()) {
        if (message->size() > kReceiveBufferSize) {
            // The hub never writes one; reading it whole keeps the slot in
            // step, and nothing of it is dispatched.
            oversize_drops_.fetch_add(1);
            globals_.Log(qx::platform::StrPrintf(
                "Mailslot message of %zu bytes is too long and was dropped.", message->size()));
            continue;
        }
        Dispatch(*message);
    }
}

bool HubConnection::SendRequest() {
    if (state_.load() != kConnected) {
        return false;
    }
    HubRequest request;
    {
        std::lock_guard lock(requests_mutex_);
        if (requests_.empty()) {
            return false;
        }
        // The most recently queued request goes first.
        request = requests_.back();
        requests_.pop_back();
    }
    // Kind 2 asks for a DGN filter, kind 0 for an address filter, and any other value for a raw
    // address filter.
    const HubFilter::Kind kind = request.kind == 2   ? HubFilter::Kind::kDgn
                                 : request.kind == 0 ? HubFilter::Kind::kAddress
                                                     : HubFilter::Kind::kRawAddress;
    std::lock_guard lock(client_mutex_);
    client_.AskFilter({.kind = kind, .address = request.address, .dgn = request.dgn});
    return true;
}

void HubConnection::Dispatch(std::span<const std::uint8_t> message) {
    if (message.empty()) {
        return;
    }
    using Kind = HubClient::Record::Kind;
    HubClient::Record record;
    std::optional<rvc::HubState> told;
    {
        std::lock_guard lock(client_mutex_);
        // The record and the hub state are read in one hold of client_mutex_, so the state matches
        // the record just taken.
        record = client_.Take(message);
        told = client_.hub_state();
        if (record.kind == Kind::kRegistered) {
            token_.store(client_.token());
        }
    }
    switch (record.kind) {
        case Kind::kRegistered:
            state_.store(kConnected);
            break;
        case Kind::kFrame: {
            const FrameRecord frame(message, record.refusal_owner);
            // Count filters and counts the frame before any parser sees it. The counting goes on
            // even while delivery_enabled_ holds delivery back.
            if (!Count(frame)) {
                break;
            }
            if (delivery_enabled_.load()) {
                DeliverFrame(frame);
            }
            break;
        }
        case Kind::kHubState:
        case Kind::kRefused:
            if (told) {
                // The epoch first: whoever sees the new state sees its epoch.
                hub_epoch_.store(told->epoch);
                // Packs link and mute into one int as link times 16 plus mute; hub_state() unpacks
                // it with / and %.
                hub_state_.store(static_cast<int>(told->link) * 16 + static_cast<int>(told->mute));
            }
            if (record.refusal) {
                // A refusal is logged once per distinct text. That memory clears once the hub
                // takes frames again, so the same refusal is logged again after that.
                SayRefused(*record.refusal);
            } else if (told && told->TakesFrames()) {
                std::lock_guard lock(client_mutex_);
                refused_said_.clear();
            }
            break;
        case Kind::kUnregistered:
        case Kind::kOther:  // filter acknowledgements and removal notices
            break;
    }
    if (message[0] == mailslot::kClientUnregistered) {
        // Whether or not the tool asked: the hub serves it no more.
        state_.store(kClosed);
        token_.store(0);
    }
}

void HubConnection::SayRefused(const rvc::SendRefusal& refusal) {
    const std::string why = RefusalText(refusal);
    {
        std::lock_guard lock(client_mutex_);
        if (refused_said_ == why) {
            return;
        }
        refused_said_ = why;
    }
    // What the frame was for is the program's to name (a press held back by
    // the hub's state now that it is known, a write ended with it); this
    // says at once that the hub did not send it.
    globals_.Log(qx::platform::StrPrintf("WARNING  The frame on DGN %05X was not sent: ",
                                         static_cast<unsigned>(refusal.dgn)) +
                 why + ".");
}

std::optional<rvc::HubState> HubConnection::hub_state() const {
    const int told = hub_state_.load();
    if (told == kNoHubState) {
        return std::nullopt;
    }
    return rvc::HubState{static_cast<rvc::HubLink>(told / 16),
                         static_cast<rvc::HubMute>(told % 16)};
}

void HubConnection::WatchBus(std::uint8_t target, bool hears_every_node) {
    deliver_every_node_.store(hears_every_node);
    watched_target_.store(target);
    // No target, or a program that takes every node's frames, needs no DGN filters from the hub.
    if (target == 0xFF || hears_every_node) {
        return;
    }
    // Each DGN the bus watch wants is queued as a kind-2 (DGN) filter request for the worker to
    // send.
    AskForBusWatch([this](std::uint32_t dgn) { QueueRequest({0, dgn, 2}); });
}

bool HubConnection::Count(const FrameRecord& record) {
    const std::uint8_t target = watched_target_.load();
    // With no target watched, every frame is delivered and nothing is counted.
    if (target == 0xFF) {
        return true;
    }
    const std::uint8_t source = record.source();
    const std::uint32_t dgn = record.dgn();
    if (source != target) {
        if (HeardFromTheBus(source)) {
            other_frames_.fetch_add(1);
        }
        // A frame from another node reaches the parsers when every node's frames are wanted, or
        // when OnlyBusWatch(source, target, dgn) is false.
        return deliver_every_node_.load() || !OnlyBusWatch(source, target, dgn);
    }
    target_frames_.fetch_add(1);
    // An address claim from the target counts as a restart.
    if (j1939::IsAddressClaim(dgn)) {
        target_restarts_.fetch_add(1);
    }
    return true;
}

void HubConnection::DeliverFrame(const FrameRecord& record) {
    // Parsers run under the model lock, the same lock their ticks run under.
    auto lock = ModelLock(globals_.model_mutex);
    for (std::size_t i = 0; i < parsers_.size(); ++i) {
        parsers_[i]->OnFrame(record);
    }
}

void HubConnection::AddParser(QXParser* parser) {
    auto lock = ModelLock(globals_.model_mutex);
    parsers_.push_back(parser);
}

void HubConnection::RemoveParser(QXParser* parser) {
    auto lock = ModelLock(globals_.model_mutex);
    std::erase(parsers_, parser);
}

std::vector<QXParser*> HubConnection::parsers() const {
    // Returns a copy of the pointer list, so callers can walk it after the lock is released.
    auto lock = ModelLock(globals_.model_mutex);
    return parsers_;
}

void HubConnection::WorkerLoop() {
    using Clock = std::chrono::steady_clock;
    qx::platform::SetCurrentThreadName("qx-framework");
    const auto start = Clock::now();
    const auto first_poll = start + options_.first_poll;
    auto next_request = first_poll;
    auto next_tick = start + options_.first_tick;
    // The next deadline after `due`, skipping the periods already past: a
    // late tick runs once.
    const auto advance = [](Clock::time_point due, Clock::duration period, Clock::time_point now) {
        auto next = due + period;
        if (next <= now) {
            const auto behind = (now - next) / period + 1;
            next += behind * period;
        }
        return next;
    };
    for (;;) {
        {
            std::lock_guard lock(worker_mutex_);
            if (stop_) {
                break;
            }
            // woken_ is reset before the pass, so a wake that comes during the pass keeps the next
            // wait from sleeping.
            woken_ = false;
        }
        worker_passes_.fetch_add(1);
        const auto now = Clock::now();
        const bool polling = now >= first_poll;
        if (polling) {
            // Whatever woke the worker, what waits is read now: a record is
            // never left for a later pass.
            ReadRecords();
            // next_request moves only when a request was sent, so after a quiet spell a new
            // request goes on the next pass.
            if (now >= next_request && SendRequest()) {
                next_request = now + options_.poll_period;
            }
        }
        if (now >= next_tick) {
            next_tick = advance(next_tick, options_.tick_period, now);
            OnTickTimer();
        }
        if (paced_waiting() > 0) {
            ServicePaced(Clock::now());
        }
        // The wait ends at the next tick, or earlier: at the first poll, at the next request time
        // while requests wait, or when the next paced frame is due.
        auto wake = next_tick;
        if (!polling) {
            wake = std::min(wake, first_poll);
        } else if (RequestWaiting()) {
            wake = std::min(wake, next_request);
        }
        {
            std::lock_guard paced(paced_mutex_);
            if (!paced_.empty()) {
                wake = std::min(wake, paced_next_);
            }
        }
        if (polling && Reading()) {
            // A record, a request, a paced write or StopWorker ends the wait
            // at once (WakeWorker).
            reader_->WaitForMessageUntil(wake);
        } else {
            std::unique_lock lock(worker_mutex_);
            worker_wake_.wait_until(lock, wake, [this] { return stop_ || woken_; });
        }
    }
}

}  // namespace qx::toolkit
