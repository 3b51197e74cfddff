// A framework tool, in this test program, against the real hub on a
// simulated adapter with no vehicle behind it and "EchoTransmits" on (a hub
// not connected sends nothing, so echoes nothing): it registers and
// asks for its target's frames, receives only those of a second client's
// simulated receptions, sees its own setting come back as an echo, and
// leaves the hub's client table empty when it shuts down.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/rig.h"
#include "toolkit/framework/tests/link_fixture.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/model/tool_app.h"
#include "toolkit/values/shared_value_makers.h"

using namespace qx::toolkit;

namespace framework_hub_e2e {
namespace {

using namespace std::chrono_literals;
using namespace qx::rig;
using qx::kit::Patient;
using qx::kit::WaitUntil;

constexpr std::uint8_t kTarget = 0x42;
constexpr std::uint32_t kStatusDgn = 0x1FFB7;
constexpr std::uint32_t kCommandDgn = 0x1FFB6;

// What the window thread reads, under the model lock.
std::uint8_t ValueOf(Datum& item) {
    auto lock = LockModel();
    return item.GetValueBuffer()[0];
}
int UpdatesOf(Datum& item) {
    auto lock = LockModel();
    return item.GetUpdateCount();
}

// One client's lines of a "slots" report: from its "Slot: NAME" line to the
// next client's.
std::string ClientBlock(const std::string& report, const std::string& name) {
    const std::size_t at = report.find("Slot: " + name + " ");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t next = report.find("Client ID:", at);
    return report.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

TEST(FrameworkHubEndToEnd, ToolRegistersReceivesItsTargetEchoesItsSettingAndLeaves) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Hub hub(bench, {.settings = [](qx::platform::SettingsStore& store) {
                store.WriteDword("Quexarion", "EchoTransmits", 1);
            }});
    ASSERT_TRUE(hub.Start()) << hub.why();

    // The hub's slot may open a moment after its console.
    ASSERT_TRUE(WaitUntil(
        [] { return qx::platform::MailslotWriter::Open(qx::mailslot::kServerSlotName) != nullptr; },
        Patient(10s)));

    ManualPoster poster;
    RecordingLog log;
    RecordingNotifier notifier;
    QXToolApp app;
    QXToolApp::Options options;
    options.program_tag = "E2ETOOL";
    options.poster = &poster;
    options.log = &log;
    options.notifier = &notifier;
    ASSERT_EQ(app.InitInstance("module.def 66 67", options), 0);  // target 0x42
    ToolGlobals& g = app.globals();
    ASSERT_EQ(g.target_address, kTarget);
    HubConnection& link = *g.hub;

    // The target's status byte, the same DGN from any source, and a setting
    // that reads its own command back.
    SpecByDGN fromTarget(g.target_record, ResolveDgnRef(*g.target_record, kStatusDgn));
    SpecByDGN fromAnyone(g.broadcast_record, ResolveDgnRef(*g.broadcast_record, kStatusDgn));
    SpecByDGN echoes(g.broadcast_record, ResolveDgnRef(*g.broadcast_record, kCommandDgn));
    SetByte setter(1, std::make_unique<PacketPlan>(ResolveDgnRef(*g.broadcast_record, kCommandDgn),
                                                   std::vector<ByteRef>{Fixed(1)}));
    DatumByte target("Target", 0, &fromTarget, g.value_makers->VmDecByte);
    DatumByte anyone("Anyone", 0, &fromAnyone, g.value_makers->VmDecByte);
    DatumByte setting("Setting", 1, &echoes, &setter, g.value_makers->VmDecByte);
    for (Datum* item : std::initializer_list<Datum*>{&target, &anyone, &setting}) {
        g.master_parser->AddReceiver(item);
    }
    link.EnableDelivery();

    // Registered, and the source-address request for the target reached the
    // hub as a filter of its own kind.
    ASSERT_TRUE(WaitUntil([&] { return link.state() == HubConnection::kConnected; }, Patient(10s)))
        << "state " << link.state() << "; " << testing::PrintToString(notifier.messages)
        << testing::PrintToString(log.lines);
    const std::string name = link.module_name();
    std::string block;
    EXPECT_TRUE(WaitUntil(
        [&] {
            block = ClientBlock(hub.Console("slots"), name);
            return block.find("Address: 42") != std::string::npos;
        },
        Patient(10s)))
        << hub.Console("slots");
    EXPECT_LT(block.find("Cooked Filters"), block.find("Address: 42")) << block;

    // A second client simulates a reception from 0x43, then one from the
    // target: only the target's reaches the tool.
    SlotClient peer("E2EPEER");
    ASSERT_TRUE(peer.Register());
    ASSERT_TRUE(peer.Send(
        qx::mailslot::EncodeSimulateReceive(kStatusDgn, 0x43, Bytes{9, 0, 0, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(peer.Send(
        qx::mailslot::EncodeSimulateReceive(kStatusDgn, kTarget, Bytes{5, 0, 0, 0, 0, 0, 0, 0})));
    ASSERT_TRUE(WaitUntil([&] { return ValueOf(target) == 5; }, Patient(10s)));
    EXPECT_EQ(ValueOf(anyone), 5);
    EXPECT_EQ(UpdatesOf(anyone), 1) << "the frame from 0x43 reached the tool";

    // With the command's DGN asked for, a setting sent comes back as the
    // hub's echo of what it transmitted and settles the item.
    link.QueueRequest({0, kCommandDgn, 2});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ClientBlock(hub.Console("slots"), name).find("PGN: 1FFB6") != std::string::npos;
        },
        Patient(10s)))
        << hub.Console("slots");
    // Sent only once the hub's adapter is open and the hub has not told the
    // tool otherwise: its gate sends nothing before.
    ASSERT_TRUE(hub.WaitForDevices({0xF9}, Patient(30s))) << hub.lastReport();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto told = link.hub_state();
            return !told || told->TakesFrames();
        },
        Patient(30s)));
    {
        auto lock = LockModel();
        ASSERT_TRUE(setting.SetFromText("7"));
        setting.Send();
        EXPECT_TRUE(setting.IsWritePending());
    }
    EXPECT_TRUE(WaitUntil([&] { return ValueOf(setting) == 7; }, Patient(10s)));
    {
        auto lock = LockModel();
        EXPECT_FALSE(setting.IsWritePending());
    }

    // The peer leaves, then the tool: the table is empty.
    ASSERT_TRUE(peer.Unregister());
    app.Shutdown();
    const std::string report = hub.Console("slots");
    EXPECT_TRUE(SlotClients(report).empty()) << report;
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

}  // namespace
}  // namespace framework_hub_e2e
