// Conduit: the hub's way onto the CAN bus through one kind of adapter. The
// base owns the shared contract (states, the multi-packet split, the echo
// into frame intake); each adapter conduit overrides its own I/O. A plain
// Conduit is the null conduit: it sends nothing and stands for "not
// connected".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "hub/adapters/frame_hold.h"
#include "hub/bus/hub_interfaces.h"
#include "platform/settings.h"

namespace qx::hub {

enum ConduitState : std::int32_t {
    kConduitClosed = 0,
    kConduitOpen = 1,
    kConduitConnecting = 2,  // cloud relay: the secure websocket is being set up
    kConduitFailed = 3,      // USB-CAN: the last open ended in an error
    kConduitDisabled = 4,    // open refuses; the base stop leaves it alone
};

// `text` with its first letter in upper case: a lower-case phrase (a loss's
// remedy or reason) made the start of a box's line.
std::string AsSentence(std::string text);

class Conduit {
  public:
    // Makes this conduit's own "EchoTransmits" setting object.
    Conduit(FrameIntake& intake, qx::platform::SettingsStore& settings);
    virtual ~Conduit() = default;

    Conduit(const Conduit&) = delete;
    Conduit& operator=(const Conduit&) = delete;

    virtual bool Open();
    virtual bool Reopen();
    virtual ConduitState GetState() const;
    virtual void Stop();
    virtual void SetState(ConduitState state);
    // The text naming the physical adapter, "NOTFOUND" when none is known.
    virtual std::string GetIdentity() const;
    // The link as the window names it: "the USB-CAN adapter".
    virtual std::string LinkName() const { return "the adapter"; }

    // Puts one message on the bus: up to 8 bytes as one frame, 9 to 1,785
    // as a J1939 broadcast transfer; then echoes it into intake when the
    // echo setting is on. Callers (the transmit path) have checked the
    // limits; a longer message is dropped. Safe from several threads: one
    // transfer's frames never interleave with another's on this conduit.
    void Transmit(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                  std::span<const std::uint8_t> data);

    qx::platform::RegistryDword& echoSetting() { return echo_; }

    // How an open adapter went away on its own (unplugged, powered off):
    // the box caption and the text that names it. The window says it where
    // the technician looks, not only on the console.
    struct Loss {
        std::string caption;
        std::string text;    // what went away
        std::string remedy;  // what the technician does about it
        // The box's whole text, when it says more than the text and the
        // remedy (a relay login's error with its reason); empty otherwise.
        std::string box;
    };
    static constexpr const char* kReplugRemedy = "plug it in again and choose Connect > USB";
    // How many times the adapter was lost since the conduit was made; the
    // last loss. Safe from any thread.
    std::uint32_t losses() const { return losses_.load(std::memory_order_acquire); }
    // How many times it became open. Safe from any thread.
    std::uint32_t opens() const { return opens_.load(std::memory_order_acquire); }
    Loss lastLoss() const;

    // Frames given to this conduit that never went out: held past
    // kFrameHoldMs, refused by a full queue, or still queued when the link
    // was lost, stopped or opened anew. Safe from any thread.
    std::uint64_t unsentFrames() const { return unsent_.load(std::memory_order_relaxed); }
    // What came in from the adapter but was not a whole, valid frame of its
    // grammar (a line or report cut short, a number that does not fit), and
    // was dropped, since the conduit was made. Safe from any thread.
    std::uint64_t refusedIn() const { return refusedIn_.load(std::memory_order_relaxed); }

  protected:
    // One CAN frame of at most 8 data bytes. The base drops it. Called only
    // by Transmit, under the transmit lock.
    virtual void SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                           std::span<const std::uint8_t> data);

    // state := desired only while it is `expected`, in one step: a reader
    // thread that loses its adapter must not overwrite a state that the
    // window thread has set meanwhile.
    bool ExchangeState(ConduitState expected, ConduitState desired);
    // The adapter of an open conduit went away (on its reader thread).
    void ReportLoss(Loss loss);
    // `count` queued frames were dropped unsent.
    void CountUnsent(std::uint64_t count) { unsent_.fetch_add(count, std::memory_order_relaxed); }
    // `count` more pieces of input refused (see refusedIn). Any thread.
    void CountRefusedIn(std::uint64_t count) {
        refusedIn_.fetch_add(count, std::memory_order_relaxed);
    }

  private:
    qx::platform::RegistryDword echo_;
    std::atomic<std::int32_t> state_{kConduitClosed};
    FrameIntake& intake_;
    std::mutex transmitMutex_;
    mutable std::mutex lossMutex_;
    Loss lastLoss_;
    std::atomic<std::uint32_t> losses_{0};
    std::atomic<std::uint32_t> opens_{0};
    std::atomic<std::uint64_t> unsent_{0};
    std::atomic<std::uint64_t> refusedIn_{0};
};

}  // namespace qx::hub
