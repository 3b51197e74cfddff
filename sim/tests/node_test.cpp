/*
 * Drives a Segment by hand and checks the nodes on it. The segment hands each frame to every
 * attached endpoint except its sender; an IdentityNode answers claim and product identification
 * requests; DmRvNode and StatusSource send on their periods; and a Vehicle's devices identify
 * themselves. Time moves only when a test calls Tick with a millisecond value, and Run ticks every
 * 5 ms so transfers spread over several ticks. Requests go out from the tap, which never hears its
 * own frames, so its recording holds just the answers.
 */
#include "sim/node.h"

#include <gtest/gtest.h>

#include "sim/tests/sim_test.h"
#include "sim/vehicle.h"

namespace qx::sim {
namespace {

using test::FrameText;
using test::Recorder;

using test::kTool;

using test::Listener;

struct Bus : ::testing::Test {
    Segment segment;
    Recorder tap;
    void SetUp() override { segment.Attach(tap); }
    // The low byte of frameDgn is the destination, so 0xEA42 asks the node at 0x42 and 0xEAFF asks
    // everyone. The bytes are the wanted DGN, low byte first.
    void Request(std::uint32_t frameDgn, std::initializer_list<std::uint8_t> bytes) {
        tap.Transmit(CanFrame::Make(j1939::MakeId(6, frameDgn, kTool), bytes));
    }
    // Ticks every 5 ms, as the runner does.
    void Run(std::uint64_t from, std::uint64_t to) {
        // Both ends are ticked: Run(0, 100) makes 21 ticks and Run(0, 995) makes 200.
        for (std::uint64_t now = from; now <= to; now += 5) {
            segment.Tick(now);
        }
    }
};

// ---- segment ----

TEST_F(Bus, EveryEndpointButTheSenderGetsAFrame) {
    // a receives only the injected frame, not its own, while b, the tap and the monitor see both
    // in sending order. After Detach, b's frame is dropped, and framesCarried counts 2 from the
    // first tick and 1 from the second.
    Recorder a, b;
    segment.Attach(a);
    segment.Attach(b);
    std::vector<std::string> monitored;
    segment.SetMonitor(
        [&](const CanFrame& frame, std::uint64_t) { monitored.push_back(FrameText(frame)); });

    a.Transmit(CanFrame::Make(0x18FEF2A0, {1}));
    segment.Inject(CanFrame::Make(0x18FEF2FF, {2}));
    segment.Tick(0);
    EXPECT_EQ(a.texts(), std::vector<std::string>{"18FEF2FF#02"});
    EXPECT_EQ(b.texts(), (std::vector<std::string>{"18FEF2A0#01", "18FEF2FF#02"}));
    EXPECT_EQ(tap.texts(), b.texts());
    EXPECT_EQ(monitored, b.texts());

    segment.Detach(b);
    a.Transmit(CanFrame::Make(0x18FEF2A0, {3}));
    b.Transmit(CanFrame::Make(0x18FEF2B0, {4}));  // detached: goes nowhere
    segment.Tick(1);
    EXPECT_EQ(b.frames().size(), 2u);
    EXPECT_EQ(tap.frames().size(), 3u);
    EXPECT_EQ(segment.framesCarried(), 3u);
}

// ---- identity ----

TEST_F(Bus, IdentityNodeAnswersRequestsToItOrToAll) {
    // 00 EE 00 asks for the address claim and EB FE 00 for product identification (FEEB). A
    // two-byte request and 1FECA, which this node does not have, get no answer. Only the first
    // tick is compared; for product identification that is the broadcast announcement 20, with
    // 0x12 = 18 bytes in 3 packets.
    IdentityNode node(0x42, "MAKE*MODEL*SN42*1*", IdentityNode::NameFor(0x42));
    segment.Attach(node);
    const std::string claim = "18EEFF42#42 00 C1 FF 00 42 00 80";  // function field = 0x42
    const std::string announce = "18ECFF42#20 12 00 03 FF EB FE 00";
    struct Row {
        const char* what;
        std::uint32_t frameDgn;
        std::vector<std::uint8_t> data;
        std::vector<std::string> answer;
    } rows[] = {
        {"claim, to it", 0xEA42, {0x00, 0xEE, 0x00}, {claim}},
        {"claim, to all", 0xEAFF, {0x00, 0xEE, 0x00}, {claim}},
        {"claim, to another", 0xEA43, {0x00, 0xEE, 0x00}, {}},
        {"product identification", 0xEA42, {0xEB, 0xFE, 0x00}, {announce}},
        {"product identification, to all", 0xEAFF, {0xEB, 0xFE, 0x00}, {announce}},
        {"a request two bytes long", 0xEA42, {0xEB, 0xFE}, {}},
        {"something it does not have", 0xEA42, {0xCA, 0xFE, 0x01}, {}},
    };
    std::uint64_t now = 0;
    for (const Row& row : rows) {
        tap.Clear();
        tap.Transmit(CanFrame::Make(j1939::MakeId(6, row.frameDgn, kTool), row.data.data(),
                                    row.data.size()));
        segment.Tick(now);
        EXPECT_EQ(tap.texts(), row.answer) << row.what;
        // Run lets the packets go out, and `now` moves 105 past the start so the next row begins
        // after the last tick at now + 100.
        Run(now, now + 100);  // let any transfer finish
        now += 105;
    }
}

TEST_F(Bus, ProductIdentificationArrivesWholeBothWays) {
    const std::string text = "MAKE*MODEL*SN42*1*";
    // Broadcast sends an announcement to FF, then three packets without pause. Directed sends a
    // request to send (10) to the tool, whose clear-to-send frames ask first for packets 1 and 2
    // and then for packet 3, and whose end acknowledgement (13) closes the transfer. The 18 text
    // bytes fill three 7-byte packets, with the last padded by FF.
    for (bool directed : {false, true}) {
        IdentityNode node(0x42, text, IdentityNode::NameFor(0x42));
        node.SetDirectedAnswers(directed);
        Listener tool(kTool, 2);
        segment.Attach(node);
        segment.Attach(tool);
        tap.Clear();
        tool.Ask(j1939::kDgnProductId, 0x42, 0);
        Run(0, 100);
        ASSERT_EQ(tool.messages.size(), 1u) << directed;
        EXPECT_EQ(tool.messages[0].dgn, j1939::kDgnProductId);
        EXPECT_EQ(tool.messages[0].source, 0x42);
        EXPECT_EQ(std::string(tool.messages[0].data.begin(), tool.messages[0].data.end()), text);
        if (directed) {
            EXPECT_EQ(tap.texts(), (std::vector<std::string>{
                                       "18EA42F9#EB FE 00",
                                       "18ECF942#10 12 00 03 FF EB FE 00",
                                       "18EC42F9#11 02 01 FF FF EB FE 00",
                                       "18EBF942#01 4D 41 4B 45 2A 4D 4F",
                                       "18EBF942#02 44 45 4C 2A 53 4E 34",
                                       "18EC42F9#11 01 03 FF FF EB FE 00",
                                       "18EBF942#03 32 2A 31 2A FF FF FF",
                                       "18EC42F9#13 12 00 03 FF EB FE 00",
                                   }));
        } else {
            EXPECT_EQ(tap.texts(), (std::vector<std::string>{
                                       "18EA42F9#EB FE 00",
                                       "18ECFF42#20 12 00 03 FF EB FE 00",
                                       "18EBFF42#01 4D 41 4B 45 2A 4D 4F",
                                       "18EBFF42#02 44 45 4C 2A 53 4E 34",
                                       "18EBFF42#03 32 2A 31 2A FF FF FF",
                                   }));
        }
        // Both are detached before they go out of scope at the end of the pass, so the next pass
        // does not meet a second node at 0x42.
        segment.Detach(node);
        segment.Detach(tool);
    }
}

TEST_F(Bus, AnswersQueueBehindATransferUnderWay) {
    IdentityNode node(0x42, "MAKE*MODEL*SN42*1*", IdentityNode::NameFor(0x42));
    segment.Attach(node);
    // The second request arrives while the first transfer is under way and is answered only after
    // it, so the tap holds two complete sets of one announcement and three packets.
    Request(0xEAFF, {0xEB, 0xFE, 0x00});
    Request(0xEAFF, {0xEB, 0xFE, 0x00});
    Run(0, 100);
    int announces = 0;
    for (const std::string& text : tap.texts()) {
        announces += text.starts_with("18ECFF42#20");
    }
    EXPECT_EQ(announces, 2);
    EXPECT_EQ(tap.frames().size(), 2u * (1 + 3)) << "two whole transfers, one after the other";
}

// ---- DM-RV and status ----

TEST_F(Bus, DmRvGoesOutEverySecondWithItsStatus) {
    DmRvNode node(0x42);
    // Both frames carry status 05 and the default source 42 in their first two bytes, even the one
    // sent from 0x45. The period starts at 1000 ms, so tick 999 sends nothing. Later a period of
    // 250 sends at 2000 and 2250, and a period of 0 keeps `moved` quiet.
    DmRvNode moved(0x45, 0x42);  // default source address 0x42, now at 0x45
    segment.Attach(node);
    segment.Attach(moved);
    struct Step {
        std::uint64_t now;
        std::vector<std::string> frames;
    } steps[] = {
        {0, {"19FECA42#05 42 FF FF FF FF FF FF", "19FECA45#05 42 FF FF FF FF FF FF"}},
        {999, {}},
        {1000, {"19FECA42#05 42 FF FF FF FF FF FF", "19FECA45#05 42 FF FF FF FF FF FF"}},
    };
    for (const Step& step : steps) {
        tap.Clear();
        segment.Tick(step.now);
        EXPECT_EQ(tap.texts(), step.frames) << step.now;
    }
    node.SetStatus(0x0A);
    node.SetPeriodMs(250);
    moved.SetPeriodMs(0);
    tap.Clear();
    segment.Tick(2000);
    segment.Tick(2250);
    EXPECT_EQ(tap.texts(), (std::vector<std::string>{"19FECA42#0A 42 FF FF FF FF FF FF",
                                                     "19FECA42#0A 42 FF FF FF FF FF FF"}));
    tap.Clear();
    // The request for 1FECA at 2260 is answered on that tick, not at the next period at 2500.
    Request(0xEA42, {0xCA, 0xFE, 0x01});
    segment.Tick(2260);
    EXPECT_EQ(tap.texts(), std::vector<std::string>{"19FECA42#0A 42 FF FF FF FF FF FF"})
        << "a request is answered at once";
}

TEST_F(Bus, StatusSourceKeepsItsRate) {
    // A 100 ms period over ticks 0 to 995 gives ten frames, at 0, 100, ..., 900, and the new data
    // first shows in the frame at 1000.
    StatusSource source(0x48, 0x1FFB7, {0x00, 0x03}, 100);
    segment.Attach(source);
    Run(0, 995);
    EXPECT_EQ(tap.frames().size(), 10u);
    EXPECT_EQ(tap.texts().front(), "19FFB748#00 03");
    source.SetData({0x00, 0x02});
    segment.Tick(1000);
    EXPECT_EQ(tap.texts().back(), "19FFB748#00 02");
}

// ---- the ready-made vehicle ----

TEST_F(Bus, VehicleDevicesIdentifyThemselves) {
    Vehicle vehicle(segment);
    Listener tool(kTool);
    segment.Attach(tool);
    std::uint64_t now = 0;
    // Each device is asked in turn and given 20 ticks, 100 ms, to finish its transfer before the
    // next ask, so the messages come back in Devices() order and compare by index.
    for (const Vehicle::Device& device : Vehicle::Devices()) {
        tool.Ask(j1939::kDgnProductId, device.address, now);
        for (int i = 0; i < 20; ++i, now += 5) {
            segment.Tick(now);
        }
    }
    std::vector<std::string> texts;
    for (const Message& message : tool.messages) {
        if (message.dgn == j1939::kDgnProductId) {
            texts.emplace_back(message.data.begin(), message.data.end());
        }
    }
    ASSERT_EQ(texts.size(), Vehicle::Devices().size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], Vehicle::Devices()[i].productId);
    }
    // model() gives nullptr for an address with no device, while device() throws
    // std::out_of_range.
    EXPECT_EQ(vehicle.model(Vehicle::kInverter), &vehicle.device(Vehicle::kInverter));
    EXPECT_EQ(vehicle.model(0x99), nullptr);
    EXPECT_THROW(vehicle.device(0x99), std::out_of_range);
}

TEST(SegmentRunner, CarriesTheVehicleInRealTime) {
    Segment segment;
    Recorder tap;
    segment.Attach(tap);
    {
        Vehicle vehicle(segment);
        // Start ticks the segment on its own thread every 5 ms; DM-RV frames piling up show it is
        // running. The claim request sent from the test thread is answered with EEFF. Stop comes
        // inside the block, before the vehicle is destroyed at its end.
        segment.Start(std::chrono::milliseconds(5));
        EXPECT_TRUE(test::WaitFor([&] {
            int dmrv = 0;
            for (const CanFrame& frame : tap.frames()) {
                dmrv += j1939::DgnOf(frame.id) == j1939::kDgnDmRv;
            }
            return dmrv >= 3;
        }));
        // Frames from another thread are delivered without waiting for a tick.
        tap.Transmit(CanFrame::Make(j1939::MakeId(6, 0xEA42, kTool), {0x00, 0xEE, 0x00}));
        EXPECT_TRUE(test::WaitFor([&] {
            for (const CanFrame& frame : tap.frames()) {
                if (j1939::DgnOf(frame.id) == 0xEEFF) {
                    return true;
                }
            }
            return false;
        }));
        segment.Stop();
    }
    EXPECT_FALSE(segment.running());
}

}  // namespace
}  // namespace qx::sim
