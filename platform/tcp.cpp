#include "platform/tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/fd_io.h"

namespace qx::platform {

namespace {

constexpr std::uint16_t kDefaultConsolePort = 65226;

}  // namespace

std::uint16_t ConsolePort() {
    const char* text = std::getenv("QX_CONSOLE_PORT");
    if (!text) {
        return kDefaultConsolePort;
    }
    std::string_view value(text);
    unsigned port = 0;
    // The whole text must be digits: "8080x" leaves `end` short and gives the default, as do "0",
    // "70000" and a leading sign or blank.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
        return kDefaultConsolePort;
    }
    return static_cast<std::uint16_t>(port);
}

TcpConnection::~TcpConnection() {
    Close();
}

ssize_t TcpConnection::Receive(void* buffer, std::size_t capacity,
                               std::chrono::milliseconds timeout) {
    // Fixed once, so a poll that wakes with nothing to read polls again only for the time left,
    // not for the full time-out.
    auto deadline = detail::DeadlineAfter(timeout);
    return fd_.With(
        [&](int fd) -> ssize_t {
            for (;;) {
                ssize_t n = ::recv(fd, buffer, capacity, 0);
                if (n >= 0) {
                    return n;
                }
                if (errno == EINTR) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    return -1;
                }
                short revents = 0;
                int ready = detail::PollOne(fd, POLLIN, detail::MsUntil(deadline), &revents);
                if (ready <= 0) {
                    // Poll returning 0 means the deadline passed (-2); a negative result is a poll
                    // error (-1).
                    return ready < 0 ? -1 : -2;
                }
            }
        },
        ssize_t{-1});
}

bool TcpConnection::Send(const void* data, std::size_t size, std::chrono::milliseconds timeout) {
    return fd_.WriteWhole(data, size, timeout, detail::WriteLimit::Total, true);
}

bool TcpConnection::ShutdownSend() {
    return fd_.With([](int fd) { return ::shutdown(fd, SHUT_WR) == 0; }, false);
}

void TcpConnection::Close() {
    // Taking the descriptor out of the holder before closing means a second Close, or the
    // destructor after Close, finds it negative and closes nothing.
    int fd = fd_.Release();
    if (fd >= 0) {
        ::close(fd);
    }
}

std::unique_ptr<TcpListener> TcpListener::ListenLoopback(std::uint16_t port, std::string* error) {
    auto fail = [&](const char* what, int fd) -> std::unique_ptr<TcpListener> {
        // Saved first because close may change errno before the message is built.
        int err = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (error) {
            *error =
                detail::ErrnoText(std::string(what) + " 127.0.0.1:" + std::to_string(port), err);
        }
        return nullptr;
    };
    // Non-blocking so that accept4 in Accept returns at once and the wait happens in poll, under
    // the caller's time-out.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) {
        return fail("Cannot make a socket for", -1);
    }
    int on = 1;
    // Lets a restarted console bind the same port while earlier connections still linger in
    // TIME_WAIT.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        return fail("Cannot set up", fd);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("Cannot bind", fd);
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        return fail("Cannot listen on", fd);
    }
    socklen_t length = sizeof address;
    // Reads back the port actually bound, which differs from `port` when 0 asked the kernel to
    // choose one.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return fail("Cannot read the port of", fd);
    }
    return std::unique_ptr<TcpListener>(new TcpListener(fd, ntohs(address.sin_port)));
}

TcpListener::~TcpListener() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::unique_ptr<TcpConnection> TcpListener::Accept(std::chrono::milliseconds timeout,
                                                   bool* failed) {
    if (failed) {
        *failed = false;
    }
    auto deadline = detail::DeadlineAfter(timeout);
    for (;;) {
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            return std::unique_ptr<TcpConnection>(new TcpConnection(client));
        }
        // A connection that was reset before we took it is not our failure.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) {
            break;
        }
        short revents = 0;
        int ready = detail::PollOne(fd_, POLLIN, detail::MsUntil(deadline), &revents);
        // Time-out: nullptr with `failed` left false.
        if (ready == 0) {
            return nullptr;
        }
        // A poll error falls through to set `failed`.
        if (ready < 0) {
            break;
        }
    }
    if (failed) {
        *failed = true;
    }
    return nullptr;
}

}  // namespace qx::platform
