#include "hub/cloud/websocket_endpoint.h"

#include "hub/cloud/tests/relay_fixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qx::hub {

using namespace std::chrono_literals;

namespace {

class EndpointTest : public RelayTest {
  protected:
    std::unique_ptr<WebSocketEndpoint> MakeEndpoint(const std::string& caFile) {
        return std::make_unique<WebSocketEndpoint>(
            [this](const std::string& text) {
                std::lock_guard<std::mutex> lock(mutex_);
                console_ += text;
            },
            [this](int id, const std::string& text) {
                std::lock_guard<std::mutex> lock(mutex_);
                messages_.emplace_back(id, text);
            },
            caFile);
    }

    std::string Console() {
        std::lock_guard<std::mutex> lock(mutex_);
        return console_;
    }
    std::vector<std::pair<int, std::string>> Messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    static std::string SettledStatus(WebSocketEndpoint& endpoint, int id) {
        Eventually([&] { return endpoint.GetMetadata(id)->get_status() != "Connecting"; });
        return endpoint.GetMetadata(id)->get_status();
    }

    std::mutex mutex_;
    std::string console_;
    std::vector<std::pair<int, std::string>> messages_;
};

TEST_F(EndpointTest, ExchangesTextWithTheRelayAndRecordsItsClose) {
    auto endpoint = MakeEndpoint(ca_->certFile());
    int id = endpoint->Connect(WssUri());
    ASSERT_EQ(id, 0);
    connection_metadata::ptr record = endpoint->GetMetadata(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->get_uri(), WssUri());
    ASSERT_EQ(SettledStatus(*endpoint, id), "Open") << record->get_error();
    EXPECT_NE(record->get_server(), "N/A");

    endpoint->Send(id, "hello relay");
    ASSERT_TRUE(relay_->WaitForReceived(1, kPatience));
    EXPECT_EQ(relay_->Received()[0], "hello relay");

    // Binary messages are not for the hub; text ones go to the handler with their id.
    relay_->PushBinary("\x01\x02");
    relay_->PushText("{\"x\":1}");
    ASSERT_TRUE(Eventually([&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages(), (std::vector<std::pair<int, std::string>>{{0, "{\"x\":1}"}}));

    relay_->CloseAll(4001, "maintenance");
    ASSERT_TRUE(Eventually([&] { return record->get_status() == "Closed"; }));
    EXPECT_EQ(record->get_error().rfind("close code: 4001 (", 0), 0u) << record->get_error();
    EXPECT_NE(record->get_error().find("), close reason: maintenance"), std::string::npos);
    // The record outlives the connection and the next connection gets the next id.
    EXPECT_EQ(endpoint->GetMetadata(0), record);
    EXPECT_EQ(endpoint->Connect(WssUri()), 1);
    EXPECT_EQ(SettledStatus(*endpoint, 1), "Open");
    EXPECT_EQ(Console(), "");
}

// A frame that the network thread takes up only after its bound (the thread
// held up meanwhile, here by a slow handler) is dropped and said so, never
// sent late; one taken in time goes.
TEST_F(EndpointTest, AFrameNotTakenWithinItsBoundIsDroppedNotSentLate) {
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool holding = false;
    bool released = false;
    WebSocketEndpoint endpoint(
        nullptr,
        [&](int, const std::string& text) {
            if (text != "hold")
                return;
            std::unique_lock<std::mutex> lock(holdMutex);
            holding = true;
            holdChanged.notify_all();
            holdChanged.wait(lock, [&] { return released; });
        },
        ca_->certFile());
    const int id = endpoint.Connect(WssUri());
    ASSERT_EQ(SettledStatus(endpoint, id), "Open");
    ASSERT_TRUE(relay_->WaitForOpenConnections(1, kPatience));

    relay_->PushText("hold");
    {
        std::unique_lock<std::mutex> lock(holdMutex);
        ASSERT_TRUE(holdChanged.wait_for(lock, kPatience, [&] { return holding; }));
    }
    std::atomic<int> dropped{0};
    endpoint.SendFresh(id, "late", 50, [&] { ++dropped; });
    std::this_thread::sleep_for(100ms);  // the bound passes with the thread held
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        released = true;
    }
    holdChanged.notify_all();
    ASSERT_TRUE(Eventually([&] { return dropped.load() == 1; }));

    endpoint.SendFresh(id, "fresh", 60'000, [&] { ++dropped; });
    ASSERT_TRUE(relay_->WaitForReceived(1, kPatience));
    EXPECT_EQ(relay_->Received(), std::vector<std::string>{"fresh"});
    EXPECT_EQ(dropped.load(), 1);
}

TEST_F(EndpointTest, UnknownIdsAndBadUrisAreReportedOnTheConsole) {
    auto endpoint = MakeEndpoint(ca_->certFile());
    endpoint->Send(7, "x");
    endpoint->Close(3, "");
    EXPECT_EQ(Console(), "No connection found with id 7\r\nNo connection found with id 3\r\n");
    EXPECT_EQ(endpoint->GetMetadata(0), nullptr);

    const std::string before = Console();
    EXPECT_EQ(endpoint->Connect("not a uri"), -1);
    EXPECT_EQ(Console().substr(0, before.size() + 30), before + "Connect initialization error: ");
    EXPECT_EQ(Console().substr(Console().size() - 3), "\r\n ");
    // A failed connect hands out no id.
    EXPECT_EQ(endpoint->Connect(WssUri()), 0);
}

// The relay link carries the login token and frames for a vehicle's bus:
// anything short of a certificate from a trusted authority that names the
// host must fail the connection.
TEST_F(EndpointTest, RefusesRelaysItCannotVerify) {
    struct Case {
        const char* what;
        bool trustTestCa;
        std::vector<std::string> certificateNames;
    };
    const Case cases[] = {
        {"authority unknown", false, {"127.0.0.1", "localhost"}},
        {"certificate for another host", true, {"relay.example.net"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx::sim::FakeRelay::Options options;
        options.certificate = ca_->IssueServer("other", c.certificateNames);
        qx::sim::FakeRelay relay(options);
        auto endpoint = MakeEndpoint(c.trustTestCa ? ca_->certFile() : "");
        int id = endpoint->Connect("wss://127.0.0.1:" + std::to_string(relay.port()));
        ASSERT_EQ(id, 0);
        EXPECT_EQ(SettledStatus(*endpoint, id), "Failed");
        EXPECT_NE(endpoint->GetMetadata(id)->get_error(), "");
        EXPECT_EQ(relay.OpenConnections(), 0u);
    }
}

TEST_F(EndpointTest, AnUnreadableCaFileFailsTheConnectInsteadOfSkippingTheCheck) {
    auto endpoint = MakeEndpoint(dir_ / "missing.pem");
    EXPECT_EQ(endpoint->Connect(WssUri()), -1);
    EXPECT_EQ(Console().rfind("Error in context pointer: ", 0), 0u) << Console();
    EXPECT_NE(Console().find("\r\nConnect initialization error: "), std::string::npos);
    EXPECT_EQ(relay_->OpenConnections(), 0u);
}

// A close asked for while the handshake still runs must not let the
// connection open afterwards and stay open: it is closed as it opens.
TEST_F(EndpointTest, ACloseDuringTheHandshakeTakesEffectWhenTheConnectionOpens) {
    relay_->SetHandshakeDelay(300ms);
    auto endpoint = MakeEndpoint(ca_->certFile());
    int id = endpoint->Connect(WssUri());
    ASSERT_EQ(id, 0);
    ASSERT_EQ(endpoint->GetMetadata(id)->get_status(), "Connecting");
    endpoint->Close(id, "changed my mind");
    ASSERT_TRUE(Eventually([&] { return endpoint->GetMetadata(id)->get_status() == "Closed"; }))
        << endpoint->GetMetadata(id)->get_status() << " " << Console();
    ASSERT_TRUE(relay_->WaitForOpenConnections(0, kPatience));
    EXPECT_EQ(relay_->CloseCodes(), (std::vector<int>{1000}));
    EXPECT_EQ(Console(), "");
}

TEST_F(EndpointTest, ACloseDuringAHandshakeThatFailsIsForgotten) {
    relay_->SetHandshakeDelay(300ms);
    auto endpoint = MakeEndpoint("");  // the test relay's authority is not trusted
    int id = endpoint->Connect(WssUri());
    ASSERT_EQ(id, 0);
    ASSERT_EQ(endpoint->GetMetadata(id)->get_status(), "Connecting");
    endpoint->Close(id, "changed my mind");
    EXPECT_EQ(SettledStatus(*endpoint, id), "Failed");
}

TEST_F(EndpointTest, EndingClosesOnlyOpenConnectionsAsGoingAway) {
    auto endpoint = MakeEndpoint(ca_->certFile());
    int closed = endpoint->Connect(WssUri());
    int open = endpoint->Connect(WssUri());
    ASSERT_EQ(SettledStatus(*endpoint, closed), "Open");
    ASSERT_EQ(SettledStatus(*endpoint, open), "Open");
    endpoint->Close(closed, "done");
    ASSERT_TRUE(
        Eventually([&] { return endpoint->GetMetadata(closed)->get_status() == "Closed"; }));
    endpoint.reset();
    EXPECT_EQ(Console(), "Closing connection 1\r\n");
    ASSERT_TRUE(relay_->WaitForOpenConnections(0, kPatience));
    EXPECT_EQ(relay_->CloseCodes(), (std::vector<int>{1000, 1001}));
}

// A connection still in its handshake when the hub ends is closed as soon
// as it opens, instead of keeping the network thread (and the exit) waiting.
TEST_F(EndpointTest, EndingWhileAHandshakeRunsClosesThatConnectionToo) {
    auto endpoint = MakeEndpoint(ca_->certFile());
    ASSERT_EQ(endpoint->Connect(WssUri()), 0);
    endpoint.reset();
    ASSERT_TRUE(relay_->WaitForOpenConnections(0, kPatience));
    EXPECT_EQ(relay_->CloseCodes(), (std::vector<int>{1001}));
}

// Either end may close while the hub sends from one thread and the relay
// pushes text from another; the connections are driven from their own
// network threads only (ThreadSanitizer runs this), and the close lands.
TEST_F(EndpointTest, ClosesAndSendsFromOtherThreadsWhileTextArrives) {
    struct Case {
        const char* what;
        bool hubCloses;
        int code;
    };
    const Case cases[] = {{"the hub closes", true, 1000}, {"the relay closes", false, 4001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx::sim::FakeRelay::Options options;
        options.certificate = ca_->IssueServer("busy", {"127.0.0.1"});
        qx::sim::FakeRelay relay(options);
        auto endpoint = MakeEndpoint(ca_->certFile());
        int id = endpoint->Connect("wss://127.0.0.1:" + std::to_string(relay.port()));
        ASSERT_EQ(SettledStatus(*endpoint, id), "Open") << endpoint->GetMetadata(id)->get_error();

        std::atomic<bool> stop{false};
        std::thread pusher([&] {
            while (!stop.load()) {
                relay.PushText("{\"x\":1}");
                std::this_thread::sleep_for(1ms);
            }
        });
        std::thread sender([&] {
            while (!stop.load()) {
                endpoint->Send(id, "hello relay");
                std::this_thread::sleep_for(1ms);
            }
        });
        const std::size_t before = Messages().size();
        EXPECT_TRUE(Eventually([&] { return Messages().size() >= before + 20; }));
        EXPECT_TRUE(relay.WaitForReceived(20, kPatience));
        if (c.hubCloses)
            endpoint->Close(id, "done");
        else
            relay.CloseAll(static_cast<std::uint16_t>(c.code), "done");
        EXPECT_TRUE(
            Eventually([&] { return endpoint->GetMetadata(id)->get_status() == "Closed"; }));
        stop = true;
        pusher.join();
        sender.join();
        ASSERT_TRUE(relay.WaitForOpenConnections(0, kPatience));
        if (c.hubCloses)
            EXPECT_EQ(relay.CloseCodes(), (std::vector<int>{c.code}));
        else
            EXPECT_EQ(endpoint->GetMetadata(id)->get_error().rfind("close code: 4001 (", 0), 0u);
    }
}

}  // namespace

}  // namespace qx::hub
