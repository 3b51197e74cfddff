// The developer console on a free loopback port with the bus service's
// commands, and a plain TCP client that talks to it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "hub/bus/debug_console.h"
#include "hub/bus/tests/device_list_fixture.h"
#include "tests/kit/wait.h"

namespace qx::hub {

class ConsoleClient {
  public:
    // `receiveBuffer` > 0 shrinks the socket's receive buffer, so that a
    // client that does not read fills up quickly.
    explicit ConsoleClient(std::uint16_t port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ConsoleClient() { ::close(fd_); }
    ConsoleClient(const ConsoleClient&) = delete;
    ConsoleClient& operator=(const ConsoleClient&) = delete;

    bool connected() const { return connected_; }
    void Send(std::string_view text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    void ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    // Reads until at least `size` bytes came or the time is up.
    std::string Read(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (text.size() < size && ReadSome(text, deadline)) {
        }
        return text;
    }
    // Everything until the console closes the connection.
    std::string ReadToEnd(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (ReadSome(text, deadline)) {
        }
        return text;
    }
    // Whatever arrives within `wait`.
    std::string ReadFor(std::chrono::milliseconds wait) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (ReadSome(text, deadline)) {
        }
        return text;
    }

  private:
    // False at the end of the stream, on an error or when the time is up.
    bool ReadSome(std::string& text, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
};

class ConsoleTest : public DeviceListTest {
  protected:
    ConsoleTest() { StartConsole(DebugConsole::Options{}); }
    ~ConsoleTest() override {
        slots.reset();
        list.reset();
        debugConsole.reset();
    }

    // The console on a free port, with "slots" and "devs".
    void StartConsole(DebugConsole::Options options) {
        slots.reset();
        list.reset();
        debugConsole.reset();
        settings.store().WriteDword("Quexarion", "DebugPortEnabled", 1);
        options.port = 0;
        options.pollInterval = std::chrono::milliseconds(5);
        debugConsole = std::make_unique<DebugConsole>(settings.store(), console, options);
        ASSERT_TRUE(debugConsole->running()) << debugConsole->startError();
        list = std::make_unique<DeviceList>(*manager, console, clock, debugConsole.get());
        slots = MakeSlotsCommand(*debugConsole, *manager);
    }

    void ExpectServesANewClient();
    // A client the console serves (its connection has been taken).
    std::unique_ptr<ConsoleClient> Connect(int receiveBuffer = 0) {
        auto client = std::make_unique<ConsoleClient>(debugConsole->port(), receiveBuffer);
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(qx::kit::WaitUntil([&] { return debugConsole->clientConnected(); }));
        return client;
    }

    std::unique_ptr<DebugConsole> debugConsole;
    std::unique_ptr<Command> slots;
};

}  // namespace qx::hub
