// Brisel end to end: the real hub on the simulated vehicle with the
// simulated KV214 at 0xFA, and the real Brisel program started from the
// hub's module list, its window driven by its window script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/devices/kv214.h"
#include "tests/support/rig.h"

namespace qx::rig {
namespace {

using namespace std::chrono_literals;
using sim::Kv214Device;

constexpr std::uint8_t kModule = Kv214Device::kAddress;
constexpr std::uint32_t kProprietary = 0xEF00;
constexpr const char* kNewVin = "1QMKV214SIM000777";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(BriselEndToEnd, ConfiguresTheModuleFromTheHubsModuleList) {
    Bench bench({.vehicle = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    Kv214Device& module = bench.Add(std::make_unique<Kv214Device>());
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "Brisel",
                                        .description = "KV214 Configuration",
                                        .program = Program("Brisel"),
                                        .defaultAddress = kModule}));
    const std::string log = bench.Path("brisel.log");
    const std::string grab = bench.Path("vin.png");
    const std::string script = bench.Path("brisel.script");
    const std::string relocked = bench.Path("relocked");
    // Generator shows once the module's flags arrived (Onan is on); GenStart
    // once "+" turned it on. Then the test locks the module again: the
    // VIN's "Set" is refused until the unlock.
    const std::vector<std::string> lines = {
        "wait-enabled 1010 20000",
        "open 1037",
        "wait-text 1021 10000 Off",
        "press 1022",
        "wait-text 1021 10000 On",
        "close",
        "wait-enabled 1021 10000",
        "wait-file " + relocked + " 20000",
        "open 1435",
        "type 1437 " + std::string(kNewVin),
        "press 1438",
        "answer yes 20000",
        "answer ok 10000",
        "wait-log 10000 Code 6 - Security Password Required.",
        "press 1438",
        "grab " + grab,
        "close",
        // Also after the prompt, what the module reports keeps coming in.
        // The black tank's size: 40.9 gal go as 154 L, which the module
        // reports back and the box shows rounded, 41.
        "open 1011",
        "type 1165 40.9",
        "press 1166",
        "wait-text 1165 15000 41",
        "close",
        "dump-log " + log,
        "done",
    };
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    WriteFile(script, text);

    // The module's row, the vehicle's three and the hub's own.
    // Under the thread sanitizer, the windows' processes set aside what it
    // reports inside Qt's own thread pool (uninstrumented painting work).
    const std::string qtPool = bench.Path("qt.supp");
    WriteFile(qtPool, "race:libQt6Core.so\nrace:libQt6Gui.so\n");
    Hub hub(bench, {.windowScript = RunSelectedModuleScript(kModule, 5),
                    .env = {"QX_BRISEL_SCRIPT=" + script,
                            "TSAN_OPTIONS=halt_on_error=1:suppressions=" + qtPool}});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(hub.WaitForDevices({kModule}, Patient(30s))) << hub.lastReport();

    // Unlock, then DD, before anything else Brisel sends.
    const auto unlock = bench.recorder().WaitForMessage(
        {.dgn = kProprietary, .destination = kModule}, Patient(30s));
    ASSERT_TRUE(unlock) << hub.output();
    ASSERT_EQ(unlock->message.data.size(), 8u);
    EXPECT_EQ(unlock->message.data[0], 0xD2);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return bench.recorder()
                       .messages({.dgn = kProprietary, .destination = kModule})
                       .size() >= 2;
        },
        Patient(10s)));
    EXPECT_EQ(
        bench.recorder().messages({.dgn = kProprietary, .destination = kModule})[1].message.data[0],
        0xDD);

    ASSERT_TRUE(WaitUntil([&] { return (module.flagWord(0xF0)[3] & 3) == 1; }, Patient(30s)))
        << hub.output();
    module.Relock();
    WriteFile(relocked, "");

    // The script's end: the log written, the program gone from the hub.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !ReadFile(log).empty() ||
                   hub.output().find("window script:") != std::string::npos;
        },
        Patient(60s)))
        << hub.output();
    ASSERT_FALSE(ReadFile(log).empty()) << hub.output();
    EXPECT_TRUE(WaitUntil([&] { return hub.SlotClients().empty(); }, Patient(15s)))
        << hub.Console("slots");

    // The refused VIN, then the one sent after the unlock.
    EXPECT_EQ(module.refusals(), 3u);
    EXPECT_EQ(module.vin(), kNewVin);
    // Done locked the module again.
    EXPECT_TRUE(WaitUntil([&] { return module.locked(); }, Patient(5s)));
    const std::string shown = ReadFile(log);
    EXPECT_NE(shown.find("Response Rcvd : PGN  EFFA  Code 6 - Security Password Required."),
              std::string::npos)
        << shown;
    ASSERT_TRUE(std::filesystem::exists(grab));
    EXPECT_GT(std::filesystem::file_size(grab), 0u);
    const std::filesystem::path artefacts = QX_ARTEFACT_DIR;
    std::filesystem::create_directories(artefacts);
    std::filesystem::copy_file(grab, artefacts / "brisel_e2e_vin.png",
                               std::filesystem::copy_options::overwrite_existing);

    EXPECT_EQ(hub.Stop(), 0) << hub.output();
    for (const char* code : {"RAVINE!", "BOLTUP!"}) {
        EXPECT_EQ(shown.find(code), std::string::npos);
        EXPECT_EQ(hub.output().find(code), std::string::npos);
    }
}

}  // namespace
}  // namespace qx::rig
