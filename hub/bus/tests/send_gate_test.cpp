#include "hub/bus/send_gate.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {
namespace {

using rvc::HubLink;
using rvc::HubMute;
using rvc::NotSent;

template <std::size_t N>
Bytes RecordBytes(const std::array<std::uint8_t, N>& record) {
    return {record.begin(), record.end()};
}

TEST(SendGate, JudgesEachKindByLinkAndMuteMode) {
    struct Case {
        HubLink link;
        bool wayOpen;
        HubMute mute;
        SendKind kind;
        std::optional<NotSent> expected;
    };
    constexpr auto kNormal = HubMute::kTransmitNormally;
    constexpr auto kHousekeeping = HubMute::kHousekeepingOnly;
    constexpr auto kNothing = HubMute::kTransmitNothing;
    const Case cases[] = {
        {HubLink::kOnBus, true, kNormal, SendKind::kFrame, std::nullopt},
        {HubLink::kOnBus, true, kHousekeeping, SendKind::kFrame, NotSent::kMuted},
        {HubLink::kOnBus, true, kHousekeeping, SendKind::kHousekeeping, std::nullopt},
        {HubLink::kOnBus, true, kHousekeeping, SendKind::kAnswer, std::nullopt},
        {HubLink::kOnBus, true, kNothing, SendKind::kHousekeeping, NotSent::kMuted},
        {HubLink::kOnBus, true, kNothing, SendKind::kAnswer, NotSent::kMuted},
        {HubLink::kOnBus, true, kNothing, SendKind::kConfirmed, std::nullopt},
        // No way onto the bus holds back every kind, the confirmed too,
        // and names the link before any mute.
        {HubLink::kNotConnected, false, kNothing, SendKind::kConfirmed, NotSent::kNotConnected},
        {HubLink::kAdapterLost, false, kNormal, SendKind::kHousekeeping, NotSent::kAdapterLost},
        // The conduit has lost its adapter before the window's timer told
        // the link.
        {HubLink::kOnBus, false, kNormal, SendKind::kAnswer, NotSent::kAdapterLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "link " << int(c.link) << " open " << c.wayOpen
                                        << " mute " << int(c.mute) << " kind " << int(c.kind));
        SendGate gate;
        gate.SetLink(c.link);
        gate.SetMute(c.mute);
        gate.Follow({.conduit = &gate, .open = c.wayOpen});
        EXPECT_EQ(gate.Judge(c.kind, std::nullopt), c.expected);
        const GateAnswer answer = gate.Pass(c.kind, std::nullopt);
        EXPECT_EQ(answer.sent, !c.expected);
        EXPECT_EQ(answer.notSent, c.expected);
    }
}

TEST(SendGate, EveryChangeOfTheWayStartsAnEpochAndEndsWhatWasAskedBefore) {
    SendGate gate;
    int usb = 0;
    int cloud = 0;
    gate.Follow({.conduit = &usb, .opens = 1, .open = true});
    const std::uint32_t first = gate.State().epoch;
    EXPECT_EQ(gate.Judge(SendKind::kFrame, first), std::nullopt);
    // Looked at again unchanged, and a link told as it was: no new epoch.
    gate.Follow({.conduit = &usb, .opens = 1, .open = true});
    EXPECT_FALSE(gate.SetLink(HubLink::kOnBus));
    EXPECT_EQ(gate.State().epoch, first);

    // A loss and a return between two looks read as the same open way,
    // but for its counts.
    gate.Follow({.conduit = &usb, .opens = 2, .losses = 1, .open = true});
    const std::uint32_t returned = gate.State().epoch;
    EXPECT_NE(returned, first);
    EXPECT_EQ(gate.Judge(SendKind::kFrame, first), NotSent::kEarlierLink);
    EXPECT_EQ(gate.Judge(SendKind::kConfirmed, first), NotSent::kEarlierLink);
    EXPECT_EQ(gate.Judge(SendKind::kFrame, returned), std::nullopt);

    // Another conduit, a mute on and off, a link told: each a new epoch.
    std::uint32_t last = returned;
    const auto expectNew = [&] {
        EXPECT_NE(gate.State().epoch, last);
        last = gate.State().epoch;
    };
    gate.Follow({.conduit = &cloud, .opens = 1, .open = true});
    expectNew();
    EXPECT_TRUE(gate.SetMute(HubMute::kTransmitNothing));
    expectNew();
    EXPECT_TRUE(gate.SetMute(HubMute::kTransmitNormally));
    expectNew();
    EXPECT_EQ(gate.Judge(SendKind::kFrame, returned), NotSent::kEarlierLink);
    EXPECT_TRUE(gate.SetLink(HubLink::kNotConnected));
    expectNew();
}

class GateTest : public HubTest {};

// A module that stamps its frames with its token and epoch hears at once
// what the gate did not send, and why; a frame asked before a change never
// goes out after it, the hub back on the bus included.
TEST_F(GateTest, AStampedFrameTheGateHoldsIsAnsweredToItsAsker) {
    auto asker = Register("KV214000");
    auto other = Register("PX300000");
    transmitter->FollowWay();
    const Bytes frame = mailslot::EncodeSendFromAddress(0xF9, 0x1FEDB, 6, Bytes{1, 0xFF});
    const auto stamped = [&](std::uint32_t epoch) {
        return mailslot::EncodeSendInEpoch(asker->token, epoch, frame);
    };
    const std::uint32_t before = manager->gate().State().epoch;
    Request(*asker, stamped(before));
    EXPECT_EQ(Sent(), (std::vector<SentFrame>{{0x1FEDB, 0xF9, 6, {1, 0xFF}}}));
    EXPECT_TRUE(asker->TakeAll().empty());

    manager->SetMuteMode(Mute::kTransmitNothing);
    asker->TakeAll();
    other->TakeAll();
    const rvc::HubState muted = manager->gate().State();
    Request(*asker, stamped(muted.epoch));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(asker->TakeAll(), (std::vector<Bytes>{RecordBytes(mailslot::EncodeSendRefused(
                                    {rvc::NotSent::kMuted, muted, 0x1FEDB, 0xF9}))}));
    EXPECT_TRUE(other->TakeAll().empty()) << "only the asker is told";

    // The adapter lost and back between two looks of the window's timer.
    manager->SetMuteMode(Mute::kTransmitNormally);
    conduit->SetState(kConduitClosed);
    conduit->SetState(kConduitOpen);
    asker->TakeAll();
    const std::uint32_t unmuted = manager->gate().State().epoch;
    Request(*asker, stamped(unmuted));
    EXPECT_TRUE(Sent().empty());
    const auto refused = mailslot::DecodeSendRefused(asker->TakeAll().at(0));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->why, rvc::NotSent::kEarlierLink);
    EXPECT_NE(refused->state.epoch, unmuted);
    Request(*asker, stamped(refused->state.epoch));
    EXPECT_EQ(Sent().size(), 1u);

    // The hub's own frames pass the same gate.
    conduit->SetState(kConduitClosed);
    EXPECT_EQ(transmitter
                  ->SendFromHub(mailslot::EncodeSendFrame(0x17F93, 6, Bytes(8, 0xFF)),
                                SendKind::kConfirmed)
                  .notSent,
              rvc::NotSent::kAdapterLost);
    EXPECT_TRUE(Sent().empty());

    // Unknown tokens and frames of no send code get nothing.
    conduit->SetState(kConduitOpen);
    Request(*asker, mailslot::EncodeSendInEpoch(asker->token + 1000, 0, frame));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(asker->TakeAll().empty());
}

// A program that has not yet read the state told after its registration
// stamps 0: its frame counts as asked in the epoch it registered in, sent
// while that lasts and refused once the link has changed since.
TEST_F(GateTest, AStampOfNoEpochIsTheEpochTheProgramRegisteredIn) {
    transmitter->FollowWay();
    manager->SetMuteMode(Mute::kTransmitNothing);
    manager->SetMuteMode(Mute::kTransmitNormally);
    ASSERT_NE(manager->gate().State().epoch, 0u) << "not the hub's first state";
    auto asker = Register("KV214000");
    const Bytes frame = mailslot::EncodeSendFromAddress(0xF9, 0x1FEDB, 6, Bytes{1, 0xFF});
    Request(*asker, mailslot::EncodeSendInEpoch(asker->token, 0, frame));
    EXPECT_EQ(Sent(), (std::vector<SentFrame>{{0x1FEDB, 0xF9, 6, {1, 0xFF}}}));

    manager->SetMuteMode(Mute::kTransmitNothing);
    manager->SetMuteMode(Mute::kTransmitNormally);
    asker->TakeAll();
    Request(*asker, mailslot::EncodeSendInEpoch(asker->token, 0, frame));
    EXPECT_TRUE(Sent().empty());
    const auto refused = mailslot::DecodeSendRefused(asker->TakeAll().at(0));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->why, rvc::NotSent::kEarlierLink);
}

}  // namespace
}  // namespace qx::hub
