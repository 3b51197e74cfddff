/*
 * Tests the loopback TCP listener and its connections, plus how ConsolePort reads its port from
 * the environment. The LoopbackListener fixture opens a listener on a free loopback port in SetUp.
 * A test that needs a peer calls Pair, which connects a raw client socket and accepts it as a
 * TcpConnection. The tests drive the raw socket and the TcpConnection against each other to check
 * timeouts, half-close, send failure without SIGPIPE, reachability and whole concurrent sends.
 * TearDown closes the client unless a test has already closed it and set it to -1.
 */
#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/tests/scratch.h"

namespace qx::platform {
namespace {

using namespace std::chrono_literals;
using kit::ScopedEnv;

// A plain client socket connected to address:port, or -1.
int Connect(in_addr_t address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Only the port is converted here; callers pass the address already in network order, from
    // htonl or inet_addr.
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    // On any failed connect the descriptor is closed, so callers only ever see -1; a refused
    // connection is the result IsReachableOnlyOn127_0_0_1 looks for.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectLoopback(std::uint16_t port) {
    return Connect(htonl(INADDR_LOOPBACK), port);
}

TEST(ConsolePort, TakesAValidPortFromTheEnvironment) {
    // The test expects 65226 whenever the variable is unset or is not a port from 1 to 65535: "0",
    // "65536", "70x", "" and "-1" all fall back to it.
    const std::pair<std::optional<std::string>, std::uint16_t> cases[] = {
        {std::nullopt, 65226}, {"7000", 7000}, {"65535", 65535}, {"0", 65226},
        {"65536", 65226},      {"70x", 65226}, {"", 65226},      {"-1", 65226},
    };
    for (const auto& [value, port] : cases) {
        // The env object lives for one loop iteration, so each ConsolePort call sees only its own
        // case's value.
        ScopedEnv env("QX_CONSOLE_PORT", value);
        EXPECT_EQ(ConsolePort(), port) << value.value_or("(unset)");
    }
}

class LoopbackListener : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system pick a free port; the check below makes sure port() reports the
        // real one, which every test then connects to.
        listener = TcpListener::ListenLoopback(0, &error);
        ASSERT_TRUE(listener) << error;
        ASSERT_NE(listener->port(), 0);
    }

    // Connects a client and accepts it.
    void Pair() {
        client = ConnectLoopback(listener->port());
        ASSERT_GE(client, 0);
        // The 5 s bound makes a broken accept fail the test rather than hang it.
        connection = listener->Accept(5s);
        ASSERT_TRUE(connection);
    }

    void TearDown() override {
        // Tests that close the client themselves set it to -1, so it is not closed a second time
        // here.
        if (client >= 0) {
            ::close(client);
        }
    }

    std::unique_ptr<TcpListener> listener;
    std::unique_ptr<TcpConnection> connection;
    int client = -1;
};

TEST_F(LoopbackListener, AcceptTimesOutWithoutAClient) {
    // failed starts as true, so the test can see Accept clear it on a plain timeout; the 90 ms
    // check allows a little clock slack against the 100 ms bound.
    bool failed = true;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(listener->Accept(100ms, &failed));
    EXPECT_FALSE(failed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
}

TEST_F(LoopbackListener, ReceivesSendsAndShutsDown) {
    Pair();
    char buffer[64];
    auto start = std::chrono::steady_clock::now();
    // With no data, Receive returns -2 once its bound runs out; 0 is kept for a peer that has
    // closed, as checked at the end of this test.
    EXPECT_EQ(connection->Receive(buffer, sizeof buffer, 100ms), -2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);

    ASSERT_EQ(::send(client, "devs\r\n", 6, 0), 6);
    ASSERT_EQ(connection->Receive(buffer, sizeof buffer, 5s), 6);
    EXPECT_EQ(std::string(buffer, 6), "devs\r\n");

    ASSERT_TRUE(connection->Send("Nodes\n\r", 7, 1s));
    ASSERT_EQ(::recv(client, buffer, sizeof buffer, 0), 7);
    EXPECT_EQ(std::string(buffer, 7), "Nodes\n\r");

    // After the half-close the client reads end of stream (0), yet the connection can still
    // receive: once the client closes, Receive returns 0 instead of timing out.
    ASSERT_TRUE(connection->ShutdownSend());
    EXPECT_EQ(::recv(client, buffer, sizeof buffer, 0), 0);

    ::close(client);
    client = -1;
    EXPECT_EQ(connection->Receive(buffer, sizeof buffer, 5s), 0);
}

TEST_F(LoopbackListener, SendGivesUpOnAClientThatDoesNotRead) {
    Pair();
    // 64 MiB is far more than the socket buffers hold while the client never reads, so Send can
    // only end by giving up at its 200 ms bound.
    std::string big(64 * 1024 * 1024, 'x');
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->Send(big.data(), big.size(), 200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(LoopbackListener, SendToAClosedClientFailsWithoutASignal) {
    Pair();
    // A peer that has gone is an error, not a SIGPIPE that ends the program.
    ::close(client);
    client = -1;
    bool sent = true;
    // The first sends after the close may still succeed while the kernel buffers them, so the loop
    // retries up to 50 times with 5 ms pauses until one fails; reaching the EXPECT at all shows no
    // SIGPIPE ended the process.
    for (int i = 0; i < 50 && sent; ++i) {
        sent = connection->Send("text\n", 5, 200ms);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(sent);
}

TEST_F(LoopbackListener, IsReachableOnlyOn127_0_0_1) {
    // Another loopback address of the same host.
    EXPECT_EQ(Connect(inet_addr("127.0.0.2"), listener->port()), -1);
    // Every address of the machine's other interfaces.
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(::getifaddrs(&interfaces), 0);
    int tried = 0;
    for (ifaddrs* it = interfaces; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        in_addr_t address = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(address) >> 24) == 127) {
            continue;
        }
        ++tried;
        int fd = Connect(address, listener->port());
        EXPECT_EQ(fd, -1) << it->ifa_name;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::freeifaddrs(interfaces);
    // When the machine has no other IPv4 address, tried stays 0 and the loop checked nothing; the
    // recorded count makes that visible in the report.
    RecordProperty("non_loopback_addresses_tried", tried);
}

TEST_F(LoopbackListener, APortInUseIsReported) {
    std::string error;
    // A second listen on the same port must fail, and its error text must name the port.
    EXPECT_FALSE(TcpListener::ListenLoopback(listener->port(), &error));
    EXPECT_NE(error.find(std::to_string(listener->port())), std::string::npos) << error;
}

TEST_F(LoopbackListener, SendsFromSeveralThreadsArriveWhole) {
    Pair();
    constexpr std::size_t kText = 100 * 1024;
    constexpr int kThreads = 4;
    std::string received;
    // The reader drains the socket while the senders write, so they do not stall on a full buffer;
    // it stops at the expected total or at end of stream or error.
    std::thread reader([&] {
        char buffer[65536];
        while (received.size() < kText * kThreads) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            // Each thread sends 100 KiB of its own letter, 409600 bytes in all for 4 threads; each
            // block at 0, 102400, 204800 and 307200 is all one letter only if every Send reaches
            // the wire unbroken by the others.
            std::string text(kText, static_cast<char>('a' + t));
            EXPECT_TRUE(connection->Send(text.data(), text.size(), 10s));
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    reader.join();
    // received is written only by the reader thread and read here only after reader.join().
    ASSERT_EQ(received.size(), kText * kThreads);
    for (std::size_t at = 0; at < received.size(); at += kText) {
        auto text = received.begin() + static_cast<std::ptrdiff_t>(at);
        EXPECT_EQ(std::count(text, text + kText, received[at]), static_cast<std::ptrdiff_t>(kText))
            << "text at " << at << " is mixed";
    }
}

}  // namespace
}  // namespace qx::platform
