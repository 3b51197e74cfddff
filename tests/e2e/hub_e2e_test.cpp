// The hub program end to end on the rig: the ready-made vehicle on a
// simulated segment behind a simulated adapter, found through its
// environment setting as real hardware would be; Quexarion started with its
// settings file (its window offscreen); the device list read through the
// developer console; a module registered over the mailslots, sending a
// request onto the bus and receiving the answer; every frame recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/text.h"
#include "sim/devices/kv2200.h"
#include "tests/support/rig.h"

using namespace qx::rvc;

namespace hub_e2e {
namespace {

using namespace std::chrono_literals;
using namespace qx::rig;
using qx::kit::Patient;
using qx::kit::WaitUntil;

struct Adapter {
    const char* name;
    AdapterKind kind;
    const char* shown;  // as the hub names the adapter it connected
};

void PrintTo(const Adapter& adapter, std::ostream* out) {
    *out << adapter.name;
}

class HubEndToEnd : public ::testing::TestWithParam<Adapter> {};

TEST_P(HubEndToEnd, TheHubFindsTheSimulatedAdapterListsTheDevicesAndServesAModule) {
    Bench bench({.adapter = GetParam().kind, .vehicle = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();

    // The device list fills from the simulated nodes, the hub's own included.
    EXPECT_TRUE(hub.WaitForDevices({0x41, 0x42, 0x48, 0xF9}, Patient(30s))) << hub.lastReport();
    EXPECT_EQ(hub.Devs().nodeTexts[0x48], "SIMCO TANKSENSE 4 TS000048 1") << hub.lastReport();

    // A second instance ends at once.
    Process second(Program("Quexarion"), {}, {.outFile = bench.Path("second.out")});
    EXPECT_EQ(second.Wait(Patient(5s)), 1);

    // A module registers, asks for the frames of 0x41 and sends a request
    // for its address claim (which the hub itself never asks for); the
    // node's answer comes back through the hub.
    SlotClient module("E2EMODULE");
    ASSERT_TRUE(module.Register());
    ASSERT_TRUE(module.AddAddressFilter(0x41));
    const Bytes claimRequest = {0x00, 0xEE, 0x00};
    ASSERT_TRUE(module.SendFrame(0xEA41, 6, claimRequest));
    const std::optional<CookedFrameRecord> claim = module.WaitForCooked(0x41, 0xEE00);
    ASSERT_TRUE(claim) << "no address claim from 0x41";
    EXPECT_EQ(claim->length, 8);
    // The hub's own device scan asks 0x41 for other DGNs at any moment, so
    // the module's request is looked for among all of them.
    const auto requests =
        bench.recorder().messages({.dgn = 0xEA00, .source = 0xF9, .destination = 0x41});
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const auto& r) {
        return bool(SameBytes(r.message.data, claimRequest));
    })) << "the request went out from the hub's address";

    const std::vector<std::string> clients = hub.SlotClients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(qx::platform::ToLowerAscii(clients[0]), "e2emodule");
    ASSERT_TRUE(module.Unregister());
    EXPECT_TRUE(hub.SlotClients().empty());

    EXPECT_EQ(hub.Stop(), 0);
    const std::string printed = hub.output();
    EXPECT_NE(printed.find(std::string("Quexarion: connected through the ") + GetParam().shown),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("TANKSENSE 4"), std::string::npos) << printed;
}

// A technician closes the hub while a module it started still runs: the
// module is told to close first, and what it sends while it closes still
// reaches the bus through the hub's adapter.
TEST(HubClosing, AStartedModulesLastFrameReachesTheBus) {
    Bench bench({.vehicle = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "closer",
                                        .description = "Closing Probe",
                                        .program = QX_CLOSING_MODULE,
                                        .defaultAddress = 65}));
    const std::string registered = bench.Path("closer.out");
    // The three simulated devices and the hub's own.
    Hub hub(bench, {.windowScript = RunSelectedModuleScript(65, 4),
                    .env = {"QX_CLOSER_OUT=" + registered}});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(registered); }, Patient(30s)))
        << hub.output();

    const std::size_t mark = bench.recorder().messageCount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hub.Stop(Patient(15s)), 0) << hub.output();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, Patient(8s)) << "the hub took too long to close";

    const auto last = bench.recorder().WaitForMessage(
        {.dgn = 0xEF00, .source = 0xF9, .destination = 0x45}, Patient(2s), mark);
    ASSERT_TRUE(last) << "the module's last frame never reached the bus";
    EXPECT_TRUE(SameBytes(last->message.data, {0xC1, 0x05, 0xED, 0x0C, 0x1E, 0xFF, 0xFF, 0xFF}));
}

// Two programs on one hub, both stamping their writes; one writes a setting
// the module refuses. The hub tells the program that wrote nothing to that
// module that the refusal is another program's, just before the refusal's
// record (whose word the writer gets depends on the answer bound, so only
// that it gets one is asked here).
TEST(HubWriteOwners, AProgramThatWroteNothingIsToldTheRefusalIsAnothers) {
    constexpr std::uint8_t kModule = 0x90;
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    qx::sim::Kv2200Device& module = bench.Add(std::make_unique<qx::sim::Kv2200Device>(kModule));
    module.RefuseWrites(0xEF00, {0x02});
    Hub hub(bench);
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({kModule}, Patient(30s))) << hub.lastReport();

    SlotClient writer("E2EWRITER");
    SlotClient other("E2EOTHER");
    for (SlotClient* client : {&writer, &other}) {
        ASSERT_TRUE(client->Register());
        ASSERT_TRUE(client->AddAddressFilter(kModule));
    }
    // The epoch the hub last told a client, for its stamps.
    const auto epoch = [](const SlotClient& client) {
        std::uint32_t told = 0;
        for (const Bytes& record : client.skipped()) {
            if (const auto state = qx::mailslot::DecodeHubState(record)) {
                told = state->epoch;
            }
        }
        return told;
    };
    const auto stamped = [&](SlotClient& client, std::uint32_t dgn, const Bytes& data) {
        return client.Send(qx::mailslot::EncodeSendInEpoch(
            client.token(), epoch(client), qx::mailslot::EncodeSendFrame(dgn, 6, data)));
    };
    // The other program stamps its writes too: one to a node not on the bus.
    ASSERT_TRUE(stamped(other, 0xEF00 | 0x31, {0x02, 0x0A, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(
        stamped(writer, 0xEF00 | kModule, {0x02, 0x0A, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    const auto isRefusal = [&](const Bytes& record) {
        const auto cooked = qx::mailslot::DecodeCooked(record);
        return record[0] == qx::mailslot::kCookedRecord && cooked && cooked->source == kModule &&
               (cooked->dgn & 0x1FF00) == 0xE800 && cooked->data[0] != 0;
    };
    for (SlotClient* client : {&other, &writer}) {
        SCOPED_TRACE(client->name());
        ASSERT_TRUE(client->WaitForRecord(isRefusal, Patient(30s)))
            << "no refusal after " << client->skipped().size() << " other records";
        ASSERT_FALSE(client->skipped().empty());
        const auto word = qx::mailslot::DecodeRefusalOwner(client->skipped().back());
        ASSERT_TRUE(word) << "the hub's word comes just before the refusal";
        EXPECT_EQ(word->module, kModule);
        EXPECT_EQ(word->dgn & 0x1FF00, 0xEF00u);
        if (client == &other) {
            EXPECT_EQ(word->whose, RefusalOwner::kOthers);
        } else {
            EXPECT_NE(word->whose, RefusalOwner::kShared);
        }
    }
    EXPECT_EQ(hub.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, HubEndToEnd,
    ::testing::Values(Adapter{"ZtSeries", AdapterKind::Zt, "ZT-series adapter"},
                      Adapter{"UsbCan", AdapterKind::UsbCan, "USB-CAN adapter"}),
    [](const ::testing::TestParamInfo<Adapter>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hub_e2e
