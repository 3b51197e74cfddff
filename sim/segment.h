// A simulated CAN segment: 29-bit frames between attached endpoints
// (simulated nodes and adapter sides). Every frame reaches every endpoint
// but its sender. Frames are queued by Send and handed out on one delivery
// thread, so a node may answer from inside OnFrame without re-entering
// anybody; tests call Tick themselves, a demo or e2e run starts the runner.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace qx::sim {

struct CanFrame {
    std::uint32_t id = 0;  // 29-bit identifier
    std::uint8_t len = 0;  // 0 to 8
    std::array<std::uint8_t, 8> data{};

    static CanFrame Make(std::uint32_t id, std::initializer_list<std::uint8_t> bytes);
    static CanFrame Make(std::uint32_t id, const std::uint8_t* bytes, std::size_t size);

    // Only the bytes the frame holds count.
    bool operator==(const CanFrame& other) const;
};

class Segment;

class Endpoint {
  public:
    Endpoint() = default;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    // Detaches as a last resort; classes with their own state detach in
    // their own destructor, before that state goes.
    virtual ~Endpoint();

    // A frame another endpoint sent; on the delivery thread.
    virtual void OnFrame(const CanFrame& frame, std::uint64_t nowMs) = 0;
    // Each tick of the segment; on the delivery thread.
    virtual void Tick(std::uint64_t nowMs) { (void)nowMs; }

    bool attached() const { return segment_.load() != nullptr; }

  protected:
    // Puts a frame on the segment (dropped while detached). Any thread.
    void Send(const CanFrame& frame);
    void DetachFromSegment();

  private:
    friend class Segment;
    std::atomic<Segment*> segment_{nullptr};
};

class Segment {
  public:
    using Monitor = std::function<void(const CanFrame& frame, std::uint64_t nowMs)>;

    Segment() = default;
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
    ~Segment();  // stops the runner and detaches everyone

    // Not from inside OnFrame or Tick (the delivery thread holds the list).
    void Attach(Endpoint& endpoint);
    void Detach(Endpoint& endpoint);

    // A frame from outside every endpoint (a test, a bus tap): all get it.
    void Inject(const CanFrame& frame);

    // Sees every frame carried, on the delivery thread.
    void SetMonitor(Monitor monitor);

    // Delivers what is queued, ticks every endpoint, then delivers what the
    // ticks sent. Frames that keep answering each other are cut off after a
    // bound and go on at the next call.
    void Tick(std::uint64_t nowMs);
    // Delivers what is queued without ticking.
    void Deliver(std::uint64_t nowMs);

    // A real-time runner: delivers frames as they come and ticks every
    // `period`, with the monotonic clock in milliseconds as time.
    void Start(std::chrono::milliseconds period = std::chrono::milliseconds(5));
    void Stop();
    bool running() const;

    std::uint64_t framesCarried() const { return carried_.load(); }

    // The runner's time base, for callers that mix manual and real time.
    static std::uint64_t SteadyMs();

  private:
    friend class Endpoint;
    struct Pending {
        const Endpoint* from;
        CanFrame frame;
    };

    void Post(const Endpoint* from, const CanFrame& frame);
    void DeliverLocked(std::uint64_t nowMs);
    void Run(std::chrono::milliseconds period);

    // Guards the endpoint list and the monitor; held while delivering.
    std::mutex deliverMutex_;
    std::vector<Endpoint*> endpoints_;
    Monitor monitor_;

    mutable std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Pending> pending_;
    bool running_ = false;

    std::thread runner_;
    std::atomic<std::uint64_t> carried_{0};
};

}  // namespace qx::sim
