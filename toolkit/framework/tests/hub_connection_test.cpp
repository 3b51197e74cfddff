#include "toolkit/framework/hub_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "link_fixture.h"
#include "platform/clock.h"
#include "platform/mailslot.h"
#include "rvc/mailslot_protocol.h"
#include "tests/kit/wait.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"

using namespace std::chrono_literals;

namespace qx::toolkit {

namespace {

LinkMailslotRoot root;

// Records what each parser saw, in one shared journal. Final, so it is
// whole at the end of its own constructor and joins there.
struct JournalParser final : QXParser {
    JournalParser(HubConnection* hub, std::string name, std::vector<std::string>& journal)
        : QXParser(hub), name(std::move(name)), journal(journal) {
        JoinHub();
    }
    void OnTick() override { ++ticks; }
    void OnTick10() override { tick10.push_back(tick_at()); }
    void OnTick40() override { tick40.push_back(tick_at()); }
    void OnTick101() override { tick101.push_back(tick_at()); }
    void OnFrame(const FrameRecord& record) override {
        journal.push_back(name);
        last.assign(record.size(), 0);
        for (std::size_t i = 0; i < record.size(); ++i)
            last[i] = record.Byte(i);
        past_end = record.Byte(record.size());
        data_past_length = record.Data(record.length());
        owners.push_back(record.refusal_owner());
    }
    int tick_at() const { return ticks; }

    std::string name;
    std::vector<std::string>& journal;
    int ticks = 0;
    std::vector<int> tick10, tick40, tick101;
    std::vector<std::uint8_t> last;
    std::uint8_t past_end = 0;
    std::uint8_t data_past_length = 0;
    std::vector<std::optional<rvc::RefusalOwner>> owners;  // the hub's word with each frame
};

HubConnection::Options Manual() {
    HubConnection::Options o;
    o.start_worker = false;
    return o;
}

// A frame with no data from the tool's address, and the request the hub
// reads for it.
const HubFrame kEmptyFrame{.dgn = 0, .priority = 6, .source = 0xF9};
const std::vector<std::uint8_t> kEmptyRequest =
    mailslot::EncodeSendFromAddress(0xF9, 0, 6, std::span<const std::uint8_t>{});

// A paced frame told apart by its one data byte, and the request the hub
// reads for it.
HeldFrame Numbered(std::uint8_t n) {
    return {.dgn = 0x1FFB7, .priority = 6, .data = {n}, .source = 0xF9};
}
std::vector<std::uint8_t> NumberedRequest(std::uint8_t n) {
    const std::uint8_t data[] = {n};
    return mailslot::EncodeSendFromAddress(0xF9, 0x1FFB7, 6, data);
}

class HubConnectionTest : public ::testing::Test {
  protected:
    // Makes the connection and answers its registration with `token`.
    std::unique_ptr<HubConnection> Connect(std::uint32_t token = 0x11223344) {
        auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL", Manual());
        EXPECT_EQ(hub->state(), HubConnection::kRegistered);
        const auto registration = fake.Next();
        EXPECT_EQ(registration, mailslot::EncodeRegisterClient(hub->module_name()));
        fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(token));
        hub->Poll();
        EXPECT_EQ(hub->state(), HubConnection::kConnected);
        return hub;
    }

    TestGlobals t;
    FakeHub fake;
    // For a test that steps the tool's clock itself.
    qx::platform::FakeClock clock;
};

TEST_F(HubConnectionTest, RegistersUnderTagAndMillisecondsAndTakesTheToken) {
    auto hub = std::make_unique<HubConnection>(t.globals, "KV2200TOOL", Manual());
    ASSERT_EQ(hub->module_name().size(), 13u);
    EXPECT_EQ(hub->module_name().substr(0, 10), "KV2200TOOL");
    const auto registration = fake.Next();
    ASSERT_EQ(registration.size(), hub->module_name().size() + 2);
    EXPECT_EQ(registration.front(), 0xFF);
    EXPECT_EQ(registration.back(), 0x00);
    EXPECT_EQ(hub->token(), 0u);

    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(0xA1B2C3D4));
    hub->Poll();
    EXPECT_EQ(hub->state(), HubConnection::kConnected);
    EXPECT_EQ(hub->token(), 0xA1B2C3D4u);
}

TEST_F(HubConnectionTest, RequestsGoOutLastQueuedFirstOnePerPollOnceConnected) {
    auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL", Manual());
    fake.Next();
    hub->QueueRequest({0x42, 0, 0});
    hub->QueueRequest({0, 0x1FFB7, 2});
    hub->QueueRequest({0x43, 0, 6});
    hub->Poll();  // not connected yet: nothing goes out
    EXPECT_EQ(fake.Waiting(), 0u);

    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(0x01020304));
    hub->Poll();
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x86, 4, 3, 2, 1, 0x43}));
    EXPECT_EQ(fake.Waiting(), 0u);
    hub->Poll();
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x82, 4, 3, 2, 1, 0xB7, 0xFF, 0x01, 0x00}));
    hub->Poll();
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x80, 4, 3, 2, 1, 0x42}));
    hub->Poll();
    EXPECT_EQ(fake.Waiting(), 0u);
}

TEST_F(HubConnectionTest, FramesWaitForDeliveryAndReachParsersInOrderWithFiller) {
    auto hub = Connect();
    std::vector<std::string> journal;
    JournalParser first(hub.get(), "first", journal);
    JournalParser second(hub.get(), "second", journal);

    fake.Send(hub->module_name(), CookedRecord(0x1FFB7, 0x42, {1, 2, 3}));
    hub->Poll();
    EXPECT_TRUE(journal.empty()) << "frames before EnableDelivery are dropped";

    hub->EnableDelivery();
    fake.Send(hub->module_name(), RawRecord(0x1FFB7, 0x42, {9, 8}));
    hub->Poll();
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.last.size(), 16u);
    EXPECT_EQ(first.last[0], 0x03);
    EXPECT_EQ(first.last[14], 9);
    EXPECT_EQ(first.past_end, 0xFF);
    EXPECT_EQ(first.data_past_length, 0xFF);
}

// The hub's word on whose writes a refusal answers comes just before the
// refusal's record and speaks of that record alone: a record in between
// (the refusal's own dropped at a full slot) is not the one it means.
TEST_F(HubConnectionTest, TheHubsWordOnARefusalReachesTheParsersWithItsRecord) {
    using rvc::RefusalOwner;
    const std::vector<std::uint8_t> nak{0x01, 0xFF, 0xFF, 0xFF, 0xF9, 0xB6, 0xFF, 0x01};
    const auto word = [](RefusalOwner whose, std::uint8_t module = 0x42,
                         std::uint32_t dgn = 0x1FFB6) {
        const auto record = mailslot::EncodeRefusalOwner({whose, module, dgn});
        return std::vector<std::uint8_t>(record.begin(), record.end());
    };
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> records;
        std::vector<std::optional<RefusalOwner>> owners;  // per frame delivered
    };
    const std::vector<Case> cases = {
        {"no word: an older hub", {CookedRecord(0xE8F9, 0x42, nak)}, {std::nullopt}},
        {"another program's",
         {word(RefusalOwner::kOthers), CookedRecord(0xE8F9, 0x42, nak)},
         {RefusalOwner::kOthers}},
        {"ours, on a raw record, then its cooked one with a word of its own",
         {word(RefusalOwner::kOwn), RawRecord(0xE8F9, 0x42, nak), word(RefusalOwner::kOwn),
          CookedRecord(0xE8F9, 0x42, nak)},
         {RefusalOwner::kOwn, RefusalOwner::kOwn}},
        {"a filter's acknowledgement in between does not part them",
         {word(RefusalOwner::kShared), {0x80, 0x42}, CookedRecord(0xE8F9, 0x42, nak)},
         {RefusalOwner::kShared}},
        {"another frame in between: the word is spent on nothing",
         {word(RefusalOwner::kOthers), CookedRecord(0x1FFB7, 0x42, {1, 2}),
          CookedRecord(0xE8F9, 0x42, nak)},
         {std::nullopt, std::nullopt}},
        {"a word of another module or DGN",
         {word(RefusalOwner::kOthers, 0x43), CookedRecord(0xE8F9, 0x42, nak),
          word(RefusalOwner::kOthers, 0x42, 0x1FFB5), CookedRecord(0xE8F9, 0x42, nak)},
         {std::nullopt, std::nullopt}},
    };
    auto hub = Connect();
    hub->EnableDelivery();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> journal;
        JournalParser parser(hub.get(), "parser", journal);
        for (const auto& record : c.records) {
            fake.Send(hub->module_name(), record);
        }
        hub->Poll();
        EXPECT_EQ(parser.owners, c.owners);
    }
}

// The bus watch asks for what every node sends; what comes only for it is
// counted as the bus, never handed to the parsers of a program that listens
// to one node, and the target's own frames and address claims are counted.
TEST(HubConnectionBusWatch, CountsOtherNodesWithoutShowingThem) {
    struct Case {
        const char* what;
        bool hears_every_node;
        std::vector<std::string> handled;  // frames the parser got, by source
    };
    const Case cases[] = {
        {"one target", false, {"42:1FFB7", "42:EEFF", "42:1FECA", "43:1FFB7"}},
        {"every node",
         true,
         {"42:1FFB7", "42:EEFF", "42:1FECA", "43:1FFB7", "43:1FECA", "44:FEEB"}},
    };
    for (const Case& c : cases) {
        TestGlobals t;
        FakeHub fake;
        auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL", Manual());
        fake.Next();
        fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(0x11223344));
        hub->Poll();
        hub->WatchBus(0x42, c.hears_every_node);
        std::vector<std::vector<std::uint8_t>> requests;
        for (int i = 0; i < 3; ++i) {
            hub->Poll();
            if (fake.Waiting() != 0) {
                requests.push_back(fake.Next());
            }
        }
        const std::vector<std::vector<std::uint8_t>> asked = {
            {0x82, 0x44, 0x33, 0x22, 0x11, 0xEB, 0xFE, 0x00, 0x00},
            {0x82, 0x44, 0x33, 0x22, 0x11, 0xCA, 0xFE, 0x01, 0x00}};
        EXPECT_EQ(requests, c.hears_every_node ? decltype(asked){} : asked) << c.what;

        std::vector<std::string> journal;
        struct Sources final : QXParser {
            Sources(HubConnection* hub, std::vector<std::string>& out) : QXParser(hub), out(out) {
                JoinHub();
            }
            void OnFrame(const FrameRecord& r) override {
                char text[16];
                std::snprintf(text, sizeof text, "%02X:%X", r.source(), r.dgn());
                out.push_back(text);
            }
            std::vector<std::string>& out;
        } parser(hub.get(), journal);
        hub->EnableDelivery();
        for (const auto& record :
             {CookedRecord(0x1FFB7, 0x42, {1}), CookedRecord(0xEEFF, 0x42, {1}),
              CookedRecord(0x1FECA, 0x42, {1}), CookedRecord(0x1FFB7, 0x43, {1}),
              CookedRecord(0x1FECA, 0x43, {1}), CookedRecord(0xFEEB, 0x44, {'*'})}) {
            fake.Send(hub->module_name(), record);
        }
        hub->Poll();
        EXPECT_EQ(journal, c.handled) << c.what;
        EXPECT_EQ(hub->target_frames(), 3u) << c.what;
        EXPECT_EQ(hub->target_restarts(), 1u) << c.what;
        EXPECT_EQ(hub->other_frames(), 3u) << c.what;
    }
}

TEST_F(HubConnectionTest, RegistrationAnswersAreActedOnEvenBeforeDelivery) {
    auto hub = Connect();
    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(7));
    hub->Poll();
    EXPECT_EQ(hub->token(), 7u) << "a second answer replaces the token";
    // A short message with the registration code is not an answer.
    const std::uint8_t stub[] = {0xFF};
    fake.Send(hub->module_name(), stub);
    hub->Poll();
    EXPECT_EQ(hub->token(), 7u);
    EXPECT_EQ(hub->state(), HubConnection::kConnected);
}

TEST_F(HubConnectionTest, UnregisteredStillDrainsTheSameRunThenReadsNothing) {
    auto hub = Connect();
    hub->EnableDelivery();
    std::vector<std::string> journal;
    JournalParser parser(hub.get(), "p", journal);
    fake.Send(hub->module_name(), mailslot::EncodeClientUnregistered());
    fake.Send(hub->module_name(), CookedRecord(0x1FFB7, 1, {1}));
    hub->Poll();
    EXPECT_EQ(hub->state(), HubConnection::kClosed);
    EXPECT_EQ(hub->token(), 0u);
    EXPECT_EQ(journal.size(), 1u);

    fake.Send(hub->module_name(), CookedRecord(0x1FFB7, 1, {2}));
    hub->Poll();
    EXPECT_EQ(journal.size(), 1u);
    std::size_t waiting = 0, size = 0;
    hub->own_slot()->Info(&waiting, &size);
    EXPECT_EQ(waiting, 1u) << "later records stay in the slot";
}

TEST_F(HubConnectionTest, OverlongMessageIsDroppedAndLoggedAndTheNextStillArrives) {
    auto hub = Connect();
    hub->EnableDelivery();
    std::vector<std::string> journal;
    JournalParser parser(hub.get(), "p", journal);
    std::vector<std::uint8_t> huge(2500, 0x00);  // code 0x00, but longer than any record
    fake.Send(hub->module_name(), huge);
    fake.Send(hub->module_name(), CookedRecord(0x1FFB7, 1, {5}));
    hub->Poll();
    EXPECT_EQ(hub->oversize_drops(), 1u);
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(parser.last[8], 5);
    t.poster.Drain();
    ASSERT_EQ(t.log.lines.size(), 1u);
    EXPECT_NE(t.log.lines[0].find("2500"), std::string::npos);
}

TEST_F(HubConnectionTest, FramesAreWrittenOnlyWhileConnected) {
    auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL", Manual());
    fake.Next();
    EXPECT_FALSE(hub->Send(kEmptyFrame)) << "registered but not yet answered";
    EXPECT_EQ(fake.Waiting(), 0u);
    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(1));
    hub->Poll();
    EXPECT_TRUE(hub->Send(kEmptyFrame));
    EXPECT_EQ(fake.NextWhole(), mailslot::EncodeSendInEpoch(1, 0, kEmptyRequest))
        << "the hub's epoch not yet told: the one the tool registered in";
    // Once the hub told its state, stamped with the token and the epoch it
    // was asked in.
    fake.Send(hub->module_name(), mailslot::EncodeHubState({.epoch = 3}));
    hub->Poll();
    EXPECT_TRUE(hub->Send(kEmptyFrame));
    EXPECT_EQ(fake.NextWhole(), mailslot::EncodeSendInEpoch(1, 3, kEmptyRequest));
}

// A frame handed to the connection leaves as the request the hub reads
// for its kind: from an address, from the hub's own, or housekeeping.
TEST_F(HubConnectionTest, FramesLeaveAsTheRequestOfTheirKind) {
    const std::vector<std::uint8_t> data = {0xFD, 0xFF, 0x01};
    struct Case {
        const char* what;
        HubFrame frame;
        std::vector<std::uint8_t> request;
    } cases[] = {
        {"from an address",
         {.dgn = 0x17F42, .priority = 6, .data = data, .source = 0xF9},
         mailslot::EncodeSendFromAddress(0xF9, 0x17F42, 6, data)},
        {"from the hub's own",
         {.dgn = 0x1FEF0, .priority = 3, .data = data},
         mailslot::EncodeSendFrame(0x1FEF0, 3, data, mailslot::kSendFrame)},
        {"housekeeping",
         {.dgn = 0x0EAFF, .priority = 6, .data = data, .housekeeping = true},
         mailslot::EncodeSendFrame(0x0EAFF, 6, data, mailslot::kSendHousekeeping)},
    };
    auto hub = Connect();
    SetBroadcastAllowed(t.globals, true);
    // Before the hub told its state: stamped with no epoch, which the hub
    // reads as the one the tool registered in.
    for (const Case& c : cases) {
        EXPECT_TRUE(hub->Send(c.frame)) << c.what;
        EXPECT_EQ(fake.NextWhole(), mailslot::EncodeSendInEpoch(hub->token(), 0, c.request))
            << c.what;
    }
    fake.Send(hub->module_name(), mailslot::EncodeHubState({.epoch = 4}));
    hub->Poll();
    for (const Case& c : cases) {
        EXPECT_TRUE(hub->SendAsk(c.frame)) << c.what;
        EXPECT_EQ(fake.NextWhole(), mailslot::EncodeSendInEpoch(hub->token(), 4, c.request))
            << c.what;
    }
}

// The hub's gate refusing a frame of the tool's is said at once with the
// hub's reason (once while the reason lasts), and the hub's state it
// carries holds the tool's next press back before the hub's record of it
// comes; a frame asked after that goes stamped with the new epoch.
TEST_F(HubConnectionTest, AFrameTheHubsGateRefusedIsSaidAtOnceWithItsReason) {
    auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL", Manual());
    fake.Next();
    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(1));
    hub->Poll();
    const rvc::SendRefusal refusal{.why = rvc::NotSent::kAdapterLost,
                                   .state = {rvc::HubLink::kAdapterLost, {}, 6},
                                   .dgn = 0x17F80,
                                   .source = 0xF9};
    fake.Send(hub->module_name(), mailslot::EncodeSendRefused(refusal));
    fake.Send(hub->module_name(), mailslot::EncodeSendRefused(refusal));
    hub->Poll();
    t.poster.Drain();
    EXPECT_EQ(t.log.lines, std::vector<std::string>{
                               "WARNING  The frame on DGN 17F80 was not sent: Quexarion has lost "
                               "its adapter."});
    EXPECT_EQ(hub->hub_state(), (rvc::HubState{rvc::HubLink::kAdapterLost, {}, 0}));
    EXPECT_EQ(hub->hub_epoch(), 6u);
    EXPECT_TRUE(hub->Send(kEmptyFrame));
    EXPECT_EQ(fake.NextWhole(), mailslot::EncodeSendInEpoch(1, 6, kEmptyRequest));
}

// What asks the watched target counts once each: any request to it, and a
// frame it answers (SendAsk, or a paced set marked so) unless it goes to
// another node. A frame written plainly asks nothing but a request: the
// target may leave it unanswered.
TEST_F(HubConnectionTest, AsksOfTheWatchedTargetCountOnceEach) {
    enum class How { kPlain, kAsk, kPacedAsk };
    struct Case {
        const char* what;
        std::uint32_t dgn;
        How how;
        std::uint64_t counted;
    } cases[] = {
        {"a request, written plainly", 0xEA42, How::kPlain, 1},
        {"a request, written as an ask", 0xEA42, How::kAsk, 1},
        {"a proprietary frame, written plainly", 0xEF42, How::kPlain, 0},
        {"a proprietary ask", 0xEF42, How::kAsk, 1},
        {"a setting with no destination the target reports", 0x1FEF0, How::kAsk, 1},
        {"a paced text the target reports", 0xEF42, How::kPacedAsk, 2},
        {"a command with no destination", 0x1FEF0, How::kPlain, 0},
        {"an ask to another node", 0xEF43, How::kAsk, 0},
        {"a request to every node", 0xEAFF, How::kAsk, 0},
    };
    auto hub = Connect();
    hub->WatchBus(0x42, false);
    for (const Case& c : cases) {
        const std::uint64_t before = hub->target_polls();
        const HeldFrame frame{
            .dgn = c.dgn, .priority = 6, .data = {0x80, 0xFF, 0xFF}, .source = 0xF9};
        // (A frame to every node may be held back by the no-target rule.)
        bool written = true;
        switch (c.how) {
            case How::kPlain:
                written = hub->Send(frame.View());
                break;
            case How::kAsk:
                written = hub->SendAsk(frame.View());
                break;
            case How::kPacedAsk:
                ASSERT_TRUE(
                    hub->SendPaced({frame, frame}, std::chrono::milliseconds(0), nullptr, true));
                hub->ServicePaced(std::chrono::steady_clock::now());
                break;
        }
        EXPECT_TRUE(written || c.counted == 0) << c.what;
        EXPECT_EQ(hub->target_polls() - before, c.counted) << c.what;
        while (!fake.Next().empty()) {
        }
    }
}

// A hub that does not answer the unregistration: the tick closes the
// connection once the wait has passed on the tool's clock, however many
// ticks ran meanwhile (ticks every 25 ms, or one late tick).
class HubCloseWaitTest : public HubConnectionTest {
  protected:
    void UnregisterAndTickEvery(std::uint64_t tick_ms) {
        t.globals.clock = &clock;
        auto hub = Connect(0x0A0B0C0D);
        std::vector<std::string> journal;
        JournalParser parser(hub.get(), "p", journal);
        hub->Unregister();
        EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0xFE, 0x0D, 0x0C, 0x0B, 0x0A}));
        for (int i = 0; i < 100; ++i) {
            hub->OnTickTimer();
        }
        EXPECT_EQ(hub->state(), HubConnection::kConnected) << "the clock has not moved";
        std::uint64_t waited = 0;
        while (waited + tick_ms < HubClient::kCloseWaitMs) {
            clock.AdvanceMs(tick_ms);
            waited += tick_ms;
            hub->OnTickTimer();
        }
        EXPECT_EQ(hub->state(), HubConnection::kConnected);
        const int ticks = parser.ticks;
        clock.AdvanceMs(tick_ms);
        hub->OnTickTimer();
        EXPECT_EQ(parser.ticks, ticks + 1) << "a late tick runs the parsers once";
        EXPECT_EQ(hub->state(), HubConnection::kClosed);
    }
};

TEST_F(HubCloseWaitTest, UnregisterWritesTokenAndClosesWhenTheWaitHasPassed) {
    UnregisterAndTickEvery(25);
}

TEST_F(HubCloseWaitTest, ALateTickClosesByTheClock) {
    UnregisterAndTickEvery(HubClient::kCloseWaitMs);
}

// The tick looks at the hub once a second on the tool's clock: a hub that has
// ended is seen at the next look (or at once, when a caller asks for a look
// now), a closing tool does not take the hub's going for its death, and a
// hub that goes on serving is never called gone.
class HubGoneTest : public ::testing::Test {
  protected:
    HubGoneTest() { t.globals.clock = &clock; }

    std::unique_ptr<HubConnection> Connect() {
        auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL", Manual());
        fake->Next();
        fake->Send(hub->module_name(), mailslot::EncodeClientRegistered(1));
        hub->Poll();
        EXPECT_EQ(hub->state(), HubConnection::kConnected);
        return hub;
    }
    // Ticks every 25 ms of the clock for `ms`.
    void Run(HubConnection& hub, std::uint64_t ms) {
        for (std::uint64_t i = 0; i < ms; i += 25) {
            clock.AdvanceMs(25);
            hub.OnTickTimer();
        }
    }

    qx::platform::FakeClock clock;
    TestGlobals t;
    std::unique_ptr<FakeHub> fake = std::make_unique<FakeHub>();
};

TEST_F(HubGoneTest, TheNextLookSeesAHubThatHasEnded) {
    struct Case {
        const char* what;
        bool hub_ends;
        bool file_removed;  // the hub's socket file, by a cleaner of temporary files
        bool tool_closing;
        bool gone;
    };
    const Case cases[] = {{"the hub serves", false, false, false, false},
                          {"the hub serves, its socket file removed", false, true, false, false},
                          {"the hub ended", true, false, false, true},
                          {"the tool closes and the hub ends", true, false, true, false}};
    // The tick's look, or one a caller asks for now: the same rules.
    for (const bool askedNow : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(askedNow ? "asked now" : "the tick's look");
            fake.reset();  // a slot has one reader at a time
            fake = std::make_unique<FakeHub>();
            auto hub = Connect();
            Run(*hub, 500);
            if (c.tool_closing) {
                hub->Unregister();
            }
            if (c.hub_ends) {
                fake.reset();
            }
            if (c.file_removed) {
                ASSERT_EQ(::unlink(qx::platform::MailslotPath(mailslot::kServerSlotName)->c_str()),
                          0);
            }
            EXPECT_FALSE(hub->hub_gone()) << c.what << ": not before a look";
            if (askedNow) {
                EXPECT_EQ(hub->LookAtHubNow(), c.gone) << c.what << ": no tick needed";
            } else {
                Run(*hub, qx::toolkit::kHubLookMs + 25);
            }
            EXPECT_EQ(hub->hub_gone(), c.gone) << c.what;
            Run(*hub, 5000);
            EXPECT_EQ(hub->hub_gone(), c.gone) << c.what;
        }
    }
}

TEST_F(HubGoneTest, AWriteThatFindsTheHubGoneSaysSoAtOnceAndForGood) {
    auto hub = Connect();
    EXPECT_TRUE(hub->Send(kEmptyFrame));
    EXPECT_FALSE(hub->hub_gone());
    fake.reset();
    EXPECT_FALSE(hub->Send(kEmptyFrame));
    EXPECT_TRUE(hub->hub_gone()) << "no look needed";
    // A hub started anew never took this tool's registration.
    fake = std::make_unique<FakeHub>();
    Run(*hub, 3 * qx::toolkit::kHubLookMs);
    EXPECT_TRUE(hub->hub_gone());
}

TEST(HubConnectionWithoutHub, FailsWithMessageBoxAndCountdownStillEnds) {
    TestGlobals t;
    qx::platform::FakeClock clock;
    t.globals.clock = &clock;
    HubConnection::Options o;
    o.start_worker = false;
    HubConnection hub(t.globals, "TESTTOOL", o);
    EXPECT_EQ(hub.state(), HubConnection::kFailed);
    t.poster.Drain();
    ASSERT_EQ(t.notifier.messages.size(), 1u);
    EXPECT_EQ(t.notifier.messages[0],
              "Module Initialization Error|This program must be run through Quexarion.  Reason: "
              "mailslot not found (nothing is reading it)");
    hub.Poll();  // nothing to read, no crash
    hub.Unregister();
    clock.AdvanceMs(HubClient::kCloseWaitMs);
    hub.OnTickTimer();
    EXPECT_EQ(hub.state(), HubConnection::kClosed);
}

TEST_F(HubConnectionTest, TickScheduleOverTwoCycles) {
    auto hub = Connect();
    std::vector<std::string> journal;
    JournalParser parser(hub.get(), "p", journal);
    for (int i = 0; i < 202; ++i)
        hub->OnTickTimer();
    EXPECT_EQ(parser.ticks, 202);
    EXPECT_EQ(parser.tick10, (std::vector<int>{2,   12,  22,  32,  42,  52,  62,  72,  82,  92,  //
                                               103, 113, 123, 133, 143, 153, 163, 173, 183, 193}));
    EXPECT_EQ(parser.tick40, (std::vector<int>{13, 53, 93, 114, 154, 194}));
    EXPECT_EQ(parser.tick101, (std::vector<int>{83, 184}));
    EXPECT_EQ(t.globals.heartbeat.load(), 20);
}

TEST_F(HubConnectionTest, ParserMadeDuringTicksJoinsAtTheNextTickAndLeavesWhenDestroyed) {
    auto hub = Connect();
    std::vector<std::string> journal;
    hub->OnTickTimer();
    {
        JournalParser late(hub.get(), "late", journal);
        hub->OnTickTimer();
        EXPECT_EQ(late.ticks, 1);
        EXPECT_EQ(hub->parsers().size(), 1u);
    }
    EXPECT_TRUE(hub->parsers().empty());
    hub->OnTickTimer();
}

TEST_F(HubConnectionTest, PacedMessagesGoOutApartAndOnlyWhileConnected) {
    auto hub = Connect();
    hub->SendPaced({Numbered(1), Numbered(2), Numbered(3)}, 10ms);
    const auto t0 = std::chrono::steady_clock::now();
    hub->ServicePaced(t0);
    EXPECT_EQ(fake.NextWhole(), mailslot::EncodeSendInEpoch(hub->token(), 0, NumberedRequest(1)))
        << "stamped as every frame the tool sends";
    hub->ServicePaced(t0 + 9ms);
    EXPECT_EQ(fake.Waiting(), 0u);
    hub->ServicePaced(t0 + 10ms);
    EXPECT_EQ(fake.Next(), NumberedRequest(2));
    fake.Send(hub->module_name(), mailslot::EncodeClientUnregistered());
    hub->Poll();
    hub->ServicePaced(t0 + 20ms);
    EXPECT_EQ(hub->paced_waiting(), 0u);
    EXPECT_EQ(fake.Waiting(), 0u) << "dropped once the connection is closed";
}

// A long text goes out over several paced frames while the window resends it
// every 50 ms until the module shows it: a resend of the same set must not
// start it over, or its last frames never leave.
TEST_F(HubConnectionTest, AResendOfTheSetStillGoingOutKeepsItsPlace) {
    auto hub = Connect();
    int text = 0;
    const std::vector<HeldFrame> set{Numbered(1), Numbered(2), Numbered(3)};
    const auto t0 = std::chrono::steady_clock::now();
    hub->SendPaced(set, 10ms, &text);
    hub->ServicePaced(t0);
    EXPECT_EQ(fake.Next(), NumberedRequest(1));
    EXPECT_TRUE(hub->SendPaced(set, 10ms, &text));
    EXPECT_EQ(hub->paced_waiting(), 2u);
    hub->ServicePaced(t0 + 10ms);
    hub->ServicePaced(t0 + 20ms);
    EXPECT_EQ(fake.Next(), NumberedRequest(2));
    EXPECT_EQ(fake.Next(), NumberedRequest(3));

    // Once it is out, a resend sends it whole again; a changed set replaces
    // what waits.
    hub->SendPaced(set, 10ms, &text);
    EXPECT_EQ(hub->paced_waiting(), 3u);
    hub->SendPaced({Numbered(1), Numbered(9)}, 10ms, &text);
    EXPECT_EQ(hub->paced_waiting(), 2u);
    hub->ServicePaced(t0 + 30ms);
    EXPECT_EQ(fake.Next(), NumberedRequest(1));
    EXPECT_TRUE(hub->SendPaced({Numbered(1), Numbered(8)}, 10ms, &text));
    hub->ServicePaced(t0 + 40ms);
    EXPECT_EQ(fake.Next(), NumberedRequest(1)) << "a changed value starts over";
}

// A paced set waits for its turn; what still waits when the link ends goes
// stamped with the epoch it was asked in, which the hub refuses, and a
// resend after the change starts over in the new link.
TEST_F(HubConnectionTest, APacedSetGoesOutInTheLinkItWasAskedIn) {
    auto hub = Connect();
    const auto told = [&](std::uint32_t epoch) {
        fake.Send(hub->module_name(), mailslot::EncodeHubState({.epoch = epoch}));
        hub->Poll();
    };
    const auto stamped = [&](std::uint32_t epoch, std::uint8_t n) {
        return mailslot::EncodeSendInEpoch(hub->token(), epoch, NumberedRequest(n));
    };
    const std::vector<HeldFrame> set{Numbered(1), Numbered(2)};
    const auto t0 = std::chrono::steady_clock::now();
    told(3);
    hub->SendPaced(set, 10ms);
    hub->ServicePaced(t0);
    EXPECT_EQ(fake.NextWhole(), stamped(3, 1));
    told(5);
    hub->ServicePaced(t0 + 10ms);
    EXPECT_EQ(fake.NextWhole(), stamped(3, 2)) << "asked before the link ended";

    // Resent while its rest still waits from the ended link: it starts over.
    int text = 0;
    hub->SendPaced(set, 10ms, &text);
    hub->ServicePaced(t0 + 20ms);
    EXPECT_EQ(fake.NextWhole(), stamped(5, 1));
    told(6);
    hub->SendPaced(set, 10ms, &text);
    EXPECT_EQ(hub->paced_waiting(), 2u);
    hub->ServicePaced(t0 + 30ms);
    EXPECT_EQ(fake.NextWhole(), stamped(6, 1));
    hub->ServicePaced(t0 + 40ms);
    EXPECT_EQ(fake.NextWhole(), stamped(6, 2));
}

TEST_F(HubConnectionTest, AParserThatOutlivesItsConnectionLetsGoOfIt) {
    auto hub = Connect();
    std::vector<std::string> journal;
    auto parser = std::make_unique<JournalParser>(hub.get(), "late", journal);
    ASSERT_TRUE(parser->joined());
    hub.reset();
    EXPECT_FALSE(parser->joined()) << "the connection let it go at its end";
    parser->JoinHub();  // nothing left to join
    EXPECT_FALSE(parser->joined());
    parser.reset();  // touches nothing freed (the sanitizer builds check)
}

// A write resent until confirmed keeps one set waiting, and the queue is bounded.
TEST_F(HubConnectionTest, PacedQueueHoldsOneSetPerSenderWithinItsBound) {
    auto hub = Connect();
    int text = 0, other = 0;
    hub->SendPaced({Numbered(1), Numbered(2), Numbered(3)}, 10ms, &text);
    hub->SendPaced({Numbered(4), Numbered(5)}, 10ms, &text);
    hub->SendPaced({Numbered(6)}, 10ms, &other);
    EXPECT_EQ(hub->paced_waiting(), 3u);
    const auto t0 = std::chrono::steady_clock::now();
    hub->ServicePaced(t0);
    EXPECT_EQ(fake.Next(), NumberedRequest(4)) << "the resend replaced the first set";
    hub->WithdrawPaced(&text);
    EXPECT_EQ(hub->paced_waiting(), 1u);

    const std::vector<HeldFrame> flood(HubConnection::kPacedLimit, Numbered(7));
    EXPECT_FALSE(hub->SendPaced(flood, 10ms));
    EXPECT_FALSE(hub->SendPaced(flood, 10ms));
    EXPECT_EQ(hub->paced_waiting(), 1u);
    t.poster.Drain();
    EXPECT_EQ(t.log.lines,
              (std::vector<std::string>{"Too many frames wait to be sent: some were dropped."}));
}

// The worker thread: polls and ticks on its own, and stops cleanly.
TEST_F(HubConnectionTest, WorkerPollsTicksAndJoinsOnStop) {
    auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL");
    std::vector<std::string> journal;
    std::atomic<int> frames{0};
    struct Counter final : QXParser {
        Counter(HubConnection* h, std::atomic<int>& n) : QXParser(h), n(n) { JoinHub(); }
        void OnFrame(const FrameRecord&) override { ++n; }
        std::atomic<int>& n;
    } counter(hub.get(), frames);
    ASSERT_FALSE(fake.Next().empty());
    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(5));
    hub->EnableDelivery();
    for (int i = 0; i < 20; ++i)
        fake.Send(hub->module_name(), CookedRecord(0x1FFB7, 1, {1}));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((frames.load() < 20 || hub->tick_counter() < 2) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(frames.load(), 20);
    EXPECT_GE(hub->tick_counter(), 2);
    EXPECT_EQ(hub->state(), HubConnection::kConnected);
    hub->StopWorker();
    const int ticks = hub->tick_counter();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(hub->tick_counter(), ticks);
}

// A parser made while the worker ticks is called only once it is whole,
// however long its own constructor takes, and no more once it has left.
TEST_F(HubConnectionTest, TheWorkerCallsAParserOnlyOnceItIsWhole) {
    auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL");
    // Counts the worker's ticks.
    struct Ticker final : QXParser {
        explicit Ticker(HubConnection* h) : QXParser(h) { JoinHub(); }
        void OnTick() override { ++ticks; }
        std::atomic<int> ticks{0};
    } ticker(hub.get());
    const auto waitTicks = [&](int n) {
        const int from = ticker.ticks.load();
        return qx::kit::WaitUntil([&] { return ticker.ticks.load() - from >= n; }, 5s, 1ms);
    };
    struct Slow : QXParser {
        Slow(HubConnection* h, const std::function<bool(int)>& waitTicks) : QXParser(h) {
            // The worker ticks on while this part is being made.
            ticked = waitTicks(3);
            whole = true;
        }
        void OnTick() override {
            if (!whole.load()) {
                ++halfMadeCalls;
            }
            ++ticks;
        }
        bool ticked = false;
        std::atomic<bool> whole{false};
        std::atomic<int> halfMadeCalls{0};
        std::atomic<int> ticks{0};
    };
    std::unique_ptr<Slow> parser = MakeParser<Slow>(hub.get(), waitTicks);
    EXPECT_TRUE(parser->ticked) << "the worker did not tick meanwhile";
    EXPECT_TRUE(waitTicks(3));
    EXPECT_GE(parser->ticks.load(), 2);
    EXPECT_EQ(parser->halfMadeCalls.load(), 0);

    parser->LeaveHub();
    const int ticks = parser->ticks.load();
    EXPECT_TRUE(waitTicks(2));
    EXPECT_EQ(parser->ticks.load(), ticks);
    EXPECT_EQ(hub->parsers(), (std::vector<QXParser*>{&ticker}));
    hub->StopWorker();
}

// Between its deadlines the worker waits on the tool's slot: an idle tool
// wakes for its ticks, not every poll period, and a record still reaches
// the parsers as it arrives.
TEST_F(HubConnectionTest, AnIdleWorkerWakesForItsTicksAndARecordAtOnce) {
    using Clock = std::chrono::steady_clock;
    auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL");
    struct Counter final : QXParser {
        explicit Counter(HubConnection* h) : QXParser(h) { JoinHub(); }
        void OnTick() override { ++ticks; }
        void OnFrame(const FrameRecord&) override {
            arrived = Clock::now().time_since_epoch().count();
            ++frames;
        }
        std::atomic<int> ticks{0};
        std::atomic<int> frames{0};
        std::atomic<Clock::time_point::rep> arrived{0};
    } counter(hub.get());
    ASSERT_FALSE(fake.Next().empty());
    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(5));
    hub->EnableDelivery();
    ASSERT_TRUE(qx::kit::WaitUntil(
        [&] { return hub->state() == HubConnection::kConnected && counter.ticks.load() > 0; },
        qx::kit::Patient(5s)));

    const int ticks = counter.ticks.load();
    const std::uint64_t passes = hub->worker_passes();
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return counter.ticks.load() - ticks >= 20; },
                                   qx::kit::Patient(10s)));
    const auto idle_passes = hub->worker_passes() - passes;
    EXPECT_LE(idle_passes, 2u * (counter.ticks.load() - ticks) + 2) << "passes per tick, idle";

    const auto sent = Clock::now();
    fake.Send(hub->module_name(), CookedRecord(0x1FFB7, 1, {1}));
    ASSERT_TRUE(
        qx::kit::WaitUntil([&] { return counter.frames.load() == 1; }, qx::kit::Patient(5s), 1ms));
    EXPECT_LT(Clock::time_point(Clock::duration(counter.arrived.load())) - sent,
              qx::kit::Patient(50ms));
    hub->StopWorker();
}

// The worker sends what was queued once connected, the one queued last
// first, without waiting for a tick.
TEST_F(HubConnectionTest, TheWorkerSendsQueuedRequestsAsSoonAsItIsConnected) {
    HubConnection::Options slow_ticks;
    slow_ticks.first_tick = std::chrono::hours(1);
    auto hub = std::make_unique<HubConnection>(t.globals, "TESTTOOL", slow_ticks);
    ASSERT_FALSE(fake.Next().empty());
    hub->QueueRequest({0x42, 0, 0});
    hub->QueueRequest({0, 0x1FFB7, 2});
    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(0x01020304));
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return fake.Waiting() == 2; }, qx::kit::Patient(5s), 1ms));
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x82, 4, 3, 2, 1, 0xB7, 0xFF, 0x01, 0x00}));
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x80, 4, 3, 2, 1, 0x42}));
    EXPECT_EQ(hub->tick_counter(), 0);
    hub->StopWorker();
}

}  // namespace

}  // namespace qx::toolkit
