// The cloud relay conduit: puts the hub on the bus of a distant vehicle.
// One HTTPS login gives a token; a secure websocket then carries frames
// both ways as JSON text, watched by the main window's 200 ms tick.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "hub/adapters/conduit.h"
#include "hub/cloud/cloud_windows.h"
#include "hub/cloud/link_liveness.h"
#include "hub/cloud/relay_messages.h"
#include "platform/message_notifier.h"
#include "platform/settings.h"

namespace qx::hub {

class ConsoleOutput;
class RelayLoginJob;
class RVCManager;
class WebSocketEndpoint;

// What a technician can make of the websocket's failure text (a refused
// certificate, a relay that did not answer), followed by that text.
std::string DataStreamFailureReason(const std::string& error);

class CloudConduit : public Conduit {
  public:
    static constexpr const char* kErrorCaption = "Cirrovane Connection Error";

    // Makes the hub's websocket endpoint (and its network thread) and the
    // relay settings of the section "Quexarion". `liveness`: how the open
    // connection's silence is watched (tests shorten it).
    CloudConduit(RVCManager& manager, ConsoleOutput& console, CloudLoginPrompt& prompt,
                 qx::platform::MessageNotifier& notifier, qx::platform::SettingsStore& settings,
                 LinkLiveness::Bounds liveness = LinkLiveness::kRelayBounds);
    // Ends the endpoint first: its thread calls into this conduit.
    ~CloudConduit() override;

    // The login dialog, then the HTTPS login on a thread of its own: true
    // when the login was started (state connecting). The window thread goes
    // on; the tick takes the login's answer, reports a failure and makes
    // the websocket connection.
    bool Open() override;
    bool Reopen() override;
    void Stop() override;
    void SetState(ConduitState state) override;
    std::string LinkName() const override { return "the Cirrovane relay"; }
    std::string GetIdentity() const override;

    // Every 200 ms from the main window's timer, whichever conduit is current.
    void Tick();
    // True while the login's answer is awaited.
    bool loggingIn() const { return login_ != nullptr; }
    // The login's bounds (tests shorten them).
    void SetLoginTimeouts(long connectMs, long totalMs) {
        loginConnectMs_ = connectMs;
        loginTotalMs_ = totalMs;
    }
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
    // The tick found the connection gone or failed: stops, and says it in
    // the window: as lost when it was open (`state`), else as failed, with
    // the endpoint's `error`.
    void StopLost(ConduitState state, const std::string& error);
    // The login's answer is in: a failure is reported, an answer with a
    // token starts the websocket.
    void FinishLogin();
    // A login or connect that failed after the dialog: the Part's `line` on
    // the console and, with its reason and remedy, in the window; closed.
    void FailOpen(const std::string& line, const std::string& reason, const std::string& remedy);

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

    // Window thread only: the login under way and what the dialog gave it;
    // cancelled logins whose threads have not ended yet.
    struct LoginFields {
        std::string id;
        std::string code;
        int idType = 0;
    };
    long loginConnectMs_;
    long loginTotalMs_;
    std::unique_ptr<RelayLoginJob> login_;
    LoginFields loginFields_;
    std::vector<std::unique_ptr<RelayLoginJob>> retiredLogins_;
    void RetireLogin();

    // Last: ends first, joining the thread that calls OnRelayMessage.
    std::unique_ptr<WebSocketEndpoint> endpoint_;
};

}  // namespace qx::hub
