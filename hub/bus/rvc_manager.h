// RVCManager: the hub's bus service. It owns the server mailslot that the
// modules write their requests into and the table of registered modules
// with their filters; every received frame enters here, is counted, runs
// through transport reassembly and the hub's own answers as node 249, and
// reaches the modules' filters, the script variables and the device list.
//
// Locks, outermost first:
//  - the intake lock: the whole frame path (statistics, input ring,
//    transport slots, the device list and script sinks). Frames the hub
//    transmits from inside the frame path echo back on the same thread;
//    those are queued and processed right after the frame that caused them,
//    so records keep cause-before-effect order and no walk is re-entered.
//  - the client-table lock: the table and every client's filter maps;
//    waited for at most 5 ms on the frame path and 500 ms elsewhere.
//  - each client's slot lock (writes and close), and the console's lock.
// Transmitting takes the conduit's transmit lock below the intake lock; the
// echo re-enters intake only after that lock is released.
//
// Teardown, in this order: StopPoll; stop every frame source (conduit
// reader threads, the relay); SetTransmit(nullptr) and free the transmit
// path and conduits; detach the device list and script sinks; then free
// the manager, which drops the remaining clients.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "hub/bus/console_output.h"
#include "hub/bus/hub_interfaces.h"
#include "hub/bus/rvc_client.h"
#include "hub/bus/send_gate.h"
#include "hub/bus/write_owners.h"
#include "platform/clock.h"
#include "platform/mailslot.h"
#include "platform/settings.h"
#include "platform/sync.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

// Frame counts of one source address (or of all, the totals record, which
// uses neither the 10-step sum nor the active flag).
struct AddressStats {
    std::uint32_t framesSinceStep = 0;
    std::uint32_t framesLastStep = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t sumLast5 = 0;
    std::uint32_t sumLast10 = 0;
    std::uint32_t rate = 0;  // frames per step over 5 steps, rounded half up
    std::array<std::uint32_t, 5> history5{};
    std::array<std::uint32_t, 10> history10{};
    std::uint8_t active = 0;  // at least 2 frames in the last 10 steps
};

// The mutex of the frame path. It knows its owner so that a frame arriving
// on the thread that already processes one (the echo of an answer) can be
// queued instead of deadlocking.
class IntakeMutex {
  public:
    void lock();
    void unlock();
    bool HeldByCurrentThread() const;

  private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

// Ids for clients and filters: one 16-bit counter for both, as the console
// report shows them. Ids still in use are skipped when the counter wraps,
// and 0 is never handed out.
class IdPool {
  public:
    // nullopt when every id is in use.
    std::optional<std::uint16_t> Next();
    void Release(std::uint16_t id) { inUse_[id] = false; }
    void Clear() { inUse_.reset(); }

  private:
    std::uint16_t counter_ = 0;
    std::bitset<65536> inUse_;
};

// What the hub puts on the bus (the main window's Mute Mode menu).
enum class Mute : int {
    kTransmitNormally = 0,
    kHousekeepingOnly = 1,  // the modules' housekeeping frames and the hub's own answers
    kTransmitNothing = 2,
};
// Modules are told the mode in these values.
static_assert(static_cast<int>(Mute::kHousekeepingOnly) ==
                  static_cast<int>(rvc::HubMute::kHousekeepingOnly) &&
              static_cast<int>(Mute::kTransmitNothing) ==
                  static_cast<int>(rvc::HubMute::kTransmitNothing));

class RVCManager : public FrameIntake {
  public:
    static constexpr std::size_t kRingSize = 1024;  // holds at most 1,023 records
    static constexpr std::size_t kRecentSize = 128;
    static constexpr std::size_t kTransportSlots = 50;
    static constexpr std::chrono::milliseconds kFrameTableWait{5};
    static constexpr std::chrono::milliseconds kControlTableWait{500};

    struct Options {
        std::string serverSlot = std::string(mailslot::kServerSlotName);
        bool startPoll = true;  // tests may run PollMailslot themselves
        // The poll thread's first poll; after it, the thread waits on the
        // server slot and polls as each request arrives, and at least
        // every kLivenessPeriod for its upkeep.
        std::chrono::milliseconds firstPoll{1000};
        // Bound on a record write to a module on the frame path. The writes
        // happen under the intake and table locks, so a module that does not
        // read loses records at once (counted) instead of stalling the bus.
        std::chrono::milliseconds frameWriteWait{0};
        // A registration that would leave fewer free descriptors than this
        // is refused: the hub needs some for its adapters, files and the
        // modules already served.
        std::size_t descriptorReserve = 64;
        // How many registrations one process may hold: a program registers
        // once or twice, and one that registers without end must not take
        // the table, the descriptors or the poll's time from the others.
        std::size_t maxClientsPerProcess = 32;
        // Bound on answers to a module's own requests.
        std::chrono::milliseconds controlWriteWait{qx::platform::MailslotWriter::kDefaultWriteWait};
        // The clock the writes' answer bound runs on; null: the system's.
        const qx::platform::Clock* clock = nullptr;
    };

    RVCManager(qx::platform::SettingsStore& settings, ConsoleOutput& console);
    RVCManager(qx::platform::SettingsStore& settings, ConsoleOutput& console, Options options);
    // Stops the poll (waiting for one in progress), then drops every client:
    // each filter writes its removal notice, no ClientUnregistered is sent.
    // Every thread that feeds frames must have stopped before.
    ~RVCManager() override;

    RVCManager(const RVCManager&) = delete;
    RVCManager& operator=(const RVCManager&) = delete;

    // ---- wiring ----
    // Set once the transmit path exists; cleared only after StopPoll and
    // after every frame source has stopped.
    void SetTransmit(HubTransmit* transmit);
    void SetDeviceList(DeviceListSink* deviceList);
    void AddScriptSink(CookedFrameSink* sink);
    void RemoveScriptSink(CookedFrameSink* sink);

    // ---- mailslot server ----
    // Reads and dispatches every waiting request. Polls never overlap.
    void PollMailslot();
    // Ends the poll thread and waits for a poll in progress.
    void StopPoll();
    // Polls the poll thread has made: with no request arriving, a few a
    // second (for tests).
    std::uint64_t pollPasses() const { return pollPasses_.load(std::memory_order_relaxed); }
    // The client holding that token, or null (also when the table stays busy
    // for 500 ms).
    std::shared_ptr<RVCClient> FindClient(std::uint32_t token);
    // As for UnregisterClient: ClientUnregistered, then each filter's removal
    // notice, then the slot is closed.
    void RemoveClient(std::uint32_t token);
    // Drops every client without ClientUnregistered (each filter still writes
    // its notice). False when the table stayed busy for 500 ms.
    bool DropAllClients();
    // nullopt when the table stays busy for 500 ms: busy is not "none".
    std::optional<std::size_t> ClientCount();
    // True also when the table is busy, so callers never skip stopping the
    // programs they started on a busy table.
    bool HasClients() {
        const std::optional<std::size_t> count = ClientCount();
        return !count || *count > 0;
    }
    // The "slots" console report.
    virtual void Report();
    // Each registered module's records dropped at its full slot, for the
    // window's timer: it waits only as long as the frame path does, and a
    // busy table gives nullopt.
    struct SlotDrops {
        std::uint32_t token = 0;
        std::string slot;     // the slot's name
        std::string program;  // the program reading it, or empty
        std::uint64_t drops = 0;
    };
    std::optional<std::vector<SlotDrops>> Drops();
    // Why the server slot could not be made; empty when the hub serves.
    const std::string& serverSlotProblem() const { return serverSlotProblem_; }
    // Removes every client whose module has closed its slot (its program
    // ended), whether or not anything was written to it. The poll does
    // this every kLivenessPeriod.
    void RemoveGoneClients();
    static constexpr std::chrono::milliseconds kLivenessPeriod{500};

    // Whether modules started now can open the server slot. While the hub
    // runs, a cleaner of temporary files may remove its socket file or
    // folder, or someone may open the folder to others: the slot still
    // serves the modules that are connected, but no new one finds it.
    struct ServerSlotHealth {
        std::string path;          // the slot's socket file
        std::string trouble;       // empty while modules can open the slot
        std::string remedy;        // what mends the trouble; may be empty
        std::uint32_t remade = 0;  // times the slot was made again after a removal
        bool operator==(const ServerSlotHealth&) const = default;
    };
    // Any thread.
    ServerSlotHealth serverSlotHealth() const;
    // Looks at the server slot's path (MailslotReader::KeepInPlace): a
    // removed socket file or folder is made again; anything that makes it
    // unsafe is kept as the trouble, and left alone, until it is mended. Each
    // change goes to the console. The poll does this every kSlotCheckPeriod.
    void KeepServerSlot();
    static constexpr std::chrono::milliseconds kSlotCheckPeriod{1000};

    // ---- intake ----
    using FrameIntake::InputFrame;
    void InputFrame(const rvc::RawFrameRecord& record,
                    std::span<const std::uint8_t> payload) override;
    // One complete message to the cooked filters, the script sinks and the
    // device list (simulated receptions, script injections).
    void DistributeCooked(const rvc::CookedFrameRecord& record);
    // While the hold is set, frames wait in the input ring; DrainInput
    // processes them in arrival order and clears the hold in one step.
    void SetInputHold();
    void DrainInput();
    bool inputHold() const { return inputHold_.load(std::memory_order_relaxed); }
    void UpdateStatistics();
    void ResetTables();
    // The hub's own node and device records into the device list, under the
    // intake lock like every other change to it (the conduits call this when
    // their adapter opens).
    void InjectHubRecords();
    // Runs `work` under the intake lock (the device list's ageing and the
    // windows' snapshots use this); frames queued meanwhile follow it.
    template <class Work>
    void WithIntake(Work&& work);

    // ---- snapshots for the windows ----
    AddressStats Stats(std::uint8_t address);
    AddressStats Totals();
    bool IsActive(std::uint8_t address);
    // Source addresses of the frames since the last call (at most 127).
    std::vector<std::uint8_t> TakeRecentAddresses();

    // ---- state shared with the main window's timer ----
    Mute MuteMode() const { return static_cast<Mute>(gate_.State().mute); }
    // Each change is told to every module (a HubStateRecord).
    void SetMuteMode(Mute mode);
    // How the hub is on the bus now (the main window's timer follows the
    // current conduit); each change is told to every module.
    void SetBusLink(rvc::HubLink link);
    rvc::HubLink BusLink() const { return gate_.State().link; }
    // The gate every frame passes on its way to the bus; its state, with
    // the link epoch, is what the modules are told.
    SendGate& gate() { return gate_; }
    // Tells every module the state when it differs from what they were
    // told last (a new epoch the transmit path started included).
    void AnnounceState();
    int NetworkScan() const { return networkScan_.load(std::memory_order_relaxed); }
    void SetNetworkScan(int scan) { networkScan_.store(scan, std::memory_order_relaxed); }
    std::uint8_t NodePollCursor() const { return nodePollCursor_.load(std::memory_order_relaxed); }
    void SetNodePollCursor(std::uint8_t c) { nodePollCursor_.store(c, std::memory_order_relaxed); }
    std::uint8_t DmCountdown() const { return dmCountdown_.load(std::memory_order_relaxed); }
    void SetDmCountdown(std::uint8_t c) { dmCountdown_.store(c, std::memory_order_relaxed); }
    qx::platform::RegistryDword& showPhantoms() { return showPhantoms_; }
    qx::platform::RegistryDword& supportLegacyDM1() { return supportLegacyDM1_; }

  protected:
    // For tests that need the table held busy.
    platform::TimedMutex& clientTableMutex() { return tableMutex_; }

  private:
    struct PendingFrame {
        rvc::RawFrameRecord record;
        std::vector<std::uint8_t> payload;  // only for long echoes
    };
    struct TransportSlot {
        rvc::CookedFrameRecord message;
        bool active = false;
        std::uint8_t destination = 0;
        std::uint16_t received = 0;
        std::uint8_t expected = 0;
        std::bitset<256> seen;  // sequence numbers already stored
    };
    using ClientTable = std::map<std::uint16_t, std::shared_ptr<RVCClient>>;

    // Mailslot side.
    void Dispatch(std::span<const std::uint8_t> message);
    void HandleRegister(std::span<const std::uint8_t> message);
    void HandleAddFilter(const rvc::FilterRequest& request);
    void HandleRemoveFilters(const rvc::FilterRequest& request);
    void HandleScan(std::span<const std::uint8_t> message);
    GateAnswer Transmit(std::span<const std::uint8_t> message, bool fromHub, SendKind kind,
                        std::optional<std::uint32_t> epoch = std::nullopt);
    std::shared_ptr<RVCClient> FindClientLocked(std::uint32_t token) const;
    // Takes the table lock with the control-path wait and finds the client;
    // null when either fails.
    std::shared_ptr<RVCClient> LockAndFind(std::unique_lock<platform::TimedMutex>& table,
                                           std::uint32_t token);
    std::uint32_t NextTokenLocked();
    // Takes the client out of the table; its ids are free again.
    void EraseClientLocked(const std::shared_ptr<RVCClient>& client);
    void ReleaseFilterIdsLocked(const std::vector<std::unique_ptr<RVCFilter>>& filters);
    // Closes a client whose reader has gone.
    void RemoveGoneClient(const std::shared_ptr<RVCClient>& client);
    // KeepServerSlot under pollMutex_.
    void KeepServerSlotLocked();
    // Each writer the server slot refused, once on the console.
    void LogRefusedWriters();
    // The state as modules are told it.
    rvc::HubState StateNow() const;
    // A send request stamped with its asker and epoch: a refusal is
    // answered to the asker.
    void HandleSendInEpoch(std::span<const std::uint8_t> message);

    // Intake, all under the intake lock.
    void AcceptLocked(const rvc::RawFrameRecord& record, std::span<const std::uint8_t> payload);
    void DrainPendingLocked();
    void ProcessFrameLocked(const rvc::RawFrameRecord& record,
                            std::span<const std::uint8_t> payload);
    // `writers`: whose writes the frame, a refusal, can answer; each
    // client that stamps its writes is told before the frame reaches it.
    void DeliverRawLocked(const rvc::RawFrameRecord& record,
                          const std::optional<WriteOwners::Writers>& writers);
    void DistributeCookedLocked(const rvc::CookedFrameRecord& record,
                                const std::optional<WriteOwners::Writers>& writers = std::nullopt);
    // Whose writes the frame can answer: for a refusal addressed to the
    // hub's address (or to every node) only.
    std::optional<WriteOwners::Writers> RefusalWritersLocked(const rvc::CookedFrameRecord& frame);
    // The hub's word to `client` on the refusal about to reach it.
    void TellOwner(RVCClient& client, const rvc::CookedFrameRecord& frame,
                   const std::optional<WriteOwners::Writers>& writers);
    // A module's write on its way to the gate, remembered under its sender.
    void NoteWrite(std::uint32_t token, bool fromHub, std::span<const std::uint8_t> request);
    std::uint64_t NowMs() const;
    // Visits every client under the table lock (frame-path wait), then
    // removes and closes the clients whose slot has gone.
    template <class Visit>
    void WalkClients(Visit&& visit);

    // Transport reassembly and the hub's own answers (under the intake lock).
    void HandleTransportLocked(const rvc::CookedFrameRecord& frame);
    void HandleConnectionLocked(const rvc::CookedFrameRecord& frame);
    void HandleDataLocked(const rvc::CookedFrameRecord& frame);
    void AnswerRequestLocked(const rvc::CookedFrameRecord& frame);
    TransportSlot* FindSlotLocked(std::uint8_t source, std::uint8_t destination);
    void SendFromHub(std::span<const std::uint8_t> message);
    void SendFromAddress(std::span<const std::uint8_t> message);

    ConsoleOutput& console_;
    const Options options_;

    qx::platform::RegistryDword showPhantoms_;
    qx::platform::RegistryDword supportLegacyDM1_;
    SendGate gate_;
    WriteOwners owners_;
    // Held while the state is told, so that modules learn the changes in
    // their order; taken before the table lock, never inside it.
    std::mutex stateMutex_;
    rvc::HubState announced_;  // under stateMutex_
    std::atomic<int> networkScan_{1};
    std::atomic<std::uint8_t> nodePollCursor_{0};
    std::atomic<std::uint8_t> dmCountdown_{5};

    std::atomic<HubTransmit*> transmit_{nullptr};

    // Client table.
    platform::TimedMutex tableMutex_;
    ClientTable clients_;
    std::map<int, std::size_t> clientsOfProcess_;  // under tableMutex_, by RVCClient::process
    IdPool ids_;
    std::uint32_t tokenCounter_ = 0;

    // The free descriptors a registration may take, from a count of the open
    // ones made at most every kDescriptorRecount and the registrations made
    // since: a walk of every descriptor per registration would cost a flood
    // the square of its size. Poll only.
    std::size_t FreeDescriptorsNow();
    static constexpr std::chrono::seconds kDescriptorRecount{1};
    std::size_t openDescriptors_ = 0;                                 // poll only
    std::optional<std::chrono::steady_clock::time_point> countedAt_;  // poll only
    int lastRefusedProcess_ = 0;  // poll only: a refusal is said once for a run of them
    // The slot of the last process refused at its bound (lower case), poll
    // only: true while that process still holds its bound.
    bool SlotAtItsBound(const std::string& slotKey);
    std::string boundSlot_;
    int boundProcess_ = 0;
    // A slot that took no connection is not tried again for a while.
    static constexpr std::chrono::seconds kUnreachableRetry{1};
    std::string unreachableSlot_;                             // poll only
    std::chrono::steady_clock::time_point unreachableUntil_;  // poll only

    // Server slot and poll.
    std::unique_ptr<qx::platform::MailslotReader> server_;
    std::string serverSlotProblem_;
    std::mutex pollMutex_;
    std::chrono::steady_clock::time_point nextLivenessCheck_{};  // under pollMutex_
    std::chrono::steady_clock::time_point nextSlotCheck_{};      // under pollMutex_
    mutable std::mutex slotHealthMutex_;
    ServerSlotHealth slotHealth_;  // under slotHealthMutex_
    std::atomic<bool> stopping_{false};
    // The poll thread: waits on the server slot between polls, and on
    // pollWake_ before the first one.
    void PollLoop();
    std::mutex pollWakeMutex_;
    std::condition_variable pollWake_;
    std::mutex pollJoinMutex_;
    std::thread pollThread_;
    std::atomic<std::uint64_t> pollPasses_{0};

    // Frame path, under intake_.
    IntakeMutex intake_;
    std::deque<PendingFrame> pending_;
    DeviceListSink* deviceList_ = nullptr;
    std::vector<CookedFrameSink*> scriptSinks_;
    std::array<AddressStats, 256> stats_{};
    AddressStats totals_{};
    std::uint8_t index5_ = 0;
    std::uint8_t index10_ = 0;
    std::array<std::uint8_t, kRecentSize> recent_{};
    std::size_t recentWrite_ = 0;
    std::size_t recentRead_ = 0;
    std::atomic<bool> inputHold_{false};
    std::uint32_t overruns_ = 0;
    std::vector<PendingFrame> ring_;
    std::size_t ringRead_ = 0;
    std::size_t ringWrite_ = 0;
    std::array<TransportSlot, kTransportSlots> slots_;
    std::uint8_t slotCursor_ = 0;
};

template <class Work>
void RVCManager::WithIntake(Work&& work) {
    if (intake_.HeldByCurrentThread()) {
        work();
        return;
    }
    std::lock_guard<IntakeMutex> lock(intake_);
    work();
    DrainPendingLocked();
}

}  // namespace qx::hub
