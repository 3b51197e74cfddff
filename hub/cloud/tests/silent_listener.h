// A TCP listener on 127.0.0.1 that stands for a relay which takes the
// connection and then says nothing, or (kCloseAtOnce) closes every
// connection as soon as it is made.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace qx::hub {

class SilentListener {
  public:
    enum Mode { kSilent, kCloseAtOnce };

    explicit SilentListener(Mode mode = kSilent) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        if (mode == kCloseAtOnce) {
            // The kernel completes the connection; this thread ends it.
            thread_ = std::thread([this] {
                while (!stop_.load()) {
                    pollfd p{fd_, POLLIN, 0};
                    if (::poll(&p, 1, 50) > 0) {
                        const int client = ::accept(fd_, nullptr, nullptr);
                        if (client >= 0) {
                            ::close(client);
                        }
                    }
                }
            });
        }
    }
    ~SilentListener() {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t port() const { return port_; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace qx::hub
