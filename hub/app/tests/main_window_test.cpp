// The main window: its layout and anchors, the lists filling from the
// device list, the menus' check marks and enabled states, each command's
// effect on the settings and the conduits, and how it closes.
#include "hub/app/quexarion_dlg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

#include <csignal>
#include <functional>
#include <iterator>
#include <thread>

#include "hub/app/cirrovane_dlg.h"
#include "hub/app/device_compare_dlg.h"
#include "hub/app/external_module_dlg.h"
#include "hub/app/list_boxes.h"
#include "hub/app/network_status_dlg.h"
#include "hub/app/tests/main_window_fixture.h"
#include "hub/bus/tests/bus_fixture.h"
#include "hub/cloud/tests/silent_listener.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "platform/ui/dialog_units.h"
#include "sim/segment.h"
#include "sim/vehicle.h"
#include "sim/zt.h"
#include "tests/kit/files.h"
#include "tests/kit/wait.h"
#include "tests/support/ui/screen_fit.h"

namespace qx::hub {

namespace {

using qx::kit::ScopedEnv;
using Window = CQuexarionDlg;

// Reads the details pane's text.
QString Details(const CQuexarionDlg& window) {
    return platform::FindControlAs<QPlainTextEdit>(&window, Window::kDetails)->toPlainText();
}

// The module list's texts from top to bottom.
QStringList ModuleRows(const CQuexarionDlg& window) {
    QStringList rows;
    const ModuleListBox* list = window.moduleListBox();
    for (int i = 0; i < list->count(); ++i) {
        rows << list->item(i)->text();
    }
    return rows;
}

// The device list's rows as current and default address pairs, in the order shown.
std::vector<std::pair<int, int>> DeviceRows(const CQuexarionDlg& window) {
    std::vector<std::pair<int, int>> rows;
    const DeviceListBox* list = window.deviceListBox();
    for (int i = 0; i < list->count(); ++i) {
        rows.emplace_back(list->DeviceAt(i)->sourceAddress,
                          list->DeviceAt(i)->defaultSourceAddress);
    }
    return rows;
}

// Measures every anchored control, grows the window by 100 x 50, and expects each control to move
// or stretch by its own rule. It then checks that shrinking stops at the template size.
TEST_F(MainWindowTest, OpensAtItsTemplateSizeAndItsControlsFollowTheAnchors) {
    Open();
    // The link's state follows the name once the timer has run, which a
    // loaded machine may reach before this line.
    const QString name = QStringLiteral("Quexarion v2.1");
    EXPECT_TRUE(window->windowTitle() == name || window->windowTitle().startsWith(name + " - "))
        << window->windowTitle().toStdString();
    // The client area is the template's 490 x 292 dialog units, converted to pixels.
    EXPECT_EQ(window->client()->size(), platform::DluSize(490, 292));
    const int ids[] = {Window::kDeviceList,   Window::kModuleList,   Window::kDetails,
                       Window::kModulesLabel, Window::kDetailsLabel, Window::kRunSelected,
                       Window::kRunUnlisted};
    std::map<int, QRect> before;
    for (int id : ids) {
        before[id] = platform::FindControl(window.get(), id)->geometry();
    }
    EXPECT_EQ(platform::FindControlAs<QPushButton>(window.get(), Window::kRunUnlisted)->text(),
              QStringLiteral("Run Module Not Listed Here"));
    EXPECT_EQ(platform::FindControlAs<QLabel>(window.get(), Window::kModulesLabel)->text(),
              QStringLiteral("Available Modules"));

    const QSize opened = window->size();
    // The short wait lets the resize and the controls' new geometry take effect before the checks.
    window->resize(opened + QSize(100, 50));
    QTest::qWait(10);
    ASSERT_EQ(window->size(), opened + QSize(100, 50));
    // The device list stretches both ways. The module list moves right and stretches down. The
    // details pane, the labels and Run Selected move right only. "Run Module Not Listed Here"
    // moves right and down.
    const std::map<int, QRect> expected = {
        {Window::kDeviceList, before[Window::kDeviceList].adjusted(0, 0, 100, 50)},
        {Window::kModuleList, before[Window::kModuleList].translated(100, 0).adjusted(0, 0, 0, 50)},
        {Window::kDetails, before[Window::kDetails].translated(100, 0)},
        {Window::kModulesLabel, before[Window::kModulesLabel].translated(100, 0)},
        {Window::kDetailsLabel, before[Window::kDetailsLabel].translated(100, 0)},
        {Window::kRunSelected, before[Window::kRunSelected].translated(100, 0)},
        {Window::kRunUnlisted, before[Window::kRunUnlisted].translated(100, 50)},
    };
    for (const auto& [id, rect] : expected) {
        EXPECT_EQ(platform::FindControl(window.get(), id)->geometry(), rect) << "control " << id;
    }

    window->resize(opened - QSize(40, 40));
    QTest::qWait(10);
    EXPECT_EQ(window->size(), opened);  // never smaller than its template

    // The main window neither keeps nor restores its size.
    window->close();
    // Closing writes no width to the settings.
    EXPECT_FALSE(store.ReadDword("Quexarion\\66", "CX"));
}

// On a 1366 x 768 laptop the window and its dialogs open within the screen
// with every control apart and in sight.
TEST_F(MainWindowTest, ItAndItsDialogsFitALaptopScreen) {
    // FitProblems returns a description of each problem found, so an empty vector means the window
    // fits.
    Open();
    EXPECT_EQ(qx::rig::FitProblems(*window), std::vector<std::string>{});
    CirrovaneDlg login;
    // The compare dialog is given a short report so it opens with content to lay out.
    DeviceCompareDlg compare("Comparing cabin.qxdl\r\nMissing:  70 BAT Acme Battery\r\n");
    for (QDialog* dialog : std::initializer_list<QDialog*>{&login, &compare}) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(qx::rig::FitProblems(*dialog), std::vector<std::string>{})
            << dialog->windowTitle().toStdString();
    }
}

// Two modules are written: one for default address 66 only, and one for any default.
TEST_F(MainWindowTest, TheListsFillFromTheDeviceList) {
    WriteModule(
        "inverter.RVC",
        "description=Inverter Setup\r\nfile=setup.exe\r\naddress=0-255\r\ndefaddress=66\r\n");
    WriteModule("any.RVC",
                "description=bus logger\r\nfile=log.exe\r\naddress=0-255\r\ndefaddress=0-255\r\n");
    Open();
    Device(0x48, 72, "Acme*Tank Monitor*SN72*7*");
    Device(0x42, 66, "Acme*Inverter 2000*SN66*1*");
    Device(0x90, 66, "");  // no node: a phantom
    Run(900);
    // The phantom 0x90 has no product text, so it is not listed. The rows are in default-address
    // order: 66, then 72.
    EXPECT_EQ(DeviceRows(*window), (std::vector<std::pair<int, int>>{{0x42, 66}, {0x48, 72}}));
    EXPECT_EQ(window->deviceListBox()->visualItemRect(window->deviceListBox()->item(0)).height(),
              DeviceListBox::kRowHeight);
    // With nothing selected the details pane is empty and Run Selected is disabled.
    EXPECT_TRUE(Details(*window).isEmpty());
    EXPECT_FALSE(platform::FindControl(window.get(), Window::kRunSelected)->isEnabled());

    Select(0x42, 66);
    // Both addresses are printed as three decimal digits. The product text is split at each '*'
    // into make, model, serial number and ID number.
    EXPECT_EQ(Details(*window), QStringLiteral("Source Address : 066\n"
                                               "Default Source Address : 066\n"
                                               "Make : Acme\n"
                                               "Model : Inverter 2000\n"
                                               "Serial Number : SN66\n"
                                               "ID Number : 1\n"));
    // "bus logger" sorts before "Inverter Setup" even though 'b' comes after 'I' in character
    // order, so the sort ignores case.
    EXPECT_EQ(ModuleRows(*window), QStringList({"bus logger", "Inverter Setup"}));
    // Selecting a device also selects the first of its modules.
    EXPECT_EQ(window->moduleListBox()->currentRow(), 0);
    EXPECT_TRUE(platform::FindControl(window.get(), Window::kRunSelected)->isEnabled());

    // A rebuild keeps the selection and the module list.
    Device(0x41, 65, "Acme*Genstart*SN65*2*");
    Run(900);
    EXPECT_EQ(DeviceRows(*window),
              (std::vector<std::pair<int, int>>{{0x41, 65}, {0x42, 66}, {0x48, 72}}));
    EXPECT_EQ(window->deviceListBox()->SelectedDevice()->sourceAddress, 0x42);
    EXPECT_EQ(ModuleRows(*window), QStringList({"bus logger", "Inverter Setup"}));

    Select(0x48, 72);
    // Default 72 matches only the module that takes any default.
    EXPECT_EQ(ModuleRows(*window), QStringList({"bus logger"}));

    // "Show Phantom Devices" takes effect at the next 900 ms step.
    window->OnCommand(Window::kShowPhantoms);
    // The setting is written at once, but the list changes only at the next rebuild below.
    EXPECT_EQ(Dword("ShowPhantoms"), 1);
    Run(900);
    // Four rows: 0x41, 0x42 and 0x48, plus the phantom 0x90.
    EXPECT_EQ(window->deviceListBox()->count(), 4);

    // A status change redraws its row with the new byte.
    Device(0x48, 72, "", 0x45);
    Run(900);
    EXPECT_EQ(window->deviceListBox()->SelectedDevice()->status, 0x45);
}

// Losing the selection empties the module list; selecting the same device
// again must bring its modules back.
TEST_F(MainWindowTest, ModulesComeBackWhenTheSameDeviceIsSelectedAgain) {
    WriteModule("any.RVC",
                "description=bus logger\r\nfile=log.exe\r\naddress=0-255\r\ndefaddress=0-255\r\n");
    Open();
    Device(0x42, 66, "Acme*Inverter 2000*SN66*1*");
    // Address 0 is the one device a rebuild never selects again, so a rebuild can make the
    // selection go away.
    Device(0x00, 70, "Acme*Battery*SN70*2*");  // address 0: never selected again by a rebuild
    Run(900);

    struct Case {
        const char* how;
        int current;
        int defaultAddress;
        std::function<void()> loseSelection;
    };
    const Case cases[] = {
        {"ctrl-click on the selected row", 0x42, 66,
         [&] {
             DeviceListBox* list = window->deviceListBox();
             // A ctrl-click on the selected row takes the selection away.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                               list->visualItemRect(list->currentItem()).center());
         }},
        {"a rebuild that cannot select it again", 0x00, 70,
         [&] {
             // A new device forces a rebuild, and that rebuild leaves address 0 unselected.
             Device(0x43, 67, "Acme*Charger*SN67*3*");
             Run(900);
         }},
    };
    for (const Case& c : cases) {
        Select(c.current, c.defaultAddress);
        ASSERT_EQ(ModuleRows(*window), QStringList({"bus logger"})) << c.how;
        c.loseSelection();
        ASSERT_FALSE(window->deviceListBox()->SelectedDevice()) << c.how;
        EXPECT_TRUE(ModuleRows(*window).isEmpty()) << c.how;
        EXPECT_FALSE(platform::FindControl(window.get(), Window::kRunSelected)->isEnabled())
            << c.how;

        Select(c.current, c.defaultAddress);
        EXPECT_EQ(ModuleRows(*window), QStringList({"bus logger"})) << c.how;
        EXPECT_TRUE(platform::FindControl(window.get(), Window::kRunSelected)->isEnabled())
            << c.how;
    }
}

// A box shown from the timer's work runs an event loop in which the timer
// fires again; the work must not start over inside itself.
TEST_F(MainWindowTest, TheTimersWorkNeverOverlapsItself) {
    // A list view put in the window's place. Each rebuild calls back into the test, which runs the
    // timer from inside the rebuild, as a modal box's event loop would.
    struct Nested : DeviceListView {
        void RebuildDeviceList(const DeviceList::Snapshot&) override { rebuilt(); }
        void RedrawDevices(const std::vector<RVCDevice>&) override {}
        std::function<void()> rebuilt;
    } nested;
    int rebuilds = 0;
    int ticksInside = -1;
    nested.rebuilt = [&] {
        // The scheduler's tick count is read before and after the inner timer steps. Any tick
        // taken inside would show as a difference.
        const int before = window->scheduler()->tickCounter();
        Run(200);
        ticksInside = window->scheduler()->tickCounter() - before;
        ++rebuilds;
    };
    Open();
    window->SetDeviceListMirror(&nested);
    Device(0x42, 66, "Acme*Inverter*1*1*");
    Run(900);
    // A single rebuild with no ticks inside it shows the timer calls made during the rebuild did
    // no work.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(ticksInside, 0);
    // Removes the mirror before the fixture destroys the window.
    window->SetDeviceListMirror(nullptr);
}

TEST_F(MainWindowTest, MenusCarryEveryCommandWithItsState) {
    Open();
    QStringList tops;
    for (QAction* action : window->findChild<QMenuBar*>()->actions()) {
        tops << action->text();
    }
    EXPECT_EQ(tops, QStringList({"&Connect", "Modules", "Options"}));
    EXPECT_EQ(window->MenuItem(Window::kDataRate500)->text(),
              QStringLiteral("500 kbps J1939 \"Green Plug\""));

    struct State {
        int command;
        bool enabled;
        bool checked;
    };
    // Refreshes the menu states before reading them, so each check sees the current state.
    auto expect = [&](const std::vector<State>& states, const char* when) {
        window->UpdateMenuStates();
        for (const State& s : states) {
            QAction* item = window->MenuItem(s.command);
            ASSERT_NE(item, nullptr) << s.command;
            EXPECT_EQ(item->isEnabled(), s.enabled) << s.command << " " << when;
            EXPECT_EQ(item->isChecked(), s.checked) << s.command << " " << when;
        }
    };
    // Defaults: the USB-CAN adapter at 250 kbit/s, scanning, transmitting,
    // legacy DM1s taken.
    expect({{Window::kUsb, true, false},
            {Window::kCloud, true, false},
            {Window::kDisconnect, false, false},
            {Window::kAutoUpdate, true, false},
            {Window::kConnectOnStartup, true, false},
            {Window::kFtSeries, true, true},
            {Window::kZtSeries, true, false},
            {Window::kDataRate250, true, true},
            {Window::kDataRate500, true, false},
            {Window::kScanNetwork, true, true},
            {Window::kTransmitNormally, true, true},
            {Window::kTransmitHousekeeping, true, false},
            {Window::kTransmitNothing, true, false},
            {Window::kEchoTransmissions, true, false},
            {Window::kSupportLegacyDm1, true, true},
            {Window::kShowPhantoms, true, false},
            {Window::kQuickScript, true, false},
            {Window::kChangeQuickScriptFile, true, false},
            {Window::kNetworkMonitor, true, false}},
           "at start");

    // One command, the setting it writes, and the value the test expects stored there.
    struct Toggle {
        int command;
        const char* setting;  // nullptr: not stored
        std::int64_t stored;
    };
    const Toggle toggles[] = {
        {Window::kAutoUpdate, "AutoUpdate", 1},
        {Window::kConnectOnStartup, "ApoxAutoStart", 1},
        {Window::kZtSeries, "AdapterType", 2},
        {Window::kDataRate500, "ApoxBaudRate", 1},
        {Window::kScanNetwork, nullptr, 0},
        {Window::kTransmitNothing, nullptr, 0},
        {Window::kEchoTransmissions, "EchoTransmits", 1},
        {Window::kSupportLegacyDm1, "SupportLegacyDM1", 0},
        {Window::kShowPhantoms, "ShowPhantoms", 1},
    };
    // The commands are applied in table order. Settings are checked right away; the commands
    // without a stored setting are checked on the bus manager after the loop.
    for (const Toggle& t : toggles) {
        window->OnCommand(t.command);
        if (t.setting != nullptr) {
            EXPECT_EQ(Dword(t.setting), t.stored) << t.setting;
        }
    }
    expect({{Window::kAutoUpdate, true, true},
            {Window::kConnectOnStartup, true, true},
            {Window::kFtSeries, true, false},
            {Window::kZtSeries, true, true},
            {Window::kDataRate250, true, false},
            {Window::kDataRate500, true, true},
            {Window::kScanNetwork, true, false},
            {Window::kTransmitNormally, true, false},
            {Window::kTransmitNothing, true, true},
            {Window::kEchoTransmissions, true, true},
            {Window::kSupportLegacyDm1, true, false},
            {Window::kShowPhantoms, true, true}},
           "after the commands");
    // With scanning off and Transmit Nothing chosen, the manager reports no scan and the
    // transmit-nothing mute.
    EXPECT_EQ(context->manager().NetworkScan(), 0);
    EXPECT_EQ(context->manager().MuteMode(), Mute::kTransmitNothing);

    // And back.
    for (int command :
         {Window::kAutoUpdate, Window::kConnectOnStartup, Window::kFtSeries, Window::kDataRate250,
          Window::kScanNetwork, Window::kTransmitHousekeeping, Window::kEchoTransmissions,
          Window::kSupportLegacyDm1, Window::kShowPhantoms}) {
        window->OnCommand(command);
    }
    EXPECT_EQ(Dword("AutoUpdate"), 0);
    EXPECT_EQ(Dword("AdapterType"), 1);
    EXPECT_EQ(Dword("ApoxBaudRate"), 2);
    EXPECT_EQ(Dword("ShowPhantoms"), 0);
    EXPECT_EQ(Dword("SupportLegacyDM1"), 1);
    EXPECT_EQ(context->manager().NetworkScan(), 1);
    EXPECT_EQ(context->manager().MuteMode(), Mute::kHousekeepingOnly);
}

// "USB" and "Cloud" follow the states of their conduits: enabled while a
// conduit can be opened or reopened (closed, open, failed), checked while
// it is open or connecting.
TEST_F(MainWindowTest, ConnectItemsFollowTheConduitStates) {
    Open();
    struct Case {
        ConduitState usbCan;
        ConduitState zt;
        ConduitState cloud;
        bool usbEnabled;
        bool usbChecked;
        bool cloudEnabled;
        bool cloudChecked;
    };
    // USB is enabled when either adapter conduit is closed, open or failed, and checked when
    // either is open or connecting. Cloud follows its one conduit by the same rule. For example,
    // in the fourth row USB is enabled because the ZT conduit has failed, and it is unchecked
    // because neither adapter is open or connecting.
    const Case cases[] = {
        {kConduitConnecting, kConduitConnecting, kConduitConnecting, false, true, false, true},
        {kConduitDisabled, kConduitDisabled, kConduitDisabled, false, false, false, false},
        {kConduitConnecting, kConduitDisabled, kConduitFailed, false, true, true, false},
        {kConduitDisabled, kConduitFailed, kConduitOpen, true, false, true, true},
        {kConduitFailed, kConduitConnecting, kConduitClosed, true, true, true, false},
        {kConduitOpen, kConduitDisabled, kConduitClosed, true, true, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        context->apoxConduit().SetState(c.usbCan);
        context->ztConduit().SetState(c.zt);
        context->cloudConduit().SetState(c.cloud);
        window->UpdateMenuStates();
        EXPECT_EQ(window->MenuItem(Window::kUsb)->isEnabled(), c.usbEnabled) << "case " << i;
        EXPECT_EQ(window->MenuItem(Window::kUsb)->isChecked(), c.usbChecked) << "case " << i;
        EXPECT_EQ(window->MenuItem(Window::kCloud)->isEnabled(), c.cloudEnabled) << "case " << i;
        EXPECT_EQ(window->MenuItem(Window::kCloud)->isChecked(), c.cloudChecked) << "case " << i;
    }
    // Returns each conduit to closed before the fixture takes the context down.
    for (Conduit* conduit : {static_cast<Conduit*>(&context->apoxConduit()),
                             static_cast<Conduit*>(&context->ztConduit()),
                             static_cast<Conduit*>(&context->cloudConduit())}) {
        conduit->SetState(kConduitClosed);
    }
}

// A simulated segment with a plugged-in ZT adapter is exposed through QX_SERIAL_PORTS. Adapter
// type 0 starts the hub with no adapter type chosen.
TEST_F(MainWindowTest, ConnectCommandsChooseTheConduit) {
    qx::sim::Segment segment;
    qx::sim::ZtAdapter zt;
    ASSERT_TRUE(zt.Plug());
    segment.Attach(zt);
    segment.Start();
    ScopedEnv ports("QX_SERIAL_PORTS", zt.devicePath());
    store.WriteDword("Quexarion", "AdapterType", 0);
    store.WriteString("Quexarion", "CirrovaneHost", "127.0.0.1:9");
    Open();

    window->OnCommand(Window::kUsb);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Configuration Error");
    EXPECT_EQ(dialogs.boxes[0].text, "Please select an adapter type from the Options menu.");
    // Without an adapter type the box is shown and nothing is opened, so the null conduit stays
    // current.
    EXPECT_EQ(&context->currentConduit(), &context->nullConduit());

    // Not connected: the title says so, and so are the modules told.
    EXPECT_EQ(window->windowTitle(), "Quexarion v2.1 - Not connected (Connect > USB or Cloud)");
    EXPECT_EQ(context->manager().BusLink(), rvc::HubLink::kNotConnected);

    window->OnCommand(Window::kZtSeries);
    window->OnCommand(Window::kUsb);
    // The open runs beside the window, which takes no other Connect
    // command meanwhile.
    window->UpdateMenuStates();
    EXPECT_TRUE(window->Opening());
    EXPECT_FALSE(window->MenuItem(Window::kUsb)->isEnabled());
    EXPECT_FALSE(window->MenuItem(Window::kDisconnect)->isEnabled());
    // Waits until the open running beside the window has ended and the window has taken it up.
    ASSERT_TRUE(OpenEnded());
    ASSERT_EQ(&context->currentConduit(), &context->ztConduit());
    EXPECT_EQ(window->windowTitle(), "Quexarion v2.1");
    EXPECT_EQ(context->manager().BusLink(), rvc::HubLink::kOnBus);
    window->OnCommand(Window::kTransmitNothing);
    EXPECT_EQ(window->windowTitle(), "Quexarion v2.1 - Transmit Nothing");
    window->OnCommand(Window::kTransmitNormally);
    EXPECT_EQ(window->windowTitle(), "Quexarion v2.1");
    window->UpdateMenuStates();
    EXPECT_TRUE(window->MenuItem(Window::kUsb)->isChecked());
    EXPECT_TRUE(window->MenuItem(Window::kDisconnect)->isEnabled());

    // A data rate changes on the live bus only once the technician says
    // so; the open adapter then takes it at once, and the window says so.
    dialogs.boxes.clear();
    // The technician answers No, so neither the stored rate nor the adapter's rate changes.
    dialogs.yes = false;
    window->OnCommand(Window::kDataRate500);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Data Rate");
    EXPECT_EQ(dialogs.boxes[0].text,
              "Change the data rate to 500 kbps J1939 \"Green Plug\"?\r\nThe adapter is switched "
              "at once, on the bus it is connected to. At a rate other than the bus's it hears no "
              "node and can disturb them all, even with Transmit Nothing.");
    EXPECT_NE(Dword("ApoxBaudRate"), 1) << "No changed the rate";
    EXPECT_EQ(zt.rateKbps(), 250);
    dialogs.yes = true;
    window->OnCommand(Window::kDataRate500);
    // Three boxes in all: the refused question, the accepted question, and the note that the
    // adapter was told the new rate.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[2].text,
              "The adapter was told to run at 500 kbps J1939 \"Green Plug\".");
    window->OnCommand(Window::kDataRate500);  // the rate it has: nothing to ask
    EXPECT_EQ(dialogs.boxes.size(), 3u);
    // The adapter takes the new rate asynchronously, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return zt.rateKbps() == 500; },
                                int(qx::kit::Patient(std::chrono::seconds(1)).count())));
    EXPECT_EQ(zt.rateKbps(), 500);
    // dialogs.yes is still true, so any question this raises is answered Yes.
    window->OnCommand(Window::kDataRate250);

    // "USB" again reopens the adapter it is connected through, whatever
    // the adapter type says now.
    window->OnCommand(Window::kFtSeries);
    window->OnCommand(Window::kUsb);
    ASSERT_TRUE(OpenEnded());
    EXPECT_EQ(&context->currentConduit(), &context->ztConduit());
    EXPECT_EQ(context->ztConduit().GetState(), kConduitOpen);

    // A cancelled cloud login leaves the working adapter current and open.
    window->OnCommand(Window::kCloud);
    EXPECT_EQ(&context->currentConduit(), &context->ztConduit());
    EXPECT_EQ(context->ztConduit().GetState(), kConduitOpen);
    EXPECT_FALSE(window->CloudPending());
    window->UpdateMenuStates();
    EXPECT_TRUE(window->MenuItem(Window::kDisconnect)->isEnabled());
    window->OnCommand(Window::kDisconnect);
    EXPECT_EQ(&context->currentConduit(), &context->nullConduit());
    EXPECT_EQ(window->windowTitle(), "Quexarion v2.1 - Not connected (Connect > USB or Cloud)");
    window->UpdateMenuStates();
    EXPECT_FALSE(window->MenuItem(Window::kDisconnect)->isEnabled());

    window.reset();
    context.reset();  // the conduits stop before the simulated bus goes
    segment.Stop();
    segment.Detach(zt);
}

// A relay login may take its whole bound: the title says it is under way
// instead of "Not connected", and then what became of it.
TEST_F(MainWindowTest, TheTitleShowsALoginUnderWay) {
    // A login prompt that fills in a user name and accepts, so the login starts against a host
    // that does not answer.
    struct Login : CloudLoginPrompt {
        bool Run(Fields& fields) override {
            fields.userName = "ann";
            return true;
        }
    } prompt;
    loginPrompt = &prompt;
    SilentListener silent;
    store.WriteString("Quexarion", "CirrovaneHost", silent.Host());
    Open();
    // Short login bounds let the attempt fail quickly. The title still gives its own fixed bound.
    context->cloudConduit().SetLoginTimeouts(500, 1000);
    window->OnCommand(Window::kCloud);
    ASSERT_TRUE(context->cloudConduit().loggingIn());
    EXPECT_EQ(window->windowTitle(), "Quexarion v2.1 - Logging in to Cirrovane (at most 30 s)");
    // Each poll steps the window's timer by 200 ms of the fake clock, so the hub can see the login
    // run out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Run(200);
            return !context->cloudConduit().loggingIn();
        },
        int(qx::kit::Patient(std::chrono::seconds(10)).count())));
    // What became of it: said in a box, since the relay never became the
    // hub's link; the title no longer says a login is under way.
    auto said = [&] {
        for (const auto& box : dialogs.boxes) {
            if (box.text.find("did not answer in time") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Run(200);
            return said();
        },
        int(qx::kit::Patient(std::chrono::seconds(5)).count())));
    EXPECT_FALSE(window->windowTitle().contains("Logging in"))
        << window->windowTitle().toStdString();
}

// With nothing selected, the command shows a box and sends nothing.
TEST_F(MainWindowTest, RebootCommandGoesToTheSelectedDeviceOrSaysWhyNot) {
    Open();
    RecordingScript sent;
    context->manager().AddScriptSink(&sent);
    window->OnCommand(Window::kEchoTransmissions);  // the null conduit echoes what it sends

    window->OnCommand(Window::kSendReboot);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Module Error");
    EXPECT_EQ(dialogs.boxes[0].text, "No module selected");

    Device(0x8C, 140, "Acme*Source*1*1*");
    Run(900);
    Select(0x8C, 140);
    sent.frames.clear();
    dialogs.boxes.clear();
    // No adapter is open: the gate holds the reset back, and the window
    // says so rather than leave it taken for sent.
    window->OnCommand(Window::kSendReboot);
    EXPECT_TRUE(sent.frames.empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Send Reboot Command");
    EXPECT_EQ(dialogs.boxes[0].text,
              "The reboot command was not sent to the module at SA 140: Quexarion is not "
              "connected to the bus.");
    context->manager().RemoveScriptSink(&sent);
}

// Export reports a folder that does not exist, adds the extension when the name has none, asks
// before replacing a file, and names the file it saved to. Compare shows its report in a modal
// dialog, or only a box when the file cannot be read.
TEST_F(MainWindowTest, DeviceListsAreExportedAndCompared) {
    Open();
    Device(0x42, 66, "Acme*Inverter*1*1*");
    Run(900);

    // A folder that does not exist: the box says so.
    dialogs.files = {scratch / "missing/cabin"};
    window->OnCommand(Window::kExportDeviceList);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "File Error");
    EXPECT_EQ(dialogs.boxes[0].text.rfind("Failed to save file.", 0), 0u) << dialogs.boxes[0].text;
    EXPECT_EQ(dialogs.fileAsks.back().mode, HubDialogs::FileMode::Save);
    // The filter is in the pipe-separated form that the dialogs helper receives.
    EXPECT_EQ(dialogs.fileAsks.back().filter, "Device Lists (*.qxdl)|*.qxdl|All Files (*.*)|*.*||");

    // The queue answers the two exports in turn. "cabin" gains .qxdl, while "cabin.txt" keeps the
    // extension it already has.
    dialogs.files = {scratch / "cabin", scratch / "cabin.txt"};
    window->OnCommand(Window::kExportDeviceList);
    window->OnCommand(Window::kExportDeviceList);
    EXPECT_TRUE(std::filesystem::exists(scratch / "cabin.qxdl"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "cabin.txt"));
    // Each says where it went.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[1].text,
              "The device list was saved to " + scratch / "cabin.qxdl" + ".");
    EXPECT_EQ(dialogs.boxes[2].text, "The device list was saved to " + scratch / "cabin.txt" + ".");
    // Keeps only the first box, so the next box the test checks is at index 1.
    dialogs.boxes.resize(1);

    // A file that exists is replaced only when the technician says so, and
    // the question names the file as it will be written (extension added).
    std::ofstream(scratch / "cabin.txt", std::ios::binary) << "kept";
    const auto text = [&](const std::string& name) {
        std::ifstream in(scratch / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    dialogs.yes = false;
    dialogs.files = {scratch / "cabin.txt"};
    window->OnCommand(Window::kExportDeviceList);
    // With No, the only new box is the question, and the file keeps its contents.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].caption, "Export");
    EXPECT_EQ(dialogs.boxes[1].text,
              scratch / "cabin.txt" + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(text("cabin.txt"), "kept");
    dialogs.yes = true;
    std::ofstream(scratch / "cabin.qxdl", std::ios::binary) << "kept";
    dialogs.files = {scratch / "cabin"};
    window->OnCommand(Window::kExportDeviceList);
    // With Yes, the question is followed by the saved message: two new boxes, four in all.
    ASSERT_EQ(dialogs.boxes.size(), 4u);
    EXPECT_EQ(dialogs.boxes[2].text,
              scratch / "cabin.qxdl" + " already exists.\r\nDo you want to replace it?");
    EXPECT_NE(text("cabin.qxdl"), "kept");
    dialogs.boxes.resize(1);

    // Added after the export, so the comparison reports it as an extra device.
    Device(0x48, 72, "Acme*Tanks*2*2*");
    QStringList shown;
    dialogs.onModal = [&](QDialog& modal) {
        auto* report = platform::FindControlAs<QPlainTextEdit>(&modal, DeviceCompareDlg::kReport);
        ASSERT_NE(report, nullptr);
        shown = report->toPlainText().split(QLatin1Char('\n'));
    };
    dialogs.files = {scratch / "cabin.qxdl"};
    window->OnCommand(Window::kCompareDeviceList);
    EXPECT_EQ(shown, QStringList({QString::fromStdString("Comparing " + scratch / "cabin.qxdl"),
                                  "Extra  :  72 TNK Acme Tanks", ""}));

    // A file that cannot be read: its box, and no empty report.
    dialogs.files = {scratch / "nothing.qxdl"};
    // Counts the modal dialogs before the compare, so the test can check that a file that cannot
    // be read opens no report.
    const int modals = dialogs.modals;
    window->OnCommand(Window::kCompareDeviceList);
    EXPECT_EQ(dialogs.boxes.back().text,
              "Failed to load file.\nThe file was not read: it cannot be opened (No such file or "
              "directory).");
    EXPECT_EQ(dialogs.modals, modals);
}

TEST_F(MainWindowTest, FolderCommandsRescanTheModules) {
    WriteModule("a.RVC",
                "description=From A\r\nfile=a.exe\r\naddress=0-255\r\ndefaddress=0-255\r\n");
    const std::string other = scratch / "other";
    std::filesystem::create_directories(other);
    std::ofstream(other + "/b.RVC") << "description=From B\r\nfile=b.exe\r\naddress=0-255\r\n"
                                       "defaddress=0-255\r\n";
    Open();
    Device(0x42, 66, "Acme*Inverter*1*1*");
    Run(900);
    Select(0x42, 66);
    EXPECT_EQ(ModuleRows(*window), QStringList({"From A"}));

    // The folder questions are answered in turn: the first is cancelled, the second picks "other".
    dialogs.folders = {std::nullopt, other};
    window->OnCommand(Window::kChangeModuleFolder);  // cancelled
    EXPECT_EQ(ModuleRows(*window), QStringList({"From A"}));
    window->OnCommand(Window::kChangeModuleFolder);
    EXPECT_EQ(dialogs.folderAsks.back().title, QStringLiteral("Module Folder"));
    EXPECT_EQ(dialogs.folderAsks.back().initial, moduleDir);
    EXPECT_EQ(store.ReadString("Quexarion", "ModuleFolder"), other);
    EXPECT_EQ(ModuleRows(*window), QStringList({"From B"}));

    dialogs.yes = false;
    // With No the reset changes nothing.
    window->OnCommand(Window::kResetFolders);
    EXPECT_EQ(store.ReadString("Quexarion", "ModuleFolder"), other);
    dialogs.yes = true;
    window->OnCommand(Window::kResetFolders);
    EXPECT_EQ(dialogs.boxes.back().caption, "Confirmation");
    // The reset sets the module folder back to the hub folder, which has no modules, so the module
    // list empties and Run Selected is disabled.
    EXPECT_EQ(store.ReadString("Quexarion", "ModuleFolder"), hubDir);
    EXPECT_TRUE(ModuleRows(*window).isEmpty());
    EXPECT_FALSE(platform::FindControl(window.get(), Window::kRunSelected)->isEnabled());

    dialogs.files = {scratch / "mine.scp"};
    window->OnCommand(Window::kChangeQuickScriptFile);
    // The default name, relative, lies beside the settings.
    EXPECT_EQ(dialogs.fileAsks.back().initial, scratch / "QuickScript.scp");
    EXPECT_EQ(dialogs.fileAsks.back().filter,
              "Scripts (*.scr,*.scp)|*.scr;*.scp|All Files (*.*)|*.*||");
    EXPECT_EQ(store.ReadString("Quexarion", "QuickScriptFileName"), scratch / "mine.scp");
}

// When the updater is missing, a box says so and the stored date stays as it was. When the updater
// starts, the date becomes the fake clock's day.
TEST_F(MainWindowTest, UpdateNowStoresTheDateOnlyWhenTheUpdaterStarted) {
    Open();
    store.WriteDword("Quexarion", "LastUpdate", 20260101);
    // The updater starts once the started programs have been stopped, off
    // the window's thread.
    window->OnCommand(Window::kUpdateNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes.empty(); }, qx::kit::PatientMs(10000)));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Update Error");
    // Found missing before anything was ended.
    EXPECT_EQ(dialogs.boxes[0].text,
              "The updater could not be started.\r\nThe updater QuexarionUpdater.exe is not in " +
                  hubDir + ".\r\nNo program was ended.");
    EXPECT_EQ(Dword("LastUpdate"), 20260101);

    const std::string record = scratch / "updater";
    ScopedEnv out("QX_HELPER_OUT", record);
    ScopedEnv quit("QX_HELPER_EXIT", "1");
    // The helper is installed as the updater, and the environment makes it record its command
    // line.
    std::filesystem::copy_file(QX_PROCESS_HELPER, hubDir + "/QuexarionUpdater");
    ::chmod((hubDir + "/QuexarionUpdater").c_str(), 0700);
    window->OnCommand(Window::kUpdateNow);
    // The value the test expects matches the fake clock's day.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Dword("LastUpdate") == 20260312; },
                                qx::kit::PatientMs(10000)));
    EXPECT_EQ(dialogs.boxes.back().text, "The updater was started.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); },
                                int(qx::kit::Patient(std::chrono::seconds(2)).count())));
    const std::string text = qx::kit::ReadFile(record);
    // The updater is started with the kill and auto options.
    EXPECT_NE(text.find("env=-KILL -AUTO\n"), std::string::npos) << text;
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersion) {
    Open();
    QString version;
    dialogs.onModal = [&](QDialog& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("About Quexarion"));
        // Control 1002 in the About box holds the version text.
        version = platform::FindControlAs<QLineEdit>(&modal, 1002)->text();
    };
    window->OnCommand(Window::kAbout);
    EXPECT_EQ(version, QStringLiteral("Quexarion v2.1 b2"));
}

// A second command shows the same monitor or browser again instead of opening another.
TEST_F(MainWindowTest, NetworkMonitorAndModuleBrowserAreSingle) {
    Open();
    window->OnCommand(Window::kNetworkMonitor);
    QPointer<NetworkStatusDlg> first = window->networkStatus();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    window->OnCommand(Window::kNetworkMonitor);
    EXPECT_EQ(window->networkStatus(), first.data());
    // 137 is chosen and OK is clicked. The monitor opened later starts at 249, not at 137.
    first->grid()->addressChosen(137);
    QTest::mouseClick(platform::FindControlAs<QPushButton>(first, NetworkStatusDlg::kOk),
                      Qt::LeftButton);
    // The closed dialog is deleted by a deferred delete. Delivering those events clears the
    // QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    window->OnCommand(Window::kNetworkMonitor);
    ASSERT_TRUE(window->networkStatus());
    EXPECT_EQ(window->networkStatus()->grid()->chosen(), 249);

    // The first folder question is cancelled and opens no browser; the second picks the scratch
    // folder.
    dialogs.folders = {std::nullopt, scratch.path()};
    window->OnCommand(Window::kExternalModules);  // cancelled
    EXPECT_EQ(window->externalModules(), nullptr);
    window->OnCommand(Window::kExternalModules);
    QPointer<ExternalModuleDlg> browser = window->externalModules();
    ASSERT_TRUE(browser);
    EXPECT_EQ(dialogs.folderAsks.back().title, QStringLiteral("External Module Folder"));
    EXPECT_EQ(browser->browseFolder(), scratch.path());
    window->OnCommand(Window::kExternalModules);  // brought forward, no question
    // Still two questions, so the third command brought the open browser forward without asking.
    EXPECT_EQ(dialogs.folderAsks.size(), 2u);
    EXPECT_EQ(window->externalModules(), browser.data());
}

// Escape and Return, sent to the window or to the device list, neither close the window nor finish
// the dialog.
TEST_F(MainWindowTest, EnterAndEscDoNotEndTheHub) {
    Open();
    QSignalSpy finished(window.get(), &QDialog::finished);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Enter);
    window->deviceListBox()->setFocus();
    QTest::keyClick(window->deviceListBox(), Qt::Key_Escape);
    QTest::keyClick(window->deviceListBox(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(finished.count(), 0);

    window->OnCommand(Window::kExit);
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(finished.count(), 1);
    // Exit finishes the dialog once, with the window's exit result.
    EXPECT_EQ(finished.at(0).at(0).toInt(), Window::kExitResult);
}

TEST_F(MainWindowTest, TheCloseBoxEndsTheHub) {
    Open();
    QSignalSpy finished(window.get(), &QDialog::finished);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(finished.count(), 1);
}

// The details pane's note on a device that left is read whole, not cut at
// the pane's edge.
TEST_F(MainWindowTest, TheDetailsOfADeviceThatLeftAreWhole) {
    Open();
    Device(143, 143, "SIMCO*TERMINAL 1*TM00008F*1*");
    Run(900);
    Select(143, 143);
    // An empty snapshot plays every device leaving while one is selected.
    window->RebuildDeviceList(DeviceList::Snapshot{});
    auto* details = platform::FindControlAs<QPlainTextEdit>(window.get(), Window::kDetails);
    QCoreApplication::processEvents();
    EXPECT_EQ(details->toPlainText(),
              "The selected device (Source Address 143) has left the list.\n"
              "It is selected again when it is back.");
    // A scroll maximum of 0 means the note is wrapped to fit the pane, not cut off at its edge.
    EXPECT_EQ(details->horizontalScrollBar()->maximum(), 0) << "cut at the edge";
}

TEST_F(MainWindowTest, TheTitleSaysWhileNoNodeIsPolled) {
    Open();
    const QString off = QStringLiteral(" - Scan Network off: no node is polled");
    // Turning scanning off adds the note to the end of the title, and turning it on again removes
    // it.
    window->OnCommand(Window::kScanNetwork);
    EXPECT_TRUE(window->windowTitle().endsWith(off)) << window->windowTitle().toStdString();
    window->OnCommand(Window::kScanNetwork);
    EXPECT_FALSE(window->windowTitle().contains(off)) << window->windowTitle().toStdString();
}

// Closing the hub ends the programs it started: Exit and the close box ask
// first, naming them, and No leaves the hub and the programs running. A
// close with no one to ask (a stop signal, a window script's end) does not.
TEST_F(MainWindowTest, ExitAndTheCloseBoxAskBeforeEndingStartedPrograms) {
    Open();
    // A module client that registers through the mailslot, so the manager knows a connected module
    // when the hub closes.
    TestClient module("EXITMOD");
    module.Send(mailslot::EncodeRegisterClient(module.name));
    context->manager().PollMailslot();
    ASSERT_TRUE(module.Next()) << "not registered";
    // A real process, entered in the list of started programs under a display name, so the exit
    // question has a program to name and to end.
    const qx::platform::StartedProgram tellmar = qx::platform::StartProgram("/bin/sleep", "60");
    ASSERT_TRUE(tellmar.ok) << tellmar.error;
    context->appKiller().Add("Tellmar.exe", tellmar.pid, "Tellmar\n143");
    QSignalSpy finished(window.get(), &QDialog::finished);

    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Way> ways = {
        {"Exit", [&] { window->OnCommand(Window::kExit); }},
        {"close box", [&] { window->close(); }},
    };
    // Both ways of closing are answered No. Each must ask once, keep the window open, leave the
    // dialog unfinished and leave the process running.
    dialogs.yes = false;
    for (const Way& way : ways) {
        dialogs.boxes.clear();
        way.close();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << way.name;
        EXPECT_EQ(dialogs.boxes[0].caption, "Exit");
        EXPECT_EQ(dialogs.boxes[0].text,
                  "Closing Quexarion ends these programs, whatever they are doing:\r\n"
                  "    Tellmar\r\nEnd them and close Quexarion?");
        EXPECT_TRUE(window->isVisible()) << way.name;
        EXPECT_EQ(finished.count(), 0) << way.name;
        // Signal 0 only checks that the process exists, and a result of 0 means it is still
        // running.
        EXPECT_EQ(::kill(tellmar.pid, 0), 0) << way.name;
    }

    dialogs.yes = true;
    window->OnCommand(Window::kExit);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(finished.count(), 1);

    // Unasked, with the program still open.
    dialogs.boxes.clear();
    window->show();
    // A close with no one to ask shows no box.
    window->CloseUnasked();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialogs.boxes.empty());
    // Ends the process group that was left running.
    qx::platform::StopProcessGroup(tellmar.pid, 0);
}

}  // namespace

}  // namespace qx::hub
