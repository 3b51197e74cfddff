// The tool's client side of the mailslot protocol: registers with the hub,
// keeps the connection state and token, reads the tool's slot, hands frame
// records to the parsers, sends queued filter requests, and writes the
// tool's frames while connected.
//
// The tick also looks, once a second, whether the hub that registered the
// tool still serves it: a tool whose hub has died says so instead of taking
// the silence for a quiet module.
//
// Threads: the framework worker thread runs the poll and the 25 ms tick on
// steady-clock deadlines (a late period is skipped, never bunched up).
// Between deadlines the worker waits on the tool's slot and takes in what
// arrives itself, so a record is read as it arrives at the cost of one
// wake-up, and an idle tool wakes only for its tick; the slot's own thread
// takes in only what comes while the worker is busy.
// Parsers run under the model lock, one tick or one record at a time.
// The destructor stops and joins the worker before anything is freed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/mailslot.h"
#include "rvc/mailslot_protocol.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/hub_client.h"
#include "toolkit/link/hub_watch.h"

namespace qx::toolkit {

struct ToolGlobals;
class QXParser;
class FrameRecord;

// One queued filter request. Kind 0 asks for a source-address filter on the
// address, kind 2 for a DGN filter, any other kind for a raw-record filter
// on the address.
struct HubRequest {
    std::uint8_t address = 0;
    std::uint32_t dgn = 0;
    std::int32_t kind = 0;
};

class HubConnection {
  public:
    enum State : int { kInitial = 0, kRegistered = 1, kConnected = 2, kClosed = 3, kFailed = 4 };

    // The receive buffer: the hub's largest record (1,793 bytes) fits.
    static constexpr std::size_t kReceiveBufferSize = 2000;

    struct Options {
        // Off in tests that drive Poll and OnTickTimer themselves.
        bool start_worker = true;
        std::chrono::milliseconds first_tick{250};
        std::chrono::milliseconds tick_period{25};
        // No record is read before first_poll; queued requests go out one
        // per poll_period.
        std::chrono::milliseconds first_poll{20};
        std::chrono::milliseconds poll_period{1};
    };

    // Opens the hub's slot, creates the tool's own ("<tag><ms>"), registers
    // and starts the worker. A slot that cannot be opened or created shows a
    // message box and leaves the connection failed; the tool runs on without
    // the hub.
    HubConnection(ToolGlobals& globals, std::string_view program_tag);
    HubConnection(ToolGlobals& globals, std::string_view program_tag, Options options);
    ~HubConnection();
    HubConnection(const HubConnection&) = delete;
    HubConnection& operator=(const HubConnection&) = delete;

    // Stops and joins the worker; idempotent. Nothing is polled or ticked after.
    void StopWorker();

    int state() const { return state_.load(); }
    std::uint32_t token() const { return token_.load(); }
    const std::string& module_name() const { return module_name_; }

    // Until called, frame records are read and dropped.
    void EnableDelivery() { delivery_enabled_.store(true); }

    void QueueRequest(const HubRequest& request);

    // Sends one frame through the hub client when connected; dropped
    // otherwise. Returns true when it was written.
    bool Send(const HubFrame& frame);
    // The same, for a frame the watched target answers (a setting it
    // reports back, an ask of its own protocol): written, it counts as
    // asking the target, so that its silence after it is evidence, unless
    // it is addressed to another node. A frame the target may leave
    // unanswered (a keep-alive, a command) goes through Send.
    bool SendAsk(const HubFrame& frame);

    // Asked about every frame before it is written; a frame it refuses is
    // dropped (a program keeps frames it must not send off the bus).
    using WriteFilter = std::function<bool(const HubFrame&)>;
    void SetWriteFilter(WriteFilter filter);
    // Sends the frames in order, `gap` apart, from the worker; each is
    // dropped unless the connection is up when its turn comes. An `owner`
    // (the item that sends them) has at most one set waiting: a new set
    // replaces what of its last one has not gone out, so a write that is
    // resent until confirmed never piles up. The queue holds at most
    // kPacedLimit frames; a set that does not fit is dropped, logged once.
    static constexpr std::size_t kPacedLimit = 256;
    // Frames the target answers (`asks`) count as SendAsk's do.
    bool SendPaced(std::vector<HeldFrame> frames, std::chrono::milliseconds gap,
                   const void* owner = nullptr, bool asks = false);
    // Withdraws what of `owner`'s frames has not gone out.
    void WithdrawPaced(const void* owner);
    // Sends the paced frames that are due at `now` (the worker calls it).
    void ServicePaced(std::chrono::steady_clock::time_point now);
    std::size_t paced_waiting() const;

    // Shutdown: asks the hub to unregister the tool (when it answered the
    // registration); the connection closes when the hub answers, or at the
    // first tick the hub client's close bound (HubClient::kCloseWaitMs) on
    // (the tool's clock) when it does not.
    void Unregister();

    // The tick: the parsers run once however late it comes (periods skipped
    // are not made up), and the close's wait ends by the clock.
    void OnTickTimer();
    // Reads and dispatches every waiting record, then sends at most one
    // queued request.
    void Poll();
    // Times the worker has woken (for tests: an idle tool wakes for its
    // ticks, not every poll period).
    std::uint64_t worker_passes() const { return worker_passes_.load(); }

    // The hub that registered the tool is gone: it has closed its end of
    // the tool's connection to its slot (it ended, however it ended), or a
    // write found that end closed. What sits at the slot's path does not
    // count (see HubWatch). Looked at every kHubLookMs (the globals' clock)
    // by the tick while registered or connected and not closing; once gone,
    // it stays gone.
    bool hub_gone() const { return hub_watch_.gone(); }
    // Looks at the hub's slot now, for a caller that cannot wait for the
    // tick's next look (a line the hub did not take is said at once); the
    // same look and rules as the tick's. Returns hub_gone(). Any thread.
    bool LookAtHubNow();

    // Watches the bus behind the hub for a program that listens to `target`
    // (none for 255): asks the hub for the messages every node sends
    // (kBusWatchDgns). What reaches the program only through them is
    // counted and never handed to the parsers, unless the program hears
    // every node anyway (`hears_every_node`).
    void WatchBus(std::uint8_t target, bool hears_every_node);
    // Running counts of what came from the bus: frames of the watched
    // target, its address claims (a restart), and frames of any other node.
    std::uint64_t target_frames() const { return target_frames_.load(); }
    std::uint64_t target_restarts() const { return target_restarts_.load(); }
    std::uint64_t other_frames() const { return other_frames_.load(); }
    // Requests (DGN EA00) written to the watched target, and the frames
    // written through SendAsk: what it must answer, so that its silence
    // after one is evidence.
    std::uint64_t target_polls() const { return target_polls_.load(); }

    // What the hub last told of the frames it is asked to send (not
    // connected, adapter lost, muted); nullopt until it told anything, as a
    // hub that never tells does (it takes them).
    std::optional<rvc::HubState> hub_state() const;
    // The hub's link epoch as it last told it (0 until told): a program
    // that sees it change ends what it had under way, however quickly the
    // hub's states changed in between.
    std::uint32_t hub_epoch() const { return hub_epoch_.load(); }

    int tick_counter() const { return tick_counter_.load(); }
    // Messages dropped because they were longer than the receive buffer.
    std::uint64_t oversize_drops() const { return oversize_drops_.load(); }

    // Parser registration (through QXParser::JoinHub and LeaveHub).
    void AddParser(QXParser* parser);
    void RemoveParser(QXParser* parser);
    std::vector<QXParser*> parsers() const;

    // The reading end of the tool's slot, for tests that inspect it.
    qx::platform::MailslotReader* own_slot() { return reader_.get(); }

  private:
    // The tool's end of the hub's slot, as the hub client writes it.
    class SlotTransport : public HubTransport {
      public:
        explicit SlotTransport(HubConnection& connection) : connection_(connection) {}
        bool Write(std::span<const std::uint8_t> message) override;
        // The worker reads the tool's slot itself.
        std::optional<std::vector<std::uint8_t>> Read() override { return std::nullopt; }

      private:
        HubConnection& connection_;
    };

    // `asked_in`: the epoch a held-back frame was asked in; none, now.
    bool SendFrame(const HubFrame& frame, bool asks,
                   std::optional<std::uint32_t> asked_in = std::nullopt);
    // A refusal of the hub's gate: said at once, once while its reason lasts.
    void SayRefused(const rvc::SendRefusal& refusal);
    // Whether `frames` from `owner` are the set whose rest still waits
    // (paced_mutex_ held).
    bool StillGoingOut(const void* owner, const std::vector<HeldFrame>& frames,
                       std::uint32_t epoch) const;
    void Dispatch(std::span<const std::uint8_t> message);
    void DeliverFrame(const FrameRecord& record);
    // The two halves of Poll.
    void ReadRecords();
    // False when no request was written.
    bool SendRequest();
    bool Reading() const;
    bool RequestWaiting() const;
    // Wakes the worker to look at its queues again.
    void WakeWorker();
    // Counts a frame for the bus watch; false when it came only for the
    // watch and is not handed on.
    bool Count(const FrameRecord& record);
    void WorkerLoop();
    // Closes the connection once the close's wait has run out.
    void EndCloseWait();
    // The tick's look at the hub, when one is due.
    void WatchHub();
    // Whether the hub is still looked at: registered or connected, not
    // closing, not yet found gone.
    bool Watching() const;

    ToolGlobals& globals_;
    Options options_;
    std::atomic<int> state_{kInitial};
    std::atomic<std::uint32_t> token_{0};
    std::atomic<bool> delivery_enabled_{false};
    std::string module_name_;
    std::unique_ptr<qx::platform::MailslotWriter> writer_;
    std::unique_ptr<qx::platform::MailslotReader> reader_;
    // Follows the hub that took the registration.
    HubWatch hub_watch_;
    std::atomic<bool> closing_{false};

    mutable std::mutex requests_mutex_;
    std::vector<HubRequest> requests_;

    // Walked and changed only under the model lock.
    std::vector<QXParser*> parsers_;

    // The bus watch: set once, read by the worker.
    std::atomic<std::uint8_t> watched_target_{0xFF};
    std::atomic<bool> deliver_every_node_{true};
    std::atomic<std::uint64_t> target_frames_{0};
    std::atomic<std::uint64_t> target_restarts_{0};
    std::atomic<std::uint64_t> other_frames_{0};
    std::atomic<std::uint64_t> target_polls_{0};

    // The last HubStateRecord: kNoHubState, else link * 16 + mute.
    static constexpr int kNoHubState = -1;
    std::atomic<int> hub_state_{kNoHubState};
    std::atomic<std::uint32_t> hub_epoch_{0};

    std::atomic<int> tick_counter_{0};
    // The one hub client: every call under client_mutex_ (the window's
    // thread writes and closes, the worker reads and asks filters).
    std::mutex client_mutex_;
    SlotTransport transport_{*this};
    HubClient client_{transport_};
    // The reason of the last refusal said; cleared when the hub sends again.
    std::string refused_said_;
    std::atomic<std::uint64_t> oversize_drops_{0};

    mutable std::mutex paced_mutex_;
    std::mutex filter_mutex_;
    WriteFilter filter_;
    struct PacedFrame {
        HeldFrame frame;
        std::chrono::milliseconds gap;
        const void* owner;
        bool asks;
        std::uint32_t epoch;  // the hub's epoch when the set was asked
    };
    std::deque<PacedFrame> paced_;
    bool paced_full_logged_ = false;
    std::chrono::steady_clock::time_point paced_next_{};

    std::mutex worker_mutex_;
    std::condition_variable worker_wake_;
    bool stop_ = false;
    bool woken_ = false;  // under worker_mutex_
    std::atomic<std::uint64_t> worker_passes_{0};
    std::thread worker_;
};

}  // namespace qx::toolkit
