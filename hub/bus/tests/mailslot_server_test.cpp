// The hub's side of the mailslot protocol, over real slots.
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "hub/bus/tests/bus_fixture.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "platform/text.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;

// Copies a fixed-size encoded record, such as a hub-state message, into Bytes so it compares
// directly with what a client's slot yields.
template <std::size_t N>
Bytes ToBytes(const std::array<std::uint8_t, N>& record) {
    return {record.begin(), record.end()};
}

// Eight distinct bytes filling a frame's payload, for tests where only matching and delivery
// matter, not content.
Bytes Data8() {
    return {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
}

// Ids count up from 1. Once the counter passes 65535 it wraps and skips any id still held, and
// Next returns nothing when all 65535 are held. Trace: 1 to 5 stay held, and 6 to 65535 are taken
// and given back. Then 3 is released, so the wrap yields 3, then passes over 4 and 5 to give 6.
TEST(IdPool, SkipsIdsInUseWhenTheCounterWraps) {
    IdPool ids;
    std::vector<std::uint16_t> first;
    for (int i = 0; i < 5; ++i) {
        first.push_back(*ids.Next());
    }
    EXPECT_EQ(first, (std::vector<std::uint16_t>{1, 2, 3, 4, 5}));
    // Run the counter round to 65,535 with short-lived ids.
    for (unsigned i = 6; i <= 65535; ++i) {
        // Each id from 6 up is released at once, so only 1 to 5 remain in use when the counter
        // reaches the top.
        const auto id = ids.Next();
        ASSERT_EQ(id, i);
        ids.Release(*id);
    }
    // Frees the one id below 6 that the wrapped counter can give out first.
    ids.Release(3);
    EXPECT_EQ(ids.Next(), 3) << "1 and 2 are still in use; 0 is never handed out";
    EXPECT_EQ(ids.Next(), 6);
    // Takes the 65529 ids from 7 to 65535, all free since their release above, leaving every id
    // from 1 to 65535 held.
    for (unsigned i = 7; i <= 65535; ++i) {
        ASSERT_TRUE(ids.Next());
    }
    EXPECT_FALSE(ids.Next()) << "every id in use";
}

// Client and filter ids are drawn from the same counter: the client gets 0001 and its two filters
// get 0002 and 0003. Adding the same source-address filter twice makes two filters, and the report
// lists both under Cooked Filters.
TEST_F(HubTest, RegistrationAnswersWithATokenAndIdsComeFromOneCounter) {
    auto client = Register("KV2200TOOL042");
    EXPECT_NE(client->token, 0u);
    EXPECT_EQ(manager->ClientCount(), 1u);
    EXPECT_TRUE(manager->FindClient(client->token));
    AddFilter(*client, mailslot::kAddSAFilter, 0x42);
    AddFilter(*client, mailslot::kAddSAFilter, 0x42);
    // Empties the console so the comparison below sees the report alone, not what registration
    // printed.
    Console();
    manager->Report();
    const std::string expected =
        "RVCManager    RVC overruns=0 \r\n"
        "Client ID: 0001  Slot: KV2200TOOL042  Handle: " +
        qx::platform::StrPrintf("%08X", client->token) +
        "\r\n"
        "  Raw Filters\r\n"
        "  Cooked Filters\r\n"
        "    0002 == 0002  Address: 42\r\n"
        "    0003 == 0003  Address: 42\r\n";
    EXPECT_EQ(Console(), expected);
}

// The last byte of the encoded registration is dropped. The hub still takes the name up to the end
// of the message and answers with a registration record.
TEST_F(HubTest, RegistrationNameRunsToTheEndWithoutNul) {
    auto client = std::make_unique<TestClient>("TELLMAR123");
    Bytes message = mailslot::EncodeRegisterClient("TELLMAR123");
    message.pop_back();
    Request(*client, message);
    auto record = client->Next();
    ASSERT_TRUE(record);
    EXPECT_TRUE(mailslot::DecodeClientRegistered(*record));
}

// Each case names a slot the hub must not register: missing, empty, climbing out of the folder,
// holding a separator or blank, or the hub's own slot in any letter case. None leaves a client,
// each prints a reason, and the bystander that sent them receives nothing.
TEST_F(HubTest, RegistrationsThatLeaveNoClient) {
    struct Case {
        const char* what;
        Bytes message;
    };
    const Case cases[] = {
        {"slot does not exist", mailslot::EncodeRegisterClient("NOSUCHSLOT")},
        {"empty name", {0xFF, 0x00}},
        {"path climbing", mailslot::EncodeRegisterClient("..\\RVCManager")},
        {"subfolder", mailslot::EncodeRegisterClient("a\\b")},
        {"slash", mailslot::EncodeRegisterClient("../../etc")},
        {"blank", mailslot::EncodeRegisterClient("PX300 12")},
        {"the hub's own slot", mailslot::EncodeRegisterClient("RVCManager")},
        {"the hub's own slot in other letters", mailslot::EncodeRegisterClient("rvcmanager")},
    };
    // The requests go out through this client's channel, but none names its slot, so nothing may
    // arrive there.
    auto bystander = std::make_unique<TestClient>("BYSTANDER");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Request(*bystander, c.message);
        EXPECT_EQ(manager->ClientCount(), 0u);
        // Console returns what has been printed since its last call, so each case checks only its
        // own output.
        EXPECT_FALSE(Console().empty()) << "the technician is told why";
    }
    EXPECT_EQ(bystander->Waiting(), 0u);
}

// One module registering name after name must not use up the descriptors
// the hub needs for the others.
TEST_F(HubTest, RegistrationKeepsADescriptorReserve) {
    // Made before the limit is lowered, so its own descriptors are already counted as in use.
    auto waiting = std::make_unique<TestClient>("LATECOMER");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The new soft limit leaves exactly 32 descriptors free. With a limit of 1024 and 1000 free,
    // 24 are in use, so the limit becomes 56. When the free count is not below the limit, the
    // limit is kept. With 32 free, the registration below must be refused.
    tight.rlim_cur = qx::platform::FreeDescriptors() < saved.rlim_cur
                         ? saved.rlim_cur - qx::platform::FreeDescriptors() + 32
                         : saved.rlim_cur;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    Request(*waiting, mailslot::EncodeRegisterClient("LATECOMER"));
    // Read before the limit is restored; an absent count becomes 99 and fails the check.
    const std::size_t clientsWhileTight = manager->ClientCount().value_or(99);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(clientsWhileTight, 0u);
    EXPECT_NE(Console().find("RegisterClient LATECOMER refused: only "), std::string::npos);
    // A refused registration gets no answer in the module's slot.
    EXPECT_EQ(waiting->Waiting(), 0u);

    // With the limit restored, the same slot registers at once: the refusal leaves nothing behind.
    Register(*waiting);
    EXPECT_EQ(manager->ClientCount(), 1u);
}

// One process writing registration after registration holds only its
// bound of them, is told so once, and the module registered before it is
// served after the flood as before.
TEST_F(HubTest, ARegistrationFloodHoldsOnlyItsBound) {
    // Registered before the flood, so it must go on being served after it.
    auto module = Register("DIMMER");
    auto flood = std::make_unique<TestClient>("FLOOD");
    constexpr int kFlood = 5000;
    const Bytes request = mailslot::EncodeRegisterClient("FLOOD");
    // Sends 5000 identical registrations, far more than the bound. The hub is polled after every
    // 500, so it takes them in batches while the flood is still being written.
    for (int i = 0; i < kFlood; ++i) {
        flood->Send(request);
        if (i % 500 == 499) {
            Poll();
        }
    }
    Poll();
    const std::size_t bound = RVCManager::Options{}.maxClientsPerProcess;
    // The module and the flood share this test's process.
    EXPECT_EQ(manager->ClientCount(), bound);
    // DIMMER holds one place under the bound, so the flood gets bound - 1 registrations. Each of
    // those is answered once in FLOOD's slot, and refused ones get no answer.
    EXPECT_EQ(flood->TakeAll().size(), bound - 1) << "only those registered are answered";
    const std::string said = Console();
    const std::string refusal = "RegisterClient FLOOD refused: process ";
    ASSERT_NE(said.find(refusal), std::string::npos) << said;
    // A second search that starts just past the first match must find nothing: the refusal is
    // printed once for the whole flood.
    EXPECT_EQ(said.find(refusal, said.find(refusal) + 1), std::string::npos) << "said once";

    const Bytes data = {0x01, 0xFF};
    // The module's request is still served: the frame goes out with source 0xF9, priority 6 and
    // the given data.
    Request(*module, mailslot::EncodeSendFrame(0x1FEDB, 6, data));
    EXPECT_EQ(Sent(), (std::vector<SentFrame>{{0x1FEDB, 0xF9, 6, data}}));

    // One given back makes room for one more.
    Request(*module, mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, module->token));
    // Empties the slot of the unregister's answer before the module registers again.
    module->TakeAll();
    Register(*module);
    EXPECT_EQ(manager->ClientCount(), bound);
}

// Registrations naming a slot that takes no connection: each would wait
// for its connection; after the first, the hub does not try again for a
// while, and says it once.
TEST_F(HubTest, ASlotThatTakesNoConnectionIsNotTriedOverAndOver) {
    auto module = Register("DIMMER");  // makes the slots' folder
    const std::optional<std::string> path =
        qx::platform::MailslotPath(mailslot::ClientSlotName("DEAF"));
    ASSERT_TRUE(path);
    // A listener bound at DEAF's slot path that accepts no connection. Because addr is zeroed and
    // strncpy copies one byte less than the field, the path always keeps its terminator.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path->c_str(), sizeof addr.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A backlog of 0 lets only a few pending connections queue.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;  // the backlog, full
    // Connects without blocking until one fails. The queue is then full, and any further
    // connection, such as the hub's, has to wait. At most 64 connections are tried.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    // Sends the same DEAF registration 200 times before one poll; the console must mention DEAF
    // once.
    for (int i = 0; i < 200; ++i) {
        module->Send(mailslot::EncodeRegisterClient("DEAF"));
    }
    Poll();
    const std::string said = Console();
    const std::string full = "RegisterClient DEAF: ";
    ASSERT_NE(said.find(full), std::string::npos) << said;
    EXPECT_EQ(said.find(full, said.find(full) + 1), std::string::npos) << said;
    // Only the module registered before counts.
    EXPECT_EQ(manager->ClientCount(), 1u);
    // The hub still registers other slots after the failing ones.
    auto late = Register("LATECOMER");
    EXPECT_EQ(manager->ClientCount(), 2u);
    // Closes the queued connections and the listener. The socket file stays on disk after closing,
    // so it is unlinked.
    for (const int fd : queued) {
        ::close(fd);
    }
    ::close(listener);
    ::unlink(path->c_str());
}

// The token of an unregistered client is not given to the next one, and requests carrying it are
// ignored.
TEST_F(HubTest, TokensAreNeverReusedWithinARun) {
    auto first = Register("QUEXKIT2001");
    Request(*first, mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, first->token));
    auto second = Register("QUEXKIT2002");
    EXPECT_NE(second->token, first->token);
    EXPECT_NE(second->token, 0u);
    // Drops the registration answer so the checks below see only later records.
    second->TakeAll();
    // A request with the stale token reaches nobody.
    Request(*second,
            mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, first->token, 0x42));
    EXPECT_EQ(second->Waiting(), 0u);
    // A frame matching the filter the stale token asked for reaches no one, so that filter was
    // never made.
    Frame(0x1FFB7, 0x42, Data8());
    EXPECT_EQ(second->Waiting(), 0u);
}

// The 0xFE answer comes first, then one removal notice per filter. A PGN notice carries the number
// low byte first: 0x1FFB7 becomes B7 FF 01 00.
TEST_F(HubTest, UnregisterAnswersBeforeTheRemovalNotices) {
    auto client = Register("KV2512");
    AddFilter(*client, mailslot::kAddSAFilter, 0x42);
    AddFilter(*client, mailslot::kAddPGNFilter, 0x1FFB7);
    AddFilter(*client, mailslot::kAddRawFilter, 0x43);
    AddFilter(*client, mailslot::kAddLegacyRawFilter, 0xFF);
    Request(*client, mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, client->token));
    const std::vector<Bytes> expected = {
        {0xFE},       {0x87, 0x43},  // raw and legacy raw filters first, in id order
        {0x85, 0xFF}, {0x81, 0x42}, {0x83, 0xB7, 0xFF, 0x01, 0x00},
    };
    EXPECT_EQ(client->TakeAll(), expected);
    EXPECT_EQ(manager->ClientCount(), 0u);
    // The same token again finds no client, and nothing is written.
    Request(*client, mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, client->token));
    EXPECT_EQ(client->Waiting(), 0u) << "an unknown token gets no answer";
}

// The cases run in order against one filter set, so each sees what earlier cases left: once the
// two SA 0x42 filters go together, the later SA 0x42 removal finds none. An address of 0xFF
// matches only filters made with 0xFF. The unknown token t + 1 leaves raw 0x43 in place, and the
// report then shows it alongside PGN 0xEF43.
TEST_F(HubTest, RemovalRequests) {
    struct Case {
        const char* what;
        Bytes request;  // with the token filled in below
        std::vector<Bytes> notices;
    };
    auto client = Register("KV2200TOOL007");
    const std::uint32_t t = client->token;
    const Case cases[] = {
        {"raw filters for 0x42 only",
         mailslot::EncodeAddressFilterRequest(mailslot::kRemoveRawFilter, t, 0x42),
         {{0x87, 0x42}}},
        {"0xFF removes only filters made with 0xFF",
         mailslot::EncodeAddressFilterRequest(mailslot::kRemoveSAFilter, t, 0xFF),
         {{0x81, 0xFF}}},
        {"identical filters go together",
         mailslot::EncodeAddressFilterRequest(mailslot::kRemoveSAFilter, t, 0x42),
         {{0x81, 0x42}, {0x81, 0x42}}},
        {"DGN filters by their exact 32-bit DGN",
         mailslot::EncodePgnFilterRequest(mailslot::kRemovePGNFilter, t, 0xEF42),
         {{0x83, 0x42, 0xEF, 0x00, 0x00}}},
        {"nothing matches: no answer",
         mailslot::EncodeAddressFilterRequest(mailslot::kRemoveSAFilter, t, 0x42),
         {}},
        {"legacy raw",
         mailslot::EncodeAddressFilterRequest(mailslot::kRemoveLegacyRawFilter, t, 0x42),
         {{0x85, 0x42}}},
        {"unknown token",
         mailslot::EncodeAddressFilterRequest(mailslot::kRemoveRawFilter, t + 1, 0x43),
         {}},
    };
    // The filters are added after the requests were encoded; encoding involves no hub.
    AddFilter(*client, mailslot::kAddRawFilter, 0x42);
    AddFilter(*client, mailslot::kAddRawFilter, 0x43);
    AddFilter(*client, mailslot::kAddLegacyRawFilter, 0x42);
    AddFilter(*client, mailslot::kAddSAFilter, 0x42);
    AddFilter(*client, mailslot::kAddSAFilter, 0x42);
    AddFilter(*client, mailslot::kAddSAFilter, 0xFF);
    AddFilter(*client, mailslot::kAddPGNFilter, 0xEF42);
    AddFilter(*client, mailslot::kAddPGNFilter, 0xEF43);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Request(*client, c.request);
        EXPECT_EQ(client->TakeAll(), c.notices);
    }
    // Empties the console so the report is read alone.
    Console();
    manager->Report();
    const std::string report = Console();
    EXPECT_NE(report.find("Filter  Address: 43"), std::string::npos) << report;
    EXPECT_NE(report.find("PGN: 0EF43"), std::string::npos) << report;
    // No filter for address 0x42, of any kind, may survive the removals.
    EXPECT_EQ(report.find("Address: 42"), std::string::npos) << report;
}

// Delivery differs by kind. All of one client's matching cooked filters give one cooked record.
// Each matching raw filter gives its own raw record. A legacy raw filter gives a cooked-format
// record. A filter address of 0xFF matches any source here.
TEST_F(HubTest, DeliveryPerFilterKind) {
    auto cookedClient = Register("COOKED");
    AddFilter(*cookedClient, mailslot::kAddSAFilter, 0xFF);
    AddFilter(*cookedClient, mailslot::kAddSAFilter, 0x42);
    AddFilter(*cookedClient, mailslot::kAddPGNFilter, 0x1FFB7);
    auto rawClient = Register("RAW");
    AddFilter(*rawClient, mailslot::kAddRawFilter, 0xFF);
    AddFilter(*rawClient, mailslot::kAddRawFilter, 0x42);
    AddFilter(*rawClient, mailslot::kAddLegacyRawFilter, 0x42);
    auto pgnClient = Register("PGN");
    AddFilter(*pgnClient, mailslot::kAddPGNFilter, 0xEF80);

    // The priority 6 and 0x01020304 passed with this frame appear only in the raw image;
    // CookedImage is called without them.
    Frame(0x1FFB7, 0x42, Data8(), 6, 0x01020304);
    // Three cooked filters match: one record.
    EXPECT_EQ(cookedClient->TakeAll(), (std::vector<Bytes>{CookedImage(0x1FFB7, 0x42, Data8())}));
    // Each raw filter writes its own record.
    const Bytes raw = RawImage(0x1FFB7, 0x42, Data8(), 6, 0x01020304);
    // Two raw records, from the 0xFF and 0x42 raw filters, then the legacy raw filter's
    // cooked-format record.
    EXPECT_EQ(rawClient->TakeAll(),
              (std::vector<Bytes>{raw, raw, CookedImage(0x1FFB7, 0x42, Data8())}));
    EXPECT_EQ(pgnClient->Waiting(), 0u);

    // A destination-specific DGN matches only with its destination byte.
    Frame(0xEF81, 0x43, {1, 2});
    EXPECT_EQ(pgnClient->Waiting(), 0u);
    Frame(0xEF80, 0x43, {1, 2});
    EXPECT_EQ(pgnClient->TakeAll(), (std::vector<Bytes>{CookedImage(0xEF80, 0x43, {1, 2})}));
    // The 0x42 raw filter sees neither frame, since both come from 0x43.
    EXPECT_EQ(rawClient->TakeAll().size(), 2u) << "the 0xFF raw filter sees both frames";
}

// Unknown codes 0x10 and 0xE5 change nothing and get no answer. Known codes carrying a token 7 off
// likewise change nothing and get no answer. The network scan stays at 1 until the right token
// turns it off.
TEST_F(HubTest, UnknownCodesAndTokensAreIgnored) {
    auto client = Register("KV2200TOOL001");
    for (const Bytes& message :
         {Bytes{0x10, 1, 2, 3}, Bytes{0xE5, 1, 2, 3, 4},
          mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, client->token + 7, 0x42),
          mailslot::EncodeTokenRequest(mailslot::kScanNetworkOff, client->token + 7)}) {
        Request(*client, message);
    }
    EXPECT_EQ(client->Waiting(), 0u);
    EXPECT_EQ(manager->NetworkScan(), 1);
    Console();
    Request(*client, mailslot::EncodeTokenRequest(mailslot::kScanNetworkOff, client->token));
    EXPECT_EQ(manager->NetworkScan(), 0);
    Request(*client, mailslot::EncodeTokenRequest(mailslot::kScanNetworkOn, client->token));
    EXPECT_EQ(manager->NetworkScan(), 1);
    EXPECT_EQ(client->Waiting(), 0u);
    // Each poll prints the number of requests it took. That is one per Request call here, so the
    // two calls print "11", and the scan switches add nothing else.
    EXPECT_EQ(Console(), "11") << "only the count of waiting requests";
}

// Normal mode sends all four kinds, housekeeping-only sends just the two housekeeping codes, and
// transmit-nothing sends none. The cases are ordered so the mode changes twice: from normal to
// housekeeping-only, then to nothing.
TEST_F(HubTest, MuteModes) {
    struct Case {
        Mute mode;
        std::uint8_t code;
        bool sent;
    };
    constexpr Mute kNormal = Mute::kTransmitNormally;
    constexpr Mute kHousekeeping = Mute::kHousekeepingOnly;
    constexpr Mute kNothing = Mute::kTransmitNothing;
    const Case cases[] = {
        {kNormal, mailslot::kSendFrame, true},
        {kNormal, mailslot::kSendFromAddress, true},
        {kNormal, mailslot::kSendHousekeeping, true},
        {kNormal, mailslot::kSendHousekeepingAlt, true},
        {kHousekeeping, mailslot::kSendFrame, false},
        {kHousekeeping, mailslot::kSendFromAddress, false},
        {kHousekeeping, mailslot::kSendHousekeeping, true},
        {kHousekeeping, mailslot::kSendHousekeepingAlt, true},
        {kNothing, mailslot::kSendFrame, false},
        {kNothing, mailslot::kSendFromAddress, false},
        {kNothing, mailslot::kSendHousekeeping, false},
        {kNothing, mailslot::kSendHousekeepingAlt, false},
    };
    auto client = Register("TELLMAR000");
    AddFilter(*client, mailslot::kAddSAFilter, 0x42);
    // The first cases set the mode the hub already has, so they bring no state record.
    Mute told = kNormal;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << static_cast<int>(c.mode) << " code " << int(c.code));
        manager->SetMuteMode(c.mode);
        // Each change of mode is told to the module, once.
        if (c.mode != told) {
            told = c.mode;
            // The state record carries the link on the bus, the new mute and the gate's current
            // epoch.
            EXPECT_EQ(client->TakeAll(),
                      (std::vector<Bytes>{ToBytes(mailslot::EncodeHubState(
                          {rvc::HubLink::kOnBus, static_cast<rvc::HubMute>(c.mode),
                           manager->gate().State().epoch}))}));
        }
        const Bytes data = {1, 2, 3};
        // SendFromAddress names its own source 0xFD; the other three codes go through
        // EncodeSendFrame with the code given.
        const Bytes message = c.code == mailslot::kSendFromAddress
                                  ? mailslot::EncodeSendFromAddress(0xFD, 0x1FEDA, 6, data)
                                  : mailslot::EncodeSendFrame(0x1FEDA, 6, data, c.code);
        Request(*client, message);
        const auto sent = Sent();
        if (c.sent) {
            const std::uint8_t source = c.code == mailslot::kSendFromAddress ? 0xFD : 0xF9;
            EXPECT_EQ(sent, (std::vector<SentFrame>{{0x1FEDA, source, 6, data}}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // A simulated reception is delivered whatever the mode, never sent.
        Request(*client, mailslot::EncodeSimulateReceive(0x1FFB7, 0x42, data));
        // The SA 0x42 filter receives the simulated frame as a cooked record in every mode.
        EXPECT_EQ(client->TakeAll(), (std::vector<Bytes>{CookedImage(0x1FFB7, 0x42, data)}));
        EXPECT_TRUE(Sent().empty());
    }
    // deviceList and script each get one frame per case, as many as the simulated receptions; the
    // frames sent in normal mode add none.
    EXPECT_EQ(deviceList.frames.size(), std::size(cases));
    EXPECT_EQ(script.frames.size(), std::size(cases));
}

// The modules learn what the hub does with their frames: every one when it
// changes, in order, and one that registers while the hub is not on the
// bus, or muted, right after its token. Nothing is told while the hub
// sends normally, so modules of a hub at work see only what they always
// did.
TEST_F(HubTest, ModulesAreToldWhenTheHubStopsTakingTheirFrames) {
    // Registered while the hub is on the bus and sending normally, so it is told nothing at
    // registration.
    auto early = Register("EARLY000");
    // Setting the link and mode the hub already has writes nothing.
    manager->SetBusLink(rvc::HubLink::kOnBus);
    manager->SetMuteMode(Mute::kTransmitNormally);
    EXPECT_TRUE(early->TakeAll().empty());

    manager->SetBusLink(rvc::HubLink::kNotConnected);
    manager->SetBusLink(rvc::HubLink::kNotConnected);
    manager->SetMuteMode(Mute::kTransmitNothing);
    // Each change starts a new epoch; a repeat of the same link does not.
    const auto notConnected = ToBytes(mailslot::EncodeHubState(
        {rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNormally, 1}));
    const auto muted = ToBytes(
        mailslot::EncodeHubState({rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNothing, 2}));
    // Two records, not three: the repeated link call wrote nothing.
    EXPECT_EQ(early->TakeAll(), (std::vector<Bytes>{notConnected, muted}));

    // Registers while the hub is not connected and muted, so the current state, at epoch 2,
    // follows its token. Register has already taken the token, so only the state remains.
    TestClient late("LATE0000");
    Register(late);
    EXPECT_EQ(late.TakeAll(), (std::vector<Bytes>{muted}));

    // Unmuting gives epoch 3, still not connected, and joining the bus gives epoch 4. Both
    // registered modules receive both records.
    manager->SetMuteMode(Mute::kTransmitNormally);
    manager->SetBusLink(rvc::HubLink::kOnBus);
    const auto unmuted = ToBytes(mailslot::EncodeHubState(
        {rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNormally, 3}));
    const auto onBus = ToBytes(
        mailslot::EncodeHubState({rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNormally, 4}));
    for (TestClient* client : {early.get(), &late}) {
        EXPECT_EQ(client->TakeAll(), (std::vector<Bytes>{unmuted, onBus}));
    }
    // Back in the first link and mode, but not the first epoch: a module
    // that registers now learns the epoch its frames must carry.
    TestClient later("LATER000");
    Register(later);
    // Registered on the bus in normal mode like early, but at epoch 4 rather than 0, so it gets a
    // record.
    EXPECT_EQ(later.TakeAll(), (std::vector<Bytes>{onBus}));
}

// Each refused send prints a count line, then the request's name with Tx Error. A second line
// gives the DGN, the length and the first four data bytes, padded with 00. Priority 8, DGN 0x40000
// and 1786 bytes are each refused. 1785 bytes, 255 times 7, go out as 256 frames.
TEST_F(HubTest, TransmitLimitsAreReportedOnTheConsole) {
    auto client = Register("KV2200TOOL555");
    Console();
    Request(*client, mailslot::EncodeSendFrame(0x1FEDA, 8, Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    EXPECT_EQ(Console(), "1Send Tx Error\r\n   1FEDA Len:5  Data:A1 A2 A3 A4\r\n");
    Request(*client, mailslot::EncodeSendFromAddress(0xF9, 0x40000, 6, Bytes{0xB1}));
    EXPECT_EQ(Console(), "1SendFromAddress Tx Error\r\n   40000 Len:1  Data:B1 00 00 00\r\n");
    Request(*client, mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes(1786, 0xC1)));
    EXPECT_EQ(Console(), "1Send Tx Error\r\n   1FEDA Len:1786  Data:C1 C1 C1 C1\r\n");
    EXPECT_TRUE(Sent().empty());
    Request(*client, mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes(1785, 0xC1)));
    EXPECT_EQ(Sent().size(), 256u);
    EXPECT_EQ(client->Waiting(), 0u) << "transmissions are never answered";
}

// Each malformed request is dropped with a console line, and the poll goes on. claimsMore is 11
// bytes, an 8-byte header and 3 data bytes; a length byte of 200 makes the header call for 208.
// cutShort is 3 bytes of a request that needs 6. tooLong carries 1786 data bytes plus a 9-byte
// header, 1795 in all, one above the longest of 1794.
TEST_F(HubTest, RequestsThatDoNotMatchTheirSizeAreDiscarded) {
    auto client = Register("PX3000101");
    Console();
    Bytes claimsMore = mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{1, 2, 3});
    claimsMore[6] = 200;
    Bytes cutShort = {mailslot::kAddSAFilter, 1, 0};
    Bytes tooLong = mailslot::EncodeSendFromAddress(0xF9, 0x1FEDA, 6, Bytes(1786, 0xEE));
    client->Send(claimsMore);
    client->Send(cutShort);
    client->Send(tooLong);
    // The poll moves past all three and serves the request behind them.
    client->Send(mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{9}));
    Poll();
    // Only the last request is sent; the console's leading 4 counts all four requests taken.
    EXPECT_EQ(Sent(), (std::vector<SentFrame>{{0x1FEDA, 0xF9, 6, {9}}}));
    EXPECT_EQ(Console(),
              "4"
              "Mailslot request 00 of 11 bytes discarded: its header calls for 208\r\n"
              "Mailslot request 80 of 3 bytes discarded: its header calls for 6\r\n"
              "Mailslot request of 1795 bytes discarded: the longest is 1794\r\n");
    EXPECT_EQ(client->Waiting(), 0u);
}

// Writing the frame to LEAVING finds its slot gone, and the client is removed. Two of its filters
// match, but one line is printed. STAYING still gets the frame, and a second frame prints nothing
// more.
TEST_F(HubTest, AClientWhoseSlotHasGoneIsRemoved) {
    auto leaving = Register("LEAVING");
    AddFilter(*leaving, mailslot::kAddSAFilter, 0xFF);
    AddFilter(*leaving, mailslot::kAddRawFilter, 0xFF);
    auto staying = Register("STAYING");
    AddFilter(*staying, mailslot::kAddSAFilter, 0xFF);
    leaving->slot.reset();  // the module died without unregistering
    Console();
    Frame(0x1FFB7, 0x42, Data8());
    EXPECT_EQ(manager->ClientCount(), 1u);
    EXPECT_EQ(Console(), "Client LEAVING removed: its slot has gone\r\n");
    EXPECT_EQ(staying->TakeAll().size(), 1u);
    Frame(0x1FFB7, 0x42, Data8());
    EXPECT_EQ(staying->TakeAll().size(), 1u);
    EXPECT_EQ(Console(), "");
}

// A module that ended while its target says nothing gets no write that
// could find it gone: the poll looks at every slot itself, within a second.
TEST_F(HubTest, AClientWhoseProgramEndedIsRemovedWhateverItsTargetDoes) {
    auto quiet = Register("QUIETGONE");
    AddFilter(*quiet, mailslot::kAddSAFilter, 0x42);
    auto staying = Register("STAYING");
    AddFilter(*staying, mailslot::kAddSAFilter, 0x42);
    quiet->slot.reset();  // the module died without unregistering
    Console();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(qx::kit::WaitUntil(
        [&] {
            Poll();
            return manager->ClientCount() == 1u;
        },
        qx::kit::Patient(std::chrono::seconds(5)),
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              2 * RVCManager::kLivenessPeriod + qx::kit::Patient(1s));
    EXPECT_EQ(Console(), "Client QUIETGONE removed: its slot has gone\r\n");
    // A living module stays, however long the check runs.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(RVCManager::kLivenessPeriod);
        Poll();
    }
    EXPECT_EQ(manager->ClientCount(), 1u);
    Frame(0x1FFB7, 0x42, Data8());
    EXPECT_EQ(staying->TakeAll().size(), 1u);
}

// Another user's process is cut off by the slot; the hub says so once.
TEST_F(HubTest, AWriterOfAnotherUserIsLoggedOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    auto path = qx::platform::MailslotPath(mailslot::kServerSlotName);
    ASSERT_TRUE(path);
    // The child runs with effective user 65534 but file-system user 0, so it can reach the server
    // slot's path, and only the slot's check of the writer stops it. A return of 11 or 12 marks
    // which step failed; 0 means it connected and tried to send.
    const pid_t child = qx::platform::testing::StartChild([&] {
        // Another effective user, still let into the folder by its
        // file-system id, so only the slot's own check stops it.
        if (::setresuid(0, 65534, 0) != 0) {
            return 11;
        }
        ::setfsuid(0);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path->c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return 12;
        }
        const std::uint8_t scan[] = {mailslot::kScanNetworkOff, 1, 0, 0, 0};
        (void)::send(fd, scan, sizeof scan, MSG_NOSIGNAL);
        ::close(fd);
        return 0;
    });
    ASSERT_EQ(qx::platform::testing::WaitChild(child), 0);
    Console();
    // Two polls print one line naming the child's process id and its user, and the scan count
    // stays at 1.
    Poll();
    Poll();
    EXPECT_EQ(Console(),
              "Mailslot writer refused: process " + std::to_string(child) + " of user 65534\r\n");
    EXPECT_EQ(manager->NetworkScan(), 1);
}

// The frame path finds a module gone (above); answers to its own requests
// find it too.
TEST_F(HubTest, AClientWhoseSlotHasGoneIsRemovedWhenAnAnswerFindsIt) {
    // In each case, a single write removes a client whose slot is gone. The write is an answer to
    // the client's own request, not a frame. The names GONE0 and GONE1 keep the cases apart.
    enum class Write { FilterAck, RemovalNotice };
    struct Case {
        const char* what;
        Write write;
    };
    const Case cases[] = {
        {"a filter's acknowledgement", Write::FilterAck},
        {"a filter's removal notice", Write::RemovalNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto leaving = Register("GONE" + std::to_string(static_cast<int>(c.write)));
        AddFilter(*leaving, mailslot::kAddSAFilter, 0x42);
        leaving->slot.reset();  // the module died without unregistering
        Console();
        switch (c.write) {
            case Write::FilterAck:
                Request(*leaving, mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter,
                                                                       leaving->token, 0x43));
                break;
            case Write::RemovalNotice:
                Request(*leaving, mailslot::EncodeAddressFilterRequest(mailslot::kRemoveSAFilter,
                                                                       leaving->token, 0x42));
                break;
        }
        EXPECT_EQ(manager->ClientCount(), 0u) << "it no longer counts as registered";
        EXPECT_NE(Console().find("Client " + leaving->name + " removed: its slot has gone\r\n"),
                  std::string::npos);
    }
}

// DropAllClients writes each client one removal notice per filter and no unregister answer, and
// the tokens stop working.
TEST_F(HubTest, DroppingAllClientsWritesOnlyRemovalNotices) {
    auto a = Register("AAA");
    AddFilter(*a, mailslot::kAddSAFilter, 0x42);
    auto b = Register("BBB");
    AddFilter(*b, mailslot::kAddRawFilter, 0x43);
    EXPECT_TRUE(manager->DropAllClients());
    EXPECT_EQ(a->TakeAll(), (std::vector<Bytes>{{0x81, 0x42}}));
    EXPECT_EQ(b->TakeAll(), (std::vector<Bytes>{{0x87, 0x43}}));
    EXPECT_EQ(manager->ClientCount(), 0u);
    Request(*a, mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, a->token, 0x42));
    EXPECT_EQ(a->Waiting(), 0u) << "the token stopped working";
}

// Ten addresses each send two frames, UpdateStatistics is called, then one more frame comes from
// 0x10. The report counts frames since that call: 1 for 0x10, 0 for the rest. After the eighth
// address it breaks with "\n\r", so 0x18 and 0x19 start a new line.
TEST_F(HubTest, SlotsReportBreaksActiveAddressesEveryEight) {
    for (std::uint8_t address = 0x10; address < 0x1A; ++address) {
        Frame(0x1FFB7, address, {1});
        Frame(0x1FFB7, address, {2});
    }
    manager->UpdateStatistics();
    Frame(0x1FFB7, 0x10, {3});
    Console();
    manager->Report();
    EXPECT_EQ(Console(),
              "RVCManager    RVC overruns=0 \r\n"
              "10:1 11:0 12:0 13:0 14:0 15:0 16:0 17:0 \n\r18:0 19:0 ");
}

// While the hub runs, a cleaner of temporary files may remove its slot's
// socket file or folder, or someone may open a folder to others. The modules
// already registered are served all along; a removed slot is made again at
// once, so modules started later find it; an unsafe folder is said (once)
// and left alone until it is mended.
TEST_F(HubTest, TheServerSlotIsMadeAgainWhereThatIsSafeAndItsTroubleSaidOtherwise) {
    // The server slot is rvcmanager in the rvc folder under the mailslot root. On scope exit the
    // two unique_ptrs call closeAgain, restoring mode 0700 on both folders even when an ASSERT
    // ends the test early.
    const std::string root = qx::platform::MailslotRoot().value_or("");
    const std::string folder = root + "/rvc";
    const std::string file = folder + "/rvcmanager";
    ASSERT_EQ(manager->serverSlotHealth().path, file);
    // Closed again however the test ends: other tests use the folders.
    auto closeAgain = [](const std::string* path) { ::chmod(path->c_str(), 0700); };
    const std::unique_ptr<const std::string, decltype(closeAgain)> rootClosed(&root, closeAgain);
    const std::unique_ptr<const std::string, decltype(closeAgain)> folderClosed(&folder,
                                                                                closeAgain);
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string trouble;         // empty: made again
        std::function<void()> mend;  // for a trouble
    };
    // Removing the file or the folder makes the hub build the slot again and count it in remade.
    // Opening either folder to others is reported as trouble with a chmod 700 remedy, and nothing
    // is remade until it is mended.
    const Case cases[] = {
        {"socket file removed", [&] { ASSERT_EQ(::unlink(file.c_str()), 0); }, "", nullptr},
        {"folder removed", [&] { std::filesystem::remove_all(folder); }, "", nullptr},
        {"folder opened to others", [&] { ASSERT_EQ(::chmod(folder.c_str(), 0755), 0); },
         folder + " is open to other users", [&] { ASSERT_EQ(::chmod(folder.c_str(), 0700), 0); }},
        {"root opened to others", [&] { ASSERT_EQ(::chmod(root.c_str(), 0755), 0); },
         root + " is open to other users", [&] { ASSERT_EQ(::chmod(root.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto before = Register("BEFORE");
        AddFilter(*before, mailslot::kAddSAFilter, 0x42);
        // Called first so the slot is healthy, and remade is read, before the damage.
        manager->KeepServerSlot();
        const RVCManager::ServerSlotHealth was = manager->serverSlotHealth();
        ASSERT_EQ(was.trouble, "");
        Console();

        ASSERT_NO_FATAL_FAILURE(c.damage());
        // Called twice after the damage: the second call must neither count another remake nor
        // repeat the console line.
        manager->KeepServerSlot();
        manager->KeepServerSlot();
        RVCManager::ServerSlotHealth health = manager->serverSlotHealth();
        EXPECT_EQ(health.trouble, c.trouble);
        if (c.trouble.empty()) {
            EXPECT_EQ(health.remade, was.remade + 1);
            EXPECT_EQ(Console(), "Mailslot " + file + " had been removed: made again\r\n");
        } else {
            EXPECT_EQ(health.remedy,
                      "close it with chmod 700 " + (c.trouble.starts_with(folder) ? folder : root));
            EXPECT_EQ(health.remade, was.remade);
            EXPECT_EQ(Console(),
                      "Mailslot " + file + " cannot be opened by modules: " + c.trouble + "\r\n")
                << "said once";
        }
        // The module registered before goes on being served.
        Frame(0x1FFB7, 0x42, Data8());
        EXPECT_EQ(before->TakeAll().size(), 1u);
        Request(*before,
                mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, before->token, 0x43));
        // The add-filter request is acknowledged, so the server slot still takes requests from a
        // registered module.
        EXPECT_EQ(before->TakeAll().size(), 1u) << "its requests are taken";
        Console();

        if (c.mend) {
            ASSERT_NO_FATAL_FAILURE(c.mend());
            // One check after mending clears the trouble and prints that modules can open the slot
            // again.
            manager->KeepServerSlot();
            EXPECT_EQ(manager->serverSlotHealth().trouble, "");
            EXPECT_EQ(Console(), "Mailslot " + file + " can be opened by modules again\r\n");
        }
        // A module started now finds the slot and is served.
        auto after = Register("AFTER");
        EXPECT_NE(after->token, 0u);
        // Drops BEFORE and AFTER so the next case starts with no clients.
        ASSERT_TRUE(manager->DropAllClients());
    }
}

// With firstPoll at 1 ms, the manager's own timer serves the registration with no Poll call. After
// StopPoll, an unregister left for 20 ms goes unserved and the client stays.
TEST(HubPoll, TheTimerServesRequests) {
    TempSettings settings;
    ConsoleOutput console;
    RVCManager::Options options;
    options.firstPoll = 1ms;
    RVCManager manager(settings.store(), console, options);
    TestClient client("TIMED");
    client.Send(mailslot::EncodeRegisterClient("TIMED"));
    ASSERT_TRUE(client.slot->WaitForMessage(2s));
    const auto token = mailslot::DecodeClientRegistered(*client.Next());
    ASSERT_TRUE(token);
    manager.StopPoll();
    client.Send(mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, *token));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(manager.ClientCount(), 1u) << "no poll after StopPoll";
}

// Between requests the poll waits on the server slot: a request is served
// as it arrives, and an idle hub polls only for its upkeep (the liveness
// check every kLivenessPeriod, the slot check), not every few milliseconds.
TEST(HubPoll, AnIdlePollWaitsAndARequestIsServedAtOnce) {
    using Clock = std::chrono::steady_clock;
    TempSettings settings;
    ConsoleOutput console;
    RVCManager::Options options;
    options.firstPoll = 1ms;
    RVCManager manager(settings.store(), console, options);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const char* name : {"IDLE1", "IDLE2"}) {
        auto client = std::make_unique<TestClient>(name);
        const auto asked = Clock::now();
        client->Send(mailslot::EncodeRegisterClient(name));
        ASSERT_TRUE(client->slot->WaitForMessage(kit::Patient(5s)));
        // The answer must come within the 50 ms allowance of sending, far sooner than an upkeep
        // period.
        EXPECT_LT(Clock::now() - asked, kit::Patient(50ms)) << "served as it arrived";
        ASSERT_TRUE(mailslot::DecodeClientRegistered(*client->Next()));
        clients.push_back(std::move(client));
    }
    // A module that ends is removed at the next liveness check: the two
    // removals below are one check apart, and the polls between them are
    // counted.
    clients[0]->slot.reset();
    ASSERT_TRUE(kit::WaitUntil([&] { return manager.ClientCount() == 1; }, kit::Patient(5s)));
    // Counts poll passes from the first removal to the second. The two are one liveness check
    // apart, so an idle hub may pass at most 4 times between them.
    const std::uint64_t before = manager.pollPasses();
    clients[1]->slot.reset();
    ASSERT_TRUE(kit::WaitUntil([&] { return manager.ClientCount() == 0; }, kit::Patient(5s)));
    EXPECT_LE(manager.pollPasses() - before, 4u) << "polls in one liveness period, idle";
}

}  // namespace

}  // namespace qx::hub
