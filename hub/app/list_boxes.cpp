/*
 * Draws and drives the hub's list boxes. DeviceListBox holds one DeviceItem per device row and
 * paints each row through DeviceRowDelegate. That delegate lays the row out in columns with
 * DeviceRowLayout, decodes the status byte with DeviceStatusOf and colours the address circle with
 * AddressColor. ModuleListBox keeps ModuleItems sorted by description, regardless of case. Both
 * swallow right presses and show their own context menus. Both post runs through their callbacks,
 * queued to the event loop, instead of calling them at once. SetTabStops gives any list a delegate
 * that honours tab stops.
 */
#include "hub/app/list_boxes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <tuple>

#include "hub/core/hub_scheduler.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "rvc/j1939.h"
#include "rvc/naming.h"

namespace qx::hub {

// The hub's address is drawn white. For any other address, m = address × 145 mod 256 sets the
// colour: bits 7–6 scale red by 77, bits 5–3 scale green by 33, and bits 2–0 scale blue by 35.
// These use all eight bits, so each address gets its own colour. For address 1, m = 145 = 10 010
// 001, which gives red 154, green 66 and blue 35.
QColor AddressColor(std::uint8_t address) {
    if (address == j1939::kHubAddress) {
        return QColor(255, 255, 255);
    }
    // 145 is odd, so every address lands on its own m.
    const unsigned m = (address * 145u) % 256u;
    return QColor(static_cast<int>(((m >> 6) & 3) * 77), static_cast<int>(((m >> 3) & 7) * 33),
                  static_cast<int>((m & 7) * 35));
}

namespace {

// A rectangle from its edges, the right and bottom ones outside it.
QRect Edges(int left, int top, int right, int bottom) {
    // For example, Edges(10, 0, 30, 16) is 20 wide and 16 high, so it covers x 10 to 29.
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

class DeviceItem final : public QListWidgetItem {
  public:
    // Each row keeps its own copy of the device, which UpdateStatus changes in place.
    explicit DeviceItem(const RVCDevice& d) : device(d) {}
    RVCDevice device;
};

class ModuleItem final : public QListWidgetItem {
  public:
    ModuleItem(const QString& text, ModuleRef m) : QListWidgetItem(text), module(std::move(m)) {}
    ModuleRef module;
};

// A row's text drawn with tab stops; the rest of the row (selection,
// focus) as the style draws it.
class TabStopDelegate final : public QStyledItemDelegate {
  public:
    TabStopDelegate(QObject* parent, double distance)
        : QStyledItemDelegate(parent), distance_(distance) {}

    double distance() const { return distance_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws the row with its text emptied, which gives the background, selection and
        // focus. The text is then drawn into the style's text rectangle with tab stops at
        // multiples of distance_.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        const QWidget* widget = item.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setTabStopDistance(distance_);
        layout.setWrapMode(QTextOption::NoWrap);
        // Saving and restoring the painter keeps this row's font and pen from reaching the next
        // row.
        painter->save();
        painter->setFont(item.font);
        // The pen follows the selection state, so selected text stays readable on the highlight.
        painter->setPen(item.palette.color((item.state & QStyle::State_Selected) != 0
                                               ? QPalette::HighlightedText
                                               : QPalette::Text));
        painter->drawText(QRectF(area), text, layout);
        painter->restore();
    }

  private:
    double distance_;
};

class DeviceRowDelegate final : public QStyledItemDelegate {
  public:
    explicit DeviceRowDelegate(DeviceListBox& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A row whose item is not a DeviceItem is left unpainted.
        if (const RVCDevice* device = list_.DeviceAt(index.row())) {
            DrawDeviceRow(*painter, option.rect, *device,
                          (option.state & QStyle::State_Selected) != 0);
        }
    }
    // Every row is kRowHeight high. The constructor's uniform item sizes let the view rely on this
    // single height.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(0, DeviceListBox::kRowHeight);
    }

  private:
    DeviceListBox& list_;
};

}  // namespace

// Splits the row into tenths e of its width: the circle in the first, the number in the second,
// power in the third, and state across the fourth and fifth. The name runs from a quarter tenth
// further on to the right edge. For a 200 × 16 row at 0,0, e = 20 and the circle box is trimmed by
// (20−16)/2 = 2 a side to x 2..17. Number is 20..39, power 40..59, state 60..99 and name 105..199.
DeviceRowGeometry DeviceRowLayout(const QRect& row) {
    const int left = row.left();
    const int top = row.top();
    const int right = row.left() + row.width();
    const int bottom = row.top() + row.height();
    const int h = row.height();
    const int e = row.width() / 10;

    DeviceRowGeometry geometry;
    // The circle's box made square, centred in the first column.
    QRect circle = Edges(left, top, left + e, bottom);
    // The halving is integer division, so an odd difference leaves the box one pixel longer on its
    // long side.
    if (h > e) {
        const int d = (h - e) / 2;
        circle = Edges(left, top + d, left + e, bottom - d);
    } else {
        const int d = (e - h) / 2;
        circle = Edges(left + d, top, left + e - d, bottom);
    }
    geometry.circle = circle;
    geometry.number = Edges(left + e, top, left + 2 * e, bottom);
    geometry.power = Edges(left + 2 * e, top, left + 3 * e, bottom);
    geometry.state = Edges(left + 3 * e, top, left + 5 * e, bottom);
    geometry.name = Edges(left + 5 * e + e / 4, top, right, bottom);
    return geometry;
}

// Reads fields of the status byte. Bits 0–1 equal to 1 mean On and bits 2–3 equal to 4 mean
// Active; anything else is Off or Inactive. Bits 6–7 equal to 0x40 give a red lamp, which wins
// over bits 4–5 equal to 0x10 giving yellow. Otherwise there is no lamp. For 0x45: 0x45 & 3 = 1 is
// On, & 0x0C = 4 is Active, & 0xC0 = 0x40 is red.
DeviceRowStatus DeviceStatusOf(std::uint8_t status) {
    DeviceRowStatus row;
    row.power = (status & 0x03) == 1 ? "On" : "Off";
    row.state = (status & 0x0C) == 4 ? "Active" : "Inactive";
    if ((status & 0xC0) == 0x40) {
        row.lamp = QColor(255, 0, 0);
    } else if ((status & 0x30) == 0x10) {
        row.lamp = QColor(255, 255, 0);
    }
    return row;
}

void DrawDeviceRow(QPainter& painter, const QRect& row, const RVCDevice& device, bool selected) {
    painter.save();
    painter.fillRect(row, selected ? QColor(191, 191, 191) : QColor(255, 255, 255));
    const DeviceRowGeometry geometry = DeviceRowLayout(row);
    const DeviceRowStatus status = DeviceStatusOf(device.status);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(AddressColor(device.sourceAddress));
    // Insetting by half a pixel keeps the antialiased 1-pixel outline inside the circle's box.
    painter.drawEllipse(QRectF(geometry.circle).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    // The number and the type name come from defaultSourceAddress. The circle's colour comes from
    // sourceAddress.
    painter.drawText(geometry.number, Qt::AlignLeft | Qt::AlignTop,
                     QString::number(device.defaultSourceAddress));
    painter.drawText(geometry.power, Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromLatin1(status.power));
    if (status.lamp) {
        // The lamp is filled before the state text is drawn, so the text stays on top of it.
        painter.fillRect(geometry.state, *status.lamp);
    }
    painter.drawText(geometry.state, Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromLatin1(status.state));
    painter.drawText(geometry.name, Qt::AlignLeft | Qt::AlignTop,
                     platform::ToQString(rvc::DeviceTypeName(device.defaultSourceAddress)));
    if (selected) {
        painter.drawRect(row.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

// Right presses are swallowed, so a right-click leaves the selection unchanged. The context menu
// then acts on the row that was already selected.
void MenuListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

// ---- DeviceListBox ----

DeviceListBox::DeviceListBox(QWidget* parent) : MenuListBox(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new DeviceRowDelegate(*this));
}

// Keeps the choice across rebuilds by the pair of default and current addresses. If that device is
// not among the new rows, the pair is kept in awaited_ and selected again when a later rebuild
// brings it back. A pair with a zero address is not kept, and a new selection replaces the awaited
// one.
void DeviceListBox::Rebuild(const std::vector<RVCDevice>& devices, bool showPhantoms) {
    std::uint8_t keptDefault = 0;
    std::uint8_t keptCurrent = 0;
    if (const auto selected = SelectedDevice()) {
        keptDefault = selected->defaultSourceAddress;
        keptCurrent = selected->sourceAddress;
    } else if (awaited_) {
        // A device that dropped out for a while (a node that rebooted, a
        // loose plug) is the technician's choice still.
        std::tie(keptDefault, keptCurrent) = *awaited_;
    }
    const std::vector<RVCDevice> rows = DeviceRows(devices, showPhantoms);
    const std::optional<std::size_t> reselect = ReselectRow(rows, keptDefault, keptCurrent);
    awaited_.reset();
    if (!reselect && keptDefault != 0 && keptCurrent != 0) {
        awaited_ = {keptDefault, keptCurrent};
    }
    // Signals stay blocked through the clear, the refill and the reselection. Listeners therefore
    // see no selection change caused by the rebuild itself.
    const QSignalBlocker quiet(this);
    clear();
    for (const RVCDevice& device : rows) {
        addItem(new DeviceItem(device));
    }
    if (reselect) {
        setCurrentRow(static_cast<int>(*reselect));
    }
}

// Only the status of a row whose current and default addresses both match a change is updated, and
// only those rows are repainted. Rows are never added or removed here.
void DeviceListBox::UpdateStatus(const std::vector<RVCDevice>& changes) {
    for (int row = 0; row < count(); ++row) {
        auto* item = static_cast<DeviceItem*>(this->item(row));
        for (const RVCDevice& change : changes) {
            if (change.sourceAddress == item->device.sourceAddress &&
                change.defaultSourceAddress == item->device.defaultSourceAddress) {
                item->device.status = change.status;
                viewport()->update(visualItemRect(item));
            }
        }
    }
}

// Gives null for a row out of range or one that is not a DeviceItem.
const RVCDevice* DeviceListBox::DeviceAt(int row) const {
    const auto* item = dynamic_cast<const DeviceItem*>(this->item(row));
    return item ? &item->device : nullptr;
}

std::optional<RVCDevice> DeviceListBox::SelectedDevice() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const auto* item = dynamic_cast<const DeviceItem*>(selected.front());
    if (item == nullptr) {
        return std::nullopt;
    }
    return item->device;
}

// Asks rightClickModules for the modules offered for the selected device. It keeps them in
// menuModules_, so OnMenuCommand can find the chosen one from its data, kFirstModuleCommand +
// index. It returns false, and no menu is shown, when nothing is selected or nothing is offered.
bool DeviceListBox::BuildMenu(QMenu& menu) {
    const std::optional<RVCDevice> device = SelectedDevice();
    if (!device) {
        return false;
    }
    menuModules_.clear();
    if (rightClickModules) {
        menuModules_ = rightClickModules(*device);
    }
    for (std::size_t i = 0; i < menuModules_.size(); ++i) {
        QAction* action = menu.addAction(platform::ToQString(menuModules_[i].get()->description));
        action->setData(kFirstModuleCommand + static_cast<int>(i));
    }
    return !menuModules_.empty();
}

void DeviceListBox::OnMenuCommand(int command) {
    const int index = command - kFirstModuleCommand;
    if (index < 0 || static_cast<std::size_t>(index) >= menuModules_.size()) {
        return;
    }
    const std::optional<RVCDevice> device = SelectedDevice();
    if (!device || !runModule) {
        return;
    }
    const auto addresses =
        static_cast<std::uint16_t>(device->sourceAddress * 256 + device->defaultSourceAddress);
    // The callback and the module are copied into the lambda. The queued run therefore happens
    // after the menu closes and does not depend on menuModules_, which the next menu refills.
    QMetaObject::invokeMethod(
        this,
        [run = runModule, addresses, module = menuModules_[static_cast<std::size_t>(index)]] {
            run(addresses, module);
        },
        Qt::QueuedConnection);
}

void DeviceListBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    if (!BuildMenu(menu)) {
        return;
    }
    // exec gives null when the menu closes without a choice.
    if (QAction* chosen = menu.exec(event->globalPos())) {
        OnMenuCommand(chosen->data().toInt());
    }
}

// ---- ModuleListBox ----

void InsertSortedNoCase(QListWidget& list, QListWidgetItem* item) {
    // Moves past every row whose text is not after the new text, ignoring case. An equal name
    // therefore goes after its matches, and equal names keep the order they were inserted in.
    // Inserting "beta" into "Alpha", "Gamma" stops at Gamma, so row 1.
    int row = 0;
    while (row < list.count() &&
           list.item(row)->text().compare(item->text(), Qt::CaseInsensitive) <= 0) {
        ++row;
    }
    list.insertItem(row, item);
}

ModuleListBox::ModuleListBox(QWidget* parent) : MenuListBox(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { PostRunSelected(); });
}

void ModuleListBox::AddModule(const ModuleRef& module) {
    InsertSortedNoCase(*this,
                       new ModuleItem(platform::ToQString(module.get()->description), module));
}

ModuleRef ModuleListBox::SelectedModule() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return {};
    }
    // Gives an empty ModuleRef when the item is not a ModuleItem.
    const auto* item = dynamic_cast<const ModuleItem*>(selected.front());
    return item ? item->module : ModuleRef{};
}

bool ModuleListBox::BuildMenu(QMenu& menu) {
    const ModuleRef selected = SelectedModule();
    const Module* module = selected.get();
    if (module == nullptr) {
        return false;
    }
    // Detail lines are disabled actions: they show the module's facts but cannot be chosen.
    auto detail = [&](const std::string& text) {
        menu.addAction(platform::ToQString(text))->setEnabled(false);
    };
    detail(module->description);
    detail("Filename: " + module->file);
    detail("Folder: " + module->folder);
    detail("Parameters: " + module->params);
    detail("RVC File: " + module->rvcPath);
    const std::string date = module->GetFileDateText();
    // The date line is left out when the module gives no date text.
    if (!date.empty()) {
        detail("File Date: " + date);
    }
    menu.addSeparator();
    QAction* run = menu.addAction(QStringLiteral("Run Module"));
    run->setCheckable(true);
    run->setChecked(true);
    // contextMenuEvent runs the module only when the chosen action carries this value.
    run->setData(kRunSelectedModule);
    return true;
}

void ModuleListBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    if (!BuildMenu(menu)) {
        return;
    }
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen != nullptr && chosen->data().toInt() == kRunSelectedModule) {
        PostRunSelected();
    }
}

void ModuleListBox::PostRunSelected() {
    if (runSelected) {
        // Runs later from the event loop, after the menu or double-click handling has returned.
        // Nothing happens without a runSelected callback.
        QMetaObject::invokeMethod(
            this, [run = runSelected] { run(); }, Qt::QueuedConnection);
    }
}

void SetTabStops(QListWidget* list, int dialogUnits) {
    // The delegate is parented to the list, so it is deleted with the list. It replaces whatever
    // delegate the list had.
    list->setItemDelegate(new TabStopDelegate(list, platform::Dlu(dialogUnits)));
}

// Gives 0 when the list's delegate was not set by SetTabStops.
double TabStopDistance(const QListWidget* list) {
    const auto* delegate = dynamic_cast<const TabStopDelegate*>(list->itemDelegate());
    return delegate != nullptr ? delegate->distance() : 0.0;
}

}  // namespace qx::hub
