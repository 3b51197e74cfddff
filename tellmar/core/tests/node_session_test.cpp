// The watch that tells when the hub this terminal registered with has gone,
// on a real connection to a stand-in hub, and why a line did not go.
#include "tellmar/core/node_session.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/tests/scratch.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tests/link_fixture.h"

using namespace qx::toolkit;

namespace qx::tellmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

HubConnection::Options Manual() {
    HubConnection::Options manual;
    manual.start_worker = false;
    return manual;
}

// A hub started anew: another process, which takes the hub's slot when told
// to. Made before any slot is, so that it is forked while this process has
// no reader thread.
class AnotherHub {
  public:
    AnotherHub()
        : pid_(qx::platform::testing::StartChild([this] {
              if (!go_.Await()) {
                  return 10;
              }
              auto slot = qx::platform::MailslotReader::Create(mailslot::kServerSlotName);
              ready_.Post();
              return slot != nullptr && done_.Await() ? 0 : 11;
          })) {}
    ~AnotherHub() {
        go_.Post();
        done_.Post();
        qx::platform::testing::WaitChild(pid_);
    }
    AnotherHub(const AnotherHub&) = delete;
    AnotherHub& operator=(const AnotherHub&) = delete;

    // Takes the slot the last hub has left; true once it listens there.
    bool Start() {
        go_.Post();
        if (!ready_.Await()) {
            return false;
        }
        auto probe = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName);
        return probe != nullptr && probe->ReaderProcess() == pid_;
    }

  private:
    qx::platform::testing::Signal go_, ready_, done_;
    pid_t pid_;
};

// The watch on a real connection to a stand-in hub, the connection's tick
// driven on the test's clock.
class NodeSessionTest : public ::testing::Test {
  protected:
    NodeSessionTest() { t.globals.clock = &clock; }
    ~NodeSessionTest() override { ReleaseParser(watch); }

    // A connection the stand-in hub has answered `answers` (none: only
    // registered), watched.
    void Connect(const std::vector<Bytes>& answers) {
        ReleaseParser(watch);
        connection.reset();  // its slot's name may come round again
        connection = std::make_unique<HubConnection>(t.globals, "TELLMAR", Manual());
        EXPECT_EQ(fake->Next(), mailslot::EncodeRegisterClient(connection->module_name()));
        for (const Bytes& answer : answers) {
            fake->Send(connection->module_name(), answer);
        }
        connection->Poll();
        said = 0;
        watch = MakeParser<NodeSession>(connection.get(), [this] { ++said; });
    }
    // The connection's tick every 25 ms of the clock, for `ms`.
    void Run(std::uint64_t ms) {
        for (std::uint64_t i = 0; i < ms; i += 25) {
            clock.AdvanceMs(25);
            connection->OnTickTimer();
        }
    }
    // The stand-in hub ends, as a hub killed would: its slot closes.
    void HubEnds() { fake.reset(); }
    void NewFakeHub() {
        fake.reset();  // a slot has one reader at a time
        fake = std::make_unique<FakeHub>();
        ASSERT_TRUE(fake->ok());
    }

    qx::platform::FakeClock clock;
    TestGlobals t;
    // Made by each case, so that a test can fork before any slot exists.
    std::unique_ptr<FakeHub> fake;
    std::unique_ptr<HubConnection> connection;
    std::unique_ptr<NodeSession> watch;
    int said = 0;
};

// The hub's answers: the registration taken, and the connection closed.
template <std::size_t N>
Bytes AsBytes(const std::array<std::uint8_t, N>& message) {
    return {message.begin(), message.end()};
}
const Bytes kRegistered = AsBytes(mailslot::EncodeClientRegistered(7));
const Bytes kUnregistered = AsBytes(mailslot::EncodeClientUnregistered());

// The connection's look at the hub's slot, once a second on the tick, is
// what the watch goes by: it says once that the hub has ended, or that the
// slot is another process's, and never while the hub serves.
TEST_F(NodeSessionTest, TheHubIsGoneOnceItsSlotClosesOrAnotherProcessReadsIt) {
    AnotherHub another;
    enum class End { kNone, kAtOnce, kLater, kAnotherProcess };
    struct Case {
        const char* what;
        End end;
        bool gone;
    };
    // The other process keeps the slot: its case comes last.
    const Case cases[] = {
        {"the hub serves on", End::kNone, false},
        {"the hub ends before the first look", End::kAtOnce, true},
        {"the hub ends", End::kLater, true},
        {"a hub started anew in another process", End::kAnotherProcess, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewFakeHub();
        Connect({kRegistered});
        ASSERT_EQ(connection->state(), HubConnection::kConnected);
        if (c.end != End::kAtOnce) {
            Run(500);
        }
        if (c.end != End::kNone) {
            HubEnds();
        }
        if (c.end == End::kAnotherProcess) {
            ASSERT_TRUE(another.Start());
        }
        EXPECT_FALSE(watch->gone()) << "not before the connection has looked";
        Run(qx::toolkit::kHubLookMs + 50);
        EXPECT_EQ(watch->gone(), c.gone);
        EXPECT_EQ(said, c.gone ? 1 : 0);
        // Said once: neither later ticks nor a line not taken say it again.
        Run(5000);
        EXPECT_EQ(watch->WhyNotTaken() == "Quexarion is not running", c.gone);
        EXPECT_EQ(said, c.gone ? 1 : 0);
    }
}

// Why a line did not go, on the real slot, as far as the connection got and
// whether the hub is still there. The hub's end is seen at once, without
// waiting for the tick's look.
TEST_F(NodeSessionTest, WhyTheHubDidNotTakeALine) {
    struct Case {
        const char* what;
        std::vector<Bytes> answers;
        bool hubEnds;
        const char* why;
    };
    const Case cases[] = {
        {"registered", {}, false, "Not connected to Quexarion yet"},
        {"registered, and the hub ended", {}, true, "Quexarion is not running"},
        {"connected", {kRegistered}, false, "Quexarion did not take the line"},
        {"connected, and the hub ended", {kRegistered}, true, "Quexarion is not running"},
        {"closed by the hub", {kRegistered, kUnregistered}, false, "Not connected to Quexarion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewFakeHub();
        Connect(c.answers);
        if (c.hubEnds) {
            HubEnds();
        }
        EXPECT_EQ(watch->WhyNotTaken(), c.why);
        EXPECT_EQ(said, c.hubEnds ? 1 : 0);
    }
}

// A start that never reached a hub, or a terminal with no connection at
// all: gone from the first check on, said once.
TEST(NodeSession, NoHubReachedIsAHubGone) {
    TestGlobals t;
    HubConnection failed(t.globals, "TELLMAR", Manual());
    ASSERT_EQ(failed.state(), HubConnection::kFailed);
    for (HubConnection* hub : {&failed, static_cast<HubConnection*>(nullptr)}) {
        int said = 0;
        NodeSession watch(hub, [&] { ++said; });
        EXPECT_TRUE(watch.Check());
        EXPECT_EQ(watch.WhyNotTaken(), "Quexarion is not running");
        EXPECT_EQ(said, 1);
    }
}

}  // namespace
}  // namespace qx::tellmar

namespace qx::tellmar {
namespace {

// The terminal says when its node goes silent and when it is back, and when
// every node does (the hub's adapter); a node at its pace is never said
// silent, and once the hub is gone nothing more is said of the node.
// The node's and the bus's silence each name the bound the terminal waited
// (it asks its node nothing: the session's bound without a poll).
TEST(NodeSession, SilenceNoticesNameTheBoundWaited) {
    struct Case {
        std::string line;
        std::uint64_t bound_ms;
    };
    const Case cases[] = {
        {kNodeQuietLine, qx::toolkit::ModuleSession({}).unpolled_quiet_ms()},
        {kBusQuietLine, qx::toolkit::ModuleSession::kBusQuietMs},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.line.find("for " + std::to_string(c.bound_ms / 1000) + " s"), std::string::npos)
            << c.line;
    }
}

TEST_F(NodeSessionTest, SaysWhenTheNodeGoesSilentAndWhenItIsBack) {
    struct Second {
        bool node;
        bool others;
        std::vector<std::string> said = {};
    };
    struct Case {
        const char* what;
        std::vector<Second> seconds;
    };
    const Case cases[] = {
        // The terminal asks nothing of it: two of RV-C's slowest periods.
        {"the node alone falls silent",
         {{true, true},
          {true, true},
          {false, true},
          {false, true},
          {false, true},
          {false, true},
          {false, true},
          {false, true},
          {false, true},
          {false, true},
          {false, true},
          {false, true, {kNodeQuietLine}},
          {false, true},
          {true, true, {kNodeBackLine}}}},
        {"every node falls silent",
         {{true, true},
          {false, false},
          {false, false},
          {false, false},
          {false, false},
          {false, false},
          {false, false},
          {false, false},
          {false, false},
          {false, false},
          {false, false, {kBusQuietLine}},
          {true, true, {kNodeBackLine}}}},
        {"a node at its pace", std::vector<Second>(12, Second{true, false})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewFakeHub();
        Connect({kRegistered});
        t.globals.target_address = 0x8F;
        connection->WatchBus(0x8F, false);
        connection->EnableDelivery();
        std::vector<std::string> lines;
        ReleaseParser(watch);
        watch = MakeParser<NodeSession>(
            connection.get(), [this] { ++said; },
            [&lines](const std::string& line) { lines.push_back(line); });
        for (const Second& second : c.seconds) {
            lines.clear();
            if (second.node) {
                fake->Send(connection->module_name(), CookedRecord(0x1FECA, 0x8F, {0x05, 0x8F}));
            }
            if (second.others) {
                fake->Send(connection->module_name(), CookedRecord(0x1FECA, 0x45, {0x05, 0x45}));
            }
            connection->Poll();
            Run(1000);
            EXPECT_EQ(lines, second.said);
        }
        EXPECT_EQ(said, 0);
    }
}

}  // namespace
}  // namespace qx::tellmar
