// The frame recorder on a segment the test ticks by hand: it keeps every
// frame and reassembles long messages of both kinds by watching alone.
#include "tests/support/recorder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "sim/devices/probe.h"
#include "sim/tests/sim_test.h"

namespace qx::rig {
namespace {

using namespace std::chrono_literals;

// One segment with a listener tool at 0xF9 and a probe at 0x60, and a recorder that the segment's
// monitor hands every frame along with its tick time; `now` is the simulated clock in ms and only
// Run and the tests move it.
struct RecorderTest : ::testing::Test {
    sim::Segment segment;
    FrameRecorder recorder;
    sim::test::Listener tool{0xF9};
    sim::ProbeDevice probe{0x60};
    std::uint64_t now = 0;

    void SetUp() override {
        probe.SetDmRvPeriodMs(0);
        segment.SetMonitor(
            [this](const sim::CanFrame& frame, std::uint64_t at) { recorder.OnFrame(frame, at); });
        segment.Attach(tool);
        segment.Attach(probe);
    }
    void Run(unsigned ms) {
        // Run ticks every 5 ms from `now` until it reaches now + ms, so Run(300) from 0 ticks 60
        // times (0 to 295) and leaves now at 300, while Run(12) ticks at 0, 5 and 10 and leaves
        // now at 15.
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
        }
    }
};

TEST_F(RecorderTest, ReassemblesLongMessagesByWatchingAlone) {
    // 40 distinct bytes, 0xA0 to 0xC7, so a packet out of order or lost shows up as a difference
    // in SameBytes.
    std::vector<std::uint8_t> status(40);
    for (std::size_t i = 0; i < status.size(); ++i) {
        status[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    probe.SetStatus(status);
    // The same answer is sent both ways: directed to the asker through request-to-send, or
    // announced to everyone (destination 0xFF).
    for (bool directed : {false, true}) {
        SCOPED_TRACE(directed ? "request-to-send" : "broadcast announce");
        // Cleared each pass, so the frame and message counts below cover only this pass.
        recorder.Clear();
        probe.SetDirectedAnswers(directed);
        tool.Ask(sim::ProbeDevice::kStatusDgn, 0x60, now);
        Run(300);
        const std::vector<RecordedMessage> answers =
            recorder.messages({.dgn = sim::ProbeDevice::kStatusDgn});
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].long_);
        EXPECT_EQ(answers[0].message.source, 0x60);
        EXPECT_EQ(answers[0].message.destination, directed ? 0xF9 : 0xFF);
        EXPECT_TRUE(SameBytes(answers[0].message.data, status));
        // The request, the transport's frames (6 data packets) and no more.
        const std::size_t control = directed ? 3 : 1;  // RTS, one CTS, EOM / BAM
        // 40 bytes at 7 per data packet make 6 packets, so the request plus control plus data
        // frames come to 1 + 1 + 6 = 8 for the broadcast and 1 + 3 + 6 = 10 for the directed
        // answer.
        EXPECT_EQ(recorder.frames().size(), 1 + control + 6);
        // The two messages are the request and the reassembled answer.
        EXPECT_EQ(recorder.messages().size(), 2u) << "transport frames are no messages";
    }
}

TEST_F(RecorderTest, FiltersAndWaits) {
    tool.Ask(j1939::kDgnAddressClaim, 0x60, now);
    tool.Send(sim::ProbeDevice::kCommandDgn, 0x60, {0x01}, now);
    Run(10);
    // An empty Match takes every message; given by position, its fields run dgn, source,
    // destination, as the command row shows.
    struct Row {
        const char* what;
        Match match;
        std::size_t messages;
    } rows[] = {
        {"all", {}, 4},
        {"from the tool", {.source = 0xF9}, 2},
        {"to the tool", {.destination = 0xF9}, 1},
        {"requests", {.dgn = j1939::kDgnRequest}, 1},
        {"command to the probe", {sim::ProbeDevice::kCommandDgn, 0xF9, 0x60}, 1},
        {"claims from another", {.dgn = j1939::kDgnAddressClaim, .source = 0x61}, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(recorder.messages(row.match).size(), row.messages) << row.what;
    }
    const RecordedFrame request = recorder.frames({.dgn = j1939::kDgnRequest}).at(0);
    // The request's three data bytes carry the asked DGN, least significant byte first, as the
    // later request's bytes also show.
    EXPECT_EQ(FrameText(request.frame), "18EA60F9#00 EE 00");
    // Ask was made at now = 0, and the first tick of Run(10) is at 0.
    EXPECT_EQ(request.atMs, 0u);

    // A bounded wait: found among what came after the mark, or nothing in time.
    const std::size_t mark = recorder.messageCount();
    // Nothing ticks the segment during these 20 ms, so nothing can arrive after the mark.
    EXPECT_FALSE(recorder.WaitForMessage({.dgn = j1939::kDgnRequest}, 20ms, mark));
    // The other thread asks and ticks while WaitForMessage blocks here, so the recorder takes
    // frames from one thread while another waits on it.
    std::thread later([&] {
        tool.Ask(j1939::kDgnProductId, 0x60, now);
        segment.Tick(now);
    });
    const auto found = recorder.WaitForMessage({.dgn = j1939::kDgnRequest}, 5s, mark);
    later.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->message.data, (std::vector<std::uint8_t>{0xEB, 0xFE, 0x00}));
}

TEST(SameBytes, ShowsBothInHexAndWhereTheyDiffer) {
    EXPECT_TRUE(SameBytes({1, 2, 3}, {1, 2, 3}));
    // The bytes first differ at index 2 (0xAB against 0xCD), and the lengths are 3 and 4.
    const ::testing::AssertionResult result = SameBytes({0x01, 0x02, 0xAB}, {0x01, 0x02, 0xCD, 4});
    EXPECT_FALSE(result);
    EXPECT_STREQ(result.message(),
                 "bytes differ at offset 2 (lengths 3 and 4)\n  actual:   01 02 AB\n"
                 "  expected: 01 02 CD 04");
}

}  // namespace
}  // namespace qx::rig
