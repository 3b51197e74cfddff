// The terminal parser on the framework's hub connection: which records are
// text for this terminal, where their text goes, and the frames a typed
// line becomes on the hub's slot; and the watch that tells when that hub
// has gone.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "tellmar/core/hub_gone_notifier.h"
#include "tellmar/core/terminal_line.h"
#include "tellmar/core/terminal_parser.h"
#include "tests/kit/files.h"
#include "toolkit/link/hub_connection.h"
#include "toolkit/link/tests/link_fixture.h"

using namespace qx::toolkit;

namespace qx::tellmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

LinkMailslotRoot root;

// A parser on target 0x42 with its window and log recorded.
struct ParserBench {
    TestGlobals t;
    qx::kit::ScratchDir dir;
    TerminalParser parser{0x42, nullptr};
    std::string shown;
    ParserBench() {
        parser.SetOutputWindow([this](const std::string& text) { shown += text; });
    }
    std::string Receive(const Bytes& record) {
        shown.clear();
        parser.OnFrame(FrameRecord(record));
        t.poster.Drain();
        return shown;
    }
    std::string Logged() { return qx::kit::ReadFile(dir / "t.log"); }
};

TEST(TerminalParser, TakesOnlyTheTargetsTextToTheOwnAddress) {
    struct Case {
        const char* what;
        Bytes record;
        std::uint8_t own;
        std::string shown;
    };
    Bytes padded = CookedRecord(0x17EF9, 0x42, {'h', 'i'});
    padded.insert(padded.end(), {'x', 'y'});  // past the length field
    const Case cases[] = {
        {"OK and line feed", CookedRecord(0x17EF9, 0x42, {0x4F, 0x4B, 0x0A}), 0xF9, "OK\r\n"},
        {"carriage return dropped", CookedRecord(0x17EF9, 0x42, {0x41, 0x0D, 0x42}), 0xF9, "AB"},
        {"0xB0 ends the text", CookedRecord(0x17EF9, 0x42, {'1', 0xB0, '2'}), 0xF9, "1"},
        {"bytes past the length", padded, 0xF9, "hi"},
        {"length past the record", Bytes{0x00, 0xF9, 0x7E, 0x01, 0x00, 0x42, 0x10, 0x00, 'a'}, 0xF9,
         "a"},
        {"another source", CookedRecord(0x17EF9, 0x43, {'n', 'o'}), 0xF9, ""},
        {"another destination", CookedRecord(0x17EFA, 0x42, {'n', 'o'}), 0xF9, ""},
        {"broadcast text", CookedRecord(0x17EFF, 0x42, {'n', 'o'}), 0xF9, ""},
        {"another DGN", CookedRecord(0x17DF9, 0x42, {'n', 'o'}), 0xF9, ""},
        {"raw record", RawRecord(0x17EF9, 0x42, {'n', 'o'}), 0xF9, ""},
        {"old style", CookedRecord(0x17EFD, 0x42, {'o', 'k'}), 0xFD, "ok"},
        {"old style ignores F9", CookedRecord(0x17EF9, 0x42, {'n', 'o'}), 0xFD, ""},
        {"empty text shows nothing", CookedRecord(0x17EF9, 0x42, {0x0D}), 0xF9, ""},
    };
    ParserBench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bench.parser.SetOwnAddress(c.own);
        EXPECT_EQ(bench.Receive(c.record), c.shown);
    }
}

TEST(TerminalParser, TextGoesToWindowLogAndNothingAfterTheParserHasGone) {
    ParserBench bench;
    ASSERT_TRUE(bench.parser.OpenLog(bench.dir / "t.log"));
    EXPECT_TRUE(bench.parser.IsLogging());
    bench.parser.LogLine("ver");
    EXPECT_EQ(bench.Receive(CookedRecord(0x17EF9, 0x42, {'o', 'k', '\n'})), "ok\r\n");
    bench.parser.CloseLog();
    EXPECT_FALSE(bench.parser.IsLogging());
    bench.Receive(CookedRecord(0x17EF9, 0x42, {'x'}));
    EXPECT_EQ(bench.Logged(), "ver\nok\r\n");

    bench.parser.ClearOutputWindow();
    EXPECT_EQ(bench.Receive(CookedRecord(0x17EF9, 0x42, {'z'})), "");

    // A text still on its way when the parser goes finds nothing to do.
    auto late = std::make_unique<TerminalParser>(0x42, nullptr);
    bool reached = false;
    late->SetOutputWindow([&](const std::string&) { reached = true; });
    late->OnFrame(FrameRecord(CookedRecord(0x17EF9, 0x42, {'a'})));
    late.reset();
    bench.t.poster.Drain();
    EXPECT_FALSE(reached);
}

TEST(TerminalParser, TextsThatArriveTogetherReachTheWindowInOnePass) {
    ParserBench bench;
    for (std::uint8_t c : {'a', 'b', 'c'}) {
        bench.parser.OnFrame(FrameRecord(CookedRecord(0x17EF9, 0x42, {c})));
    }
    EXPECT_EQ(bench.t.poster.Drain(), 1);
    EXPECT_EQ(bench.shown, "abc");
    bench.parser.OnFrame(FrameRecord(CookedRecord(0x17EF9, 0x42, {'d'})));
    EXPECT_EQ(bench.t.poster.Drain(), 1);
    EXPECT_EQ(bench.shown, "abcd");
}

TEST(TerminalParser, TargetAddressByNumberAndByText) {
    ParserBench bench;
    bench.parser.SetTargetAddressText("C");  // 0x43
    EXPECT_EQ(bench.Receive(CookedRecord(0x17EF9, 0x43, {'c'})), "c");
    bench.parser.SetTargetAddressText("");
    EXPECT_EQ(bench.parser.targetAddress(), 0);
    bench.parser.SetTargetAddress(0x42);
    EXPECT_EQ(bench.Receive(CookedRecord(0x17EF9, 0x42, {'b'})), "b");
}

// The real hub connection against a stand-in hub: a typed line leaves as
// exact requests, and the node's answer comes back through the poll.
TEST(TerminalParser, ThroughTheHubConnection) {
    TestGlobals t;
    FakeHub fake;
    ASSERT_TRUE(fake.ok());
    HubConnection::Options manual;
    manual.start_worker = false;
    HubConnection hub(t.globals, "TELLMAR", manual);
    t.globals.hub = &hub;
    TerminalParser parser(0x42, &hub);
    parser.JoinHub();  // whole: no worker here in any case
    std::string shown;
    parser.SetOutputWindow([&](const std::string& text) { shown += text; });
    TerminalLine line(
        0x42,
        [&](std::span<const std::uint8_t> m) -> std::string {
            return hub.WriteMessage(m) ? "" : "refused";
        },
        parser.log());

    // Before the hub answers, a sent line is dropped.
    for (char c : std::string("early\r")) {
        line.Type(c);
    }
    EXPECT_EQ(fake.Next(), mailslot::EncodeRegisterClient(hub.module_name()));
    EXPECT_EQ(fake.Waiting(), 0u);

    fake.Send(hub.module_name(), mailslot::EncodeClientRegistered(7));
    hub.Poll();
    ASSERT_EQ(hub.state(), HubConnection::kConnected);
    for (char c : std::string("ver\r")) {
        line.Type(c);
    }
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 0xF9, 0x42, 0x7E, 0x01, 0x00, 0x07, 0x08, 0x00, 'v', 'e',
                                  'r', 0x0D, 0, 0, 0, 0}));

    // Records before delivery is enabled are dropped.
    fake.Send(hub.module_name(), CookedRecord(0x17EF9, 0x42, {'n', 'o'}));
    hub.Poll();
    t.poster.Drain();
    EXPECT_EQ(shown, "");
    hub.EnableDelivery();
    fake.Send(hub.module_name(), CookedRecord(0x17EF9, 0x42, {'o', 'k', '\n'}));
    hub.Poll();
    t.poster.Drain();
    EXPECT_EQ(shown, "ok\r\n");
}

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
class HubGoneNotifierTest : public ::testing::Test {
  protected:
    HubGoneNotifierTest() { t.globals.clock = &clock; }
    ~HubGoneNotifierTest() override { ReleaseParser(watch); }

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
        watch = MakeParser<HubGoneNotifier>(connection.get(), [this] { ++said; });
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
    std::unique_ptr<HubGoneNotifier> watch;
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
TEST_F(HubGoneNotifierTest, TheHubIsGoneOnceItsSlotClosesOrAnotherProcessReadsIt) {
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
TEST_F(HubGoneNotifierTest, WhyTheHubDidNotTakeALine) {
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
TEST(HubGoneNotifier, NoHubReachedIsAHubGone) {
    TestGlobals t;
    HubConnection failed(t.globals, "TELLMAR", Manual());
    ASSERT_EQ(failed.state(), HubConnection::kFailed);
    for (HubConnection* hub : {&failed, static_cast<HubConnection*>(nullptr)}) {
        int said = 0;
        HubGoneNotifier watch(hub, [&] { ++said; });
        EXPECT_TRUE(watch.Check());
        EXPECT_EQ(watch.WhyNotTaken(), "Quexarion is not running");
        EXPECT_EQ(said, 1);
    }
}

}  // namespace
}  // namespace qx::tellmar
