// The hub tells each program that hears a module's refusal whether it can
// answer a write of that program's own: every program sends from the hub's
// address, and only the hub saw whose writes went to that module on that
// DGN.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hub/bus/tests/bus_fixture.h"
#include "hub/bus/write_owners.h"
#include "platform/clock.h"

namespace qx::hub {
namespace {

using rvc::RefusalOwner;

constexpr std::uint8_t kModule = 0x44;
constexpr std::uint32_t kProperty = 0xEF44;  // the module's settings DGN, to it

template <std::size_t N>
Bytes RecordBytes(const std::array<std::uint8_t, N>& record) {
    return {record.begin(), record.end()};
}

// A module's acknowledgement of a write on kProperty, to the hub.
Bytes Ack(std::uint8_t code, Bytes leading = {0xFF, 0xFF, 0xFF}) {
    return {code, leading[0], leading[1], leading[2], 0xFF, 0x44, 0xEF, 0x00};
}

class WriteOwnersTest : public HubTest {
  protected:
    WriteOwnersTest() { Restart(); }

    // A fresh hub on the test's clock, four programs listening to the
    // module; the first three stamp their writes (one to another module).
    void Restart() {
        clients.clear();
        RVCManager::Options options;
        options.clock = &clock;
        RestartWith(options);
        transmitter->FollowWay();
        for (const char* name : {"KV2200TOOL001", "QUEXKIT2002", "TELLMAR003", "PX3000004"}) {
            clients.push_back(Register(name));
            AddFilter(*clients.back(), mailslot::kAddSAFilter, kModule);
        }
        for (std::size_t client = 0; client < 3; ++client) {
            Write(client, 0xEF80, {0x1B, 0x04, 1});
        }
    }

    // A write of `client`, stamped with its token (`stamped`) or not.
    void Write(std::size_t client, std::uint32_t dgn, const Bytes& data, bool stamped = true) {
        const Bytes frame = mailslot::EncodeSendFromAddress(0xF9, dgn, 6, data);
        Request(*clients[client],
                stamped ? mailslot::EncodeSendInEpoch(clients[client]->token,
                                                      manager->gate().State().epoch, frame)
                        : frame);
        ASSERT_EQ(Sent().size(), 1u);
    }

    // What each client gets of the module's frame `data` on `dgn`: the
    // hub's word (when `whose` is given), then the frame.
    void ExpectHeard(std::uint32_t dgn, const Bytes& data,
                     const std::vector<std::optional<RefusalOwner>>& whose) {
        Frame(dgn, kModule, data);
        for (std::size_t i = 0; i < clients.size(); ++i) {
            SCOPED_TRACE(clients[i]->name);
            std::vector<Bytes> expected;
            if (const std::optional<RefusalOwner> owner =
                    i < whose.size() ? whose[i] : std::nullopt) {
                expected.push_back(
                    RecordBytes(mailslot::EncodeRefusalOwner({*owner, kModule, kProperty})));
            }
            expected.push_back(CookedImage(dgn, kModule, data));
            EXPECT_EQ(clients[i]->TakeAll(), expected);
        }
    }

    platform::FakeClock clock{1'700'000'000, 10'000};
    std::vector<std::unique_ptr<TestClient>> clients;
};

// Client 0 and 1 write the module's settings DGN (client 2 wrote to
// another module, client 3 never stamps its writes); the module refuses.
TEST_F(WriteOwnersTest, EachProgramIsToldWhetherTheRefusalCanAnswerAWriteOfItsOwn) {
    struct Step {
        std::size_t client;
        std::uint32_t dgn;
        Bytes data;
        std::uint64_t at_ms;
        bool stamped = true;
    };
    struct Case {
        const char* what;
        std::vector<Step> writes;
        Bytes ack;
        std::uint64_t heard_ms;
        std::vector<std::optional<RefusalOwner>> whose;  // per client; none: no word
    };
    constexpr auto kOwn = RefusalOwner::kOwn, kShared = RefusalOwner::kShared,
                   kOthers = RefusalOwner::kOthers;
    const std::vector<Case> cases = {
        {"the leading bytes tell the two writes apart",
         {{0, kProperty, {0x1B, 0x04, 1}, 0}, {1, kProperty, {0x1B, 0x0A, 7}, 100}},
         Ack(1, {0x1B, 0x0A, 0xFF}),
         300,
         {kOthers, kOwn, kOthers}},
        {"the refusal gives no leading bytes: either write can be meant",
         {{0, kProperty, {0x1B, 0x04, 1}, 0}, {1, kProperty, {0x1B, 0x0A, 7}, 100}},
         Ack(1),
         300,
         {kShared, kShared, kOthers}},
        {"one program's write is older than the answer bound",
         {{0, kProperty, {0x1B, 0x04, 1}, 0}, {1, kProperty, {0x1B, 0x0A, 7}, 2500}},
         Ack(1),
         WriteOwners::kAnswerMs + 1,
         {kOthers, kOwn, kOthers}},
        {"the other program wrote the same DGN to another module",
         {{0, kProperty, {0x1B, 0x04, 1}, 0}, {1, 0xEF45, {0x1B, 0x04, 1}, 100}},
         Ack(1),
         300,
         {kOwn, kOthers, kOthers}},
        {"a write of no known program (unstamped) to the same module and DGN",
         {{0, kProperty, {0x1B, 0x04, 1}, 0}, {3, kProperty, {0x1B, 0x04, 1}, 100, false}},
         Ack(1),
         300,
         {kShared, kOthers, kOthers}},
        {"a program's refused write within the bound, nobody else's",
         {{1, kProperty, {0x1B, 0x0A, 7}, 0}},
         Ack(6, {0x1B, 0xFF, 0xFF}),
         WriteOwners::kAnswerMs,
         {kOthers, kOwn, kOthers}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const std::uint64_t start = clock.MonotonicMs();
        for (const Step& w : c.writes) {
            clock.AdvanceMs(start + w.at_ms - clock.MonotonicMs());
            Write(w.client, w.dgn, w.data, w.stamped);
        }
        clock.AdvanceMs(start + c.heard_ms - clock.MonotonicMs());
        ExpectHeard(0xE8F9, c.ack, c.whose);
    }
}

TEST_F(WriteOwnersTest, OnlyARefusalToTheHubsAddressIsAnswered) {
    Write(0, kProperty, {0x1B, 0x04, 1});
    Write(1, kProperty, {0x1B, 0x0A, 7});
    ExpectHeard(0xE8F9, Ack(0), {});  // taken: nothing to lay on anyone
    ExpectHeard(0xE880, Ack(1), {});  // a refusal to another node
    ExpectHeard(0xE8FF, Ack(1),
                {RefusalOwner::kShared, RefusalOwner::kShared, RefusalOwner::kOthers});
}

// A raw-record reader is told too, before its raw record; a client with
// both kinds of filter gets the word before each.
TEST_F(WriteOwnersTest, RawRecordsCarryTheWordToo) {
    AddFilter(*clients[1], mailslot::kAddRawFilter, kModule);
    Write(0, kProperty, {0x1B, 0x04, 1});
    Frame(0xE8F9, kModule, Ack(1));
    const Bytes word =
        RecordBytes(mailslot::EncodeRefusalOwner({RefusalOwner::kOthers, kModule, kProperty}));
    const std::vector<Bytes> heard = clients[1]->TakeAll();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0], word);
    EXPECT_EQ(heard[1][0], mailslot::kRawRecord);
    EXPECT_EQ(heard[2], word);
    EXPECT_EQ(heard[3], CookedImage(0xE8F9, kModule, Ack(1)));
}

// More writes to one module on one DGN within the bound than the hub
// keeps: it no longer knows every writer, so it says nothing until the
// writes it forgot could no longer be answered.
TEST_F(WriteOwnersTest, AHubThatForgotAWriteEarlySaysNothing) {
    Write(1, kProperty, {0x1B, 0x0A, 7});
    for (std::size_t i = 0; i < WriteOwners::kPerModuleDgn; ++i) {
        clock.AdvanceMs(10);
        Write(0, kProperty, {0x1B, 0x04, static_cast<std::uint8_t>(i)});
    }
    ExpectHeard(0xE8F9, Ack(1), {});
    clock.AdvanceMs(WriteOwners::kAnswerMs);
    Write(0, kProperty, {0x1B, 0x04, 1});
    ExpectHeard(0xE8F9, Ack(1), {RefusalOwner::kOwn, RefusalOwner::kOthers, RefusalOwner::kOthers});
}

}  // namespace
}  // namespace qx::hub
