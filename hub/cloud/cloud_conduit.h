// The cloud relay conduit: puts the hub on the bus of a distant vehicle.
// One HTTPS login gives a token; a secure websocket then carries frames
// both ways as JSON text, watched by the main window's 200 ms tick.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "hub/adapters/conduit.h"
#include "hub/cloud/cloud_windows.h"
#include "hub/cloud/relay_messages.h"
#include "platform/message_notifier.h"
#include "platform/settings.h"

namespace qx::hub {

class ConsoleOutput;
class RVCManager;
class WebSocketEndpoint;

class CloudConduit : public Conduit {
  public:
    static constexpr const char* kErrorCaption = "Cirrovane Connection Error";

    // Makes the hub's websocket endpoint (and its network thread) and the
    // relay settings of the section "Quexarion".
    CloudConduit(RVCManager& manager, ConsoleOutput& console, CloudLoginPrompt& prompt,
                 qx::platform::MessageNotifier& notifier, qx::platform::SettingsStore& settings);
    // Ends the endpoint first: its thread calls into this conduit.
    ~CloudConduit() override;

    // Login dialog, HTTPS login, then the websocket connect; runs on the
    // window thread and blocks it for the login (bounded by time-outs).
    bool Open() override;
    bool Reopen() override;
    void Stop() override;
    void SetState(ConduitState state) override;
    bool HasIdentity() const override;
    std::string GetIdentity() const override;

    // Every 200 ms from the main window's timer, whichever conduit is current.
    void Tick();
    // A text message from the relay on connection `connection`; runs on the
    // endpoint's network thread. Messages of an earlier connection are dropped.
    void OnRelayMessage(int connection, const std::string& text);
    // Formats (at most 255 characters), writes the text to the console and
    // shows it in an error box.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int connectionId() const;

  protected:
    void SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                   std::span<const std::uint8_t> data) override;

  private:
    struct Session {
        int connectionId = -1;
        RelaySession relay;
        std::string dongle = "NOTFOUND";  // Windows-1252
    };
    Session CopySession() const;
    // The record's status, or "" when the endpoint has no record for `id`.
    std::string StatusOf(int id) const;
    // The relay host for the websocket: the host setting without its port.
    std::string WebsocketHost() const;
    // The tick found the connection gone: stops, and reports a loss when
    // it was open (`state`).
    void StopLost(ConduitState state);

    RVCManager& manager_;
    ConsoleOutput& console_;
    CloudLoginPrompt& prompt_;
    qx::platform::MessageNotifier& notifier_;

    qx::platform::RegistryString userName_;
    qx::platform::RegistryString id_;
    qx::platform::RegistryDword idType_;
    qx::platform::RegistryString host_;
    qx::platform::RegistryDword websocketPort_;
    qx::platform::RegistryString caFile_;

    // Written by the open on the window thread; read by the tick, the
    // transmit path and the network thread.
    mutable std::mutex sessionMutex_;
    Session session_;
    int tickCounter_ = 0;  // window thread only

    // Last: ends first, joining the thread that calls OnRelayMessage.
    std::unique_ptr<WebSocketEndpoint> endpoint_;
};

}  // namespace qx::hub
