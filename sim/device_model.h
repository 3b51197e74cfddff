// The base of every simulated device a module program talks to: one node
// that identifies itself the way the hub expects (product identification,
// address claim, DM-RV with its default source address), hooks for what a
// particular device does with requests, commands and time, a record of
// everything it was sent, and the ways a module misbehaves on a bad day.
//
// Misbehaviour, switched on by a test on any device, whatever its kind (or
// by qxsim's commands, misbehaviour.h, each of which calls these): the
// public switches below, from SetSilent to RestoreStatusPeriod, each
// described where it is declared.
//
//   ProbeDevice probe;                       // any DeviceModel
//   probe.RefuseWrites();                    // every write: NAK code 1
//   probe.RefuseWrites(0x1EF00, {0x02}, DeviceModel::kAckSecurity);
//   probe.SetAnswerDelayMs(300);
//   probe.SetRaw({0x1FF00, {}, 2, 0, 8}, DeviceModel::NoData(8));
//   probe.Reboot(2000, DeviceModel::kResetSettings);
//   probe.SilentAfter(3);
//
// A derived model says what a write is (IsWrite: by default any message to
// it alone; RV-C commands to everyone need an override), may answer a
// refused write itself (OnRefused, e.g. with its unchanged value) and
// restores its power-up defaults in RestoreDefaults, and forgets what does
// not outlive a power cycle in OnPowerCycle.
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
//       bool IsWrite(const Message& m) const override { return m.dgn == kCommand; }
//       void OnCommand(const Message& m, std::uint64_t) override { level_ = m.data[0]; }
//       void RestoreDefaults() override { level_ = 0; }
//     private:
//       int level_ = 0;
//   };
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rvc/j1939.h"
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
    // and messages to it or to everyone, in order, long ones reassembled;
    // the last kReceivedKept of them, so that a vehicle left running for
    // days keeps its size (a test reads what its last steps sent).
    static constexpr std::size_t kReceivedKept = 2048;
    std::vector<Message> received() const;
    std::vector<Message> ReceivedOf(std::uint32_t dgn) const;
    void ClearReceived();

    // A silent device neither hears nor sends; what it was sending is lost.
    void SetSilent(bool silent);
    bool silent() const;
    // Lets `frames` more frames out, then silent (0: at once).
    void SilentAfter(unsigned frames);

    // Acknowledgement codes (data byte 0 of DGN 0xE800).
    enum AckCode : std::uint8_t {
        kAckDone = 0,
        kAckNak = 1,
        kAckBadSource = 2,
        kAckConditions = 3,
        kAckBadFormat = 4,
        kAckOutOfRange = 5,
        kAckSecurity = 6,
        kAckMoreTime = 7,
        kAckUserOverride = 8,
    };
    static constexpr std::uint32_t kAnyDgn = 0xFFFFFFFF;
    static constexpr std::uint32_t kDgnAcknowledgement = j1939::kDgnAcknowledgement;
    static constexpr std::uint32_t kDgnProprietary = 0xEF00;  // + destination
    static constexpr std::uint32_t kDgnReset = 0x17F00;       // + destination

    // Byte `i` of a command, 0xFF ("no change") past its end.
    static std::uint8_t ByteAt(const std::vector<std::uint8_t>& data, std::size_t i) {
        return i < data.size() ? data[i] : 0xFF;
    }
    // `old` with the `bits`-wide fields (2 or 4) of a command byte taken in,
    // but for fields of all ones, which keep what is there.
    static std::uint8_t TakeFields(std::uint8_t old, std::uint8_t command, unsigned bits) {
        const unsigned ones = (1u << bits) - 1u;
        unsigned out = old;
        for (unsigned bit = 0; bit < 8; bit += bits) {
            const unsigned field = (command >> bit) & ones;
            if (field != ones) {
                out = (out & ~(ones << bit)) | (field << bit);
            }
        }
        return static_cast<std::uint8_t>(out);
    }

    // Refuses the writes on `dgn` (kAnyDgn: all) whose data begin with
    // `leading` (a page or instance byte, say): they are not applied, and
    // the writer gets a negative acknowledgement (Acknowledge) with `code`
    // or else the device's refusal code; where its protocol has none, the
    // old value simply stays. Rules add up.
    void RefuseWrites(std::uint32_t dgn = kAnyDgn, std::vector<std::uint8_t> leading = {},
                      std::optional<std::uint8_t> code = std::nullopt);
    void AcceptWrites();
    // The negative acknowledgement its protocol answers a refused write
    // with (kAckNak unless set); std::nullopt where the protocol has none.
    void SetRefusalCode(std::optional<std::uint8_t> code);
    unsigned refusedWrites() const;

    // Requests and commands are taken up `ms` after they arrive (0: at once);
    // the delivery thread never waits.
    void SetAnswerDelayMs(unsigned ms);
    // Drops `fraction` (0 to 1) of the frames it sends, drawn from `seed`:
    // the same ones for the same seed and traffic.
    void SetLoss(double fraction, std::uint32_t seed = 1);
    unsigned framesLost() const;

    // Silent for `offMs` from the next tick, then back: it broadcasts its
    // address claim, product identification and DM-RV, as at power-up.
    // kResetSettings restores the device's defaults as the power goes.
    enum RebootSettings { kKeepSettings, kResetSettings };
    void Reboot(unsigned offMs, RebootSettings settings = kKeepSettings);
    unsigned reboots() const;
    // The next reboot, whoever asks for it (a program's reset command, say),
    // leaves the device silent, as a module that does not come back;
    // SetSilent(false) brings it back. Unlike SetSilent from a test thread,
    // it cannot miss the moment.
    void StayDownAfterNextReboot();

    // A field of the messages it sends on `dgn` (with or without its
    // destination byte) whose data begin with `leading`: `bits` bits (1 to
    // 32) from bit `bit` of byte `byte` on, least significant first.
    struct MessageField {
        std::uint32_t dgn = 0;
        std::vector<std::uint8_t> leading;
        unsigned byte = 0;
        unsigned bit = 0;
        unsigned bits = 8;
    };
    // RV-C's codes for a field of `bits` bits: all ones, and one less.
    static std::uint32_t NoData(unsigned bits);
    static std::uint32_t Error(unsigned bits);
    // From now on the field reads `raw` in every such message it sends.
    void SetRaw(const MessageField& field, std::uint32_t raw);
    void ClearRaw();

    // Its regular status broadcasts: every `ms`, or with 0 only when the
    // status changes (and when asked), as RV-C allows. Its DM-RV follows a
    // slower pace, down to RV-C's slowest (every 5 s; on change too). False
    // for a device that sends nothing unasked.
    bool ReportStatusEvery(unsigned ms);
    // Back to the status and DM-RV periods it was made with.
    void RestoreStatusPeriod();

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
    // Whether a message is a write that may be refused: by default any
    // message to this device alone.
    virtual bool IsWrite(const Message& message) const;
    // A write refused, instead of OnCommand: by default the negative
    // acknowledgement with `code`, when there is one.
    virtual void OnRefused(const Message& message, std::optional<std::uint8_t> code,
                           std::uint64_t nowMs);
    // The schedule of its status broadcasts, for a model that also reports
    // its status when it changes; nullptr for others.
    virtual Every* StatusSchedule() { return nullptr; }
    // Back to the values it has when new; on a reboot that resets them.
    virtual void RestoreDefaults();
    // The power goes, at the start of every reboot: what the device holds
    // only while powered (a lock state kept in memory, say) is forgotten
    // here, whatever becomes of its stored settings.
    virtual void OnPowerCycle();

    // Answers a request: to the requester when it asked this device alone
    // and the DGN is destination-specific or answers are directed, else to
    // everyone.
    void Answer(std::uint32_t dgn, std::vector<std::uint8_t> data, std::uint8_t requester,
                bool global, std::uint64_t nowMs, std::uint8_t priority = 6);
    void SendTo(std::uint8_t destination, std::uint32_t dgn, std::vector<std::uint8_t> data,
                std::uint64_t nowMs, std::uint8_t priority = 6);
    void Broadcast(std::uint32_t dgn, std::vector<std::uint8_t> data, std::uint64_t nowMs,
                   std::uint8_t priority = 6);
    // An acknowledgement (DGN 0xE800) to `to` of the message on `dgn` (as
    // it was on the bus, destination included) with `code`.
    void Acknowledge(std::uint8_t to, std::uint32_t dgn, std::uint8_t code, std::uint64_t nowMs);

  private:
    bool Powered(std::uint64_t nowMs) final;
    void OnRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                   std::uint64_t nowMs) final;
    void OnMessage(const Message& message, std::uint64_t nowMs) final;
    void OnTick(std::uint64_t nowMs) final;
    void BeforeSending(Message& message) final;
    bool Emits(const CanFrame& frame) final;
    void Announce(std::uint64_t nowMs);
    // Into received_, dropping the oldest beyond kReceivedKept; under the lock.
    void Keep(Message message);
    void TakeRequest(std::uint32_t dgn, std::uint8_t requester, bool global, std::uint64_t nowMs);
    void TakeMessage(const Message& message, std::uint64_t nowMs);
    void PowerLost();

    struct WriteRule {
        std::uint32_t dgn;
        std::vector<std::uint8_t> leading;
        std::optional<std::uint8_t> code;
    };
    struct Raw {
        MessageField field;
        std::uint32_t value;
    };
    // A request (dgn, requester, global) or a message taken up later.
    struct Delayed {
        std::uint64_t dueMs;
        bool request;
        std::uint32_t dgn;
        std::uint8_t requester;
        bool global;
        Message message;
    };

    const std::uint8_t defaultAddress_;
    mutable std::recursive_mutex mutex_;
    std::deque<Message> received_;
    std::vector<Message> posted_;
    std::uint8_t dmRvStatus_ = DmRvNode::kDefaultStatus;
    Every dmRv_{DmRvNode::kRvcPeriodMs};
    bool silent_ = false;
    bool stayDown_ = false;               // the next reboot leaves it silent
    std::optional<unsigned> framesLeft_;  // before it falls silent
    std::vector<WriteRule> refused_;
    std::optional<std::uint8_t> refusalCode_ = kAckNak;
    unsigned refusedWrites_ = 0;
    unsigned delayMs_ = 0;
    std::deque<Delayed> delayed_;
    double loss_ = 0;
    std::mt19937 lossDraw_;
    unsigned lost_ = 0;
    std::vector<Raw> raw_;
    std::optional<unsigned> builtStatusPeriodMs_;  // before ReportStatusEvery
    std::optional<unsigned> builtDmRvPeriodMs_;    // likewise
    bool resetOnReboot_ = false;
    std::optional<unsigned> rebootOffMs_;         // asked, not yet begun
    std::optional<std::uint64_t> rebootUntilMs_;  // off until then
    bool announce_ = false;
    unsigned reboots_ = 0;
};

}  // namespace qx::sim
