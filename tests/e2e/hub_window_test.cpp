// The hub's main window end to end on the rig: the real Quexarion, its
// window offscreen, against the ready-made vehicle behind a simulated
// ZT-series adapter. A window script (QX_UI_SCRIPT) does what a technician
// would: waits for the device list to fill, selects the generator-start
// controller and presses "Run Selected Module", then closes the window.
// The module (the platform's helper program) records the numbers it was
// started with; a screenshot of the window is kept in the build tree as
// artefacts/main_window.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/devices/dimmer.h"
#include "sim/zt.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace hub_window_e2e {
namespace {

using namespace std::chrono_literals;
using namespace qx::rig;
using qx::kit::Patient;
using qx::kit::ReadFile;
using qx::kit::WaitUntil;
using qx::kit::WriteFile;

TEST(HubWindow, ListsTheSimulatedVehicleAndStartsAModuleForTheSelectedDevice) {
    Bench bench({.vehicle = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    // A module for the generator-start controller (default address 65).
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "probe",
                                        .description = "Generator Start Probe",
                                        .program = QX_PROCESS_HELPER,
                                        .defaultAddress = 65}));

    const std::string screenshot = ArtefactPath("main_window.png");
    const std::string rows = bench.Path("rows.txt");
    // The three simulated devices and the hub's own.
    std::vector<std::string> script = RunSelectedModuleScript(65, 4);
    script.insert(script.begin() + 1, "dump-rows " + rows);
    script.insert(script.end(), {"wait 300", "grab " + screenshot, "done"});
    Hub hub(bench, {.windowScript = script,
                    .env = {"QX_HELPER_OUT=" + bench.Path("module.out"), "QX_HELPER_EXIT=1"}});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(60s)), 0) << hub.output();

    const std::string listed = ReadFile(rows);
    for (const char* row :
         {"SA  65  DSA  65  Genstart Controller", "SA  66  DSA  66  Inverter",
          "SA  72  DSA  72  Water/Waste Tank System", "SA 249  DSA 249  Service Tool"}) {
        EXPECT_NE(listed.find(row), std::string::npos) << row << "\n" << listed;
    }
    EXPECT_TRUE(
        WaitUntil([&] { return std::filesystem::exists(bench.Path("module.out")); }, Patient(5s)));
    const std::string started = ReadFile(bench.Path("module.out"));
    EXPECT_NE(started.find("env= 65 65 \n"), std::string::npos) << started;
    EXPECT_NE(started.find("argv=65\nargv=65\n"), std::string::npos) << started;

    const std::string image = ReadFile(screenshot);
    ASSERT_GT(image.size(), 8u) << "no screenshot at " << screenshot;
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(hub.output().find("connected through the ZT-series adapter"), std::string::npos);
}

// The simulated USB-CAN adapter pulled out while the hub runs: the window
// says so in its title and once in a box, and clears it when the adapter,
// plugged in again, is connected with Connect > USB.
TEST(HubWindow, ALostAdapterIsSaidInTheWindowUntilTheNextConnect) {
    Bench bench({.adapter = AdapterKind::UsbCan, .replugPath = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<qx::sim::DimmerDevice>());

    const std::string title = "Quexarion v2.1";
    const std::string replugged = bench.Path("replugged");
    const std::string boxSeen = bench.Path("box-seen.png");
    const std::string listed = bench.Path("listed.txt");
    Hub hub(bench, {.windowScript = {
                        "wait-rows 60000 2",
                        "dump-rows " + listed,
                        "wait-title-end 1000 " + title,
                        "wait-title-end 20000 " + title +
                            " - USB-CAN adapter SIM00001 lost: plug it in again and "
                            "choose Connect > USB",
                        "box 10000 USB-CAN adapter SIM00001 lost.",
                        "grab " + boxSeen,
                        "wait-file 30000 " + replugged,
                        // Still said while the adapter is back but not connected.
                        "wait-title-end 1000 " + title +
                            " - USB-CAN adapter SIM00001 lost: plug it in again and "
                            "choose Connect > USB",
                        "menu 32771",
                        "wait-title-end 20000 " + title,
                        "wait-rows 60000 2",
                        "done",
                    }});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({qx::sim::DimmerDevice::kAddress})) << hub.lastReport();
    // The window lists the dimmer a refresh after the console does: pulled
    // before, the list empties under the script's wait for its row.
    const std::string dimmerRow = "DSA " + std::to_string(qx::sim::DimmerDevice::kAddress);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(listed).find(dimmerRow) != std::string::npos; },
                          Patient(60s)))
        << hub.output();

    bench.UnplugAdapter();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(boxSeen); }, Patient(30s)))
        << hub.output();
    ASSERT_TRUE(bench.ReplugAdapter());
    ASSERT_TRUE(WriteFile(replugged, "yes"));
    EXPECT_EQ(hub.process()->Wait(Patient(90s)), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();
}

// The ZT-series adapter answers "no room" for good (its bus cable off):
// the hub's requests wait in its queue for at most 2 s, then are dropped,
// and the window counts them in its title.
TEST(HubWindow, FramesTheAdapterHasNoRoomForAreDroppedAndCounted) {
    Bench bench({.vehicle = true, .ztFaults = qx::sim::ZtDevice::kNoCredits});
    ASSERT_TRUE(bench.ok()) << bench.why();
    Hub hub(bench, {.windowScript = {
                        "wait-title 60000 dropped: not sent within 2 s",
                        "done",
                    }});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(90s)), 0) << hub.output();
}

}  // namespace
}  // namespace hub_window_e2e
