// A network path to the relay that a test can freeze: a TCP relay of bytes
// on 127.0.0.1 that, while frozen, passes nothing either way and says
// nothing (no close, no reset), as a half-open connection does when a
// mobile link drops out. What either side sends meanwhile waits, as its
// sender's TCP would keep it for retransmission, and passes when the path
// thaws, unless that side has reset its connection since (its TCP has then
// thrown it away), in which case the other side is reset too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace qx::hub {

class FreezableLink {
  public:
    explicit FreezableLink(std::uint16_t targetPort)
        : target_(targetPort), listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr = Loopback(0);
        socklen_t length = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ||
            ::listen(listener_, 16) ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length)) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FreezableLink() {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        for (Pair& pair : pairs_) {
            Reset(pair.ends[0].fd);
            Reset(pair.ends[1].fd);
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    FreezableLink(const FreezableLink&) = delete;
    FreezableLink& operator=(const FreezableLink&) = delete;

    std::uint16_t port() const { return port_; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

    void Freeze() { frozen_.store(true); }
    void Thaw() { frozen_.store(false); }
    // Connections reset by the hub while the path was frozen: what they had
    // sent meanwhile was thrown away.
    int resetsSeen() const { return resets_.load(); }

  private:
    struct End {
        int fd = -1;
        std::string waiting;     // read from this end, for the other
        bool finished = false;   // sent its FIN
        bool reset = false;      // reset its connection
        bool passedFin = false;  // its FIN went on to the other end
    };
    struct Pair {
        End ends[2];  // 0: the hub's side, 1: the relay's
        bool done = false;
    };

    static sockaddr_in Loopback(std::uint16_t port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        return addr;
    }
    static void Reset(int& fd) {
        if (fd < 0) {
            return;
        }
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
        fd = -1;
    }

    void Accept() {
        Pair pair;
        pair.ends[0].fd = ::accept(listener_, nullptr, nullptr);
        if (pair.ends[0].fd < 0) {
            return;
        }
        pair.ends[1].fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = Loopback(target_);
        if (pair.ends[1].fd < 0 ||
            ::connect(pair.ends[1].fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            Reset(pair.ends[0].fd);
            Reset(pair.ends[1].fd);
            return;
        }
        pairs_.push_back(std::move(pair));
    }

    // Takes what an end sent (or its FIN, or its reset), frozen or not.
    void Take(End& end) {
        char buffer[16384];
        const ssize_t n = ::read(end.fd, buffer, sizeof buffer);
        if (n > 0) {
            end.waiting.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            end.finished = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            end.reset = true;
            if (frozen_.load()) {
                resets_.fetch_add(1);
            }
        }
    }

    // Passes what waits from `from` to `to`; false when the pair must be
    // reset (a side reset, or the other end no longer takes bytes).
    static bool Pass(End& from, End& to) {
        if (from.reset) {
            return false;  // its data went with it; the other side is reset
        }
        while (!from.waiting.empty()) {
            const ssize_t n = ::send(to.fd, from.waiting.data(), from.waiting.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            from.waiting.erase(0, static_cast<std::size_t>(n));
        }
        if (from.finished && !from.passedFin) {
            ::shutdown(to.fd, SHUT_WR);
            from.passedFin = true;
        }
        return true;
    }

    void Run() {
        while (!stop_.load()) {
            std::vector<pollfd> polled{{listener_, POLLIN, 0}};
            std::vector<End*> ends{nullptr};
            for (Pair& pair : pairs_) {
                for (End& end : pair.ends) {
                    if (!end.finished && !end.reset) {
                        polled.push_back({end.fd, POLLIN, 0});
                        ends.push_back(&end);
                    }
                }
            }
            if (::poll(polled.data(), polled.size(), 10) > 0) {
                if (polled[0].revents & POLLIN) {
                    Accept();
                }
                for (std::size_t i = 1; i < polled.size(); ++i) {
                    if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                        Take(*ends[i]);
                    }
                }
            }
            if (frozen_.load()) {
                continue;
            }
            for (auto pair = pairs_.begin(); pair != pairs_.end();) {
                const bool toRelay = Pass(pair->ends[0], pair->ends[1]);
                const bool toHub = toRelay && Pass(pair->ends[1], pair->ends[0]);
                const bool over = pair->ends[0].passedFin && pair->ends[1].passedFin;
                if (toHub && !over) {
                    ++pair;
                    continue;
                }
                Reset(pair->ends[0].fd);
                Reset(pair->ends[1].fd);
                pair = pairs_.erase(pair);
            }
        }
    }

    const std::uint16_t target_;
    int listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    std::atomic<int> resets_{0};
    std::list<Pair> pairs_;  // the thread's
    std::thread thread_;
};

}  // namespace qx::hub
