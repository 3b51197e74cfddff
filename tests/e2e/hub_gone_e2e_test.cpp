// The hub killed hard (SIGKILL) under the framework programs: Caldrin and
// Quexkit2, each started as the hub starts it against the real hub on the
// simulated bus, must say within a few seconds that Quexarion is not
// running, never that their module went silent, and Caldrin's frame view
// must stop showing its last readings as current. A hub started anew at
// once does not know the old window, which says so all the same.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "sim/devices/fan_controller.h"
#include "sim/devices/kv2200.h"
#include "tests/e2e/steps.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
namespace hub_gone_e2e {
namespace {

using namespace std::chrono_literals;
using sim::FanController;
using sim::Kv2200Device;

constexpr const char* kHubGone =
    "Quexarion is not running: close this window and start it again from Quexarion";
constexpr const char* kQuiet = "The target has sent nothing";

// The bound, in milliseconds, within which the window must say it.
std::string FewSeconds() {
    return std::to_string(Patient(5s).count());
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Starts the hub and waits until it lists `address`.
::testing::AssertionResult HubListing(Hub& hub, std::uint8_t address) {
    if (!hub.Start()) {
        return ::testing::AssertionFailure() << hub.why();
    }
    if (!hub.WaitForDevices({address}, Patient(60s))) {
        return ::testing::AssertionFailure() << hub.lastReport();
    }
    return ::testing::AssertionSuccess();
}

// Kills the hub once the program's script has written `ready`, and tells
// the script so.
::testing::AssertionResult KillHubWhen(Hub& hub, const std::string& ready,
                                       const std::string& killed) {
    if (!WaitUntil([&] { return !ReadFile(ready).empty(); }, Patient(90s))) {
        return ::testing::AssertionFailure() << "the program never got ready";
    }
    if (hub.process()->Stop(SIGKILL, Patient(10s)) != 128 + SIGKILL) {
        return ::testing::AssertionFailure() << "the hub did not die";
    }
    WriteFile(killed, "killed");
    return ::testing::AssertionSuccess();
}

TEST(HubGoneEndToEnd, CaldrinSaysTheHubIsGoneAndItsFrameViewNoLongerShowsReadingsAsCurrent) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<Kv2200Device>());
    Hub hub(bench);
    ASSERT_TRUE(HubListing(hub, Kv2200Device::kAddress));
    const std::string before = bench.Path("before.txt");
    const std::string after = bench.Path("after.txt");
    const std::string log = bench.Path("caldrin.log");
    const std::string killed = bench.Path("killed");
    const std::string script = bench.Path("caldrin.script");
    const std::string battery = "soBatteryVoltage [  1]";
    WriteFile(script, "wait-sniff 60000 " + battery + "=13.30 Vdc\ndump-sniff " + before +
                          "\nwait-file 90000 " + killed + "\nwait-title " + FewSeconds() + " " +
                          kHubGone + "\nwait-log 1000 " + kHubGone + "\nwait-sniff 1000 " +
                          battery +
                          "=N/D\n"
                          // A write that cannot reach the module is not the
                          // module's refusal.
                          "set Resistive Sensor 1 Instance=20\n"
                          // Every reading marked, those the program took in
                          // before the hub went and showed after included.
                          "wait-sniff-all " +
                          FewSeconds() +
                          " N/D\n"
                          // Nothing to wait for, but time for what must not
                          // come: past the quiet notice (5 s) and the naming
                          // of a write not taken (8 sends, 1 s apart).
                          "wait 9000\ndump-sniff " +
                          after + "\ndump-log " + log + "\ndone\n");
    Process caldrin = StartModule({.program = "Caldrin",
                                   .target = Kv2200Device::kAddress,
                                   .targetDefault = Kv2200Device::kAddress,
                                   .options = {.env = {"QX_CALDRIN_SCRIPT=" + script}}});
    ASSERT_TRUE(caldrin.started()) << caldrin.error();
    ASSERT_TRUE(KillHubWhen(hub, before, killed)) << ReadFile(script + ".failed");

    EXPECT_EQ(caldrin.Wait(Patient(60s)), 0);
    EXPECT_EQ(ReadFile(script + ".failed"), "");
    const std::string said = ReadFile(log);
    EXPECT_EQ(Count(said, kHubGone), 1u) << said;
    EXPECT_EQ(Count(said, kQuiet), 0u) << said;
    EXPECT_EQ(Count(said, "has not taken"), 0u) << said;
    EXPECT_NE(ReadFile(before).find(battery + "=13.30 Vdc"), std::string::npos) << ReadFile(before);
    // Every reading of the frame view is marked, none left as it was.
    std::istringstream rows(ReadFile(after));
    int count = 0;
    for (std::string row; std::getline(rows, row);) {
        if (row.empty() || row == "\r") {
            continue;
        }
        ++count;
        EXPECT_NE(row.find("=N/D ["), std::string::npos) << row;
    }
    EXPECT_GT(count, 10) << ReadFile(after);
}

// The hub killed in the middle of a clone: Caldrin says the hub is gone
// and the clone waits; past the time a silent module's clone would be
// called stuck, nothing blames the module, and no stuck dialog opens.
TEST(HubGoneEndToEnd, ACloneIsNotCalledStuckOnTheModuleWhenTheHubIsGone) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<Kv2200Device>());
    Hub hub(bench);
    ASSERT_TRUE(HubListing(hub, Kv2200Device::kAddress));
    const std::string clone = bench.Path("mid.qcf");
    WriteFile(clone, ":Program KV2200TOOL\r\n:SET Resistive Sensor 1 Instance=20\r\n");
    const std::string ready = bench.Path("ready.log");
    const std::string log = bench.Path("caldrin.log");
    const std::string killed = bench.Path("killed");
    const std::string script = bench.Path("caldrin.script");
    WriteFile(script, "wait-value 60000 Resistive Sensor 1 Instance=0\nload " + clone +
                          "\nwait-log 90000 Stage 2 Complete\ndump-log " + ready +
                          "\nwait-file 90000 " + killed + "\nwait-title " + FewSeconds() + " " +
                          kHubGone +
                          "\n"
                          // Past the 10 s after which a silent module's stage
                          // is called stuck.
                          "wait 15000\ndump-log " +
                          log + "\nstop-cloning\ndone\n");
    Process caldrin = StartModule({.program = "Caldrin",
                                   .target = Kv2200Device::kAddress,
                                   .targetDefault = Kv2200Device::kAddress,
                                   .options = {.env = {"QX_CALDRIN_SCRIPT=" + script}}});
    ASSERT_TRUE(caldrin.started()) << caldrin.error();
    ASSERT_TRUE(KillHubWhen(hub, ready, killed)) << ReadFile(script + ".failed");

    EXPECT_EQ(caldrin.Wait(Patient(90s)), 0);
    EXPECT_EQ(ReadFile(script + ".failed"), "");
    const std::string said = ReadFile(log);
    EXPECT_EQ(Count(said, kHubGone), 1u) << said;
    EXPECT_EQ(Count(said, "Cloning is stuck"), 0u) << said;
    EXPECT_EQ(Count(said, kQuiet), 0u) << said;
    EXPECT_EQ(Count(said, "did not take"), 0u) << said;
}

TEST(HubGoneEndToEnd, Quexkit2SaysTheHubIsGoneEvenWhenANewHubStartsAtOnce) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<FanController>());
    auto hub = std::make_unique<Hub>(bench);
    ASSERT_TRUE(HubListing(*hub, FanController::kAddress));
    const std::string ready = bench.Path("ready.png");
    const std::string log = bench.Path("quexkit2.log");
    const std::string killed = bench.Path("killed");
    const std::string script = bench.Path("quexkit2.script");
    WriteFile(script, "wait-value 60000 Supply voltage=12.50 V\ngrab " + ready +
                          "\nwait-file 90000 " + killed + "\nwait-title " + FewSeconds() + " " +
                          kHubGone + "\nwait-log 1000 " + kHubGone + "\nwait 6000\nwait-title 0 " +
                          kHubGone + "\ndump-log " + log + "\ndone\n");
    Process quexkit2 =
        StartModule({.program = "Quexkit2",
                     .target = FanController::kAddress,
                     .targetDefault = FanController::kAddress,
                     .definitionFile = std::string(QX_QUEXKIT2_DIR) + "/app/fan_controller.def",
                     .options = {.env = {"QX_QUEXKIT2_SCRIPT=" + script}}});
    ASSERT_TRUE(quexkit2.started()) << quexkit2.error();
    ASSERT_TRUE(KillHubWhen(*hub, ready, killed)) << quexkit2.output();
    // A new hub at once: it never took the old window's registration.
    Hub second(bench);
    ASSERT_TRUE(second.Start()) << second.why();

    EXPECT_EQ(quexkit2.Wait(Patient(60s)), 0) << quexkit2.output();
    const std::string said = ReadFile(log);
    EXPECT_EQ(Count(said, kHubGone), 1u) << said << quexkit2.output();
    EXPECT_EQ(Count(said, kQuiet), 0u) << said;
    EXPECT_TRUE(second.SlotClients().empty()) << second.Console("slots");
    EXPECT_EQ(second.Stop(), 0) << second.output();
}

}  // namespace
}  // namespace hub_gone_e2e
}  // namespace qx::rig
