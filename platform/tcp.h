// TCP helpers for the developer console: a listener bound to 127.0.0.1 only
// and one connection at a time. Every blocking call takes a time-out so a
// serving thread can notice that it must stop.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fd_io.h"

namespace qx::platform {

// $QX_CONSOLE_PORT when set to a valid port, else 65226.
std::uint16_t ConsolePort();

class TcpConnection {
  public:
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Bytes received; 0 when the peer closed; -1 on error; -2 on time-out.
    ssize_t Receive(void* buffer, std::size_t capacity, std::chrono::milliseconds timeout);
    // Sends everything within the time-out; false on error or time-out (a
    // closed peer is an error, never a signal). Sends from several threads
    // go out whole, one after the other.
    bool Send(const void* data, std::size_t size, std::chrono::milliseconds timeout);
    bool ShutdownSend();
    // Safe while other threads send or receive: it waits for a send in
    // progress, and later calls fail.
    void Close();

  private:
    friend class TcpListener;
    explicit TcpConnection(int fd) : fd_(fd) {}
    detail::SharedFd fd_;
};

class TcpListener {
  public:
    // Binds 127.0.0.1:port (0 picks a free port) and listens.
    static std::unique_ptr<TcpListener> ListenLoopback(std::uint16_t port,
                                                       std::string* error = nullptr);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // nullptr on time-out or error; `failed` (when given) tells them apart.
    std::unique_ptr<TcpConnection> Accept(std::chrono::milliseconds timeout,
                                          bool* failed = nullptr);
    std::uint16_t port() const { return port_; }

  private:
    TcpListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
    int fd_;
    std::uint16_t port_;
};

}  // namespace qx::platform
