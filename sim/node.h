// Simulated RV-C nodes. `Node` carries what every node shares: its source
// address, requests addressed to it, long messages through the transport
// and (when asked) reassembly of long messages sent to it. A device-specific
// node derives from it (or from one of the small nodes below) and fills in
// OnRequest, OnMessage and OnTick; several nodes may share one address, as
// the parts of one device do in the ready-made vehicle.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/segment.h"
#include "sim/transport.h"

namespace qx::sim {

// Due once per period, the first time at once; period 0 is never due.
class Every {
  public:
    explicit Every(unsigned periodMs) : periodMs_(periodMs) {}
    void SetPeriodMs(unsigned ms) { periodMs_.store(ms); }
    unsigned periodMs() const { return periodMs_.load(); }
    bool Due(std::uint64_t nowMs);

  private:
    std::atomic<unsigned> periodMs_;
    std::optional<std::uint64_t> nextMs_;
};

class Node : public Endpoint {
  public:
    explicit Node(std::uint8_t address);
    ~Node() override;

    std::uint8_t address() const { return address_; }
    // Pause between the data packets of long messages (default 5 ms).
    void SetPacketGapMs(unsigned ms) { sender_.SetPacketGapMs(ms); }

    void OnFrame(const CanFrame& frame, std::uint64_t nowMs) final;
    void Tick(std::uint64_t nowMs) final;

  protected:
    // False while the node is off the bus (it neither hears nor ticks);
    // asked before every frame and tick.
    virtual bool Powered(std::uint64_t nowMs) {
        (void)nowMs;
        return true;
    }
    // Forgets queued long messages and transfers under way.
    void DropTransfers();
    // Every message this node sends passes here first (a model may change
    // what it reports); every frame it puts on the bus, transport packets
    // and clear-to-send included, passes Emits (false: the frame is lost).
    virtual void BeforeSending(Message& message) { (void)message; }
    virtual bool Emits(const CanFrame& frame) {
        (void)frame;
        return true;
    }

    // A request (DGN 0xEA00) for `dgn` to this node or to everyone.
    virtual void OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                           std::uint64_t nowMs);
    // Any other message to this node or to everyone: single frames as they
    // come, long ones once reassembled (with reassembly on).
    virtual void OnMessage(const Message& message, std::uint64_t nowMs);
    virtual void OnTick(std::uint64_t nowMs);

    // Up to 8 bytes go as one frame; longer messages wait their turn for
    // the transport: broadcast announce to the global address, otherwise
    // request-to-send to the destination. The source is this node's.
    void SendMessage(Message message, std::uint64_t nowMs);
    void EnableReassembly(std::uint8_t packetsPerCts = 0xFF);

  private:
    void Pump(std::uint64_t nowMs);
    void Put(const CanFrame& frame);

    const std::uint8_t address_;
    TransportSender sender_;
    std::unique_ptr<TransportReceiver> receiver_;
    std::deque<Message> outbox_;
};

// Answers requests for product identification (DGN 0xFEEB, a long message)
// and for address claim (DGN 0xEE00, its 64-bit NAME).
class IdentityNode : public Node {
  public:
    // `productId` is "Make*Model*Serial*Unit*".
    IdentityNode(std::uint8_t address, std::string productId, std::uint64_t name);
    ~IdentityNode() override;

    // Answer a request addressed to this node with request-to-send to the
    // requester instead of a broadcast announce.
    void SetDirectedAnswers(bool on) { directed_.store(on); }
    bool directedAnswers() const { return directed_.load(); }

    // A NAME in the shape the hub's own has: function field = the address.
    static std::uint64_t NameFor(std::uint8_t address);

  protected:
    void OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                   std::uint64_t nowMs) override;

  private:
    const std::string productId_;
    const std::uint64_t name_;
    std::atomic<bool> directed_{false};
};

// Sends DM-RV (DGN 0x1FECA) periodically and when asked: data byte 0 the
// status, byte 1 the default source address, the rest 0xFF.
class DmRvNode : public Node {
  public:
    static constexpr unsigned kRvcPeriodMs = 1000;
    // The slowest a node may send it unasked.
    static constexpr unsigned kRvcSlowestPeriodMs = 5000;
    static constexpr std::uint8_t kDefaultStatus = 0x05;

    explicit DmRvNode(std::uint8_t address) : DmRvNode(address, address) {}
    DmRvNode(std::uint8_t address, std::uint8_t defaultSourceAddress);
    ~DmRvNode() override;

    void SetStatus(std::uint8_t status) { status_.store(status); }
    std::uint8_t status() const { return status_.load(); }
    void SetPeriodMs(unsigned ms) { every_.SetPeriodMs(ms); }

    // The DM-RV message of a device in `status` at its default address.
    static Message Diagnostic(std::uint8_t status, std::uint8_t defaultSourceAddress);

  protected:
    void OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                   std::uint64_t nowMs) override;
    void OnTick(std::uint64_t nowMs) override;

  private:
    void SendDmRv(std::uint64_t nowMs);

    const std::uint8_t defaultSourceAddress_;
    std::atomic<std::uint8_t> status_{kDefaultStatus};
    Every every_{kRvcPeriodMs};
};

// An ordinary status message at a chosen rate.
class StatusSource : public Node {
  public:
    StatusSource(std::uint8_t address, std::uint32_t dgn, std::vector<std::uint8_t> data,
                 unsigned periodMs, std::uint8_t priority = 6);
    ~StatusSource() override;

    void SetData(std::vector<std::uint8_t> data);
    void SetPeriodMs(unsigned ms) { every_.SetPeriodMs(ms); }

  protected:
    void OnTick(std::uint64_t nowMs) override;

  private:
    const std::uint32_t dgn_;
    const std::uint8_t priority_;
    std::mutex mutex_;
    std::vector<std::uint8_t> data_;
    Every every_;
};

}  // namespace qx::sim
