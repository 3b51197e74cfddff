// The main window's device and module lists: colours, the drawn row, the
// order of the rows and their menus.
#include "hub/app/list_boxes.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <iterator>

#include "hub/app/tests/ui_fixture.h"

namespace qx::hub {

namespace {

// Wraps qRgb, whose alpha is opaque, so expected colours compare directly with QColor::rgb(),
// which also reports an opaque alpha.
QRgb Rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

// Three addresses have fixed expected colours. The loop then puts the colour of every one of the
// 256 addresses into a set.
TEST(AddressColor, EveryAddressHasItsOwnColourAndTheHubIsWhite) {
    EXPECT_EQ(AddressColor(1).rgb(), Rgb(154, 66, 35));
    EXPECT_EQ(AddressColor(0).rgb(), Rgb(0, 0, 0));
    EXPECT_EQ(AddressColor(249).rgb(), Rgb(255, 255, 255));
    QSet<QRgb> colours;
    for (int a = 0; a < 256; ++a) {
        colours.insert(AddressColor(static_cast<std::uint8_t>(a)).rgb());
    }
    // A set keeps one copy of each value, so any two addresses sharing a colour would leave fewer
    // than 256 entries.
    EXPECT_EQ(colours.size(), 256);
}

// In a 100 x 20 row the first four columns take half the width: 10, 10, 10 and 20. The name starts
// after a gap: 2 here, and 10 in the 400-wide row below. The circle is the largest square its box
// allows, centred in that box.
TEST(DeviceRow, ColumnsFollowTheRowWidth) {
    const DeviceRowGeometry row = DeviceRowLayout(QRect(0, 0, 100, 20));
    EXPECT_EQ(row.circle, QRect(0, 5, 10, 10));  // square, 5 off the top and the bottom
    EXPECT_EQ(row.number, QRect(10, 0, 10, 20));
    EXPECT_EQ(row.power, QRect(20, 0, 10, 20));
    EXPECT_EQ(row.state, QRect(30, 0, 20, 20));
    EXPECT_EQ(row.name, QRect(52, 0, 48, 20));

    // Wider than high: the circle's box loses its sides instead.
    EXPECT_EQ(DeviceRowLayout(QRect(0, 40, 300, 20)).circle, QRect(5, 40, 20, 20));
    // The row starts at 7, so every column is measured from the row's left edge rather than from
    // 0. The expected name offset is 7 plus 200 for the four columns plus a gap of 10.
    EXPECT_EQ(DeviceRowLayout(QRect(7, 0, 400, 20)).name.left(), 7 + 200 + 10);
}

TEST(DeviceRow, StatusByteGivesPowerStateAndLamp) {
    struct Case {
        std::uint8_t status;
        const char* power;
        const char* state;
        std::optional<QRgb> lamp;
    };
    // Each row pairs a status byte with the power text, state text and lamp the row should show.
    // nullopt means no lamp is drawn.
    const Case cases[] = {
        {0x45, "On", "Active", Rgb(255, 0, 0)},
        {0x18, "Off", "Inactive", Rgb(255, 255, 0)},
        {0xC5, "On", "Active", std::nullopt},
        {0x55, "On", "Active", Rgb(255, 0, 0)},  // red wins over yellow
        {0x02, "Off", "Inactive", std::nullopt},
    };
    // The byte is streamed as an int so a failure names the case. A uint8_t would print as a raw
    // character.
    for (const Case& c : cases) {
        const DeviceRowStatus status = DeviceStatusOf(c.status);
        EXPECT_STREQ(status.power, c.power) << int(c.status);
        EXPECT_STREQ(status.state, c.state) << int(c.status);
        // The optional colour is turned into an optional QRgb, so "no lamp" and "this colour" are
        // checked by one comparison against the table.
        EXPECT_EQ(status.lamp ? std::optional<QRgb>(status.lamp->rgb()) : std::nullopt, c.lamp)
            << int(c.status);
    }
}

// Paints one 300 x 20 row onto an image filled with blue. No expected pixel is blue, so a pixel
// the row leaves unpainted fails the check instead of passing by chance.
QImage DrawRow(const RVCDevice& device, bool selected) {
    QImage image(300, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    DrawDeviceRow(painter, image.rect(), device, selected);
    return image;
}

// Checks the address colour in the circle, the lamp from the status byte, and the background and
// frame that depend on the selection. The same layout call that places the columns gives the
// sample points.
TEST(DeviceRow, DrawnWithAddressColourLampAndSelection) {
    RVCDevice device;
    device.sourceAddress = 1;
    device.defaultSourceAddress = 66;
    device.status = 0x45;
    const DeviceRowGeometry row = DeviceRowLayout(QRect(0, 0, 300, 20));

    const QImage plain = DrawRow(device, false);
    // Address 1 gives the same colour that AddressColor(1) gives in the first test.
    EXPECT_EQ(plain.pixel(row.circle.center()), Rgb(154, 66, 35));
    // 0x45 lights the red lamp in the status table, and here that red shows along the bottom of
    // the state column, one pixel in from its left edge.
    EXPECT_EQ(plain.pixel(row.state.left() + 1, row.state.bottom()), Rgb(255, 0, 0));
    // An unselected row has a white background, up to the row's corner.
    EXPECT_EQ(plain.pixel(row.power.right(), row.power.bottom()), Rgb(255, 255, 255));
    EXPECT_EQ(plain.pixel(0, 0), Rgb(255, 255, 255));

    const QImage selected = DrawRow(device, true);
    // A selected row is grey. The sample is one row above the bottom because the bottom row is
    // part of the black frame checked below.
    EXPECT_EQ(selected.pixel(row.power.right(), row.power.bottom() - 1), Rgb(191, 191, 191));
    EXPECT_EQ(selected.pixel(0, 0), Rgb(0, 0, 0));  // the frame
    EXPECT_EQ(selected.pixel(299, 19), Rgb(0, 0, 0));

    device.sourceAddress = 249;  // the hub's own device
    device.status = 0x18;
    const QImage hub = DrawRow(device, false);
    // The hub's address is drawn white, matching AddressColor(249). The lamp is yellow, as the
    // status table gives for 0x18.
    EXPECT_EQ(hub.pixel(row.circle.center()), Rgb(255, 255, 255));
    EXPECT_EQ(hub.pixel(row.state.left() + 1, row.state.bottom()), Rgb(255, 255, 0));
}

// One list row as a current address and a default address. The defaulted == lets whole vectors of
// rows compare in one EXPECT_EQ.
struct Row {
    int current;
    int defaultAddress;
    bool operator==(const Row&) const = default;
};

// Reads the box's rows from top to bottom, so the comparisons check the order as well as the
// contents.
std::vector<Row> Rows(const DeviceListBox& box) {
    std::vector<Row> rows;
    for (int i = 0; i < box.count(); ++i) {
        rows.push_back({box.DeviceAt(i)->sourceAddress, box.DeviceAt(i)->defaultSourceAddress});
    }
    return rows;
}

class DeviceListBoxTest : public UiTest {
  protected:
    // Takes a fresh snapshot on every call, so the box sees what the device list holds at that
    // moment. Phantom rows are shown only when asked for.
    void Rebuild(bool phantoms = false) { box.Rebuild(list->TakeSnapshot().devices, phantoms); }
    // A device with its node.
    void Device(std::uint8_t source, std::uint8_t defaultAddress) {
        // Every device made this way has the same product text and the same status byte, so rows
        // differ only in their two addresses.
        ProductId(source, "M*N*S*U*");
        DmRv(source, 0x05, defaultAddress);
    }
    DeviceListBox box;
};

// Rows are ordered by default address. Among rows with the same default, the device seen later
// comes first. A device without a node is a phantom and is listed only when phantoms are asked
// for.
TEST_F(DeviceListBoxTest, RowsInDefaultAddressOrderPhantomsOnlyWhenAsked) {
    ProductId(0x48, "Tanks*T1*1*1*");
    ProductId(0x42, "Power*Inv*2*2*");
    DmRv(0x48, 0x05, 0x48);
    DmRv(0x42, 0x05, 0x42);
    DmRv(0x90, 0x05, 0x41);  // no node: a phantom
    DmRv(0x43, 0x05, 0x42);  // same default address, seen later
    ProductId(0x43, "Power*Inv*3*3*");
    list->Age();  // 0x43 now has its node

    Rebuild();
    // 0x43 and 0x42 share default 0x42. 0x43 was seen later, so it comes before 0x42, and both
    // come before default 0x48.
    EXPECT_EQ(Rows(box), (std::vector<Row>{{0x43, 0x42}, {0x42, 0x42}, {0x48, 0x48}}));
    Rebuild(true);
    // The phantom's default 0x41 is the lowest, so it comes first.
    EXPECT_EQ(Rows(box),
              (std::vector<Row>{{0x90, 0x41}, {0x43, 0x42}, {0x42, 0x42}, {0x48, 0x48}}));
}

// The selection follows the device, not the row number.
TEST_F(DeviceListBoxTest, TheSelectedDeviceStaysSelectedAcrossRebuilds) {
    for (std::uint8_t a : {0x42, 0x48, 0x00}) {
        Device(a, a);
    }
    Rebuild();
    box.setCurrentRow(2);  // 0x48
    ASSERT_EQ(box.SelectedDevice()->sourceAddress, 0x48);
    Device(0x41, 0x41);
    Rebuild();
    ASSERT_TRUE(box.SelectedDevice());
    EXPECT_EQ(box.SelectedDevice()->sourceAddress, 0x48);
    // After 0x41 is added the order is 0x00, 0x41, 0x42, 0x48, so 0x48 has moved from row 2 to row
    // 3 and is still selected.
    EXPECT_EQ(box.currentRow(), 3);

    // Address 0 is never selected again.
    box.setCurrentRow(0);
    ASSERT_EQ(box.SelectedDevice()->sourceAddress, 0x00);
    Rebuild();
    // The rebuild leaves nothing selected rather than selecting address 0 again.
    EXPECT_FALSE(box.SelectedDevice());
}

// A selected device that drops out of the list for a while (a reboot, a
// loose plug) is selected again when it comes back, unless the technician
// has chosen another meanwhile.
TEST_F(DeviceListBoxTest, ASelectedDeviceThatLeavesAndComesBackIsSelectedAgain) {
    // In default-address order the rows are 0x42, 0x48, 0x8F, so row 2 below is 0x8F.
    for (std::uint8_t a : {0x42, 0x48, 0x8F}) {
        Device(a, a);
    }
    const std::vector<RVCDevice> all = list->TakeSnapshot().devices;
    std::vector<RVCDevice> without;
    // Copies every device except 0x8F, to play the device leaving the list.
    std::copy_if(all.begin(), all.end(), std::back_inserter(without),
                 [](const RVCDevice& d) { return d.sourceAddress != 0x8F; });
    box.Rebuild(all, false);
    box.setCurrentRow(2);
    ASSERT_EQ(box.SelectedDevice()->sourceAddress, 0x8F);

    box.Rebuild(without, false);
    EXPECT_FALSE(box.SelectedDevice());
    // While the device is away the box remembers its current and default address as the awaited
    // pair, and nothing is selected.
    EXPECT_EQ(box.awaited(), (std::pair<std::uint8_t, std::uint8_t>{0x8F, 0x8F}));
    box.Rebuild(without, false);  // still away: still awaited
    box.Rebuild(all, false);
    ASSERT_TRUE(box.SelectedDevice());
    EXPECT_EQ(box.SelectedDevice()->sourceAddress, 0x8F);
    // Once the device is back and selected again, nothing is awaited any more.
    EXPECT_FALSE(box.awaited());

    // Another device chosen while it was away: that choice stands.
    box.Rebuild(without, false);
    // Row 0 is 0x42. Choosing it while 0x8F is away replaces the awaited device, so the rebuild
    // with 0x8F back leaves 0x42 selected.
    box.setCurrentRow(0);
    box.Rebuild(all, false);
    EXPECT_EQ(box.SelectedDevice()->sourceAddress, 0x42);
}

// A right click on another row does not move the current row; a left click on the same spot does.
TEST_F(DeviceListBoxTest, TheRightButtonLeavesTheSelectionAlone) {
    Device(0x42, 0x42);
    Device(0x48, 0x48);
    Rebuild();
    box.show();
    // The clicks below go to the viewport, which must be on screen to receive them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setCurrentRow(1);
    QTest::mouseClick(box.viewport(), Qt::RightButton, {},
                      box.visualItemRect(box.item(0)).center());
    EXPECT_EQ(box.currentRow(), 1);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(box.item(0)).center());
    EXPECT_EQ(box.currentRow(), 0);
}

// Only 0x42 reports a new status, so only row 0 changes. Row 1 keeps the 0x05 every Device call
// gives.
TEST_F(DeviceListBoxTest, StatusChangesReachTheirRowsOnly) {
    Device(0x42, 0x42);
    Device(0x48, 0x48);
    Rebuild();
    DmRv(0x42, 0x45, 0x42);
    box.UpdateStatus(list->TakeStatusChanges());
    EXPECT_EQ(box.DeviceAt(0)->status, 0x45);
    EXPECT_EQ(box.DeviceAt(1)->status, 0x05);
    // Taking the status changes empties them, so a second take finds none left.
    EXPECT_TRUE(list->TakeStatusChanges().empty());
}

// Wraps a single module in a shared, const list and refers to it at index 0, the way the box's
// callers hand out ModuleRefs.
ModuleRef OnlyEntry(Module module) {
    ModuleList modules;
    modules.push_back(std::move(module));
    return {std::make_shared<const ModuleList>(std::move(modules)), 0};
}

// Fills every field the module menu shows. The paths do not exist, so no file date can be read for
// them.
Module Entry(const std::string& description) {
    Module module;
    module.kind = ModuleKindProgram;
    module.description = description;
    module.file = "tool.exe";
    module.folder = "/opt/mods";
    module.params = "-X";
    module.rvcPath = "/opt/mods/tool.RVC";
    return module;
}

// The box asks its rightClickModules callback which modules the selected device has, puts one
// action per module in the menu, and passes a chosen action to runModule through the event queue.
TEST_F(DeviceListBoxTest, RightClickOffersTheSelectedDevicesModules) {
    Device(0x42, 0x42);
    Device(0x43, 0x66);
    Rebuild();

    std::vector<Module> modules;
    modules.push_back(Entry("Inverter Setup"));
    modules.push_back(Entry("Inverter Test"));
    auto shared = std::make_shared<const ModuleList>(std::move(modules));
    std::vector<RVCDevice> askedFor;
    // Records each device the box asks about, so the test can check which device the menu was
    // built for.
    box.rightClickModules = [&](const RVCDevice& device) {
        askedFor.push_back(device);
        return std::vector<ModuleRef>{{shared, 0}, {shared, 1}};
    };
    std::vector<std::pair<std::uint16_t, ModuleRef>> requests;
    // Records every run request with its packed addresses, so the test can check that a request
    // arrives only once events are processed.
    box.runModule = [&](std::uint16_t addresses, ModuleRef module) {
        requests.emplace_back(addresses, module);
    };

    QMenu none;
    EXPECT_FALSE(box.BuildMenu(none));  // nothing selected: no menu
    EXPECT_TRUE(askedFor.empty());

    box.setCurrentRow(1);  // (0x43, 0x66)
    QMenu menu;
    ASSERT_TRUE(box.BuildMenu(menu));
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Inverter Test"));
    // The second module's action carries 9001. OnMenuCommand is given that same number below to
    // pick it.
    EXPECT_EQ(menu.actions()[1]->data().toInt(), 9001);
    EXPECT_EQ(askedFor.at(0).sourceAddress, 0x43);

    box.OnMenuCommand(9001);
    // The menu holds two entries, so this number matches none and must be ignored.
    box.OnMenuCommand(9002);        // not in the menu
    EXPECT_TRUE(requests.empty());  // posted, not called
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.size(), 1u);
    // The current address goes in the high byte and the default in the low byte: 0x43 * 256 + 0x66
    // = 0x4366.
    EXPECT_EQ(requests[0].first, 0x43 * 256 + 0x66);
    EXPECT_EQ(requests[0].second.get()->description, "Inverter Test");

    // With no modules for the device, BuildMenu reports no menu.
    box.rightClickModules = [](const RVCDevice&) { return std::vector<ModuleRef>{}; };
    QMenu empty;
    EXPECT_FALSE(box.BuildMenu(empty));
}

// Rows are added out of order and come out sorted by description.
TEST(ModuleListBox, SortedWithoutRegardToCase) {
    ModuleListBox box;
    std::vector<Module> modules;
    for (const char* name : {"beta", "Alpha", "gamma", "alpha2"}) {
        modules.push_back(Entry(name));
    }
    auto shared = std::make_shared<const ModuleList>(std::move(modules));
    for (std::size_t i = 0; i < shared->size(); ++i) {
        box.AddModule({shared, i});
    }
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.item(i)->text();
    }
    EXPECT_EQ(texts, QStringList({"Alpha", "alpha2", "beta", "gamma"}));
    box.setCurrentRow(0);
    // After sorting, row 0 still resolves to its own module entry.
    EXPECT_EQ(box.SelectedModule().get()->description, "Alpha");
}

// The menu for the selected module shows its details as lines that cannot be chosen, then a
// separator and "Run Module". A double-click runs the module through runSelected.
TEST(ModuleListBox, MenuShowsTheModuleAndRunsIt) {
    ModuleListBox box;
    box.AddModule(OnlyEntry(Entry("Inverter Setup")));
    QMenu none;
    EXPECT_FALSE(box.BuildMenu(none));

    box.setCurrentRow(0);
    QMenu menu;
    ASSERT_TRUE(box.BuildMenu(menu));
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
        // Every line except "Run Module" must be disabled.
        if (!action->isSeparator() && action->text() != QStringLiteral("Run Module")) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    // The fixture's file does not exist, so there is no file date.
    EXPECT_EQ(texts,
              QStringList({"Inverter Setup", "Filename: tool.exe", "Folder: /opt/mods",
                           "Parameters: -X", "RVC File: /opt/mods/tool.RVC", "--", "Run Module"}));
    EXPECT_TRUE(menu.actions().back()->isChecked());
    // "Run Module" carries this fixed command number rather than a number counted from its
    // position, as the device menu's actions are.
    EXPECT_EQ(menu.actions().back()->data().toInt(), 32779);

    int runs = 0;
    box.runSelected = [&] { ++runs; };
    box.show();
    DoubleClick(box, box.item(0));
    // The run is posted rather than called at once, so it arrives only when events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

}  // namespace

}  // namespace qx::hub
