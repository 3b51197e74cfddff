/*
 * Tests HubClient against FakeHub, an in-memory HubTransport that records every message the client
 * writes. The hub's answers are fed straight through Take as encoded records. The client learns
 * its token only from the registration answer, and filter requests asked before then are held and
 * written in order once it arrives. Sends carry the token and the hub's latest epoch, refusals are
 * read with their reason and the state they carry, and misshapen records are classed as kOther.
 * After Unregister no send goes out, and Closed turns true at the hub's answer or once
 * kCloseWaitMs has passed.
 */
#include "toolkit/link/hub_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace qx::toolkit {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The hub's side of the slots: what the client wrote, and what it reads.
class FakeHub : public HubTransport {
  public:
    // Records the message even when unreachable; the returned flag is what the client reports as
    // taken, which SaysWhenTheHubDidNotTakeAMessage relies on.
    bool Write(std::span<const std::uint8_t> message) override {
        written.emplace_back(message.begin(), message.end());
        return reachable;
    }
    // Hands out queued replies oldest first, or nullopt once the queue is empty.
    std::optional<std::vector<std::uint8_t>> Read() override {
        if (waiting.empty()) {
            return std::nullopt;
        }
        Bytes next = std::move(waiting.front());
        waiting.pop_front();
        return next;
    }
    // Expects exactly one write since the last clear, returns empty bytes if there was none, and
    // clears so the next check sees only new writes.
    Bytes TakeOne() {
        EXPECT_EQ(written.size(), 1u);
        Bytes one = written.empty() ? Bytes{} : written.front();
        written.clear();
        return one;
    }

    std::vector<Bytes> written;
    std::deque<Bytes> waiting;
    bool reachable = true;
};

// Copies a fixed-size encoder output into Bytes so it can be passed to Take like a message read
// from the hub.
template <std::size_t N>
Bytes ToBytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

// Appears in every request that carries it as the four bytes A4 01 00 00, low byte first.
constexpr std::uint32_t kToken = 0x1A4;
// The send cases cut it to 2 or 3 bytes with span::first, so the written requests differ in
// length.
const Bytes kData{0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Feeds the hub's registration answer for kToken through Take, giving the client its token.
HubClient::Record Registered(HubClient& client) {
    return client.Take(ToBytes(mailslot::EncodeClientRegistered(kToken)));
}

TEST(HubClientTest, WritesEachRequestAsTheHubReadsIt) {
    FakeHub hub;
    HubClient client(hub);
    client.Register("KV21234");
    // The name is written after one leading byte and ended with a zero byte.
    EXPECT_EQ(hub.TakeOne(), (Bytes{0xFF, 'K', 'V', '2', '1', '2', '3', '4', 0x00}));

    // Asked before the answer: they go once the token is known, in order.
    client.AskFilters({{.kind = HubFilter::Kind::kAddress, .address = 0xFA},
                       {.kind = HubFilter::Kind::kDgn, .dgn = 0x1FECA},
                       {.kind = HubFilter::Kind::kRawAddress, .address = 0x42}});
    // Without a token no filter request can be written, so all three wait.
    EXPECT_TRUE(hub.written.empty());
    EXPECT_EQ(Registered(client).kind, HubClient::Record::Kind::kRegistered);
    EXPECT_EQ(client.token(), kToken);
    // Each request has kToken's bytes after its first byte; the DGN 0x1FECA shows up low byte
    // first as CA FE 01 00.
    const std::vector<Bytes> filters{{0x80, 0xA4, 0x01, 0x00, 0x00, 0xFA},
                                     {0x82, 0xA4, 0x01, 0x00, 0x00, 0xCA, 0xFE, 0x01, 0x00},
                                     {0x86, 0xA4, 0x01, 0x00, 0x00, 0x42}};
    EXPECT_EQ(hub.written, filters);
}

struct SendCase {
    const char* what;
    HubFrame frame;
    Bytes request;  // the send request inside the stamp
};

TEST(HubClientTest, StampsEverySendWithTheTokenAndTheEpochItWasAskedIn) {
    const SendCase cases[] = {
        {"from the hub's address",
         {.dgn = 0xEFFA, .priority = 6, .data = kData},
         {0x00, 0xFA, 0xEF, 0x00, 0x00, 0x06, 0x08, 0x00, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF}},
        {"from an address of the program's",
         {.dgn = 0x1FEDB, .priority = 3, .data = std::span(kData).first(2), .source = 0x80},
         {0x01, 0x80, 0xDB, 0xFE, 0x01, 0x00, 0x03, 0x02, 0x00, 0xC2, 0xFF}},
        {"a housekeeping request",
         {.dgn = 0xEAFF, .data = std::span(kData).first(3), .housekeeping = true},
         {0x08, 0xFF, 0xEA, 0x00, 0x00, 0x06, 0x03, 0x00, 0xC2, 0xFF, 0xFF}},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHub hub;
        HubClient client(hub);
        client.Register("T");
        // Drops the registration write so TakeOne sees only the send.
        hub.written.clear();

        // No token yet: the request goes bare, judged by the hub as asked now.
        EXPECT_TRUE(client.Send(c.frame));
        EXPECT_EQ(hub.TakeOne(), c.request);

        // Registered, the hub's epoch not yet told: stamped with 0, which
        // the hub reads as the epoch the program registered in.
        Registered(client);
        // The stamp is one leading byte, kToken's four bytes and a four-byte epoch, still zero
        // here, with the bare request appended after it.
        Bytes stamped{0x04, 0xA4, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        stamped.insert(stamped.end(), c.request.begin(), c.request.end());
        EXPECT_TRUE(client.Send(c.frame));
        EXPECT_EQ(hub.TakeOne(), stamped);

        // An epoch of 0 equals the one already stamped, so the next stamp is unchanged.
        EXPECT_EQ(client.Take(ToBytes(mailslot::EncodeHubState({.epoch = 0}))).kind,
                  HubClient::Record::Kind::kHubState);
        EXPECT_TRUE(client.Send(c.frame));
        EXPECT_EQ(hub.TakeOne(), stamped);

        // The hub's new epoch stamps the next.
        client.Take(ToBytes(mailslot::EncodeHubState({.epoch = 0x0102})));
        EXPECT_TRUE(client.Send(c.frame));
        // Epoch 0x0102 is written low byte first at offsets 5 and 6: 02 then 01.
        stamped[5] = 0x02;
        stamped[6] = 0x01;
        EXPECT_EQ(hub.TakeOne(), stamped);
    }
}

struct RefusalCase {
    Bytes record;
    std::string text;
    rvc::HubState state;
};

TEST(HubClientTest, ReadsTheGatesRefusalWithTheHubsReason) {
    const RefusalCase cases[] = {
        {{0x11, 0x01, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFA, 0xEF, 0x00, 0x00, 0xF9},
         "Quexarion is not connected to the bus",
         {rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNormally, 5}},
        {{0x11, 0x02, 0x02, 0x00, 0x06, 0x00, 0x00, 0x00, 0xFA, 0xEF, 0x00, 0x00, 0xF9},
         "Quexarion has lost its adapter",
         {rvc::HubLink::kAdapterLost, rvc::HubMute::kTransmitNormally, 6}},
        {{0x11, 0x03, 0x00, 0x02, 0x07, 0x00, 0x00, 0x00, 0xFA, 0xEF, 0x00, 0x00, 0xF9},
         "Quexarion is set to Transmit Nothing (Mute Mode)",
         {rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNothing, 7}},
        {{0x11, 0x03, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0xFA, 0xEF, 0x00, 0x00, 0xF9},
         "Quexarion is set to Transmit Housekeeping Messages Only (Mute Mode)",
         {rvc::HubLink::kOnBus, rvc::HubMute::kHousekeepingOnly, 7}},
        {{0x11, 0x04, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0xFA, 0xEF, 0x00, 0x00, 0xF9},
         "it was asked before the link to the bus last changed",
         {rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNormally, 8}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.text);
        FakeHub hub;
        HubClient client(hub);
        client.Register("T");
        Registered(client);
        // The refusal's state updates hub_state by itself, so the check below needs no hub-state
        // record.
        const HubClient::Record record = client.Take(c.record);
        ASSERT_EQ(record.kind, HubClient::Record::Kind::kRefused);
        // refusal is an optional set only for kRefused, so it is asserted present before it is
        // read.
        ASSERT_TRUE(record.refusal);
        EXPECT_EQ(record.refusal->dgn, 0xEFFAu);
        EXPECT_EQ(record.refusal->source, 0xF9);
        EXPECT_EQ(RefusalText(*record.refusal), c.text);
        // The state it carries counts before the hub's record of it comes.
        EXPECT_EQ(client.hub_state(), c.state);
    }
}

// Epoch 4's state is told first and then a refusal judged in epoch 3. The client keeps epoch 4's
// state and epoch, so the older refusal does not overwrite it.
TEST(HubClientTest, KeepsTheLatestEpochWhateverOrderTheHubsWordsCome) {
    FakeHub hub;
    HubClient client(hub);
    client.Register("T");
    Registered(client);
    // Registration alone leaves hub_state empty until the hub tells it.
    EXPECT_FALSE(client.hub_state());
    client.Take(ToBytes(mailslot::EncodeHubState({rvc::HubLink::kNotConnected, {}, 4})));
    // A refusal judged in the epoch before: not the hub's state now.
    client.Take(ToBytes(mailslot::EncodeSendRefused(
        {rvc::NotSent::kMuted, {rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNothing, 3}})));
    EXPECT_EQ(client.hub_state(), (rvc::HubState{rvc::HubLink::kNotConnected, {}, 4}));
    EXPECT_EQ(client.epoch(), 4u);
}

// Each message must come back as kOther and leave the token at 0 and hub_state empty, so a
// rejected record changes nothing.
TEST(HubClientTest, MisshapenRecordsAreNoneOfTheHubsWords) {
    const Bytes cases[] = {
        {0xFF, 0xA4, 0x01, 0x00},                                            // short registration
        {0x10, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00},                          // unknown link
        {0x11, 0x09, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0xF9},  // unknown reason
        {0x11, 0x01, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFA, 0xEF, 0x00, 0x00},  // cut
        {0x80, 0xFA},                                                              // a filter's ack
    };
    for (const Bytes& message : cases) {
        FakeHub hub;
        HubClient client(hub);
        client.Register("T");
        EXPECT_EQ(client.Take(message).kind, HubClient::Record::Kind::kOther);
        EXPECT_EQ(client.token(), 0u);
        EXPECT_FALSE(client.hub_state());
    }
}

// Steps of a close on a fake clock: the hub answers at `answer_ms` (never
// when none), and the close is looked at each 100 ms.
struct CloseCase {
    const char* what;
    bool registered;
    // nullopt means the hub never answers within the loop.
    std::optional<std::uint64_t> answer_ms;
    // Milliseconds after start at which Closed first answers true.
    std::uint64_t closed_ms;
    bool timed_out;
    bool unregister_written;
};

TEST(HubClientTest, TheCloseEndsAtTheHubsAnswerOrItsOneBound) {
    const CloseCase cases[] = {
        {"the hub answers", true, 300, 300, false, true},
        {"the hub is silent: its one bound", true, std::nullopt, HubClient::kCloseWaitMs, true,
         true},
        {"an answer after the bound comes too late", true, HubClient::kCloseWaitMs + 500,
         HubClient::kCloseWaitMs, true, true},
        {"never registered: nothing to end", false, std::nullopt, 0, false, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHub hub;
        HubClient client(hub);
        client.Register("T");
        if (c.registered) {
            Registered(client);
        }
        hub.written.clear();
        const std::uint64_t start = 10000;
        // Writes the unregistration only for a registered client; the close wait is timed from
        // start.
        client.Unregister(start);
        const std::vector<Bytes> unregister{{0xFE, 0xA4, 0x01, 0x00, 0x00}};
        EXPECT_EQ(hub.written, c.unregister_written ? unregister : std::vector<Bytes>());
        // Nothing goes after the unregistration.
        EXPECT_FALSE(client.Send({.dgn = 0xEFFA, .data = kData}));
        EXPECT_EQ(hub.written.size(), c.unregister_written ? 1u : 0u);
        std::optional<std::uint64_t> closed_at;
        // Looks every 100 ms for up to three close bounds. The answer is fed before Closed is
        // asked at the same tick, so an answer at 300 closes at 300. An answer at kCloseWaitMs +
        // 500 is never fed, because the loop has already stopped at kCloseWaitMs.
        for (std::uint64_t t = 0; t <= 3 * HubClient::kCloseWaitMs && !closed_at; t += 100) {
            if (c.answer_ms && *c.answer_ms == t) {
                client.Take(ToBytes(mailslot::EncodeClientUnregistered()));
            }
            if (client.Closed(start + t)) {
                closed_at = t;
            }
        }
        EXPECT_EQ(closed_at, c.closed_ms);
        // Only the close that ended at the bound counts as timed out; an answered close or one
        // with nothing to end does not.
        EXPECT_EQ(client.close_timed_out(), c.timed_out);
    }
}

TEST(HubClientTest, SaysWhenTheHubDidNotTakeAMessage) {
    FakeHub hub;
    HubClient client(hub);
    hub.reachable = false;
    // Register reports the hub did not take the write, but the client still takes the registration
    // answer below.
    EXPECT_FALSE(client.Register("T"));
    Registered(client);
    EXPECT_FALSE(client.Send({.dgn = 0xEFFA, .data = kData}));
    hub.reachable = true;
    // Send's result follows the transport's answer per write, so it is true again once the hub is
    // reachable.
    EXPECT_TRUE(client.Send({.dgn = 0xEFFA, .data = kData}));
}

}  // namespace

}  // namespace qx::toolkit
