/*
 * Queues frames from endpoints and hands them out under deliverMutex_. This happens on whichever
 * thread calls Tick or Deliver, or on the runner thread that Start launches. Post takes only
 * queueMutex_, so an endpoint can Send from inside OnFrame. DeliverLocked swaps the queue out and
 * gives each frame to the monitor and to every endpoint except its sender. Each Endpoint holds an
 * atomic pointer to its segment, which Attach, Detach and the destructor set, so Send drops frames
 * once the endpoint is detached. deliverMutex_ is always taken before queueMutex_, never the other
 * way round, and Run releases queueMutex_ before it calls Tick.
 */
#include "sim/segment.h"

#include <algorithm>
#include <cstring>

#include "rvc/j1939.h"

namespace qx::sim {

namespace {
// How many rounds one Tick delivers before it leaves the rest for the next:
// two nodes answering each other for ever must not hold the runner.
constexpr int kMaxRoundsPerTick = 64;
}  // namespace

CanFrame CanFrame::Make(std::uint32_t id, std::initializer_list<std::uint8_t> bytes) {
    return Make(id, bytes.begin(), bytes.size());
}

CanFrame CanFrame::Make(std::uint32_t id, const std::uint8_t* bytes, std::size_t size) {
    CanFrame frame;
    frame.id = j1939::IdentifierIn(id);
    // Size 12 gives len 8, and only the first 8 bytes are copied. Bytes past len stay zero from
    // data{}.
    frame.len = static_cast<std::uint8_t>(std::min<std::size_t>(size, 8));
    // Skips memcpy when there is nothing to copy, since an empty vector's data() may be null.
    if (frame.len > 0) {
        std::memcpy(frame.data.data(), bytes, frame.len);
    }
    return frame;
}

bool CanFrame::operator==(const CanFrame& other) const {
    // Bytes past len are ignored, so two frames that differ only in unused bytes compare equal.
    return id == other.id && len == other.len &&
           std::equal(data.begin(), data.begin() + len, other.data.begin());
}

Endpoint::~Endpoint() {
    DetachFromSegment();
}

void Endpoint::Send(const CanFrame& frame) {
    if (Segment* segment = segment_.load()) {
        segment->Post(this, frame);
    }
}

void Endpoint::DetachFromSegment() {
    if (Segment* segment = segment_.load()) {
        segment->Detach(*this);
    }
}

// Stop runs first so no delivery is under way. Clearing each endpoint's pointer then makes later
// Sends drop, and it stops endpoint destructors from detaching from a dead segment.
Segment::~Segment() {
    Stop();
    std::lock_guard lock(deliverMutex_);
    for (Endpoint* endpoint : endpoints_) {
        endpoint->segment_.store(nullptr);
    }
    endpoints_.clear();
}

void Segment::Attach(Endpoint& endpoint) {
    std::lock_guard lock(deliverMutex_);
    // A second Attach of the same endpoint is ignored; otherwise it would get every frame twice.
    if (std::find(endpoints_.begin(), endpoints_.end(), &endpoint) == endpoints_.end()) {
        endpoints_.push_back(&endpoint);
        endpoint.segment_.store(this);
    }
}

void Segment::Detach(Endpoint& endpoint) {
    std::lock_guard lock(deliverMutex_);
    endpoints_.erase(std::remove(endpoints_.begin(), endpoints_.end(), &endpoint),
                     endpoints_.end());
    endpoint.segment_.store(nullptr);
    // Its queued frames still go out, but the pointer may be reused by a
    // new endpoint that must not be taken for their sender.
    std::lock_guard queueLock(queueMutex_);
    for (Pending& pending : pending_) {
        if (pending.from == &endpoint) {
            pending.from = nullptr;
        }
    }
}

void Segment::Inject(const CanFrame& frame) {
    Post(nullptr, frame);
}

void Segment::SetMonitor(Monitor monitor) {
    std::lock_guard lock(deliverMutex_);
    monitor_ = std::move(monitor);
}

// Takes only queueMutex_, so it works from inside OnFrame while the delivery thread holds
// deliverMutex_.
void Segment::Post(const Endpoint* from, const CanFrame& frame) {
    {
        std::lock_guard lock(queueMutex_);
        pending_.push_back({from, frame});
    }
    queueChanged_.notify_one();
}

void Segment::DeliverLocked(std::uint64_t nowMs) {
    // Each round takes the whole queue, and frames sent during a round arrive in the next one.
    // After 64 rounds the rest stays queued for the next Tick or Deliver.
    for (int round = 0; round < kMaxRoundsPerTick; ++round) {
        std::deque<Pending> batch;
        {
            std::lock_guard lock(queueMutex_);
            // The batch is swapped out under the lock and delivered without it, so Sends from
            // OnFrame go into the fresh queue.
            batch.swap(pending_);
        }
        if (batch.empty()) {
            return;
        }
        for (const Pending& pending : batch) {
            carried_.fetch_add(1);
            if (monitor_) {
                monitor_(pending.frame, nowMs);
            }
            for (Endpoint* endpoint : endpoints_) {
                if (endpoint != pending.from) {
                    endpoint->OnFrame(pending.frame, nowMs);
                }
            }
        }
    }
}

void Segment::Deliver(std::uint64_t nowMs) {
    std::lock_guard lock(deliverMutex_);
    DeliverLocked(nowMs);
}

// The second pass delivers, in this same call, what endpoints sent from their Tick.
void Segment::Tick(std::uint64_t nowMs) {
    std::lock_guard lock(deliverMutex_);
    DeliverLocked(nowMs);
    for (Endpoint* endpoint : endpoints_) {
        endpoint->Tick(nowMs);
    }
    DeliverLocked(nowMs);
}

std::uint64_t Segment::SteadyMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Segment::Start(std::chrono::milliseconds period) {
    std::lock_guard lock(queueMutex_);
    if (running_) {
        return;
    }
    running_ = true;
    runner_ = std::thread([this, period] { Run(period); });
}

// running_ is cleared under the lock and then notify_all wakes a waiting runner. join waits for
// the runner's current Tick to finish.
void Segment::Stop() {
    {
        std::lock_guard lock(queueMutex_);
        running_ = false;
    }
    queueChanged_.notify_all();
    if (runner_.joinable()) {
        runner_.join();
    }
}

bool Segment::running() const {
    std::lock_guard lock(queueMutex_);
    return running_;
}

// Each pass does one thing: a due tick first, otherwise the queued frames, otherwise a sleep until
// the next tick or until a Post or Stop.
void Segment::Run(std::chrono::milliseconds period) {
    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now();
    std::unique_lock lock(queueMutex_);
    while (running_) {
        if (Clock::now() >= nextTick) {
            lock.unlock();
            Tick(SteadyMs());
            lock.lock();
            nextTick += period;
            // With a 5 ms period and a 20 ms Tick, nextTick lands 15 ms behind. It is reset to now
            // + 5 instead of running four ticks back to back.
            if (nextTick < Clock::now()) {
                nextTick = Clock::now() + period;  // fell behind: don't burst
            }
        } else if (!pending_.empty()) {
            lock.unlock();
            Deliver(SteadyMs());
            lock.lock();
        } else {
            queueChanged_.wait_until(lock, nextTick,
                                     [this] { return !running_ || !pending_.empty(); });
        }
    }
}

}  // namespace qx::sim
