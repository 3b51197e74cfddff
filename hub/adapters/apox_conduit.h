// ApoxConduit: the hub on the bus through the USB-CAN adapter. Its open
// finds the adapter among the FTDI devices by the description "USB-CAN",
// opens it by serial number, starts the link's reader, brings the adapter
// into its ready state and sets the bit rate. While open, frames from the
// transmit path become the link's transmit command and frames from the
// link become raw records for the hub's intake.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "hub/adapters/adapter_settings.h"
#include "hub/adapters/apox_link.h"
#include "hub/adapters/conduit.h"
#include "platform/clock.h"
#include "platform/ftdi.h"
#include "platform/message_notifier.h"
#include "platform/settings.h"

namespace qx::hub {

class ConsoleOutput;
class RVCManager;

class ApoxConduit : public Conduit {
  public:
    static constexpr const char* kErrorCaption = "USB Error";
    static constexpr const char* kDescriptionPrefix = "USB-CAN";
    // How long the adapter, once started, has to report itself ready: about
    // what a hundred tries take on a real adapter (two USB round trips and
    // a 10 ms pause each). A deadline, not a count of tries, so that a slow
    // machine does not stretch it and a mute adapter (whose every query
    // waits the link's second) does not hold the open for minutes.
    static constexpr std::uint64_t kReadyWaitMs = 5000;
    // How often the state query after the start and the bit-rate command are
    // sent, each waiting the link's second, before the adapter is called
    // mute: an adapter that answers up to about 3 s late is not.
    static constexpr int kLateReplyTries = 3;

    ApoxConduit(RVCManager& manager, ConsoleOutput& console,
                qx::platform::MessageNotifier& notifier, AdapterSettings& adapterSettings,
                qx::platform::SettingsStore& settings,
                qx::platform::FtdiDriver& driver = qx::platform::SystemFtdiDriver(),
                const qx::platform::Clock& clock = qx::platform::SystemClock::Instance());
    // Closes the link, joining its reader, whatever state the conduit is in.
    ~ApoxConduit() override;

    // The device search, the open and the ready handshake; on the window
    // thread. Errors end in a "USB Error" box.
    bool Open() override;
    bool Reopen() override;
    void Stop() override;
    void SetState(ConduitState state) override;
    // True while a link exists (also after a failed start-up).
    std::string LinkName() const override { return "the USB-CAN adapter"; }
    // The adapter's serial number, "NOTFOUND" without a link.
    std::string GetIdentity() const override;

  protected:
    void SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                   std::span<const std::uint8_t> data) override;

  private:
    // The link's receive callback: received frames into the hub's intake.
    void DrainReceiveQueue(ApoxLink& link);
    // The link's adapter went away.
    void OnLinkLost(ApoxLink& link);
    // Takes the link out of the conduit; the caller closes it outside the
    // link lock (the close waits for the reader, which may be transmitting).
    std::unique_ptr<ApoxLink> DetachLink();
    bool HasLink(const ApoxLink& link) const;
    // Closes a detached link on a thread of its own; the next open, and
    // the conduit's end, wait for it.
    void CloseBeside(std::unique_ptr<ApoxLink> link);
    void JoinCloser();
    // Shows a box and leaves the open with `state`.
    bool Fail(ConduitState state, const std::string& text);
    // The ready handshake; false after its error boxes.
    bool MakeReady(ApoxLink& link);
    // `command` answered, within kLateReplyTries sends.
    bool CommandAnswered(ApoxLink& link, std::array<std::uint8_t, 2> command,
                         std::vector<std::uint8_t>* reply);

    RVCManager& manager_;
    ConsoleOutput& console_;
    qx::platform::MessageNotifier& notifier_;
    AdapterSettings& adapterSettings_;
    qx::platform::FtdiDriver& driver_;
    const qx::platform::Clock& clock_;

    mutable std::mutex linkMutex_;
    std::unique_ptr<ApoxLink> link_;
    // Touched by Stop, Open and the destructor, which never run at once.
    std::thread closer_;
};

}  // namespace qx::hub
