// The terminal parser on the framework's hub connection: which records are
// text for this terminal, where their text goes, and the frames a typed
// line becomes on the hub's slot; and the watch that tells when that hub
// has gone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "tellmar/core/hub_watch.h"
#include "tellmar/core/terminal_line.h"
#include "tellmar/core/terminal_parser.h"
#include "tests/kit/files.h"
#include "toolkit/link/hub_connection.h"
#include "toolkit/link/tests/link_fixture.h"

using namespace qx::toolkit;

namespace tellmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

LinkMailslotRoot root;

// A parser on target 0x42 with its window and log recorded.
struct ParserBench {
    TestGlobals t;
    qx::platform::testing::ScratchDir dir;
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

// What the watch makes of what it finds at the hub's slot, look by look.
TEST(HubWatch, TheHubIsGoneOnceItsSlotClosesOrAnotherProcessReadsIt) {
    using Look = HubWatch::Look;
    const Look hub{.listening = true, .process = 10};
    const Look busy{.listening = true, .process = std::nullopt};
    const Look nothing{};
    struct Case {
        const char* what;
        std::vector<Look> looks;
        std::vector<bool> gone;
    };
    const Case cases[] = {
        {"the hub stays", {hub, hub, hub}, {false, false, false}},
        {"its slot closes", {hub, nothing}, {false, true}},
        {"another hub since", {hub, Look{.listening = true, .process = 11}}, {false, true}},
        {"too busy to take a look", {hub, busy, hub}, {false, false, false}},
        {"gone before the first look", {nothing}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGlobals t;
        FakeHub fake;
        HubConnection connection(t.globals, "TELLMAR", Manual());
        std::size_t looked = 0;
        int said = 0;
        HubWatch watch(
            &connection, [&] { ++said; }, [&] { return c.looks.at(looked++); });
        std::vector<bool> gone;
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            watch.OnTick40();
            gone.push_back(watch.gone());
        }
        EXPECT_EQ(gone, c.gone);
        // Said once; once gone, it stays gone without another look.
        EXPECT_EQ(said, c.gone.back() ? 1 : 0);
        if (c.gone.back()) {
            EXPECT_TRUE(watch.Check());
            EXPECT_EQ(said, 1);
            EXPECT_EQ(looked, c.looks.size());
        }
    }
}

// Why a line did not go, on the real slot, as the connection comes up and
// the hub ends.
TEST(HubWatch, WhyTheHubDidNotTakeALine) {
    TestGlobals t;
    std::optional<FakeHub> fake(std::in_place);
    HubConnection connection(t.globals, "TELLMAR", Manual());
    int said = 0;
    HubWatch watch(&connection, [&] { ++said; });
    EXPECT_EQ(fake->Next(), mailslot::EncodeRegisterClient(connection.module_name()));
    EXPECT_EQ(watch.WhyNotTaken(), "Not connected to Quexarion yet");

    fake->Send(connection.module_name(), mailslot::EncodeClientRegistered(7));
    connection.Poll();
    ASSERT_EQ(connection.state(), HubConnection::kConnected);
    EXPECT_EQ(watch.WhyNotTaken(), "Quexarion did not take the line");
    EXPECT_FALSE(watch.gone());

    fake.reset();  // the hub's end closes its slot
    EXPECT_EQ(watch.WhyNotTaken(), "Quexarion is not running");
    EXPECT_EQ(said, 1);

    // A start that never reached a hub: gone from the first look on.
    TestGlobals again;
    HubConnection failed(again.globals, "TELLMAR", Manual());
    ASSERT_EQ(failed.state(), HubConnection::kFailed);
    HubWatch never(&failed, nullptr,
                   [] { return HubWatch::Look{.listening = true, .process = 1}; });
    EXPECT_TRUE(never.Check());
    EXPECT_EQ(never.WhyNotTaken(), "Quexarion is not running");
}

}  // namespace
}  // namespace tellmar
