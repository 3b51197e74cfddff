// Built as C++17: websocketpp does not compile as C++20.
#include "hub/cloud/websocket_endpoint.h"

#include "hub/cloud/websocket_loop.h"

#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <asio/steady_timer.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

namespace qx::hub {

namespace {

using Client = websocketpp::client<websocketpp::config::asio_tls_client>;
using Hdl = websocketpp::connection_hdl;
using ContextPtr = std::shared_ptr<asio::ssl::context>;

// How long the end of the endpoint waits for closing handshakes before it
// stops the network loop outright.
constexpr std::chrono::milliseconds kCloseGrace(2000);
// A text message this long is given back to the system once handled.
constexpr std::size_t kGiveBackAfterBytes = 1u << 20;
// How long the end of the endpoint waits for a busy network loop to start
// its closes.
constexpr std::chrono::milliseconds kLoopBound(5000);

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// One connection's watch on its link; used on the network thread only.
struct LinkWatch {
    LinkWatch(asio::io_context& io, LinkLiveness::Bounds bounds)
        : liveness(bounds, NowMs()), timer(io) {}
    LinkLiveness liveness;
    asio::steady_timer timer;
};

// Checks the relay's certificate against the system's authorities and the
// extra CA file, requires the certificate to name `host`, and refuses
// anything older than TLS 1.2: the link carries the login token and frames
// for a vehicle's bus.
ContextPtr MakeVerifyingContext(const std::string& host, const std::string& caFile) {
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1);
    SSL_CTX* native = ctx->native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
        throw std::runtime_error("cannot require TLS 1.2");
    }
    ctx->set_verify_mode(asio::ssl::verify_peer);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(native);
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    if (bare.empty())
        throw std::runtime_error("no host name to verify");
    if (X509_VERIFY_PARAM_set1_ip_asc(param, bare.c_str()) != 1) {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host(param, bare.c_str(), bare.size()) != 1) {
            throw std::runtime_error("cannot verify host " + bare);
        }
    }
    ctx->set_default_verify_paths();
    if (!caFile.empty())
        ctx->load_verify_file(caFile);
    return ctx;
}

}  // namespace

connection_metadata::connection_metadata(int id, std::weak_ptr<void> hdl, std::string uri)
    : id_(id), hdl_(std::move(hdl)), uri_(std::move(uri)) {}

std::string connection_metadata::get_status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

std::string connection_metadata::get_server() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return server_;
}

std::string connection_metadata::get_error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void connection_metadata::on_open(std::string server) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = WebSocketEndpoint::kOpen;
    server_ = std::move(server);
}

void connection_metadata::on_fail(std::string server, std::string error) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = WebSocketEndpoint::kFailed;
    server_ = std::move(server);
    error_ = std::move(error);
}

void connection_metadata::on_close(std::string error) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = WebSocketEndpoint::kClosed;
    if (!silent_) {
        error_ = std::move(error);
    }
}

void connection_metadata::on_silent(std::string error) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = WebSocketEndpoint::kClosed;
    error_ = std::move(error);
    silent_ = true;
}

struct WebSocketEndpoint::Impl {
    Client client;
    ConsoleWriter console;
    MessageHandler onMessage;
    std::string caFile;
    LinkLiveness::Bounds liveness{};
    // The watches of connections that may be open; the network thread's.
    std::map<int, std::shared_ptr<LinkWatch>> watches;

    mutable std::mutex mapMutex;
    std::map<int, connection_metadata::ptr> connections;
    int nextId = 0;

    // The host of the connection being made: the library asks for its TLS
    // context inside get_connection, before the connection knows its URI.
    std::mutex connectMutex;
    std::string connectingHost;

    // Closes that have to wait for a connection to open, which its open
    // handler carries out: every connection once the endpoint starts to end
    // (none may keep the network loop running), and one whose close was
    // asked for during its handshake (the library cannot close it yet, and
    // left alone it would open later and stay open). The lock makes each
    // close happen once.
    std::mutex pendingMutex;
    bool ending = false;
    std::map<int, std::string> closeWhenOpen;  // id -> reason

    std::thread thread;
    std::mutex runMutex;
    std::condition_variable runEnded;
    bool running = true;

    void Write(const std::string& text) {
        if (console)
            console(text);
    }

    connection_metadata::ptr Find(int id) const {
        std::lock_guard<std::mutex> lock(mapMutex);
        auto it = connections.find(id);
        return it == connections.end() ? nullptr : it->second;
    }

    connection_metadata::ptr FindOrReport(int id) {
        connection_metadata::ptr record = Find(id);
        if (!record)
            Write("No connection found with id " + std::to_string(id) + "\r\n");
        return record;
    }

    // On the network thread, once the connection is open: a reset rather
    // than a drain when its socket closes, so that nothing it could not
    // deliver goes out when the network comes back; and the kernel's own
    // bound on data the relay does not acknowledge.
    void SetUpSocket(Client::connection_ptr con) {
        asio::error_code ec;
        auto& socket = con->get_raw_socket();
        socket.set_option(asio::socket_base::linger(true, 0), ec);
        const unsigned int unacknowledged = static_cast<unsigned int>(liveness.readBoundMs);
        ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged,
                     sizeof unacknowledged);
    }

    // Looks at the link of an open connection every little while: a
    // keep-alive after silence, the cut after the read bound.
    void Watch(const connection_metadata::ptr& record, Hdl hdl,
               const std::shared_ptr<LinkWatch>& watch) {
        watch->timer.expires_after(std::chrono::milliseconds(watch->liveness.checkEveryMs()));
        watch->timer.async_wait([this, record, hdl, watch](const asio::error_code& ec) {
            if (ec || record->get_status() != kOpen)
                return;
            switch (watch->liveness.Check(NowMs())) {
                case LinkLiveness::Step::KeepAlive: {
                    websocketpp::lib::error_code sent;
                    client.ping(hdl, "", sent);
                    break;
                }
                case LinkLiveness::Step::Lost:
                    Cut(record, hdl,
                        "no answer from the relay for " + Seconds(liveness.readBoundMs));
                    return;
                case LinkLiveness::Step::Nothing:
                    break;
            }
            Watch(record, hdl, watch);
        });
    }

    static std::string Seconds(std::uint64_t ms) {
        return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    }

    // The link said nothing for its read bound: closed as the relay's own
    // close would be, at once and without a closing handshake that a silent
    // relay would never answer.
    void Cut(const connection_metadata::ptr& record, Hdl hdl, const std::string& why) {
        Write("Connection " + std::to_string(record->get_id()) + ": " + why + "\r\n");
        record->on_silent(why);
        websocketpp::lib::error_code ec;
        Client::connection_ptr con = client.get_con_from_hdl(hdl, ec);
        if (!con)
            return;
        asio::error_code closed;
        // The socket resets (its linger is 0): what the kernel still holds
        // for the relay is dropped. The pending read ends with an error,
        // and the library ends the connection.
        con->get_raw_socket().close(closed);
    }

    // Runs inside Connect, on its thread, with connectMutex held.
    ContextPtr OnTlsInit(Hdl) {
        try {
            return MakeVerifyingContext(connectingHost, caFile);
        } catch (const std::exception& e) {
            // No context fails the connection: never fall back to an unchecked one.
            Write(std::string("Error in context pointer: ") + e.what() + "\r\n");
            return nullptr;
        }
    }
};

WebSocketEndpoint::WebSocketEndpoint(ConsoleWriter console, MessageHandler onMessage,
                                     std::string caFile, LinkLiveness::Bounds liveness)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.console = std::move(console);
    d.onMessage = std::move(onMessage);
    d.caFile = std::move(caFile);
    d.liveness = liveness;
    d.client.clear_access_channels(websocketpp::log::alevel::all);
    d.client.clear_error_channels(websocketpp::log::elevel::all);
    d.client.init_asio();
    d.client.start_perpetual();
    d.client.set_tls_init_handler([&d](Hdl hdl) { return d.OnTlsInit(hdl); });
    net::SettleWebsocketByteOrder();
    d.thread = std::thread([&d] {
        d.client.run();
        {
            std::lock_guard<std::mutex> lock(d.runMutex);
            d.running = false;
        }
        d.runEnded.notify_all();
    });
}

WebSocketEndpoint::~WebSocketEndpoint() {
    Impl& d = *impl_;
    // The connections belong to the network thread: they are closed there,
    // where open handlers run too, so that each is closed once.
    auto end = [&d] {
        d.client.stop_perpetual();
        std::vector<connection_metadata::ptr> records;
        {
            std::lock_guard<std::mutex> lock(d.mapMutex);
            for (const auto& entry : d.connections)
                records.push_back(entry.second);
        }
        // No watch keeps the loop running.
        for (const auto& entry : d.watches)
            entry.second->timer.cancel();
        // From here on a connection that opens is closed by its open handler.
        std::lock_guard<std::mutex> lock(d.pendingMutex);
        d.ending = true;
        for (const connection_metadata::ptr& record : records) {
            if (record->get_status() != kOpen)
                continue;
            d.Write("Closing connection " + std::to_string(record->get_id()) + "\r\n");
            websocketpp::lib::error_code ec;
            d.client.close(record->get_hdl(), websocketpp::close::status::going_away, "", ec);
            if (ec) {
                d.Write("Error closing connection " + std::to_string(record->get_id()) + " : " +
                        ec.message() + "\r\n");
            }
        }
    };
    net::RunOnLoop(d.client.get_io_service(), end, kLoopBound);
    // A peer that never answers the close must not hold the hub's exit:
    // after a grace period the loop is stopped.
    {
        std::unique_lock<std::mutex> lock(d.runMutex);
        if (!d.runEnded.wait_for(lock, kCloseGrace, [&d] { return !d.running; })) {
            lock.unlock();
            d.client.stop();
        }
    }
    d.thread.join();
}

int WebSocketEndpoint::Connect(const std::string& uri) {
    Impl& d = *impl_;
    websocketpp::lib::error_code ec;
    Client::connection_ptr con;
    auto location = std::make_shared<websocketpp::uri>(uri);
    if (!location->get_valid()) {
        ec = websocketpp::error::make_error_code(websocketpp::error::invalid_uri);
    } else {
        std::lock_guard<std::mutex> connecting(d.connectMutex);
        d.connectingHost = location->get_host();
        con = d.client.get_connection(location, ec);
    }
    if (ec) {
        d.Write("Connect initialization error: " + ec.message() + "\r\n ");
        return -1;
    }
    connection_metadata::ptr record;
    {
        std::lock_guard<std::mutex> lock(d.mapMutex);
        int id = d.nextId++;
        record = std::make_shared<connection_metadata>(id, con->get_handle(), uri);
        d.connections[id] = record;
    }
    Client* client = &d.client;
    auto watch = std::make_shared<LinkWatch>(d.client.get_io_service(), d.liveness);
    con->set_open_handler([record, client, &d, watch](Hdl hdl) {
        std::lock_guard<std::mutex> lock(d.pendingMutex);
        Client::connection_ptr opened = client->get_con_from_hdl(hdl);
        record->on_open(opened->get_response_header("Server"));
        d.SetUpSocket(opened);
        websocketpp::lib::error_code ec;
        auto pending = d.closeWhenOpen.find(record->get_id());
        if (d.ending) {
            client->close(hdl, websocketpp::close::status::going_away, "", ec);
        } else if (pending != d.closeWhenOpen.end()) {
            client->close(hdl, websocketpp::close::status::normal, pending->second, ec);
            if (ec)
                d.Write("Error initiating close: " + ec.message() + "\r\n");
        } else {
            watch->liveness = LinkLiveness(d.liveness, NowMs());
            d.watches[record->get_id()] = watch;
            d.Watch(record, hdl, watch);
        }
        if (pending != d.closeWhenOpen.end())
            d.closeWhenOpen.erase(pending);
    });
    // Anything from the relay shows the link alive; its own keep-alives
    // are answered as usual.
    con->set_pong_handler([watch](Hdl, std::string) { watch->liveness.Heard(NowMs()); });
    con->set_ping_handler([watch](Hdl, std::string) {
        watch->liveness.Heard(NowMs());
        return true;
    });
    con->set_fail_handler([record, client, &d](Hdl hdl) {
        Client::connection_ptr c = client->get_con_from_hdl(hdl);
        std::lock_guard<std::mutex> lock(d.pendingMutex);
        // The transport's own error says why a handshake failed (a refused
        // certificate, a closed connection), which the library's does not.
        std::string error = c->get_ec().message();
        SSL* ssl = c->get_socket().native_handle();
        if (const long verify = ssl != nullptr ? SSL_get_verify_result(ssl) : X509_V_OK;
            verify != X509_V_OK) {
            error += std::string(" (certificate verify failed: ") +
                     X509_verify_cert_error_string(verify) + ")";
        } else if (const auto transport = c->get_transport_ec()) {
            error += " (" + transport.message() + ")";
        }
        record->on_fail(c->get_response_header("Server"), std::move(error));
        // It will never open: a close asked for meanwhile has nothing left to do.
        d.closeWhenOpen.erase(record->get_id());
    });
    con->set_close_handler([record, client, &d](Hdl hdl) {
        if (auto found = d.watches.find(record->get_id()); found != d.watches.end()) {
            found->second->timer.cancel();
            d.watches.erase(found);
        }
        Client::connection_ptr c = client->get_con_from_hdl(hdl);
        websocketpp::close::status::value code = c->get_remote_close_code();
        record->on_close("close code: " + std::to_string(code) + " (" +
                         websocketpp::close::status::get_string(code) +
                         "), close reason: " + c->get_remote_close_reason());
    });
    int id = record->get_id();
    con->set_message_handler([&d, id, watch](Hdl, Client::message_ptr msg) {
        watch->liveness.Heard(NowMs());
        if (msg->get_opcode() == websocketpp::frame::opcode::text && d.onMessage) {
            d.onMessage(id, msg->get_payload());
        }
        if (msg->get_payload().size() >= kGiveBackAfterBytes) {
            // A message far past what the hub reads was refused unread; the
            // memory it took goes back to the system, not only to the heap.
            std::string().swap(msg->get_raw_payload());
            ::malloc_trim(0);
        }
    });
    // From here on the connection belongs to the network thread.
    net::PostToLoop(d.client.get_io_service(), [&d, con] { d.client.connect(con); });
    return id;
}

void WebSocketEndpoint::Close(int id, const std::string& reason) {
    Impl& d = *impl_;
    connection_metadata::ptr record = d.FindOrReport(id);
    if (!record)
        return;
    // The open handler sets the status under the same lock: a connection
    // seen connecting here has its close carried out as it opens.
    std::lock_guard<std::mutex> lock(d.pendingMutex);
    if (record->get_status() == kConnecting) {
        d.closeWhenOpen[id] = reason;
        return;
    }
    // Not waited for: the caller may hold a lock that a message handler on
    // the network thread needs.
    net::PostToLoop(d.client.get_io_service(), [&d, hdl = record->get_hdl(), reason] {
        websocketpp::lib::error_code ec;
        d.client.close(hdl, websocketpp::close::status::normal, reason, ec);
        if (ec)
            d.Write("Error initiating close: " + ec.message() + "\r\n");
    });
}

void WebSocketEndpoint::SendFresh(int id, const std::string& text, std::uint64_t holdMs,
                                  const std::function<void()>& dropped) {
    Impl& d = *impl_;
    connection_metadata::ptr record = d.FindOrReport(id);
    if (!record)
        return;
    const std::uint64_t staleAt = NowMs() + holdMs;
    net::PostToLoop(d.client.get_io_service(),
                    [&d, hdl = record->get_hdl(), text, staleAt, dropped] {
                        // Once handed over, what the socket holds is bounded by
                        // the link's read bound: a link silent that long is cut,
                        // and its socket reset, with it.
                        if (NowMs() > staleAt) {
                            if (dropped)
                                dropped();
                            return;
                        }
                        websocketpp::lib::error_code ec;
                        d.client.send(hdl, text, websocketpp::frame::opcode::text, ec);
                        if (ec)
                            d.Write("Error sending message: " + ec.message() + "\r\n");
                    });
}

void WebSocketEndpoint::Send(int id, const std::string& text) {
    Impl& d = *impl_;
    if (connection_metadata::ptr record = d.FindOrReport(id)) {
        // Not waited for, as a close; sends keep their order.
        net::PostToLoop(d.client.get_io_service(), [&d, hdl = record->get_hdl(), text] {
            websocketpp::lib::error_code ec;
            d.client.send(hdl, text, websocketpp::frame::opcode::text, ec);
            if (ec)
                d.Write("Error sending message: " + ec.message() + "\r\n");
        });
    }
}

connection_metadata::ptr WebSocketEndpoint::GetMetadata(int id) const {
    return impl_->Find(id);
}

}  // namespace qx::hub
