// The hub's own mailslot damaged while it runs, with Caldrin open on the
// KV2200: its socket file or folder removed (as a cleaner of temporary
// files does), or a folder opened to others. The hub makes a removed slot
// again, or says in its window (title, one box) and on standard error why
// programs started now cannot reach it, and when that is mended; either
// way a program started afterwards is served. Caldrin, served all along,
// never says that Quexarion is not running nor blames its module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/mailslot.h"
#include "sim/devices/kv2200.h"
#include "tests/support/rig.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
namespace hub_slot_e2e {
namespace {

using namespace std::chrono_literals;
using sim::Kv2200Device;

constexpr const char* kHubGone = "Quexarion is not running";
constexpr const char* kQuiet = "The target has sent nothing";
constexpr const char* kTitle = "Quexarion v2.1";

std::string Ms(std::chrono::milliseconds bound) {
    return std::to_string(Patient(bound).count());
}

struct Paths {
    std::string root;
    std::string folder;
    std::string file;
};

struct SlotCase {
    const char* name;
    std::function<bool(const Paths&)> damage;
    // The folder found open to others, and how it is closed again; none for
    // a removal, which the hub mends itself.
    std::function<std::string(const Paths&)> opened;
};

bool Close(const std::string& folder) {
    return ::chmod(folder.c_str(), 0700) == 0;
}

const SlotCase kCases[] = {
    {"SocketFileRemoved", [](const Paths& p) { return ::unlink(p.file.c_str()) == 0; }, nullptr},
    {"FolderRemoved", [](const Paths& p) { return std::filesystem::remove_all(p.folder) > 0; },
     nullptr},
    {"FolderOpenedToOthers", [](const Paths& p) { return ::chmod(p.folder.c_str(), 0755) == 0; },
     [](const Paths& p) { return p.folder; }},
    {"RootOpenedToOthers", [](const Paths& p) { return ::chmod(p.root.c_str(), 0755) == 0; },
     [](const Paths& p) { return p.root; }},
};

class HubSlotEndToEnd : public ::testing::TestWithParam<SlotCase> {};

INSTANTIATE_TEST_SUITE_P(Damage, HubSlotEndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SlotCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(HubSlotEndToEnd, TheHubKeepsServingAndSaysWhatProgramsStartedNowMeet) {
    const SlotCase& c = GetParam();
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<Kv2200Device>());
    Paths paths;
    paths.root = platform::MailslotRoot().value_or("");
    paths.folder = paths.root + "/rvc";
    paths.file = paths.folder + "/rvcmanager";
    const std::string opened = c.opened ? c.opened(paths) : "";

    // Said in the window only when the hub cannot mend it itself.
    std::vector<std::string> hubScript;
    const std::string hubSaid = bench.Path("hub-said.png");
    std::string trouble;
    if (!opened.empty()) {
        trouble = "Programs started now cannot reach Quexarion: " + opened +
                  " is open to other users: close it with chmod 700 " + opened;
        hubScript = {"wait-title-end " + Ms(180s) + " " + kTitle + " - " + trouble,
                     "box " + Ms(10s) + " Programs started now cannot reach Quexarion: " + opened +
                         " is open to other users.",
                     "wait-title-end " + Ms(60s) + " " + kTitle, "grab " + hubSaid};
    }
    Hub hub(bench, {.windowScript = hubScript});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({Kv2200Device::kAddress}, Patient(60s))) << hub.lastReport();

    const std::string ready = bench.Path("ready.txt");
    const std::string damaged = bench.Path("damaged");
    const std::string log = bench.Path("caldrin.log");
    const std::string script = bench.Path("caldrin.script");
    const std::string battery = "soBatteryVoltage [  1]=13.30 Vdc";
    // After the damage, past two of Caldrin's looks at its hub.
    WriteFile(script, "wait-sniff " + Ms(60s) + " " + battery + "\ndump-sniff " + ready +
                          "\nwait-file " + Ms(90s) + " " + damaged + "\nwait 3000\nwait-sniff " +
                          Ms(5s) + " " + battery + "\ndump-log " + log + "\ndone\n");
    Process caldrin = StartModule({.program = "Caldrin",
                                   .target = Kv2200Device::kAddress,
                                   .targetDefault = Kv2200Device::kAddress,
                                   .options = {.env = {"QX_CALDRIN_SCRIPT=" + script}}});
    ASSERT_TRUE(caldrin.started()) << caldrin.error();
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(ready).empty(); }, Patient(90s)))
        << ReadFile(script + ".failed");

    ASSERT_TRUE(c.damage(paths));
    const std::string news =
        opened.empty() ? "Quexarion: Mailslot " + paths.file + " had been removed: made it again"
                       : "Quexarion: " + trouble;
    EXPECT_TRUE(
        WaitUntil([&] { return hub.output().find(news) != std::string::npos; }, Patient(10s)))
        << hub.output();
    ASSERT_TRUE(WriteFile(damaged, "yes"));
    EXPECT_EQ(caldrin.Wait(Patient(60s)), 0) << caldrin.output();
    EXPECT_EQ(ReadFile(script + ".failed"), "");
    const std::string said = ReadFile(log);
    EXPECT_EQ(said.find(kHubGone), std::string::npos) << said;
    EXPECT_EQ(said.find(kQuiet), std::string::npos) << said;

    if (!opened.empty()) {
        ASSERT_TRUE(Close(opened));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return hub.output().find("Quexarion: Programs started now reach Quexarion again") !=
                       std::string::npos;
            },
            Patient(10s)))
            << hub.output();
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(hubSaid); }, Patient(30s)))
            << hub.output();
    }
    // A program started now is served.
    SlotClient later("LATER");
    ASSERT_TRUE(later.Register(Patient(10s)));
    EXPECT_TRUE(later.AddAddressFilter(Kv2200Device::kAddress));
    EXPECT_TRUE(later.WaitForRecord([](const Bytes& r) { return r[0] == mailslot::kCookedRecord; },
                                    Patient(10s)));
    EXPECT_TRUE(later.Unregister());
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
    EXPECT_EQ(hub.output().find("window script:"), std::string::npos) << hub.output();
    if (opened.empty()) {
        EXPECT_EQ(hub.output().find("cannot reach"), std::string::npos)
            << "a slot made again is no trouble\n"
            << hub.output();
    }
}

}  // namespace
}  // namespace hub_slot_e2e
}  // namespace qx::rig
