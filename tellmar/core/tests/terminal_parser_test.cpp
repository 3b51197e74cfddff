// The terminal parser on the framework's hub connection: which records are
// text for this terminal, where their text goes, and the frames a typed
// line becomes on the hub's slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "tellmar/core/terminal_line.h"
#include "tellmar/core/terminal_parser.h"
#include "tests/kit/files.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tests/link_fixture.h"

using namespace qx::toolkit;

namespace qx::tellmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A parser on target 0x42 with its window and log recorded.
struct ParserBench {
    // Its poster holds the parser's queued deliveries: the window sees no text until the poster is
    // drained.
    TestGlobals t;
    qx::kit::ScratchDir dir;
    // Target 0x42 with no hub connection, so only the OnFrame calls below feed this parser.
    TerminalParser parser{0x42, nullptr};
    std::string shown;
    ParserBench() {
        // The window appends rather than replaces, so texts delivered in one drain arrive joined,
        // as in "abc" below.
        parser.SetOutputWindow([this](const std::string& text) { shown += text; });
    }
    std::string Receive(const Bytes& record) {
        // Clearing first makes each Receive return only what this record put in the window.
        shown.clear();
        parser.OnFrame(FrameRecord(record));
        // OnFrame on its own shows nothing; the text reaches the window only when this drain runs
        // the queued delivery.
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
    // The record's length field still counts only "hi", so the two extra bytes must not show.
    padded.insert(padded.end(), {'x', 'y'});  // past the length field
    // A record is text here only when its DGN's low byte equals the own address: with own 0xF9,
    // 0x17EF9 passes, but 0x17EFA, the broadcast 0x17EFF and 0x17DF9 do not. A raw record and
    // another source are refused too. A length field longer than the bytes present shows only what
    // is there.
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
    // One bench serves every case, so the own address is set again each time, and Receive clears
    // what the previous case showed.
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
    // A typed line is logged with a bare "\n"; received text is logged as the window shows it,
    // with "\r\n".
    bench.parser.LogLine("ver");
    EXPECT_EQ(bench.Receive(CookedRecord(0x17EF9, 0x42, {'o', 'k', '\n'})), "ok\r\n");
    bench.parser.CloseLog();
    EXPECT_FALSE(bench.parser.IsLogging());
    // After CloseLog the 'x' still reaches the window but not the file, so the log ends at
    // "ok\r\n".
    bench.Receive(CookedRecord(0x17EF9, 0x42, {'x'}));
    EXPECT_EQ(bench.Logged(), "ver\nok\r\n");

    // With no window set, received text goes nowhere and Receive returns empty.
    bench.parser.ClearOutputWindow();
    EXPECT_EQ(bench.Receive(CookedRecord(0x17EF9, 0x42, {'z'})), "");

    // A text still on its way when the parser goes finds nothing to do.
    auto late = std::make_unique<TerminalParser>(0x42, nullptr);
    bool reached = false;
    late->SetOutputWindow([&](const std::string&) { reached = true; });
    late->OnFrame(FrameRecord(CookedRecord(0x17EF9, 0x42, {'a'})));
    // The delivery is queued before the parser is destroyed, so the drain below runs it after the
    // parser is gone; it must not reach the callback.
    late.reset();
    bench.t.poster.Drain();
    EXPECT_FALSE(reached);
}

TEST(TerminalParser, TextsThatArriveTogetherReachTheWindowInOnePass) {
    ParserBench bench;
    for (std::uint8_t c : {'a', 'b', 'c'}) {
        bench.parser.OnFrame(FrameRecord(CookedRecord(0x17EF9, 0x42, {c})));
    }
    // Three records before one drain make one posted task, not three; a record after that drain
    // posts a fresh task.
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
    // Empty text leaves no target, which targetAddress() reports as 0.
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
    // Without the worker, nothing is read from the fake hub until Poll is called, so the test
    // controls when each answer lands.
    manual.start_worker = false;
    HubConnection hub(t.globals, "TELLMAR", manual);
    t.globals.hub = &hub;
    TerminalParser parser(0x42, &hub);
    parser.JoinHub();  // whole: no worker here in any case
    std::string shown;
    parser.SetOutputWindow([&](const std::string& text) { shown += text; });
    // The writer reports success as an empty string and failure as the reason text, which
    // TerminalLine puts in its "not sent" note.
    TerminalLine line(
        0x42, [&](const HubFrame& f) -> std::string { return hub.Send(f) ? "" : "refused"; },
        parser.log());

    // Before the hub answers, a sent line is dropped.
    for (char c : std::string("early\r")) {
        line.Type(c);
    }
    // Only the registration request has gone out, so the "early" line left no frame while the hub
    // was unanswered.
    EXPECT_EQ(fake.Next(), mailslot::EncodeRegisterClient(hub.module_name()));
    EXPECT_EQ(fake.Waiting(), 0u);

    // The fake answers the registration with client number 7, and Poll takes that answer in, which
    // moves the connection to kConnected.
    fake.Send(hub.module_name(), mailslot::EncodeClientRegistered(7));
    hub.Poll();
    ASSERT_EQ(hub.state(), HubConnection::kConnected);
    for (char c : std::string("ver\r")) {
        line.Type(c);
    }
    // "ver" plus its carriage return is four data bytes, padded with zeros to a full eight.
    EXPECT_EQ(fake.Next(), (Bytes{0x01, 0xF9, 0x42, 0x7E, 0x01, 0x00, 0x07, 0x08, 0x00, 'v', 'e',
                                  'r', 0x0D, 0, 0, 0, 0}));

    // Records before delivery is enabled are dropped.
    fake.Send(hub.module_name(), CookedRecord(0x17EF9, 0x42, {'n', 'o'}));
    hub.Poll();
    t.poster.Drain();
    EXPECT_EQ(shown, "");
    // From here on, records that Poll reads are handed to the parser, which posts them for the
    // drain.
    hub.EnableDelivery();
    fake.Send(hub.module_name(), CookedRecord(0x17EF9, 0x42, {'o', 'k', '\n'}));
    hub.Poll();
    t.poster.Drain();
    EXPECT_EQ(shown, "ok\r\n");
}

}  // namespace
}  // namespace qx::tellmar
