// The USB-CAN link over the system FTDI driver, against a scripted adapter
// on a simulator pseudo-terminal: exact wire bytes both ways.
#include "hub/adapters/apox_link.h"

#include <gtest/gtest.h>

#include <thread>

#include "hub/adapters/tests/adapter_fixture.h"
#include "platform/serial.h"
#include "tests/kit/wait.h"

namespace qx::hub {

using qx::kit::ScopedEnv;
using qx::sim::test::Hex;
using qx::sim::test::WaitFor;

namespace {

using namespace std::chrono_literals;

// The wire's bytes, and a reply framed as the adapter frames it.
std::string LinkBytes(std::initializer_list<std::uint8_t> bytes) {
    // Turns a list of byte values into the string form that the scripted device's Send, Received
    // and Units work with.
    return qx::sim::test::Bytes(bytes);
}
// Frames a payload the way the adapter frames its replies, as the hand-built "a plain reply" row
// below shows. A nonzero corruptCheck gives a frame whose check fails, which is how the "wrong
// check" rows use it.
std::string LinkFrame(std::string_view payload, std::uint8_t corruptCheck = 0) {
    return qx::sim::usbcan::Frame(payload, corruptCheck);
}

// Each test gets a scripted adapter named LINK0001, published to the system FTDI driver through
// QX_FTDI_DEVICES, and a link bound to that name. Members are built in declaration order, so the
// environment entry exists before the link is made. They are torn down in reverse, so the link
// goes first, before the counters and the event its callbacks touch.
class ApoxLinkTest : public ::testing::Test {
  protected:
    ApoxLinkTest() {
        // The callbacks are installed before any OpenLink, so nothing the reader reports can miss
        // a counter. callbacks counts receive notices, losses and lostEvent report a vanished
        // adapter, and dropped sums the counts the link reports.
        link.SetReceiveCallback([this] { ++callbacks; });
        link.SetLostCallback([this] {
            ++losses;
            lostEvent.Set();
        });
        link.SetDroppedCallback([this](std::uint64_t count) { dropped += count; });
    }
    // The reader needs an open device, so OpenDevice must succeed before StartReader runs.
    void OpenLink() {
        ASSERT_EQ(link.OpenDevice(), qx::platform::FT_OK);
        link.StartReader();
    }
    // The adapter's answer to a state query: `wire`, as it stands.
    void AnswerQueriesWith(const std::string& wire) {
        // Only the 00 80 query gets the wire bytes back. Any other payload, the close command
        // included, gets an empty answer, and an empty answer leaves a command with no reply (see
        // CommandWithoutReplyGivesUpAfterASecond).
        device.SetAnswer([wire](const std::string& payload) {
            return payload == LinkBytes({0x00, 0x80}) ? wire : std::string();
        });
    }
    // Sends the 00 80 query through Command and puts the status in *result. The returned reply
    // drops the payload's two leading bytes: a payload of 00 00 CC comes back as CC.
    std::vector<std::uint8_t> Query(int* result) {
        std::vector<std::uint8_t> reply;
        *result = link.Command({0x00, 0x80}, &reply);
        return reply;
    }

    ScriptedUsbCan device{"LINK0001"};
    ScopedEnv devices{"QX_FTDI_DEVICES", device.FtdiEntry()};
    std::atomic<int> callbacks{0};
    std::atomic<int> losses{0};
    std::atomic<std::uint64_t> dropped{0};
    qx::platform::AutoResetEvent lostEvent;
    ApoxLink link{"LINK0001", qx::platform::SystemFtdiDriver()};
};

TEST_F(ApoxLinkTest, WritesExactFrames) {
    std::vector<std::uint8_t> query = {0x00, 0x80};
    // Before OpenDevice there is no handle, so writes fail with kNoHandle.
    EXPECT_EQ(link.WriteFramed(query), apox::kNoHandle) << "not open yet";
    OpenLink();
    // With no answers, Received holds only the bytes the host wrote.
    device.SetAnswer(nullptr);

    // Each row pairs a payload with its exact wire form: DLE STX, the payload, a check byte, then
    // DLE ETX, with every 0x10 doubled. In these rows the check byte equals the one nonzero
    // payload byte.
    struct Row {
        std::vector<std::uint8_t> payload;
        std::string wire;
    } rows[] = {
        {{0x00, 0x80}, LinkBytes({0x10, 0x02, 0x00, 0x80, 0x80, 0x10, 0x03})},
        // The data byte and the check byte are both DLE: both doubled.
        {{0x10}, LinkBytes({0x10, 0x02, 0x10, 0x10, 0x10, 0x10, 0x10, 0x03})},
        {{0x00, 0xD2}, LinkBytes({0x10, 0x02, 0x00, 0xD2, 0xD2, 0x10, 0x03})},
    };
    for (const Row& row : rows) {
        // Clears what the device heard, so each row compares only its own frame.
        device.Forget();
        EXPECT_EQ(link.WriteFramed(row.payload), apox::kOk);
        // Waits for the full expected length, so the comparison never catches a frame still in
        // flight.
        WaitFor([&] { return device.Received().size() >= row.wire.size(); });
        EXPECT_EQ(Hex(device.Received()), Hex(row.wire));
    }

    // Priority 6, DGN 0xEAFF, source 0xF9, data 00 EE 00.
    device.Forget();
    const std::vector<std::uint8_t> data = {0x00, 0xEE, 0x00};
    // SendFrame wraps the identifier and data in one framed unit. The expected unit below shows
    // 0x18EAFFF9 as 18 EA FF F9, then 00 00 00 03 before the three data bytes.
    EXPECT_EQ(link.SendFrame(0x18EAFFF9, data), apox::kOk);
    const std::vector<std::uint8_t> nine(9, 0x01);
    // Nine data bytes are more than a CAN frame's eight, so the frame is refused.
    EXPECT_EQ(link.SendFrame(0x18EAFFF9, nine), apox::kFrameTooLong);
    // Units is compared exactly, so a refused frame that reached the wire would show as a third
    // unit ahead of this marker.
    EXPECT_EQ(link.WriteFramed(query), apox::kOk);  // a marker after both
    ASSERT_TRUE(WaitFor([&] { return device.Units().size() >= 2; }));
    std::vector<std::string> payloads;
    for (const std::string& unit : device.Units()) {
        payloads.push_back(Hex(unit));
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"A0 18 EA FF F9 00 00 00 03 00 EE 00", "00 80"}));
}

TEST_F(ApoxLinkTest, BrokenFramesAreDroppedWithoutDisturbingTheNext) {
    OpenLink();
    const std::string good = LinkFrame(LinkBytes({0x00, 0x00, 0x77}));
    // Each row answers one query with damaged or unrelated bytes in front of a good reply. The
    // link must skip them and return the good reply, or the row's own reply in the "plain",
    // "longest" and "DLE in the data" rows. The data limit shows in two rows: 300 reply bytes are
    // refused while 255 are taken whole. A 40000-byte frame must not cost the good frame behind
    // it.
    struct Row {
        const char* what;
        std::string wire;
        std::vector<std::uint8_t> reply;
    } rows[] = {
        {"a plain reply", LinkBytes({0x10, 0x02, 0x00, 0x00, 0xCC, 0xCC, 0x10, 0x03}), {0xCC}},
        {"wrong check", LinkFrame(LinkBytes({0x00, 0x00, 0x11}), 0x5A) + good, {0x77}},
        {"stray bytes", LinkBytes({0x55, 0x10, 0x41, 0x03, 0xAA}) + good, {0x77}},
        {"DLE STX inside a frame", LinkBytes({0x10, 0x02, 0x00, 0x00, 0x10, 0x02}) + good, {0x77}},
        {"a reply with another code first", LinkFrame(LinkBytes({0x00, 0x13})) + good, {0x77}},
        {"a notice", LinkFrame(LinkBytes({0xFF, 0x00, 0xEE})) + good, {0x77}},
        {"a payload of one byte", LinkFrame(LinkBytes({0x00})) + good, {0x77}},
        {"a reply longer than any",
         LinkFrame(LinkBytes({0x00, 0x00}) + std::string(300, '\xEE')) + good,
         {0x77}},
        {"a frame longer than the buffer",
         LinkFrame(LinkBytes({0x00, 0x00}) + std::string(40000, '\x11')) + good,
         {0x77}},
        {"the longest reply", LinkFrame(LinkBytes({0x00, 0x00}) + std::string(255, '\x5A')),
         std::vector<std::uint8_t>(255, 0x5A)},
        {"DLE in the data", LinkFrame(LinkBytes({0x00, 0x00, 0x10, 0x10})), {0x10, 0x10}},
    };
    for (const Row& row : rows) {
        AnswerQueriesWith(row.wire);
        int result = -1;
        std::vector<std::uint8_t> reply = Query(&result);
        EXPECT_EQ(result, apox::kOk) << row.what;
        EXPECT_EQ(reply, row.reply) << row.what;
    }
    // Nothing was left over for a later query.
    AnswerQueriesWith(good);
    int result = -1;
    EXPECT_EQ(Query(&result), std::vector<std::uint8_t>{0x77});
    // Replies to commands never reach the receive callback; only CAN frame records do, as
    // CanFramesAreQueuedForTheConduit counts.
    EXPECT_EQ(callbacks.load(), 0);
}

TEST_F(ApoxLinkTest, CommandWithoutReplyGivesUpAfterASecond) {
    OpenLink();
    // The device sends nothing back, so Command waits out its whole deadline.
    AnswerQueriesWith("");
    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    Query(&result);
    EXPECT_EQ(result, apox::kNoReply);
    // At least 990 ms: the command gives up no earlier than about one second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 990ms);
}

TEST_F(ApoxLinkTest, OtherRepliesNeitherProlongACommandNorPileUp) {
    OpenLink();
    AnswerQueriesWith("");
    int result = -1;
    Query(&result);  // the device has seen the host by now
    // An adapter that keeps sending replies with another code, for longer
    // than any bound below: a wait that each reply restarted would outlast it.
    std::atomic<bool> babble{true};
    // Sends an unrelated 00 13 01 reply every 100 ms for up to 30 s; babble stops it as soon as
    // the query has returned.
    std::thread babbler([&] {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (babble.load() && std::chrono::steady_clock::now() < until) {
            device.Send(LinkFrame(LinkBytes({0x00, 0x13, 0x01})));
            std::this_thread::sleep_for(100ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    Query(&result);
    const auto took = std::chrono::steady_clock::now() - start;
    babble.store(false);
    babbler.join();
    EXPECT_EQ(result, apox::kNoReply);
    // A reply arrives every 100 ms throughout the wait, yet the query must still end within
    // kReplyWait plus a second.
    EXPECT_LT(took, qx::kit::Patient(ApoxLink::kReplyWait + 1s))
        << "one deadline for the whole command";

    std::string flood;
    // Sends 4 × kMaxQueuedReplies unrelated replies, each with a distinct last byte. With at most
    // kMaxQueuedReplies kept, at least 3 × kMaxQueuedReplies must be counted as dropped.
    for (std::size_t i = 0; i < 4 * ApoxLink::kMaxQueuedReplies; ++i) {
        flood += LinkFrame(LinkBytes({0x00, 0x13, static_cast<std::uint8_t>(i)}));
    }
    // Drops are measured from this point on, since the babbler's replies may already have been
    // counted.
    const std::uint64_t droppedBefore = link.droppedReplies();
    device.Send(flood);
    EXPECT_TRUE(WaitFor(
        [&] { return link.droppedReplies() - droppedBefore >= 3 * ApoxLink::kMaxQueuedReplies; }));
    EXPECT_LE(link.queuedReplies(), ApoxLink::kMaxQueuedReplies);
    // The newest survive: a reply sent last still answers its command.
    AnswerQueriesWith(LinkFrame(LinkBytes({0x00, 0x00, 0x77})));
    EXPECT_EQ(Query(&result), std::vector<std::uint8_t>{0x77});
}

TEST_F(ApoxLinkTest, CanFramesAreQueuedForTheConduit) {
    OpenLink();
    struct Row {
        const char* what;
        std::string payload;
        std::optional<LinkRecord> record;
    };
    // Builds the record the link should queue. Only the first dataLength bytes of data are filled,
    // and only those are compared below.
    auto record = [](std::uint32_t id, std::uint32_t timestamp, std::vector<std::uint8_t> data,
                     std::array<std::uint8_t, 2> flags = {0, 0}) {
        LinkRecord r;
        r.identifier = id;
        r.timestamp = timestamp;
        r.flags = flags;
        r.dataLength = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), r.data.begin());
        return r;
    };
    const std::string eight = LinkBytes({1, 2, 3, 4, 5, 6, 7, 8});
    // A CAN payload is a lead byte, four identifier bytes low first (F3 F2 FE 18 gives
    // 0x18FEF2F3), four timestamp bytes low first (39 30 00 00 gives 12345), a length byte, then
    // the data: 11 bytes plus the data. The length byte must match the bytes held and be at most
    // 8, and each of the six nullopt rows breaks that rule. In the second row the identifier keeps
    // its low 29 bits: 0xF8FEF2F3 & 0x1FFFFFFF is 0x18FEF2F3.
    const std::vector<Row> rows = {
        {"identifier bytes 18 FE F2 F3, 8 data bytes",
         LinkBytes({0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x39, 0x30, 0x00, 0x00, 0x00, 0x08}) + eight,
         record(0x18FEF2F3, 12345, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"flags and the top identifier bits",
         LinkBytes({0xE0, 0xF3, 0xF2, 0xFE, 0xF8, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42}),
         record(0x18FEF2F3, 1, {0x42}, {1, 1})},
        {"DLE in identifier and data",
         LinkBytes({0x40, 0x10, 0x10, 0xFE, 0x18, 0x10, 0x00, 0x00, 0x00, 0x00, 0x02, 0x10, 0x10}),
         record(0x18FE1010, 0x10, {0x10, 0x10}, {1, 0})},
        {"length byte beyond the frame",
         LinkBytes({0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF}) + eight,
         std::nullopt},
        {"length byte short of the frame",
         LinkBytes({0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02}) + eight,
         std::nullopt},
        {"length byte 8, 3 data bytes held",
         LinkBytes(
             {0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x04, 0x00, 0x00, 0x00, 0x00, 0x08, 0xEE, 0xEE, 0xEE}),
         std::nullopt},
        {"9 data bytes",
         LinkBytes({0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x05, 0x00, 0x00, 0x00, 0x00, 0x09}) + eight +
             LinkBytes({9}),
         std::nullopt},
        {"five bytes", LinkBytes({0x80, 0x01, 0x02, 0x03, 0x04}), std::nullopt},
        {"ten bytes", LinkBytes({0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x03, 0x00, 0x00, 0x00, 0x00}),
         std::nullopt},
        {"the last", LinkBytes({0x80, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00}),
         record(0x00000001, 9, {})},
    };
    std::string wire;
    std::vector<LinkRecord> expected;
    // All the frames go out in one send, so the link must split them from one stream and keep
    // their order.
    for (const Row& row : rows) {
        wire += LinkFrame(row.payload);
        if (row.record) {
            expected.push_back(*row.record);
        }
    }
    int result = -1;
    Query(&result);  // the device has seen the host by now: nothing it sends is lost
    ASSERT_EQ(result, apox::kOk);
    device.Send(wire);
    std::vector<LinkRecord> got;
    // Each poll drains every queued record, so records that arrive together are all collected.
    ASSERT_TRUE(WaitFor([&] {
        LinkRecord r;
        while (link.PopRecord(&r)) {
            got.push_back(r);
        }
        return got.size() >= expected.size();
    }));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, LinkRecord::kCanFrame) << i;
        EXPECT_EQ(got[i].identifier, expected[i].identifier) << i;
        EXPECT_EQ(got[i].timestamp, expected[i].timestamp) << i;
        EXPECT_EQ(got[i].flags, expected[i].flags) << i;
        EXPECT_EQ(got[i].dataLength, expected[i].dataLength) << i;
        EXPECT_TRUE(std::equal(got[i].data.begin(), got[i].data.begin() + got[i].dataLength,
                               expected[i].data.begin()))
            << i;
    }
    // Each queued record fires one receive callback, and each of the six refused payloads adds one
    // to dropped.
    EXPECT_EQ(callbacks.load(), static_cast<int>(expected.size()));
    EXPECT_EQ(dropped.load(), 6u);
}

TEST_F(ApoxLinkTest, AQuietAdapterLeavesTheReaderAsleepAndAFrameStillWakesItAtOnce) {
    OpenLink();
    int result = -1;
    Query(&result);  // the reader is up and waiting
    ASSERT_EQ(result, apox::kOk);
    // A negative count fails here, so the difference taken below comes from a real reading.
    const long before = SleepsOfThread("qx-usbcan-read");
    ASSERT_GE(before, 0);
    // Over 1.6 s of silence, the reader may wake at most once.
    std::this_thread::sleep_for(1600ms);
    EXPECT_LE(SleepsOfThread("qx-usbcan-read") - before, 1) << "woken with nothing to read";

    const auto start = std::chrono::steady_clock::now();
    // The link must then queue a single CAN frame and notify the receive callback within the bound
    // below.
    device.Send(LinkFrame(
        LinkBytes({0x80, 0xF3, 0xF2, 0xFE, 0x18, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42})));
    ASSERT_TRUE(WaitFor([&] { return callbacks.load() == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, qx::kit::Patient(400ms));
}

TEST_F(ApoxLinkTest, AFrameCutShortNeverCostsTheWholeOneBehindIt) {
    OpenLink();
    // A CAN frame record, framed: identifier 19 FF B7 42, 8 data bytes.
    const std::string whole =
        LinkFrame(LinkBytes({0x80, 0x42, 0xB7, 0xFF, 0x19, 0x07, 0x00, 0x00, 0x00, 0x00, 0x08}) +
                  LinkBytes({1, 2, 3, 4, 5, 6, 7, 8}));
    // One to cut: its byte 9 is a DLE, doubled on the wire at bytes 11 and 12.
    const std::string cut =
        LinkBytes({0x80, 0x42, 0xB7, 0xFF, 0x19, 0x07, 0x00, 0x00, 0x00, 0x10, 0x08}) +
        LinkBytes({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    const std::string cutWith = LinkFrame(cut);
    // Each row sends a broken start of the cut frame, then the whole frame. The link must queue
    // exactly the whole frame and count at least one drop. substr(0, 12) ends on the first DLE of
    // the doubled pair. substr(0, 16) ends two bytes into the data, at wire indices 14 and 15.
    struct Row {
        const char* what;
        std::string wire;
    } rows[] = {
        {"cut inside the data", cutWith.substr(0, 16) + whole},
        {"cut before its check byte", cutWith.substr(0, cutWith.size() - 3) + whole},
        // Its last byte a DLE: the next DLE STX reads as a doubled DLE and
        // a data byte, until the frame fails its check.
        {"cut after a lone DLE", cutWith.substr(0, 12) + whole},
        {"cut after its DLE STX", cutWith.substr(0, 2) + whole},
        {"cut twice", cutWith.substr(0, 12) + cutWith.substr(0, 16) + whole},
        {"with a wrong check", LinkFrame(cut, 0x01) + whole},
    };
    int result = -1;
    Query(&result);  // the device has seen the host by now: nothing it sends is lost
    ASSERT_EQ(result, apox::kOk);
    for (const Row& row : rows) {
        // The drop count is read per row, because each broken start must add at least one.
        const std::uint64_t before = dropped.load();
        device.Send(row.wire);
        LinkRecord got;
        ASSERT_TRUE(WaitFor([&] { return link.PopRecord(&got); })) << row.what;
        EXPECT_EQ(got.identifier, 0x19FFB742u) << row.what;
        EXPECT_EQ(got.timestamp, 7u) << row.what;
        EXPECT_EQ(std::vector<std::uint8_t>(got.data.begin(), got.data.begin() + got.dataLength),
                  (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}))
            << row.what;
        // A second pop must fail, so the broken start produced no record of its own.
        EXPECT_FALSE(link.PopRecord(&got)) << row.what << ": only the whole frame";
        EXPECT_GE(dropped.load(), before + 1) << row.what;
    }
}

// Drops are counted in frames: a whole frame of the wire whose payload is
// refused counts once, and so does a run of broken bytes between two frames
// taken, however many frame starts it holds.
TEST(ApoxDeframer, CountsFramesDroppedNotPiecesOfThem) {
    using Bytes8 = std::vector<std::uint8_t>;
    // The taker below accepts a payload starting 0x80. It refuses one starting 0xFF, so refused
    // counts as dropped even though its framing is sound.
    const Bytes8 good = apox::Frame(Bytes8{0x80, 0x01});
    const Bytes8 refused = apox::Frame(Bytes8{0xFF, 0x01});  // the taker refuses it
    // The first three bytes of good, ending before the frame does.
    const Bytes8 cut(good.begin(), good.begin() + 3);
    Bytes8 burst;
    // 300,000 frame starts, each DLE STX followed by 0x33, make 900,000 broken bytes that the row
    // counts as a single drop.
    for (int i = 0; i < 300'000; ++i) {
        burst.insert(burst.end(), {apox::kDle, apox::kStx, 0x33});
    }
    const auto join = [](std::initializer_list<Bytes8> parts) {
        Bytes8 all;
        for (const Bytes8& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    struct Row {
        const char* what;
        Bytes8 wire;
        int taken;
        std::uint64_t dropped;
    };
    // Two cuts in a row form one broken run and count once, while a cut before each good frame
    // counts twice. Each refused frame counts on its own.
    const Row rows[] = {
        {"a burst of frame starts", join({good, burst, good}), 2, 1},
        {"two cuts between frames", join({cut, good, cut, good}), 2, 2},
        {"two cuts in a row", join({cut, cut, good}), 1, 1},
        {"refused frames", join({refused, refused, good}), 1, 2},
    };
    for (const Row& row : rows) {
        // A fresh Deframer per row, so dropped() covers only that row's wire.
        apox::Deframer deframer;
        int taken = 0;
        deframer.Feed(std::span<const std::uint8_t>(row.wire),
                      [&](std::span<const std::uint8_t> p) {
                          // Returning false refuses the payload, and the frame counts as dropped.
                          if (p.empty() || p[0] == 0xFF) {
                              return false;
                          }
                          ++taken;
                          return true;
                      });
        EXPECT_EQ(taken, row.taken) << row.what;
        EXPECT_EQ(deframer.dropped(), row.dropped) << row.what;
    }
}

TEST_F(ApoxLinkTest, CloseSendsTheCloseCommandAndReleasesTheDevice) {
    OpenLink();
    // Waits for exactly one reader thread, so the zero after Close shows that Close ended it.
    ASSERT_TRUE(WaitFor([] { return ThreadsNamed("qx-usbcan-read") == 1; }));
    link.Close();
    EXPECT_EQ(ThreadsNamed("qx-usbcan-read"), 0);
    // The last unit the device heard must be 00 93, the command Close sends.
    EXPECT_EQ(Hex(device.Units().back()), "00 93");
    EXPECT_EQ(link.WriteFramed(std::vector<std::uint8_t>{0x00, 0x80}), apox::kNoHandle);
    EXPECT_TRUE(qx::platform::SerialPort::Open(device.path())) << "the device is free again";
    // A Close the host asked for is not reported as a loss.
    EXPECT_EQ(losses.load(), 0);
}

TEST_F(ApoxLinkTest, AGoneAdapterEndsTheReader) {
    OpenLink();
    device.Unplug();
    // The lost callback must fire within 3 s of the unplug, setting lostEvent.
    ASSERT_TRUE(lostEvent.Wait(3000ms));
    EXPECT_TRUE(link.lost());
    // A loss clears the handle, which is why the later write fails with kNoHandle.
    EXPECT_EQ(link.handle(), nullptr);
    EXPECT_TRUE(WaitFor([] { return ThreadsNamed("qx-usbcan-read") == 0; }))
        << "the reader ends instead of spinning";
    EXPECT_EQ(link.WriteFramed(std::vector<std::uint8_t>{0x00, 0x80}), apox::kNoHandle);
    const auto start = std::chrono::steady_clock::now();
    link.Close();
    // An exchange would wait kReplyWait for the reply that cannot come.
    EXPECT_LT(std::chrono::steady_clock::now() - start, ApoxLink::kReplyWait)
        << "no close exchange is tried";
    // Close after a loss fires no second lost callback, so the count stays at one.
    EXPECT_EQ(losses.load(), 1);
}

}  // namespace

}  // namespace qx::hub
