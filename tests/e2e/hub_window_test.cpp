// The hub's main window end to end: the real Quexarion, its window
// offscreen, against the simulated vehicle behind a simulated ZT-series
// adapter on a pseudo-terminal. A window script (QX_UI_SCRIPT) does what a
// technician would: waits for the device list to fill, selects the
// generator-start controller and presses "Run Selected Module", then closes
// the window. The module (the platform's helper program) records the
// numbers it was started with; a screenshot of the window is kept in the
// build tree as artefacts/main_window.png.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings.h"
#include "platform/tests/scratch.h"
#include "tests/e2e/e2e_process.h"

namespace {

using namespace std::chrono_literals;
using qx::e2e::FreePort;
using qx::e2e::Process;
using qx::e2e::Program;
using qx::e2e::WaitFor;
using qx::platform::testing::ScopedEnv;
using qx::platform::testing::ScratchDir;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HubWindow : public ::testing::Test {
  protected:
    HubWindow()
        : mailslots("QX_MAILSLOT_DIR", scratch / "mailslots"),
          registry("QX_REGISTRY_FILE", scratch / "registry.txt"),
          config("XDG_CONFIG_HOME", scratch / "config"),
          consolePort("QX_CONSOLE_PORT", std::to_string(FreePort())),
          serialPorts("QX_SERIAL_PORTS", std::nullopt),
          ftdiDevices("QX_FTDI_DEVICES", std::nullopt),
          commandLine("QX_COMMAND_LINE", std::nullopt),
          helperOut("QX_HELPER_OUT", scratch / "module.out"),
          helperExit("QX_HELPER_EXIT", "1"),
          script("QX_UI_SCRIPT", scratch / "window.script") {}

    ScratchDir scratch;
    ScopedEnv mailslots;
    ScopedEnv registry;
    ScopedEnv config;
    ScopedEnv consolePort;
    ScopedEnv serialPorts;
    ScopedEnv ftdiDevices;
    ScopedEnv commandLine;
    ScopedEnv helperOut;
    ScopedEnv helperExit;
    ScopedEnv script;
};

TEST_F(HubWindow, ListsTheSimulatedVehicleAndStartsAModuleForTheSelectedDevice) {
    Process vehicle(Program("qxsim"), {"--adapter", "zt"});
    ASSERT_TRUE(vehicle.started());
    const std::string setting = vehicle.ReadLine();
    const std::string prefix = "QX_SERIAL_PORTS='";
    ASSERT_EQ(setting.rfind(prefix, 0), 0u) << setting;
    ScopedEnv ports("QX_SERIAL_PORTS",
                    setting.substr(prefix.size(), setting.size() - prefix.size() - 1));

    // A module for the generator-start controller (default address 65),
    // named the Windows way in its module file.
    const std::string modules = scratch / "modules";
    std::filesystem::create_directories(modules);
    std::filesystem::copy_file(QX_PROCESS_HELPER, modules + "/probe");
    ::chmod((modules + "/probe").c_str(), 0755);
    std::ofstream(modules + "/probe.RVC", std::ios::binary)
        << "description=Generator Start Probe\r\nfile=probe.exe\r\naddress=0-255\r\n"
           "defaddress=65\r\n";
    {
        qx::platform::SettingsStore store(scratch / "registry.txt");
        store.WriteDword("Quexarion", "AdapterType", 2);
        store.WriteDword("Quexarion", "ApoxAutoStart", 1);
        store.WriteDword("Quexarion", "AutoUpdate", 0);
        store.WriteString("Quexarion", "ModuleFolder", modules);
    }

    std::filesystem::create_directories(QX_ARTEFACT_DIR);
    const std::string screenshot = std::string(QX_ARTEFACT_DIR) + "/main_window.png";
    std::filesystem::remove(screenshot);
    const std::string rows = scratch / "rows.txt";
    // The three simulated devices and the hub's own.
    std::ofstream(scratch / "window.script") << "wait-rows 4 30000\n"
                                                "dump-rows "
                                             << rows
                                             << "\n"
                                                "select 65\n"
                                                "press 1008\n"
                                                "wait 300\n"
                                                "grab "
                                             << screenshot
                                             << "\n"
                                                "close\n";

    Process hub(Program("Quexarion"), {}, scratch / "hub.out");
    ASSERT_TRUE(hub.started());
    EXPECT_EQ(hub.Wait(60s), 0) << ReadAll(scratch / "hub.out");

    const std::string listed = ReadAll(rows);
    for (const char* row :
         {"SA  65  DSA  65  Genstart Controller", "SA  66  DSA  66  Inverter",
          "SA  72  DSA  72  Water/Waste Tank System", "SA 249  DSA 249  Service Tool"}) {
        EXPECT_NE(listed.find(row), std::string::npos) << row << "\n" << listed;
    }
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(scratch / "module.out"); }, 5s));
    const std::string started = ReadAll(scratch / "module.out");
    EXPECT_NE(started.find("env= 65 65 \n"), std::string::npos) << started;
    EXPECT_NE(started.find("argv=65\nargv=65\n"), std::string::npos) << started;

    const std::string image = ReadAll(screenshot);
    ASSERT_GT(image.size(), 8u) << "no screenshot at " << screenshot;
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(ReadAll(scratch / "hub.out").find("connected through the ZT-series adapter"),
              std::string::npos);
    EXPECT_EQ(vehicle.Stop(SIGTERM), 0);
}

}  // namespace
