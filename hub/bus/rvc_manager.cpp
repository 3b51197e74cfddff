// The mailslot side of the bus service: the server slot, its poll, the
// client table and the filters.
#include "hub/bus/rvc_manager.h"

#include <algorithm>

#include "platform/process.h"
#include "platform/text.h"

namespace qx::hub {

using qx::platform::TimedMutex;

using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;
using qx::platform::SlotError;

// The owner is stored only after the mutex is held, so HeldByCurrentThread can be true only on the
// thread that really holds it. Relaxed order is enough because each thread compares the field only
// with its own id.
void IntakeMutex::lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

// The owner is cleared before the mutex is released, so a thread that takes the lock next never
// finds the previous holder's id still stored.
void IntakeMutex::unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

bool IntakeMutex::HeldByCurrentThread() const {
    // Only this thread can have stored its own id here.
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

// Delegates with default Options: the default server slot name, the poll thread started, and the
// default bounds.
RVCManager::RVCManager(qx::platform::SettingsStore& settings, ConsoleOutput& console)
    : RVCManager(settings, console, Options{}) {}

RVCManager::RVCManager(qx::platform::SettingsStore& settings, ConsoleOutput& console,
                       Options options)
    : console_(console),
      options_(std::move(options)),
      showPhantoms_(kHubSettingsSection, "ShowPhantoms", 0, settings),
      supportLegacyDM1_(kHubSettingsSection, "SupportLegacyDM1", 1, settings),
      ring_(kRingSize) {
    // Create reports why it failed through `error`, which the console line and serverSlotProblem_
    // both use.
    SlotError error = SlotError::None;
    server_ = MailslotReader::Create(options_.serverSlot, &error);
    if (server_) {
        // The health path is set only when the slot exists; KeepServerSlotLocked puts it into each
        // console line it writes.
        slotHealth_.path = server_->path();
    } else {
        console_.Printf("Unable to create the mailslot %s: %s\r\n", options_.serverSlot.c_str(),
                        qx::platform::SlotErrorText(error));
        // serverSlotProblem_ stays empty when the slot was made, and that is how
        // serverSlotProblem() tells callers the hub serves.
        serverSlotProblem_ =
            std::string("its mailslot cannot be made: ") + qx::platform::SlotErrorText(error);
        // The root folder is added only when the platform can name it.
        if (const auto root = qx::platform::MailslotRoot()) {
            serverSlotProblem_ += " (in " + *root + ")";
        }
    }
    // The thread starts in the body, after every member has been constructed, because PollLoop
    // reads options_, server_ and the poll members at once. With startPoll false, no thread
    // exists, and tests drive PollMailslot themselves.
    if (options_.startPoll) {
        pollThread_ = std::thread([this] { PollLoop(); });
    }
}

// The poll stops first, so no request dispatched during teardown can register a client after
// DropAllClients has emptied the table.
RVCManager::~RVCManager() {
    StopPoll();
    DropAllClients();
}

// The release store pairs with the acquire load in Transmit, so a thread that sees the pointer
// also sees the object fully built.
void RVCManager::SetTransmit(HubTransmit* transmit) {
    transmit_.store(transmit, std::memory_order_release);
}

// The pointer changes under the intake lock, so a frame in progress never sees it change halfway
// through.
void RVCManager::SetDeviceList(DeviceListSink* deviceList) {
    WithIntake([&] { deviceList_ = deviceList; });
}

void RVCManager::AddScriptSink(CookedFrameSink* sink) {
    WithIntake([&] { scriptSinks_.push_back(sink); });
}

void RVCManager::RemoveScriptSink(CookedFrameSink* sink) {
    WithIntake([&] { std::erase(scriptSinks_, sink); });
}

void RVCManager::StopPoll() {
    {
        // stopping_ is set while pollWakeMutex_ is held. PollLoop's wait_for checks its predicate
        // under the same mutex, so the flag cannot be set between that check and the sleep, and
        // the wake-up is never lost.
        std::lock_guard<std::mutex> lock(pollWakeMutex_);
        stopping_.store(true, std::memory_order_relaxed);
    }
    pollWake_.notify_all();
    // Interrupt ends a WaitForMessageUntil in progress, so the loop checks stopping_ again at once
    // instead of sleeping until its upkeep time.
    if (server_) {
        server_->Interrupt();
    }
    {
        // pollJoinMutex_ keeps two StopPoll calls from joining the same thread. The id check skips
        // the join when StopPoll runs on the poll thread itself, which could never finish joining
        // itself.
        std::lock_guard<std::mutex> join(pollJoinMutex_);
        if (pollThread_.joinable() && pollThread_.get_id() != std::this_thread::get_id()) {
            pollThread_.join();
        }
    }
    // A poll started by hand finishes before this returns.
    std::lock_guard<std::mutex> lock(pollMutex_);
}

// ---- the poll ----

void RVCManager::PollLoop() {
    // The name shows in the platform's thread listings.
    qx::platform::SetCurrentThreadName("qx-hub-poll");
    {
        // The first poll waits up to firstPoll (1000 ms by default) and ends early when StopPoll
        // sets stopping_.
        std::unique_lock<std::mutex> lock(pollWakeMutex_);
        pollWake_.wait_for(lock, options_.firstPoll,
                           [this] { return stopping_.load(std::memory_order_relaxed); });
    }
    // Without a server slot the thread ends after its first wait, and nothing is polled.
    if (!server_) {
        return;  // nothing to serve
    }
    while (!stopping_.load(std::memory_order_relaxed)) {
        PollMailslot();
        pollPasses_.fetch_add(1, std::memory_order_relaxed);
        // Both check times are written by PollMailslot under pollMutex_, so they are read under it
        // here. The wait ends at the earlier one: liveness due in 200 ms and slot check due in 700
        // ms means a wait of 200 ms.
        std::chrono::steady_clock::time_point upkeep;
        {
            std::lock_guard<std::mutex> lock(pollMutex_);
            upkeep = std::min(nextLivenessCheck_, nextSlotCheck_);
        }
        // A request, a refused writer or StopPoll ends the wait at once.
        server_->WaitForMessageUntil(upkeep);
    }
}

// pollMutex_ keeps a poll made by hand and a poll made by the thread from ever overlapping.
// StopPoll takes the same mutex last, to wait for a poll in progress.
void RVCManager::PollMailslot() {
    std::lock_guard<std::mutex> lock(pollMutex_);
    // Checked under the lock, so a poll that was waiting for the mutex while StopPoll ran returns
    // without reading anything.
    if (!server_ || stopping_.load(std::memory_order_relaxed)) {
        return;
    }
    std::size_t count = 0;
    std::size_t next = 0;
    // Info gives the number of waiting messages and the size of the next one. The size drives the
    // length check below.
    server_->Info(&count, &next);
    if (count > 0) {
        // The count of waiting requests goes to the console as a bare number, with no line end.
        console_.Printf("%d", static_cast<int>(count));
    }
    // The buffer holds the longest request the protocol allows.
    std::array<std::uint8_t, mailslot::kMaxRequestSize> buffer;
    while (count > 0 && !stopping_.load(std::memory_order_relaxed)) {
        // A failed read ends this pass. The upkeep below still runs.
        const std::optional<std::size_t> size = server_->Read(buffer.data(), buffer.size());
        if (!size) {
            break;
        }
        // `next` is the size Info reported before this read, not *size, so an oversized message is
        // judged by its full length and is not judged by what fitted in the buffer.
        if (next > buffer.size()) {
            // No module sends one; it is taken off the slot so the poll moves on.
            console_.Printf("Mailslot request of %zu bytes discarded: the longest is %zu\r\n", next,
                            buffer.size());
        } else {
            Dispatch(std::span<const std::uint8_t>(buffer.data(), *size));
        }
        // Count and size are refreshed after each read. The loop ends when the slot is empty or a
        // stop is asked for.
        server_->Info(&count, &next);
    }
    LogRefusedWriters();
    const auto now = std::chrono::steady_clock::now();
    // Both check times start at the clock's epoch, so the first pass always runs both checks.
    // After that, each check runs when its period has passed: 500 ms for liveness and 1000 ms for
    // the slot.
    if (now >= nextLivenessCheck_) {
        nextLivenessCheck_ = now + kLivenessPeriod;
        RemoveGoneClients();
    }
    if (now >= nextSlotCheck_) {
        nextSlotCheck_ = now + kSlotCheckPeriod;
        KeepServerSlotLocked();
    }
}

// The health record is copied under its own mutex, so any thread gets a consistent snapshot
// without waiting for a poll.
RVCManager::ServerSlotHealth RVCManager::serverSlotHealth() const {
    std::lock_guard<std::mutex> lock(slotHealthMutex_);
    return slotHealth_;
}

// The public entry takes pollMutex_, so a check made by hand never runs alongside a poll, and none
// runs after StopPoll.
void RVCManager::KeepServerSlot() {
    std::lock_guard<std::mutex> lock(pollMutex_);
    if (!stopping_.load(std::memory_order_relaxed)) {
        KeepServerSlotLocked();
    }
}

void RVCManager::KeepServerSlotLocked() {
    if (!server_) {
        return;
    }
    using State = MailslotReader::Upkeep::State;
    const MailslotReader::Upkeep upkeep = server_->KeepInPlace();
    // The text is built under slotHealthMutex_ and written after it is released, so the console's
    // lock is never taken inside the health lock.
    std::string said;
    {
        std::lock_guard<std::mutex> lock(slotHealthMutex_);
        ServerSlotHealth& health = slotHealth_;
        const std::string& path = health.path;
        if (upkeep.state == State::Trouble) {
            // A trouble is reported only when its text changes. The same problem found every
            // second is written once, while the stored remedy is refreshed on each check.
            if (upkeep.problem != health.trouble) {
                said =
                    "Mailslot " + path + " cannot be opened by modules: " + upkeep.problem + "\r\n";
            }
            health.trouble = upkeep.problem;
            health.remedy = upkeep.remedy;
        } else {
            // Leaving Trouble writes one recovery line and empties both trouble and remedy.
            if (!health.trouble.empty()) {
                said = "Mailslot " + path + " can be opened by modules again\r\n";
                health.trouble.clear();
                health.remedy.clear();
            }
            // A slot that was just remade can give the recovery line and the remade line together
            // in one write. `remade` counts each remaking.
            if (upkeep.state == State::Remade) {
                said += "Mailslot " + path + " had been removed: made again\r\n";
                ++health.remade;
            }
        }
    }
    if (!said.empty()) {
        console_.Write(said);
    }
}

// Only PollMailslot calls this, after it has checked server_. Each refused writer is taken from
// the slot once, so it is reported once.
void RVCManager::LogRefusedWriters() {
    for (const auto& writer : server_->TakeRefusedWriters()) {
        console_.Printf("Mailslot writer refused: process %d of user %u\r\n", writer.pid,
                        writer.uid);
    }
}

// Gone clients are collected under the table lock and removed after it is released, because
// RemoveGoneClient takes the table lock itself.
void RVCManager::RemoveGoneClients() {
    std::vector<std::shared_ptr<RVCClient>> gone;
    {
        std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
        if (!table.owns_lock()) {
            return;  // the next check comes soon
        }
        for (const auto& [id, client] : clients_) {
            // CheckGone runs under the table lock for every client, whether or not anything has
            // been written to it.
            if (client->CheckGone()) {
                gone.push_back(client);
            }
        }
    }
    for (const auto& client : gone) {
        RemoveGoneClient(client);
    }
}

void RVCManager::Dispatch(std::span<const std::uint8_t> message) {
    // ExpectedRequestSize gives the size the header calls for, or nullopt for a message that is
    // not a request.
    const std::optional<std::size_t> expected = mailslot::ExpectedRequestSize(message);
    if (!expected) {
        return;  // not a request: ignored without an answer
    }
    // A request whose header calls for 12 bytes but that arrived with 10 is discarded with a
    // console line, and no answer is sent.
    if (*expected != message.size()) {
        console_.Printf(
            "Mailslot request %02X of %zu bytes discarded: its header calls for %zu\r\n",
            message[0], message.size(), *expected);
        return;
    }
    switch (message[0]) {
        case mailslot::kRegisterClient:
            HandleRegister(message);
            break;
        case mailslot::kUnregisterClient:
            RemoveClient(*mailslot::DecodeToken(message));
            break;
        case mailslot::kSendFrame:
        case mailslot::kSendFromAddress: {
            // kSendFrame goes out under the hub's own address. kSendFromAddress carries the
            // module's source, so fromHub is false for it.
            const bool fromHub = message[0] == mailslot::kSendFrame;
            // These plain sends carry no token, so the write is noted with no owner, and a refusal
            // of it cannot be answered to any one client.
            NoteWrite(WriteOwners::kNobody, fromHub, message);
            Transmit(message, fromHub, SendKind::kFrame);
            break;
        }
        case mailslot::kSendInEpoch:
            HandleSendInEpoch(message);
            break;
        case mailslot::kSimulateReceive:
            if (auto record = mailslot::DecodeSimulateReceive(message)) {
                DistributeCooked(*record);
            }
            break;
        case mailslot::kSendHousekeeping:
        case mailslot::kSendHousekeepingAlt:
            // Housekeeping frames always go out as the hub's own.
            Transmit(message, true, SendKind::kHousekeeping);
            break;
        case mailslot::kAddSAFilter:
        case mailslot::kAddPGNFilter:
        case mailslot::kAddLegacyRawFilter:
        case mailslot::kAddRawFilter:
            if (const auto request = mailslot::DecodeFilterRequest(message)) {
                HandleAddFilter(*request);
            }
            break;
        case mailslot::kRemoveSAFilter:
        case mailslot::kRemovePGNFilter:
        case mailslot::kRemoveLegacyRawFilter:
        case mailslot::kRemoveRawFilter:
            if (const auto request = mailslot::DecodeFilterRequest(message)) {
                HandleRemoveFilters(*request);
            }
            break;
        case mailslot::kScanNetworkOff:
        case mailslot::kScanNetworkOn:
            HandleScan(message);
            break;
        default:
            break;
    }
}

GateAnswer RVCManager::Transmit(std::span<const std::uint8_t> message, bool fromHub, SendKind kind,
                                std::optional<std::uint32_t> epoch) {
    // The acquire load pairs with the release store in SetTransmit.
    if (HubTransmit* transmit = transmit_.load(std::memory_order_acquire)) {
        return transmit->Send(message, fromHub, kind, epoch);
    }
    // No transmit path (not yet made, or torn down): nothing goes out.
    return {.sent = false, .notSent = rvc::NotSent::kNotConnected, .state = StateNow()};
}

void RVCManager::HandleSendInEpoch(std::span<const std::uint8_t> message) {
    const std::optional<rvc::EpochRequest> stamped = mailslot::DecodeSendInEpoch(message);
    if (!stamped) {
        return;
    }
    // The token must name a registered client. A busy table also makes FindClient return null, and
    // the request is then dropped.
    const std::shared_ptr<RVCClient> client = FindClient(stamped->token);
    if (!client) {
        return;  // an unknown token is ignored, as for every request
    }
    const std::span<const std::uint8_t> request = stamped->request;
    // Every inner code except kSendFromAddress goes out under the hub's address.
    const bool fromHub = request[0] != mailslot::kSendFromAddress;
    const SendKind kind =
        request[0] == mailslot::kSendFrame || request[0] == mailslot::kSendFromAddress
            ? SendKind::kFrame
            : SendKind::kHousekeeping;
    // Marks the client as one that stamps its writes. The frame path uses this mark to tell such a
    // client about a refusal before the frame reaches it.
    client->stampsWrites.store(true, std::memory_order_relaxed);
    // Only frames are noted as writes. Housekeeping goes to the gate without an owner record.
    if (kind == SendKind::kFrame) {
        NoteWrite(client->token(), fromHub, request);
    }
    // A program that has not yet read the state told after its
    // registration stamps 0: asked in the epoch it registered in.
    const std::uint32_t epoch = stamped->epoch != 0
                                    ? stamped->epoch
                                    : client->registeredEpoch.load(std::memory_order_relaxed);
    // The epoch goes to the gate, which judges the request against the link epoch the client was
    // asking in.
    const GateAnswer answer = Transmit(request, fromHub, kind, epoch);
    // A refusal is answered only when the gate named a reason. Not sent with no reason means it
    // was held back for its limits.
    if (answer.sent || !answer.notSent) {
        return;  // sent, or refused for its limits (named on the console)
    }
    // The header supplies the DGN and source for the refusal record. When it cannot be decoded,
    // both are 0.
    const std::optional<rvc::TransmitRequest> header =
        fromHub ? mailslot::DecodeSendFrameHeader(request)
                : mailslot::DecodeSendFromAddressHeader(request);
    // The refusal is written back only to the asker, and the write waits at most controlWriteWait.
    client->Write(
        mailslot::EncodeSendRefused({.why = *answer.notSent,
                                     .state = answer.state,
                                     .dgn = header ? header->dgn : 0,
                                     .source = header ? header->source : std::uint8_t{0}}),
        options_.controlWriteWait);
}

// Noted before it goes out: a module may refuse it before the transmit call
// returns. One the gate then holds back can only make the hub less sure.
void RVCManager::NoteWrite(std::uint32_t token, bool fromHub,
                           std::span<const std::uint8_t> request) {
    // A request whose header does not decode is not noted at all.
    const std::optional<rvc::TransmitRequest> header =
        fromHub ? mailslot::DecodeSendFrameHeader(request)
                : mailslot::DecodeSendFromAddressHeader(request);
    if (header) {
        // The owner record keeps the sender's token, the DGN, the data and the monotonic time in
        // milliseconds.
        owners_.Sent(token, header->dgn, header->data, NowMs());
    }
}

std::uint64_t RVCManager::NowMs() const {
    // A clock given in Options replaces the system's, so tests can set the time the answer bound
    // runs on.
    return (options_.clock != nullptr ? *options_.clock : platform::SystemClock::Instance())
        .MonotonicMs();
}

void RVCManager::SendFromHub(std::span<const std::uint8_t> message) {
    // The hub's own transport answers go out as SendKind::kAnswer, under its own address.
    Transmit(message, true, SendKind::kAnswer);
}

void RVCManager::SendFromAddress(std::span<const std::uint8_t> message) {
    // The same kind of answer, sent under the address the message carries.
    Transmit(message, false, SendKind::kAnswer);
}

// ---- clients ----

void RVCManager::HandleRegister(std::span<const std::uint8_t> message) {
    // The name is checked before any slot is opened, and refused names get the same console line
    // whatever was wrong with them.
    const std::string name = mailslot::DecodeRegisterName(message);
    // The name becomes a socket path: only plain names get that far, and
    // never the hub's own slot (slot names ignore case), or records meant
    // for a module would come back as requests.
    if (!mailslot::IsValidClientName(name) ||
        qx::platform::ToLowerAscii(mailslot::ClientSlotName(name)) ==
            qx::platform::ToLowerAscii(options_.serverSlot)) {
        console_.Printf("RegisterClient refused: invalid client name\r\n");
        return;
    }
    // A flood that names the same slot again is refused before the hub
    // connects to it: its refusal was said when it began.
    const std::string slotKey = qx::platform::ToLowerAscii(mailslot::ClientSlotName(name));
    const auto now = std::chrono::steady_clock::now();
    // A slot that refused a connection with Full at time t is skipped quietly until t plus 1 s.
    if (SlotAtItsBound(slotKey) || (slotKey == unreachableSlot_ && now < unreachableUntil_)) {
        return;
    }
    // With a limit of 1024 descriptors and 980 open, 44 are free, and 44 is below the default
    // reserve of 64, so the registration is refused.
    if (const std::size_t free = FreeDescriptorsNow(); free < options_.descriptorReserve) {
        console_.Printf("RegisterClient %s refused: only %zu file descriptors left\r\n",
                        name.c_str(), free);
        return;
    }
    SlotError error = SlotError::None;
    std::unique_ptr<MailslotWriter> slot =
        MailslotWriter::Open(mailslot::ClientSlotName(name), &error);
    if (!slot) {
        // Only Full marks the slot unreachable. Other errors let the next request try again at
        // once.
        if (error == SlotError::Full) {
            // A slot that takes no connection costs each try its whole wait.
            unreachableSlot_ = slotKey;
            unreachableUntil_ = now + kUnreachableRetry;
        }
        console_.Printf("RegisterClient %s: %s\r\n", name.c_str(),
                        qx::platform::SlotErrorText(error));
        return;
    }
    // The new descriptor is counted by hand until the next recount in FreeDescriptorsNow.
    ++openDescriptors_;
    // When the reading process is unknown, process is 0. Such clients are neither counted per
    // process nor held to the bound.
    const int process = slot->ReaderProcess().value_or(0);
    std::shared_ptr<RVCClient> client;
    {
        std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
        if (table.owns_lock() && process != 0) {
            const auto held = clientsOfProcess_.find(process);
            // At its bound, the slot and process are remembered so that SlotAtItsBound can refuse
            // later requests before connecting. The opened writer is freed on return.
            if (held != clientsOfProcess_.end() && held->second >= options_.maxClientsPerProcess) {
                table.unlock();
                boundSlot_ = slotKey;
                boundProcess_ = process;
                // Only the first refusal in a run of refusals from one process is written. A
                // successful registration resets the run.
                if (process != lastRefusedProcess_) {
                    lastRefusedProcess_ = process;
                    console_.Printf(
                        "RegisterClient %s refused: process %d holds %zu registrations already "
                        "(said once for those that follow)\r\n",
                        name.c_str(), process, options_.maxClientsPerProcess);
                }
                return;
            }
        }
        // No id is taken unless the table is held, so a busy table and a full pool give the same
        // refusal.
        std::optional<std::uint16_t> id;
        if (table.owns_lock()) {
            id = ids_.Next();
        }
        if (!id) {
            // Stored first, answered only then: a client that could not be
            // stored never learns a token.
            console_.Printf("RegisterClient %s: client table busy or full, not registered\r\n",
                            name.c_str());
            return;
        }
        // The token is made under the table lock, and NextTokenLocked needs that lock to check the
        // table.
        client = std::make_shared<RVCClient>(name, *id, NextTokenLocked(), std::move(slot));
        client->process = process;
        lastRefusedProcess_ = 0;
        if (process != 0) {
            // The per-process count feeds the bound check above and SlotAtItsBound.
            // EraseClientLocked lowers it again.
            ++clientsOfProcess_[process];
        }
        clients_.emplace(*id, client);
    }
    // When ClientRegistered cannot be written, the client is taken out again. RemoveClient then
    // also tries to write ClientUnregistered before closing the slot.
    if (!client->Write(mailslot::EncodeClientRegistered(client->token()),
                       options_.controlWriteWait)) {
        RemoveClient(client->token());
        return;
    }
    // A module that registers while the hub sends nothing of its own learns
    // it at once. Under the state lock: a change told meanwhile comes after.
    std::lock_guard state(stateMutex_);
    // The epoch is read under stateMutex_, so it matches the state this client is told.
    // HandleSendInEpoch uses it when a request is stamped 0.
    client->registeredEpoch.store(announced_.epoch, std::memory_order_relaxed);
    // A state still equal to the default HubState is not written.
    if (announced_ != rvc::HubState{}) {
        client->Write(mailslot::EncodeHubState(announced_), options_.controlWriteWait);
    }
}

void RVCManager::SetMuteMode(Mute mode) {
    // The cast depends on the static_assert in the header, which keeps Mute and rvc::HubMute
    // equal.
    gate_.SetMute(static_cast<rvc::HubMute>(mode));
    AnnounceState();
}

void RVCManager::SetBusLink(rvc::HubLink link) {
    gate_.SetLink(link);
    // Also when unchanged: a change the busy table kept from the modules is
    // told on the next call.
    AnnounceState();
}

rvc::HubState RVCManager::StateNow() const {
    return gate_.State();
}

void RVCManager::AnnounceState() {
    std::lock_guard state(stateMutex_);
    // No client is written to when the state matches what was last announced.
    const rvc::HubState now = StateNow();
    if (now == announced_) {
        return;
    }
    std::vector<std::shared_ptr<RVCClient>> told;
    {
        // A busy table leaves announced_ unchanged, so the next call sees a difference and tries
        // again.
        std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
        if (!table.owns_lock()) {
            return;  // told on the next call
        }
        for (const auto& [id, client] : clients_) {
            told.push_back(client);
        }
    }
    // announced_ changes only after the clients have been gathered. The writes happen outside the
    // table lock but inside stateMutex_, so successive states reach each module in order.
    announced_ = now;
    const auto record = mailslot::EncodeHubState(now);
    for (const auto& client : told) {
        client->Write(record, options_.controlWriteWait);
    }
}

std::optional<std::uint16_t> IdPool::Next() {
    // 65536 tries cover the whole circle of the 16-bit counter. If every id from 1 to 65535 is in
    // use, nullopt is returned.
    for (unsigned tries = 0; tries < 65536; ++tries) {
        ++counter_;
        // The counter wraps from 65535 to 0, and 0 is skipped, so the id after 65535 is 1 when 1
        // is free.
        if (counter_ != 0 && !inUse_[counter_]) {
            inUse_[counter_] = true;
            return counter_;
        }
    }
    return std::nullopt;
}

std::uint32_t RVCManager::NextTokenLocked() {
    // Tokens are never 0 and never repeat within a run: a stale token from a
    // module that has gone can never reach a new one.
    do {
        // The 32-bit counter skips 0, and after a wrap it also skips any token a current client
        // still holds.
        ++tokenCounter_;
    } while (tokenCounter_ == 0 || FindClientLocked(tokenCounter_));
    return tokenCounter_;
}

std::shared_ptr<RVCClient> RVCManager::FindClientLocked(std::uint32_t token) const {
    // A linear walk over the table; the caller must hold the table lock.
    for (const auto& [id, client] : clients_) {
        if (client->token() == token) {
            return client;
        }
    }
    return nullptr;
}

std::shared_ptr<RVCClient> RVCManager::LockAndFind(std::unique_lock<TimedMutex>& table,
                                                   std::uint32_t token) {
    // The lock is moved into the caller's object, so it stays held after return for the caller's
    // work on the client.
    table = std::unique_lock<TimedMutex>(tableMutex_, kControlTableWait);
    return table.owns_lock() ? FindClientLocked(token) : nullptr;
}

std::shared_ptr<RVCClient> RVCManager::FindClient(std::uint32_t token) {
    std::unique_lock<TimedMutex> table;
    // The lock is released on return. The returned shared_ptr keeps the client alive while the
    // caller uses it.
    return LockAndFind(table, token);
}

void RVCManager::EraseClientLocked(const std::shared_ptr<RVCClient>& client) {
    // `removed` lets RemoveGoneClient skip a client that another path has already erased.
    client->removed = true;
    ids_.Release(client->id());
    // Every filter id is released here, but the filters stay in the client's maps. Callers take
    // them out under the same lock.
    for (const auto* map : {&client->rawFilters, &client->cookedFilters}) {
        for (const auto& [id, filter] : *map) {
            ids_.Release(id);
        }
    }
    clients_.erase(client->id());
    // No entry exists for process 0, so the find fails for those clients. Others are erased when
    // their count reaches 0.
    if (const auto held = clientsOfProcess_.find(client->process);
        held != clientsOfProcess_.end() && --held->second == 0) {
        clientsOfProcess_.erase(held);
    }
}

bool RVCManager::SlotAtItsBound(const std::string& slotKey) {
    // The string compare comes first, so most registrations never touch the table lock here.
    if (slotKey != boundSlot_) {
        return false;
    }
    std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
    if (!table.owns_lock()) {
        // A busy table answers false. HandleRegister then connects and checks the bound again
        // under the lock.
        return false;  // looked at again after the connection
    }
    const auto held = clientsOfProcess_.find(boundProcess_);
    if (held != clientsOfProcess_.end() && held->second >= options_.maxClientsPerProcess) {
        return true;
    }
    // Once the process is below its bound, the slot is forgotten, and its next request is not
    // refused here.
    boundSlot_.clear();
    return false;
}

std::size_t RVCManager::FreeDescriptorsNow() {
    const auto now = std::chrono::steady_clock::now();
    // A walk of every descriptor happens at most once a second. Registrations in between rely on
    // the count kept by hand.
    if (!countedAt_ || now - *countedAt_ >= kDescriptorRecount) {
        openDescriptors_ = qx::platform::OpenDescriptors();
        countedAt_ = now;
    }
    const std::size_t limit = qx::platform::DescriptorLimit();
    // 0 when the open count is at or above the limit, so the subtraction never wraps.
    return limit > openDescriptors_ ? limit - openDescriptors_ : 0;
}

void RVCManager::ReleaseFilterIdsLocked(const std::vector<std::unique_ptr<RVCFilter>>& filters) {
    for (const auto& filter : filters) {
        ids_.Release(filter->id());
    }
}

void RVCManager::RemoveClient(std::uint32_t token) {
    std::shared_ptr<RVCClient> client;
    std::vector<std::unique_ptr<RVCFilter>> filters;
    {
        std::unique_lock<TimedMutex> table;
        // The table lock is held until the client is erased and its filters are taken, and is
        // released before any write.
        client = LockAndFind(table, token);
        if (!client) {
            return;
        }
        EraseClientLocked(client);
        filters = client->TakeAllFilters();
    }
    // The order after the lock is ClientUnregistered, then each filter's removal notice, then the
    // close.
    client->Write(mailslot::EncodeClientUnregistered(), options_.controlWriteWait);
    for (const auto& filter : filters) {
        filter->WriteRemovedNotice();
    }
    client->Close();
}

bool RVCManager::DropAllClients() {
    ClientTable dropped;
    std::vector<std::vector<std::unique_ptr<RVCFilter>>> filters;
    {
        // The whole table is swapped out under one lock, and ids_.Clear frees every id at once.
        std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
        if (!table.owns_lock()) {
            return false;
        }
        dropped.swap(clients_);
        clientsOfProcess_.clear();
        for (auto& [id, client] : dropped) {
            client->removed = true;
            filters.push_back(client->TakeAllFilters());
        }
        ids_.Clear();
    }
    // `filters` was filled in the order `dropped` was walked under the lock, so k pairs each
    // client with its own filters.
    std::size_t k = 0;
    for (auto& [id, client] : dropped) {
        for (const auto& filter : filters[k++]) {
            filter->WriteRemovedNotice();
        }
        client->Close();
    }
    return true;
}

std::optional<std::vector<RVCManager::SlotDrops>> RVCManager::Drops() {
    std::vector<std::shared_ptr<RVCClient>> clients;
    {
        // Only the 5 ms frame-path wait, so the window's timer never waits longer than a frame
        // does.
        std::unique_lock<TimedMutex> table(tableMutex_, kFrameTableWait);
        if (!table.owns_lock()) {
            return std::nullopt;
        }
        for (const auto& [id, client] : clients_) {
            clients.push_back(client);
        }
    }
    // Each count waits only for its own slot, outside the table's lock.
    std::vector<SlotDrops> drops;
    for (const std::shared_ptr<RVCClient>& client : clients) {
        // drops() is read after the table lock is released.
        drops.push_back({client->token(), client->name(), client->program(), client->drops()});
    }
    return drops;
}

std::optional<std::size_t> RVCManager::ClientCount() {
    std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
    if (!table.owns_lock()) {
        return std::nullopt;
    }
    return clients_.size();
}

void RVCManager::RemoveGoneClient(const std::shared_ptr<RVCClient>& client) {
    {
        std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
        // `removed` stops a second erase when two paths find the same client gone, for example
        // RemoveGoneClients and HandleAddFilter.
        if (!table.owns_lock() || client->removed) {
            return;
        }
        EraseClientLocked(client);
        // The filters are taken out and freed, and no removal notices are written.
        client->TakeAllFilters();
    }
    console_.Printf("Client %s removed: its slot has gone\r\n", client->name().c_str());
    client->Close();
}

// ---- filters ----

void RVCManager::HandleAddFilter(const rvc::FilterRequest& request) {
    const std::uint8_t code = request.code;
    const std::uint32_t token = request.token;
    std::shared_ptr<RVCClient> client;
    {
        std::unique_lock<TimedMutex> table;
        client = LockAndFind(table, token);
        if (!client) {
            return;
        }
        // The filter id comes from the pool that also serves client ids. A full pool drops the
        // request without a reply.
        const std::optional<std::uint16_t> id = ids_.Next();
        if (!id) {
            return;
        }
        // Filters change under the table lock, so the frame path always walks
        // complete maps.
        switch (code) {
            case mailslot::kAddSAFilter:
                client->cookedFilters[*id] =
                    std::make_unique<RVCFilterSA>(*id, *client, request.address);
                break;
            case mailslot::kAddPGNFilter:
                client->cookedFilters[*id] =
                    std::make_unique<RVCFilterPGN>(*id, *client, request.dgn);
                break;
            case mailslot::kAddLegacyRawFilter:
                client->rawFilters[*id] =
                    std::make_unique<RVCFilterLegacyRaw>(*id, *client, request.address);
                break;
            // Dispatch passes only the four add codes, so this branch holds kAddRawFilter.
            default:
                client->rawFilters[*id] =
                    std::make_unique<RVCFilterRaw>(*id, *client, request.address);
                break;
        }
    }
    bool written = false;
    if (code == mailslot::kAddPGNFilter) {
        written = client->Write(mailslot::EncodePgnFilterReply(code, request.dgn),
                                options_.controlWriteWait);
    } else {
        written = client->Write(mailslot::EncodeAddressFilterReply(code, request.address),
                                options_.controlWriteWait);
    }
    // A client whose reply failed only because its slot has gone is removed. A reply that failed
    // for any other reason leaves the client and its new filter in place.
    if (!written && client->gone()) {
        RemoveGoneClient(client);
    }
}

void RVCManager::HandleRemoveFilters(const rvc::FilterRequest& request) {
    std::shared_ptr<RVCClient> client;
    std::vector<std::unique_ptr<RVCFilter>> removed;
    {
        std::unique_lock<TimedMutex> table;
        client = LockAndFind(table, request.token);
        if (!client) {
            return;
        }
        removed = client->TakeMatchingFilters(request);
        // The ids are released under the same lock that took the filters, and the notices are
        // written after it is released.
        ReleaseFilterIdsLocked(removed);
    }
    for (const auto& filter : removed) {
        filter->WriteRemovedNotice();
    }
    if (client->gone()) {
        RemoveGoneClient(client);
    }
}

void RVCManager::HandleScan(std::span<const std::uint8_t> message) {
    // Only a request whose token names a registered client can switch the network scan on or off.
    if (FindClient(*mailslot::DecodeToken(message))) {
        SetNetworkScan(message[0] == mailslot::kScanNetworkOn ? 1 : 0);
    }
}

// ---- the "slots" report ----

void RVCManager::Report() {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> active;
    std::uint32_t overruns = 0;
    // Counters and active addresses are copied under the intake lock and printed after it, so
    // console output never holds up the frame path.
    WithIntake([&] {
        overruns = overruns_;
        for (unsigned address = 0; address < stats_.size(); ++address) {
            if (stats_[address].active) {
                active.emplace_back(static_cast<std::uint8_t>(address),
                                    stats_[address].framesSinceStep);
            }
        }
    });
    console_.Printf("RVCManager    RVC overruns=%d \r\n", static_cast<int>(overruns));
    std::size_t printed = 0;
    for (const auto& [address, frames] : active) {
        console_.Printf("%02X:%d ", address, static_cast<int>(frames));
        // A line break follows each group of 8 entries, so the 9th address starts a second line.
        if (++printed % 8 == 0) {
            console_.Write("\n\r");
        }
    }
    // The texts are made under the table lock and sent after it, so a slow
    // console client never holds up frame delivery.
    std::string clients;
    {
        // When the table stays busy for 500 ms, the statistics are printed but the client lines
        // are left out.
        std::unique_lock<TimedMutex> table(tableMutex_, kControlTableWait);
        if (!table.owns_lock()) {
            return;
        }
        for (const auto& [id, client] : clients_) {
            clients += client->Report();
        }
    }
    if (!clients.empty()) {
        console_.Write(clients);
    }
}

}  // namespace qx::hub
