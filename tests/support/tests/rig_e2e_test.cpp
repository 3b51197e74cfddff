// The rig end to end: a trivial device model on the simulated bus, the
// real hub, a client speaking the mailslot protocol, the recorder, and a
// module started from the hub's module list.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "sim/devices/probe.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
namespace {

using namespace std::chrono_literals;
using sim::ProbeDevice;

TEST(Rig, AModelTheHubAndAClientEndToEnd) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    ProbeDevice& probe = bench.Add(std::make_unique<ProbeDevice>(0x60));

    // A module for the probe in the hub's list, run from the main window.
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "probemod",
                                        .description = "Probe Module",
                                        .program = QX_PROCESS_HELPER,
                                        .params = "params",
                                        .defaultAddress = 0x60}));
    const std::string moduleOut = bench.Path("module.out");
    // The probe's row and the hub's own.
    Hub hub(bench, {.windowScript = RunSelectedModuleScript(0x60, 2),
                    .env = {"QX_HELPER_OUT=" + moduleOut, "QX_HELPER_EXIT=1"}});
    ASSERT_TRUE(hub.Start()) << hub.why();

    ASSERT_TRUE(hub.WaitForDevices({0x60}, Patient(30s))) << hub.lastReport();
    const DevsReport devs = hub.Devs();
    EXPECT_EQ(devs.devices.at(0x60).defaultAddress, 0x60);
    EXPECT_EQ(devs.nodeTexts.at(0x60), "SIMCO PROBE 1 PR0000FB 1") << hub.lastReport();

    // A client asks the probe for its status through the hub.
    SlotClient client("RIGCLIENT");
    ASSERT_TRUE(client.Register());
    EXPECT_EQ(client.hubProcess(), hub.process()->pid()) << "records only from the hub";
    ASSERT_TRUE(client.AddAddressFilter(0x60));
    const std::size_t mark = bench.recorder().messageCount();
    const Bytes request = {0x00, 0xFF, 0x01};  // DGN 0x1FF00
    ASSERT_TRUE(client.SendFrame(0xEA60, 6, request));
    const std::optional<rvc::CookedFrameRecord> answer =
        client.WaitForCooked(0x60, ProbeDevice::kStatusDgn, Patient(10s));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(SameBytes(Bytes(answer->payload().begin(), answer->payload().end()),
                          {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
    const auto sent = bench.recorder().WaitForMessage(
        {.dgn = j1939::kDgnRequest, .source = 0xF9, .destination = 0x60}, 1s, mark);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(SameBytes(sent->message.data, request));
    EXPECT_EQ(probe.ReceivedOf(j1939::kDgnRequest).back().data, request);

    const std::vector<std::string> clients = hub.SlotClients();
    ASSERT_EQ(clients.size(), 1u) << hub.Console("slots");
    EXPECT_NE(platform::ToLowerAscii(clients[0]).find("rigclient"), std::string::npos);
    ASSERT_TRUE(client.Unregister());
    EXPECT_TRUE(hub.SlotClients().empty());

    // The module the window script started from the list.
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(moduleOut).empty(); }, Patient(30s)))
        << hub.output();
    const std::string started = ReadFile(moduleOut);
    EXPECT_NE(started.find("\nenv=params 96 96 \n"), std::string::npos) << started;
    EXPECT_NE(started.find("\nargv=params\nargv=96\nargv=96\n"), std::string::npos) << started;

    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

}  // namespace
}  // namespace qx::rig
