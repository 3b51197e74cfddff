// The hub's secure websocket client for the cloud relay. The websocket
// library stays inside websocket_endpoint.cpp (it builds only as C++17), so
// this header is plain C++ that any translation unit can include.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hub/cloud/link_liveness.h"

namespace qx::hub {

// One connection's record, shared between the endpoint's map and the
// handlers that run on the network thread. The texts change on that thread
// while other threads read them, so every access takes the record's lock.
class connection_metadata {
  public:
    using ptr = std::shared_ptr<connection_metadata>;

    connection_metadata(int id, std::weak_ptr<void> hdl, std::string uri);

    int get_id() const { return id_; }
    std::weak_ptr<void> get_hdl() const { return hdl_; }
    std::string get_status() const;
    std::string get_uri() const { return uri_; }
    std::string get_server() const;
    std::string get_error() const;

    // What the connection's handlers record; called on the network thread.
    void on_open(std::string server);
    void on_fail(std::string server, std::string error);
    void on_close(std::string error);
    // The link fell silent past its read bound and was cut: closed, with
    // `error`, which the close that follows keeps.
    void on_silent(std::string error);

  private:
    const int id_;
    const std::weak_ptr<void> hdl_;
    const std::string uri_;
    mutable std::mutex mutex_;
    std::string status_ = "Connecting";
    std::string server_ = "N/A";
    std::string error_;
    bool silent_ = false;
};

class WebSocketEndpoint {
  public:
    // Writes one diagnostic text to the developer console.
    using ConsoleWriter = std::function<void(const std::string& text)>;
    // A text message that arrived on connection `id`; runs on the network thread.
    using MessageHandler = std::function<void(int id, const std::string& text)>;

    // `caFile`: a PEM file of certificate authorities trusted besides the
    // system's; empty for none. `liveness`: when an open connection that
    // hears nothing sends a keep-alive (a websocket ping) and when it counts
    // as lost. Starts the network thread.
    WebSocketEndpoint(ConsoleWriter console, MessageHandler onMessage, std::string caFile = {},
                      LinkLiveness::Bounds liveness = LinkLiveness::kRelayBounds);
    // Closes the open connections (going away) and joins the network thread.
    ~WebSocketEndpoint();
    WebSocketEndpoint(const WebSocketEndpoint&) = delete;
    WebSocketEndpoint& operator=(const WebSocketEndpoint&) = delete;

    // The new connection's id, or -1 when no connection can be made for the URI.
    int Connect(const std::string& uri);
    // Closes with 1000 (normal closure). A connection still in its
    // handshake is closed as soon as it opens.
    //
    // An open connection that hears nothing for its read bound is cut: its
    // record reads "Closed" with an error that says so, and what it had not
    // yet delivered is thrown away rather than sent when the network comes
    // back. Every connection's socket is reset, not drained, when it ends.
    void Close(int id, const std::string& reason);
    void Send(int id, const std::string& text);
    // A message that is stale once `holdMs` have passed from now: when the
    // network thread has not handed it to the connection by then, it is
    // dropped, never sent late, and `dropped` runs (on the network thread).
    void SendFresh(int id, const std::string& text, std::uint64_t holdMs,
                   const std::function<void()>& dropped);
    // The record of `id`, or nullptr when the map lacks it.
    connection_metadata::ptr GetMetadata(int id) const;

    // Records of closed and failed connections stay, with their last status.
    static constexpr const char* kConnecting = "Connecting";
    static constexpr const char* kOpen = "Open";
    static constexpr const char* kFailed = "Failed";
    static constexpr const char* kClosed = "Closed";

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qx::hub
