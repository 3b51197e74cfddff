// Built as C++17: websocketpp does not compile as C++20.
#include "sim/relay/fake_relay.h"

#include "hub/cloud/websocket_loop.h"
#include "platform/text.h"

#include <nlohmann/json.hpp>
#include <websocketpp/config/asio.hpp>
#include <websocketpp/server.hpp>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace qx::sim {

namespace {

// The stock TLS server, but a hub that drops the link without a TLS
// shutdown is noticed at once rather than after five seconds, and a
// handshake may take long: a sanitizer build on a busy machine can need
// more than the stock five seconds for one, and the relay then hung up on
// a login that was merely slow.
struct RelayConfig : public websocketpp::config::asio_tls {
    // websocketpp reads a config's nested type and base names, so the derived config restates
    // them.
    typedef RelayConfig type;
    typedef websocketpp::config::asio_tls base;
    struct transport_config : public base::transport_config {
        // All in milliseconds: 100 to wait for a TLS shutdown, and 60000 for a socket's setup both
        // before and after its initialisation, matching the open handshake's 60000 below.
        static const long timeout_socket_shutdown = 100;
        static const long timeout_socket_pre_init = 60000;
        static const long timeout_socket_post_init = 60000;
    };
    typedef websocketpp::transport::asio::endpoint<transport_config> transport_type;
    static const long timeout_open_handshake = 60000;
};

using Server = websocketpp::server<RelayConfig>;
using Hdl = websocketpp::connection_hdl;
using ContextPtr = std::shared_ptr<asio::ssl::context>;

// "%2B" becomes '+', '+' becomes a space, and a '%' not followed by two hex digits is copied as it
// stands: "a%2Bb+c" gives "a+b c", and "100%" stays "100%".
std::string UrlDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && platform::HexDigitValue(text[i + 1]) >= 0 &&
            platform::HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(platform::HexDigitValue(text[i + 1]) * 16 +
                                     platform::HexDigitValue(text[i + 2]));
            // Skips the two digits just consumed.
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

RelayLoginRequest ParseLogin(const std::string& resource) {
    RelayLoginRequest request;
    // The path is everything before the first '?'; with no query, the login has only a path.
    std::size_t q = resource.find('?');
    request.path = resource.substr(0, q);
    if (q == std::string::npos)
        return request;
    std::string query = resource.substr(q + 1);
    std::size_t pos = 0;
    // Splits the query on '&'; each piece is a key and, after its first '=', a decoded value. A
    // key without '=' gets an empty value, keys other than username and password are ignored, and
    // a key given twice keeps its last value.
    while (pos <= query.size()) {
        std::size_t amp = query.find('&', pos);
        std::string pair =
            query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        std::size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        std::string value =
            eq == std::string::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
        if (key == "username")
            request.userName = value;
        if (key == "password")
            request.password = value;
        // The last piece has been read; otherwise pos moves past the '&'. An empty query yields
        // one empty piece, which matches no key.
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return request;
}

}  // namespace

struct FakeRelay::Impl {
    Options options;
    Server server;
    std::thread thread;
    std::uint16_t port = 0;

    // Guards every field from answer down to code; changed is signalled after each change so that
    // WaitFor callers recheck their condition.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    LoginAnswer answer = LoginAnswer::TokenAndDongle;
    std::chrono::milliseconds handshakeDelay{0};
    std::vector<RelayLoginRequest> logins;
    std::vector<std::string> received;
    // Connection handles are weak pointers, so the set orders them by owner.
    std::set<Hdl, std::owner_less<Hdl>> open;
    std::vector<int> closeCodes;
    // The one-time code from the last accepted connect message, -1 until one arrives.
    long long code = -1;
    // Held while the sink runs, so that replacing it waits for a call in progress.
    std::mutex sinkMutex;
    std::function<void(const RelayFrame&)> sink;

    explicit Impl(Options o) : options(std::move(o)) {}

    ContextPtr MakeContext() {
        auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
        ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::single_dh_use);
        ctx->use_certificate_chain_file(options.certificate.certFile);
        ctx->use_private_key_file(options.certificate.keyFile, asio::ssl::context::pem);
        return ctx;
    }

    void OnHttp(Hdl hdl) {
        Server::connection_ptr con = server.get_con_from_hdl(hdl);
        // Every HTTP request is recorded before its path is checked, so a request to a wrong path
        // still shows in Logins.
        RelayLoginRequest request = ParseLogin(con->get_resource());
        LoginAnswer a;
        {
            // The answer is copied under the lock, so a SetLoginAnswer from another thread takes
            // effect with the next request.
            std::lock_guard<std::mutex> lock(mutex);
            logins.push_back(request);
            a = answer;
        }
        changed.notify_all();
        if (request.path != "/login/credentials.php") {
            con->set_status(websocketpp::http::status_code::not_found);
            con->set_body("not found");
            return;
        }
        nlohmann::json body;
        switch (a) {
            case LoginAnswer::TokenAndDongle:
                body = {{"token", options.token}, {"dongle", options.dongle}};
                break;
            case LoginAnswer::TokenOnly:
                body = {{"token", options.token}};
                break;
            case LoginAnswer::NoToken:
                body = {{"error", "unknown user"}};
                break;
            case LoginAnswer::NotJson:
                con->set_status(websocketpp::http::status_code::ok);
                con->set_body("<html><body>Welcome</body></html>");
                return;
            case LoginAnswer::HttpError:
                con->set_status(websocketpp::http::status_code::internal_server_error);
                con->set_body("Internal Server Error");
                return;
            case LoginAnswer::Empty:
                con->set_status(websocketpp::http::status_code::ok);
                return;
            case LoginAnswer::Oversized:
                // A token followed by a padding field of 1 MiB of 'x'.
                body = {{"token", options.token}, {"pad", std::string(1u << 20, 'x')}};
                break;
        }
        con->set_status(websocketpp::http::status_code::ok);
        con->append_header("Content-Type", "application/json");
        con->set_body(body.dump());
    }

    void OnMessage(Hdl, Server::message_ptr msg) {
        // Binary messages are neither recorded nor parsed.
        if (msg->get_opcode() != websocketpp::frame::opcode::text)
            return;
        const std::string& text = msg->get_payload();
        RelayFrame frame;
        bool isFrame = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(text);
            // Parsing without exceptions: bad JSON gives a discarded value, which is no object, so
            // the text is kept in received but acts on nothing.
            nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
            // Only messages carrying the relay's own token change state. A connect message with a
            // numeric otc sets code, and a send message with a data array becomes a frame.
            if (j.is_object() && j.value("token", std::string()) == options.token) {
                std::string type = j.value("type", std::string());
                if (type == "quexarion-connect" && j.contains("otc") && j["otc"].is_number()) {
                    code = j["otc"].get<long long>();
                } else if (type == "quexarion-send" && j.contains("data") && j["data"].is_array()) {
                    frame.pgn = j.value("pgn", 0u);
                    frame.address = static_cast<std::uint8_t>(j.value("address", 0));
                    frame.priority = static_cast<std::uint8_t>(j.value("priority", 0));
                    for (const auto& b : j["data"]) {
                        // Non-numeric entries are skipped; numbers keep their low eight bits, so
                        // 300 becomes 44.
                        if (b.is_number())
                            frame.data.push_back(static_cast<std::uint8_t>(b.get<int>()));
                    }
                    isFrame = true;
                }
            }
        }
        changed.notify_all();
        // The sink runs after mutex is released, so it may call the relay's getters; sinkMutex
        // alone is held, which makes SetFrameSink wait for a call under way.
        if (isFrame) {
            std::lock_guard<std::mutex> lock(sinkMutex);
            if (sink)
                sink(frame);
        }
    }

    std::vector<Hdl> OpenHandles() const {
        std::lock_guard<std::mutex> lock(mutex);
        // A copy taken under the lock, so callers iterate without holding mutex while the open and
        // close handlers change the set.
        return std::vector<Hdl>(open.begin(), open.end());
    }

    // Runs `fn` for each open connection on the relay's thread, which alone
    // may touch them; not waited for (a frame sink on that thread may be
    // waiting for the caller).
    void ForEachOpen(std::function<void(Hdl)> fn) {
        qx::hub::net::PostToLoop(server.get_io_service(), [this, fn = std::move(fn)] {
            for (const Hdl& h : OpenHandles())
                fn(h);
        });
    }

    void HoldHandshake() {
        std::chrono::milliseconds delay;
        {
            std::lock_guard<std::mutex> lock(mutex);
            delay = handshakeDelay;
        }
        // Sleeps outside the lock, so setters are not blocked, but on the loop's thread, so every
        // other connection waits too while it holds.
        std::this_thread::sleep_for(delay);
    }

    template <typename Pred>
    bool WaitFor(std::chrono::milliseconds timeout, Pred pred) const {
        std::unique_lock<std::mutex> lock(mutex);
        // pred is checked under mutex; the result is false if pred still fails when the timeout
        // ends.
        return changed.wait_for(lock, timeout, pred);
    }
};

FakeRelay::FakeRelay(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& d = *impl_;
    // All logging is turned off.
    d.server.clear_access_channels(websocketpp::log::alevel::all);
    d.server.clear_error_channels(websocketpp::log::elevel::all);
    d.server.init_asio();
    d.server.set_reuse_addr(true);
    // A new TLS context for each connection, reading the certificate and key files each time.
    d.server.set_tls_init_handler([&d](Hdl) {
        // Before the TLS handshake too: a handshake that fails there (a
        // certificate the hub does not trust) must also still be under way
        // when the test acts, however loaded the machine.
        d.HoldHandshake();
        return d.MakeContext();
    });
    d.server.set_http_handler([&d](Hdl h) { d.OnHttp(h); });
    // Holds before accepting the WebSocket upgrade too, then accepts every upgrade.
    d.server.set_validate_handler([&d](Hdl) {
        d.HoldHandshake();
        return true;
    });
    d.server.set_message_handler([&d](Hdl h, Server::message_ptr m) { d.OnMessage(h, m); });
    d.server.set_open_handler([&d](Hdl h) {
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.open.insert(h);
        }
        d.changed.notify_all();
    });
    d.server.set_close_handler([&d](Hdl h) {
        // The close code the peer sent, recorded in order of closing.
        int code = d.server.get_con_from_hdl(h)->get_remote_close_code();
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.open.erase(h);
            d.closeCodes.push_back(code);
        }
        d.changed.notify_all();
    });
    // A connection that fails before opening records no close code.
    d.server.set_fail_handler([&d](Hdl h) {
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.open.erase(h);
        }
        d.changed.notify_all();
    });
    // Listens on loopback only; when options.port is 0 the system picks a free port, and
    // get_local_endpoint gives the one bound, which port() reports.
    asio::ip::tcp::endpoint where(asio::ip::make_address("127.0.0.1"), d.options.port);
    d.server.listen(where);
    asio::error_code ec;
    d.port = d.server.get_local_endpoint(ec).port();
    d.server.start_accept();
    qx::hub::net::SettleWebsocketByteOrder();
    // The loop runs on this one thread, where every handler above is called.
    d.thread = std::thread([&d] { d.server.run(); });
}

FakeRelay::~FakeRelay() {
    Impl& d = *impl_;
    // The acceptor and the connections belong to the relay's loop: stop
    // and close them there.
    qx::hub::net::RunOnLoop(
        d.server.get_io_service(),
        [&d] {
            websocketpp::lib::error_code ec;
            d.server.stop_listening(ec);
            for (const Hdl& h : d.OpenHandles())
                d.server.close(h, websocketpp::close::status::going_away, "", ec);
        },
        std::chrono::milliseconds(5000));
    // Gives the close handlers up to a second to empty open before the loop is stopped; a timeout
    // does not halt the teardown.
    d.WaitFor(std::chrono::milliseconds(1000), [&d] { return d.open.empty(); });
    // stop ends the loop's run, so the join that follows returns.
    d.server.stop();
    d.thread.join();
}

std::uint16_t FakeRelay::port() const {
    return impl_->port;
}

void FakeRelay::SetLoginAnswer(LoginAnswer answer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->answer = answer;
}

void FakeRelay::SetHandshakeDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handshakeDelay = delay;
}

std::vector<RelayLoginRequest> FakeRelay::Logins() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->logins;
}

std::vector<std::string> FakeRelay::Received() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

bool FakeRelay::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    // At least count messages, whereas WaitForOpenConnections waits for exactly count connections.
    return impl_->WaitFor(timeout, [this, count] { return impl_->received.size() >= count; });
}

std::size_t FakeRelay::OpenConnections() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->open.size();
}

bool FakeRelay::WaitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->WaitFor(timeout, [this, count] { return impl_->open.size() == count; });
}

std::vector<int> FakeRelay::CloseCodes() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->closeCodes;
}

long long FakeRelay::SubscribedCode() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->code;
}

void FakeRelay::PushText(const std::string& text) {
    // The text is copied into the task, since the task runs later on the relay's thread, after
    // this call has returned.
    impl_->ForEachOpen([this, text](Hdl h) {
        websocketpp::lib::error_code ec;
        impl_->server.send(h, text, websocketpp::frame::opcode::text, ec);
    });
}

void FakeRelay::PushBinary(const std::string& bytes) {
    impl_->ForEachOpen([this, bytes](Hdl h) {
        websocketpp::lib::error_code ec;
        impl_->server.send(h, bytes, websocketpp::frame::opcode::binary, ec);
    });
}

void FakeRelay::PushFrame(std::uint8_t source, std::uint32_t pgn,
                          const std::vector<std::uint8_t>& data) {
    // Addressed with the code from the last connect message, or -1 if none came.
    nlohmann::json j = {{"code", SubscribedCode()}, {"sa", source}, {"pgn", pgn}, {"data", data}};
    PushText(j.dump());
}

void FakeRelay::CloseAll(std::uint16_t code, const std::string& reason) {
    impl_->ForEachOpen([this, code, reason](Hdl h) {
        websocketpp::lib::error_code ec;
        // Each connection gets the given code and reason; its close handler then removes it from
        // open.
        impl_->server.close(h, code, reason, ec);
    });
}

void FakeRelay::SetFrameSink(std::function<void(const RelayFrame&)> sink) {
    std::lock_guard<std::mutex> lock(impl_->sinkMutex);
    impl_->sink = std::move(sink);
}

}  // namespace qx::sim
