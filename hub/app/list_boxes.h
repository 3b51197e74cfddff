// The main window's two lists: the devices on the bus, drawn row by row
// with a coloured circle for the address and the device's power, state
// and lamps, and the modules that apply to the selected device.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "hub/bus/rvc_node.h"
#include "hub/modules/module_ref.h"

class QMenu;
class QPainter;

namespace qx::hub {

// Gives `list` tab stops every `dialogUnits`, as a list box with tab
// stops has: the text after a tab in each row starts in one column.
void SetTabStops(QListWidget* list, int dialogUnits);
// The distance between the tab stops of `list` in pixels; 0 without.
double TabStopDistance(const QListWidget* list);

// The colour of a source address: white for the hub (249); every other
// address gets its own colour.
QColor AddressColor(std::uint8_t address);

// Where the parts of a device row go. Rectangles end before their right
// and bottom edges.
struct DeviceRowGeometry {
    QRect circle;
    QRect number;
    QRect power;
    QRect state;
    QRect name;
};
DeviceRowGeometry DeviceRowLayout(const QRect& row);

// The texts and the lamp colour of a status byte.
struct DeviceRowStatus {
    const char* power;           // "On" or "Off"
    const char* state;           // "Active" or "Inactive"
    std::optional<QColor> lamp;  // red, yellow or none
};
DeviceRowStatus DeviceStatusOf(std::uint8_t status);

void DrawDeviceRow(QPainter& painter, const QRect& row, const RVCDevice& device, bool selected);

// A list box whose right button leaves the selection alone: its menu is
// about the selected row, not the row under the mouse.
class MenuListBox : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The device list box (1004). Its rows hold copies of the devices of the
// last rebuild, in the order of their default source address.
class DeviceListBox : public MenuListBox {
  public:
    static constexpr int kRowHeight = 20;
    static constexpr int kFirstModuleCommand = 9000;

    explicit DeviceListBox(QWidget* parent = nullptr);

    // Refills the rows from `devices` (devices not identified are left out
    // unless `showPhantoms`) and selects again the device that was
    // selected. A selected device that has left the list is awaited: it is
    // selected again when it comes back, unless another was selected since.
    void Rebuild(const std::vector<RVCDevice>& devices, bool showPhantoms);
    // The selected device that has left the list (default, current
    // address), while it is awaited.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> awaited() const { return awaited_; }
    // Takes the new status of changed devices and redraws only their rows.
    void UpdateStatus(const std::vector<RVCDevice>& changes);

    std::optional<RVCDevice> SelectedDevice() const;
    const RVCDevice* DeviceAt(int row) const;

    // The right-click menu: the modules offered for the selected device,
    // and the run request its commands post (current address × 256 +
    // default address, then the module).
    std::function<std::vector<ModuleRef>(const RVCDevice&)> rightClickModules;
    std::function<void(std::uint16_t addresses, ModuleRef module)> runModule;

    // Fills `menu` for the selected device; false when there is nothing
    // to offer (no menu is shown then).
    bool BuildMenu(QMenu& menu);
    // A command of that menu (9000 + the module's place in it).
    void OnMenuCommand(int command);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    std::vector<ModuleRef> menuModules_;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> awaited_;
};

// The module list box (1005), sorted by description without regard to
// case.
class ModuleListBox : public MenuListBox {
  public:
    static constexpr int kRunSelectedModule = 32779;

    explicit ModuleListBox(QWidget* parent = nullptr);

    void AddModule(const ModuleRef& module);
    ModuleRef SelectedModule() const;

    // Posted after a double-click or the menu's "Run Module".
    std::function<void()> runSelected;

    // Fills `menu` with the selected module's details and "Run Module";
    // false when no module is selected.
    bool BuildMenu(QMenu& menu);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void PostRunSelected();
};

// Inserts `item` at its place in a list kept in the order of its texts,
// compared without regard to case (equal texts keep the order of arrival).
void InsertSortedNoCase(QListWidget& list, QListWidgetItem* item);

}  // namespace qx::hub
