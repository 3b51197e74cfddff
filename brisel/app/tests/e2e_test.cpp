// Brisel's main window in this process, on its real mailslots, against the
// real hub and the simulated vehicle with its KV214 (processes).
#include <filesystem>
#include <iterator>

#include "brisel/app/tests/app_fixture.h"
#include "brisel/core/hub_link.h"
#include "hub/adapters/adapter_settings.h"
#include "platform/settings.h"
#include "platform/tests/scratch.h"
#include "tests/kit/wait.h"
#include "tests/support/bench.h"
#include "tests/support/process.h"

using namespace qx::hub;

namespace qx::brisel::test {
namespace {

using namespace std::chrono_literals;
using qx::kit::ScopedEnv;
using qx::kit::ScratchDir;
using qx::rig::Process;
using qx::rig::Program;

class BriselEndToEnd : public ::testing::Test {
  protected:
    BriselEndToEnd()
        : mailslots("QX_MAILSLOT_DIR", scratch / "mailslots"),
          registry("QX_REGISTRY_FILE", scratch / "registry.txt"),
          config("XDG_CONFIG_HOME", scratch / "config"),
          consolePort("QX_CONSOLE_PORT", std::to_string(portLease.port())),
          serialPorts("QX_SERIAL_PORTS", std::nullopt),
          ftdiDevices("QX_FTDI_DEVICES", std::nullopt),
          commandLine("QX_COMMAND_LINE", std::nullopt) {}

    void SetUp() override {
        vehicle = std::make_unique<Process>(
            Program("qxsim"),
            std::vector<std::string>{"--adapter", "usb-can", "--device", "kv214"});
        ASSERT_TRUE(vehicle->started());
        const std::string line = vehicle->ReadLine().value_or("");
        const std::string prefix = "QX_FTDI_DEVICES='";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        ftdiDevices.Set(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        qx::platform::SettingsStore store(scratch / "registry.txt");
        store.WriteDword("Quexarion", "AdapterType", AdapterSettings::kUsbCanAdapter);
        store.WriteDword("Quexarion", "ApoxAutoStart", 1);
        store.WriteDword("Quexarion", "AutoUpdate", 0);
        store.WriteString("Quexarion", "ModuleFolder", scratch / "modules");
        hub = std::make_unique<Process>(Program("Quexarion"), std::vector<std::string>{},
                                        qx::rig::ProcessOptions{.outFile = scratch / "hub.out"});
        ASSERT_TRUE(hub->started());
        ASSERT_TRUE(qx::kit::WaitUntil(
            [] { return qx::platform::MailslotWriter::Open(mailslot::kServerSlotName) != nullptr; },
            20s));
    }

    std::unique_ptr<CBriselDlg> OpenWindow(const std::string& name) {
        std::string error;
        int code = 0;
        link = MailslotHubLink::Open(name, &error, &code);
        EXPECT_NE(link, nullptr) << error;
        auto window = std::make_unique<CBriselDlg>(*link, MainConfig{{0xFA, 0xFA}, name, {}});
        window->show();
        return window;
    }

    ScratchDir scratch;
    qx::rig::PortLease portLease = qx::rig::FreePort();
    ScopedEnv mailslots, registry, config, consolePort, serialPorts, ftdiDevices, commandLine;
    std::unique_ptr<Process> vehicle;
    std::unique_ptr<Process> hub;
    std::unique_ptr<MailslotHubLink> link;
};

TEST_F(BriselEndToEnd, DoneClosesWithinItsBoundWhenTheHubIsGone) {
    auto window = OpenWindow("KV2gone");
    // On the bus and heard from the module: a hub still opening its adapter
    // when it dies would be named as off the bus, which it also was.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->logic().moduleLive(); }, qx::kit::PatientMs(20000)));
    EXPECT_EQ(hub->Stop(SIGKILL), 128 + SIGKILL);
    const auto start = std::chrono::steady_clock::now();
    // The lock could not go: the window says so before it closes.
    std::string said;
    AnswerNextMessageBox(QMessageBox::Ok, &said);
    platform::FindControlAs<QPushButton>(window.get(), 1)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, qx::kit::PatientMs(5000)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, qx::kit::Patient(2500ms));
    // Its look at the hub or the exit's unanswered wait, whichever came
    // first, found the hub gone.
    EXPECT_TRUE(window->logic().hubGone() || window->logic().hubSilent());
    EXPECT_EQ(said,
              "Quexarion is not running: the lock could not reach the KV-214. It stays unlocked "
              "until it is powered off and on again.");
    EXPECT_EQ(vehicle->Stop(SIGTERM), 0);
}

TEST_F(BriselEndToEnd, TheProgramTakesTheDonePathOnSigterm) {
    const auto slotCount = [&] {
        const std::filesystem::recursive_directory_iterator entries(scratch / "mailslots");
        return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
    };
    const auto before = slotCount();
    Process brisel(Program("Brisel"), {"250", "250"},
                   qx::rig::ProcessOptions{.outFile = scratch / "brisel.out"});
    ASSERT_TRUE(brisel.started());
    // Its own slot is made as it registers, and it watches for stop signals
    // from before then: waiting for the slot, not for a set time, holds on a
    // loaded machine.
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return slotCount() > before; }, qx::kit::Patient(20s)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(brisel.Stop(SIGTERM, 5s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, qx::kit::Patient(2500ms));
    EXPECT_EQ(hub->Stop(SIGTERM), 0);
    EXPECT_EQ(vehicle->Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace qx::brisel::test
