// Starting modules from the main window: the module list, the device
// list's double-click and right-click menu, "Run Module Not Listed Here"
// and the module browser, each for the right device. The module is the
// platform's helper program, which records its command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QMenu>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "hub/app/external_module_dlg.h"
#include "hub/app/list_boxes.h"
#include "hub/app/tests/main_window_fixture.h"
#include "platform/ui/dialog_units.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using qx::kit::ScopedEnv;
using Window = CQuexarionDlg;

// Each launch test installs the helper program as "tool" in the module folder. The two scoped
// variables make the helper write what it was started with to the "started" file and then exit.
class LaunchTest : public MainWindowTest {
  protected:
    LaunchTest() {
        // The module program: the helper under the name "tool".
        InstallTool(moduleDir + "/tool");
    }
    // copy_file with default options fails if the target already exists, so each path is installed
    // at most once. The mode 0755 makes the copy executable.
    static void InstallTool(const std::string& path) {
        std::filesystem::copy_file(QX_PROCESS_HELPER, path);
        ::chmod(path.c_str(), 0755);
    }
    // Waits for the started program's record; its QX_COMMAND_LINE line.
    std::string StartedWith() {
        // Waits up to a patient 5 s for the helper to write its record.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); },
                                    qx::kit::PatientMs(5000)));
        std::ifstream in(record);
        std::string line;
        while (std::getline(in, line)) {
            // The first line starting with "env=" holds the command line. The record is removed so
            // that the next call waits for a new start and does not read this one again.
            if (line.rfind("env=", 0) == 0) {
                std::filesystem::remove(record);
                return line.substr(4);
            }
        }
        // Gives a readable mismatch when the record has no command-line line.
        return "(not started)";
    }
    // Adds device 137 with default 64 and device 0x42 (66) with default 66. Run(900) gives the
    // window the timer steps it needs to rebuild its device list.
    void OpenWithDevice() {
        Open();
        Device(137, 64, "Acme*Generator*1*1*");
        Device(0x42, 66, "Acme*Inverter*2*2*");
        Run(900);
    }

    const std::string record = scratch / "started";
    ScopedEnv out{"QX_HELPER_OUT", record};
    ScopedEnv quit{"QX_HELPER_EXIT", "1"};
};

// The module's defaddress 64 matches device 137, and the expected command line is its params
// followed by the current and default address.
TEST_F(LaunchTest, RunSelectedModuleGivesTheDevicesTwoNumbers) {
    WriteModule("tool.RVC",
                "description=Generator Tool\r\nfile=tool.exe\r\nparams=-X\r\naddress=0-255\r\n"
                "defaddress=64\r\n");
    OpenWithDevice();
    auto* run = platform::FindControlAs<QPushButton>(window.get(), Window::kRunSelected);
    // With no device selected, the command shows one error box and starts nothing.
    window->OnCommand(Window::kRunSelectedModule);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Module Selection Error");
    EXPECT_EQ(dialogs.boxes[0].text, "No Device Selected");

    Select(137, 64);
    ASSERT_TRUE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(StartedWith(), "-X 137 64 ");

    // A double-click in the module list does the same.
    DoubleClick(*window->moduleListBox(), window->moduleListBox()->item(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(StartedWith(), "-X 137 64 ");
    // The started program is also recorded for ending when the hub closes.
    EXPECT_NE(context->appKiller().ReportText().find("tool.exe"), std::string::npos);
}

// default=1 makes a module the device's double-click action. rightclick=1 puts it in the device's
// right-click menu. Both take device 0x42, so they get 66 twice.
TEST_F(LaunchTest, DeviceDoubleClickAndRightClickStartTheirModules) {
    WriteModule("default.RVC",
                "description=Default Tool\r\nfile=tool.exe\r\nparams=-D\r\naddress=0-255\r\n"
                "defaddress=66\r\ndefault=1\r\n");
    WriteModule("menu.RVC",
                "description=Menu Tool\r\nfile=tool.exe\r\nparams=-M\r\naddress=0-255\r\n"
                "defaddress=66\r\nrightclick=1\r\n");
    OpenWithDevice();
    Select(0x42, 66);
    DeviceListBox* list = window->deviceListBox();
    DoubleClick(*list, list->currentItem());
    EXPECT_EQ(StartedWith(), "-D 66 66 ");

    QMenu menu;
    ASSERT_TRUE(list->BuildMenu(menu));
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Menu Tool"));
    list->OnMenuCommand(menu.actions()[0]->data().toInt());
    QCoreApplication::processEvents();
    EXPECT_EQ(StartedWith(), "-M 66 66 ");
}

// With no device selected, the unlisted program is given 255 for both addresses. The expected line
// has no params and no trailing space, unlike the listed modules.
TEST_F(LaunchTest, UnlistedModuleWithoutADeviceGets255Twice) {
    OpenWithDevice();
    dialogs.files = {moduleDir + "/tool"};
    QTest::mouseClick(platform::FindControlAs<QPushButton>(window.get(), Window::kRunUnlisted),
                      Qt::LeftButton);
    EXPECT_EQ(StartedWith(), "255 255");
    ASSERT_FALSE(dialogs.fileAsks.empty());
    // The file question asks for a file that already exists.
    EXPECT_EQ(dialogs.fileAsks.back().mode, HubDialogs::FileMode::Existing);

    Select(137, 64);
    dialogs.files = {moduleDir + "/tool"};
    window->OnCommand(Window::kRunUnlistedModule);
    EXPECT_EQ(StartedWith(), "137 64");
}

// The browser lists the executable copy "probe" but not the text file beside it, and runs its
// entries for the selected device, or for the hub's own entry when nothing is selected.
TEST_F(LaunchTest, ModuleBrowserEntriesRunForTheSelectedDevice) {
    const std::string external = scratch / "external";
    std::filesystem::create_directories(external);
    InstallTool(external + "/probe");
    std::ofstream(external + "/notes.txt") << "not a module";
    OpenWithDevice();

    dialogs.folders = {external};
    window->OnCommand(Window::kExternalModules);
    ExternalModuleDlg* browser = window->externalModules();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->list()->count(), 1);
    EXPECT_EQ(browser->list()->item(0)->text(), QStringLiteral("probe"));

    // No device selected: the hub's own entry, once it is in the list.
    context->deviceList().InjectHubRecords();
    Run(900);
    DoubleClick(*browser->list(), browser->list()->item(0));
    QCoreApplication::processEvents();
    // The hub's own address 249 is given as both numbers.
    EXPECT_EQ(StartedWith(), " 249 249 ");

    Select(0x42, 66);
    DoubleClick(*browser->list(), browser->list()->item(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(StartedWith(), " 66 66 ");
}

}  // namespace

}  // namespace qx::hub
