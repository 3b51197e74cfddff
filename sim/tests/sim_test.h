// Helpers shared by the simulator's tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/node.h"
#include "sim/segment.h"
#include "sim/usb_can.h"
#include "tests/kit/wait.h"

namespace qx::sim::test {

// The service tool's address, where the tests' tool sits.
constexpr std::uint8_t kTool = 0xF9;

inline std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// "10 02 00 ..." for readable failures.
inline std::string Hex(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        char text[4];
        std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X",
                      static_cast<std::uint8_t>(c));
        out += text;
    }
    return out;
}

inline std::string FrameText(const CanFrame& frame) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X#", frame.id);
    return text + Hex(std::string(frame.data.begin(), frame.data.begin() + frame.len));
}

// The payloads a hub-like deframer finds in the bytes.
inline std::vector<std::string> Payloads(const std::string& wire) {
    usbcan::Deframer deframer;
    std::vector<std::string> payloads;
    deframer.Feed(wire, &payloads);
    return payloads;
}

// An endpoint that keeps what it hears, for the test thread to look at.
class Recorder final : public Endpoint {
  public:
    ~Recorder() override { DetachFromSegment(); }
    void OnFrame(const CanFrame& frame, std::uint64_t) override {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }
    void Transmit(const CanFrame& frame) { Send(frame); }
    std::vector<CanFrame> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const CanFrame& frame : frames()) {
            out.push_back(FrameText(frame));
        }
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        frames_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<CanFrame> frames_;
};

// A node that reassembles what is sent to it and can ask and send things,
// like the hub or a service tool would. Its messages are for the thread
// that ticks the segment.
class Listener final : public Node {
  public:
    explicit Listener(std::uint8_t address, std::uint8_t packetsPerCts = 0xFF) : Node(address) {
        EnableReassembly(packetsPerCts);
    }
    ~Listener() override { DetachFromSegment(); }

    void Ask(std::uint32_t dgn, std::uint8_t destination, std::uint64_t nowMs) {
        Send(j1939::kDgnRequest, destination,
             {static_cast<std::uint8_t>(dgn), static_cast<std::uint8_t>(dgn >> 8),
              static_cast<std::uint8_t>(dgn >> 16)},
             nowMs);
    }
    void Send(std::uint32_t dgn, std::uint8_t destination, std::vector<std::uint8_t> data,
              std::uint64_t nowMs) {
        Message message;
        message.dgn = dgn;
        message.destination = destination;
        message.data = std::move(data);
        SendMessage(std::move(message), nowMs);
    }
    std::vector<Message> messages;

  protected:
    void OnMessage(const Message& message, std::uint64_t) override { messages.push_back(message); }
};

// Waits (briefly sleeping) until `done` holds or the time is up: the kit's
// wait with the simulator tests' bound and pace.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    return kit::WaitUntil(done, kit::Patient(limit), std::chrono::milliseconds(2));
}

// The hub's end of a pseudo-terminal, with plain POSIX calls.
class HostPort {
  public:
    explicit HostPort(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) {
            termios settings{};
            ::tcgetattr(fd_, &settings);
            ::cfmakeraw(&settings);
            ::tcsetattr(fd_, TCSANOW, &settings);
        }
    }
    ~HostPort() { Close(); }
    bool ok() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool Write(const std::string& bytes) {
        return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `enough` holds on all read so far, or the time is up.
    std::string ReadUntil(const std::function<bool(const std::string&)>& enough,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!enough(input_) && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n > 0) {
                    input_.append(buffer, static_cast<std::size_t>(n));
                } else {
                    break;
                }
            } else if (p.revents & (POLLHUP | POLLERR)) {
                break;
            }
        }
        return input_;
    }
    std::string ReadFor(std::chrono::milliseconds span) {
        return ReadUntil([](const std::string&) { return false; }, span);
    }
    void Forget() { input_.clear(); }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    std::string input_;
};

}  // namespace qx::sim::test
