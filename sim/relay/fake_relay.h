// A stand-in for the cloud relay service, for tests: one TLS server on
// 127.0.0.1 that answers the login path over HTTPS with a scripted answer
// and serves the relay's websocket on the same port. It records what the
// hub sends, pushes frame messages and any other text, and closes on demand.
#pragma once

#include "sim/relay/test_ca.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx::sim {

// What the login path answers.
enum class LoginAnswer {
    TokenAndDongle,  // {"token":..,"dongle":..}
    TokenOnly,       // {"token":..}
    NoToken,         // {"error":"unknown user"}
    NotJson,         // a plain text page
    HttpError,       // status 500 with a plain text page
    Empty,           // status 200, no body
    Oversized,       // a valid answer padded to 1 MiB
};

struct RelayLoginRequest {
    std::string path;  // the request's path without its query
    std::string userName;
    std::string password;
};

// A frame that the hub asked the relay to put on the distant bus.
struct RelayFrame {
    std::uint32_t pgn = 0;
    std::uint8_t address = 0;
    std::uint8_t priority = 0;
    std::vector<std::uint8_t> data;
};

class FakeRelay {
  public:
    struct Options {
        ServerCertificate certificate;
        std::uint16_t port = 0;  // 0: any free port
        std::string token = "tok-5d1e";
        std::string dongle = "K7-00315";
    };

    explicit FakeRelay(Options options);
    ~FakeRelay();
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    std::uint16_t port() const;

    void SetLoginAnswer(LoginAnswer answer);
    // Holds each connection this long before its TLS handshake, and again
    // before it accepts the websocket handshake, so that a test can act
    // while the hub's connection is still being made, whether it then
    // fails (an untrusted certificate) or opens. The relay does nothing
    // else meanwhile.
    void SetHandshakeDelay(std::chrono::milliseconds delay);
    std::vector<RelayLoginRequest> Logins() const;

    // Every text message the hub sent, in arrival order.
    std::vector<std::string> Received() const;
    bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t OpenConnections() const;
    // The close code of each connection that the hub closed, in order.
    std::vector<int> CloseCodes() const;
    bool WaitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const;

    // The one-time code of the latest subscription that carried the right
    // token; -1 before one arrived.
    long long SubscribedCode() const;

    // Sends to every open websocket connection. These and CloseAll return
    // at once; the relay's thread carries them out in the order asked.
    void PushText(const std::string& text);
    void PushBinary(const std::string& bytes);
    // A frame message as the relay sends it, with the subscribed code.
    void PushFrame(std::uint8_t source, std::uint32_t pgn, const std::vector<std::uint8_t>& data);
    void CloseAll(std::uint16_t code, const std::string& reason);

    // Called on the relay's thread for each frame message with the right
    // token: where a simulated bus segment takes the hub's frames. Replacing
    // the sink waits for a call in progress.
    void SetFrameSink(std::function<void(const RelayFrame&)> sink);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qx::sim
