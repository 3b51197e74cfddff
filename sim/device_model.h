// The base of every simulated device a module program talks to: one node
// that identifies itself the way the hub expects (product identification,
// address claim, DM-RV with its default source address), hooks for what a
// particular device does with requests, commands and time, a record of
// everything it was sent, and the ways a device misbehaves on a real bus
// (it goes silent, it reboots).
//
// Threads: the hooks run on the segment's delivery thread with the model's
// lock held; the public calls take the same lock, so a test thread may look
// at or change a model while the segment runs. Derived models keep their
// state under that lock too: take Lock() in their own public calls, and
// use the state freely inside the hooks (the lock is recursive).
//
//   class Dimmer : public DeviceModel {
//     public:
//       explicit Dimmer(std::uint8_t address)
//           : DeviceModel(address, "SIMCO*DIMMER*D1*1*") {}
//       int level() const { auto lock = Lock(); return level_; }
//     protected:
//       bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
//                           std::uint64_t nowMs) override {
//           if (dgn != kStatus) return false;
//           Answer(dgn, {std::uint8_t(level_)}, requester, global, nowMs);
//           return true;
//       }
//       void OnCommand(const Message& m, std::uint64_t) override { level_ = m.data[0]; }
//     private:
//       int level_ = 0;
//   };
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/node.h"

namespace qx::sim {

class DeviceModel : public IdentityNode {
  public:
    // `productId` is "Make*Model*Serial*Unit*"; the default source address
    // (DM-RV byte 1) is `address` unless given.
    DeviceModel(std::uint8_t address, std::string productId);
    DeviceModel(std::uint8_t address, std::string productId, std::uint8_t defaultAddress);
    ~DeviceModel() override;

    std::uint8_t defaultAddress() const { return defaultAddress_; }

    // DM-RV: status byte and period (0: only when asked).
    void SetDmRvStatus(std::uint8_t status);
    void SetDmRvPeriodMs(unsigned ms) { dmRv_.SetPeriodMs(ms); }

    // What it was sent: requests (DGN 0xEA00, the three requested bytes)
    // and messages to it or to everyone, in order, long ones reassembled.
    std::vector<Message> received() const;
    std::vector<Message> ReceivedOf(std::uint32_t dgn) const;
    void ClearReceived();

    // A silent device neither hears nor sends; what it was sending is lost.
    void SetSilent(bool silent);
    bool silent() const;
    // Silent for `offMs` from the next tick, then back: it broadcasts its
    // address claim, product identification and DM-RV, as at power-up.
    void Reboot(unsigned offMs);
    unsigned reboots() const;

    // Sends `message` from this device at the next tick (its source is
    // set). Any thread.
    void Post(Message message);

  protected:
    // The model's lock, for derived public calls.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

    // A request for a DGN other than product identification, address
    // claim and DM-RV. True when the model answered (or chose silence);
    // false leaves it unanswered.
    virtual bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                                std::uint64_t nowMs);
    // Any other message to it or to everyone.
    virtual void OnCommand(const Message& message, std::uint64_t nowMs);
    virtual void OnModelTick(std::uint64_t nowMs);

    // Answers a request: to the requester when it asked this device alone
    // and the DGN is destination-specific or answers are directed, else to
    // everyone.
    void Answer(std::uint32_t dgn, std::vector<std::uint8_t> data, std::uint8_t requester,
                bool global, std::uint64_t nowMs, std::uint8_t priority = 6);
    void SendTo(std::uint8_t destination, std::uint32_t dgn, std::vector<std::uint8_t> data,
                std::uint64_t nowMs, std::uint8_t priority = 6);
    void Broadcast(std::uint32_t dgn, std::vector<std::uint8_t> data, std::uint64_t nowMs,
                   std::uint8_t priority = 6);

  private:
    bool Powered(std::uint64_t nowMs) final;
    void OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                   std::uint64_t nowMs) final;
    void OnMessage(const Message& message, std::uint64_t nowMs) final;
    void OnTick(std::uint64_t nowMs) final;
    void Announce(std::uint64_t nowMs);

    const std::uint8_t defaultAddress_;
    mutable std::recursive_mutex mutex_;
    std::vector<Message> received_;
    std::vector<Message> posted_;
    std::uint8_t dmRvStatus_ = DmRvNode::kDefaultStatus;
    Every dmRv_{DmRvNode::kRvcPeriodMs};
    bool silent_ = false;
    std::optional<unsigned> rebootOffMs_;         // asked, not yet begun
    std::optional<std::uint64_t> rebootUntilMs_;  // off until then
    bool announce_ = false;
    unsigned reboots_ = 0;
};

}  // namespace qx::sim
