/*
 * Provides the clock dialog and the VIN dialog. ClockDlg shows the module's date, time, CAN
 * watchdog and time-zone handling, steps the watchdog, picks Auto or Manual, and syncs to the PC
 * clock. Its zone list reports when its popup opens and closes, so the core knows while the user
 * is choosing. VinDlg shows the current VIN and sends a typed one after VinRefusal finds no fault
 * in it. Both dialogs refresh on opening and on every tick.
 */
#include "brisel/app/clock_vin_dlg.h"

#include <ctime>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

namespace {

// The time-zone list tells the clock when it opens and closes, so that the
// refreshes leave its selection alone while the user chooses.
class ZoneList : public QComboBox {
  public:
    explicit ZoneList(brisel::ClockCore& core) : core_(core) {}
    // The core is told before the popup shows, so no refresh moves the selection while the list is
    // open.
    void showPopup() override {
        core_.ZoneListOpened();
        QComboBox::showPopup();
    }
    // The core is told only after the popup has closed.
    void hidePopup() override {
        QComboBox::hidePopup();
        core_.ZoneListClosed();
    }

  private:
    brisel::ClockCore& core_;
};

}  // namespace

ClockDlg::ClockDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "System Clock", 100), core_(context) {
    setFixedSize(platform::DluSize(227, 109));
    AddLabel("Date", 7, 18);
    AddLabel("Time", 7, 38);
    AddLabel("CAN Watchdog", 7, 63);
    AddLabel("Time Zone Handling", 7, 84);
    date_ = AddEdit(1110, 50, 14, 95, 14);
    time_ = AddEdit(1111, 50, 35, 95, 14);
    watchdog_ = AddEdit(1595, 75, 60, 40, 15);
    WaitFor({AddButton(1596, "+", 115, 60, 15, 14, [this] { core_.WatchdogUp(); }),
             AddButton(1597, "-", 130, 60, 15, 14, [this] { core_.WatchdogDown(); })},
            context.state.Flags.CanWatchdog);
    zone_ = platform::PlaceControl(this, new ZoneList(core_), 1623, 76, 83, 69, 14);
    zone_->addItems({"Auto", "Manual"});
    zone_->setCurrentIndex(-1);  // until the module says which
    QObject::connect(zone_, &QComboBox::activated, this,
                     [this](int index) { core_.ZoneSelected(index); });
    WaitFor({zone_}, context.state.Flags.TimeZoneHandling);
    AddButton(1, "Done", 170, 15, 50, 14, [this] { accept(); });
    // Sends the PC's current wall-clock second, as std::time gives it.
    AddButton(1112, "Sync to PC", 170, 35, 50, 14,
              [this] { core_.SyncToPc(qx::rvc::DateTimeFrame::AtWallSecond(std::time(nullptr))); });
}

void ClockDlg::Refresh() {
    const auto view = core_.Refresh();
    SetText(date_, view.date);
    SetText(time_, view.time);
    SetText(watchdog_, view.watchdog);
    // -1: nothing selected.
    if (view.zone && *view.zone >= -1 && *view.zone < zone_->count() &&
        zone_->currentIndex() != *view.zone) {
        zone_->setCurrentIndex(*view.zone);
    }
}

VinDlg::VinDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Vehicle Identification Number", 250) {
    setFixedSize(platform::DluSize(186, 95));
    AddLabel("Current", 15, 40);
    AddLabel("New", 15, 60);
    current_ = AddEdit(1436, 50, 35, 90, 14);
    newVin_ = AddEdit(1437, 50, 55, 90, 14, false);
    AddButton(1438, "Set", 145, 55, 30, 14, [this] { OnSet(); });
    AddButton(1, "Done", 129, 7, 50, 14, [this] { accept(); });
}

void VinDlg::Refresh() {
    // With no VIN known, the box keeps its last text.
    if (auto vin = brisel::CurrentVin(context().componentId)) {
        SetText(current_, *vin);
    }
}

// The trimmed text must pass VinRefusal, and an empty result means it is accepted. Every frame is
// then sent, in the order VinFrames gives them.
void VinDlg::OnSet() {
    if (RefusesUnheld({newVin_})) {
        return;
    }
    const std::string typed = platform::FromQString(newVin_->text().trimmed());
    if (const std::string refusal = brisel::VinRefusal(typed); !refusal.empty()) {
        ShowRefusal(refusal);
        return;
    }
    for (const auto& frame : brisel::VinFrames(typed)) {
        context().Send(frame);
    }
}

}  // namespace qx::brisel
