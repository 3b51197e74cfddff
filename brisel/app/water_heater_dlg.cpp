/*
 * Lays out the water heater dialog at a fixed 250 x 130 dialog units and hands all behaviour to a
 * WaterHeaterCore. Four mode buttons in a two-by-two grid each send one mode value. Three stepper
 * rows pass +/- to a core member chosen by member pointer. Each Tick reads one view from
 * core_.Tick(), enables or disables the mode buttons as a group and fills the five boxes.
 */
#include "brisel/app/water_heater_dlg.h"

#include "platform/ui/dialog_units.h"

namespace qx::brisel {

WaterHeaterDlg::WaterHeaterDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Water Heater", 250), core_(context) {
    setFixedSize(platform::DluSize(250, 130));
    AddLabel("Operating Mode", 7, 13, 75);
    AddLabel("Ignition Status", 7, 33, 75);
    mode_ = AddEdit(1509, 85, 10, 60, 14);
    ignition_ = AddEdit(1510, 85, 30, 60, 14);
    mode_->setAlignment(Qt::AlignCenter);
    ignition_->setAlignment(Qt::AlignCenter);
    static const std::pair<int, const char*> kModes[] = {
        {1511, "Off"}, {1512, "Gas Only"}, {1513, "Gas + Elec"}, {1514, "Electric Only"}};
    // Maps button order to the value sent, so "Gas + Elec" sends 3 and "Electric Only" sends 2;
    // the button order is not the value order.
    static const std::uint8_t kModeValues[] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t value = kModeValues[i];
        // Two columns 48 units apart and two rows 20 apart, so i = 3 lands at x 198, y 30.
        modes_[i] = AddButton(kModes[i].first, kModes[i].second, 150 + (i % 2) * 48,
                              10 + (i / 2) * 20, 46, 14, [this, value] { core_.Mode(value); });
    }
    // Takes a const member of WaterHeaterCore, which lets the three settings share one layout; it
    // returns the box so that Tick can fill it.
    auto stepper = [this](const char* label, int y, int edit, int plus, int minus,
                          void (brisel::WaterHeaterCore::*step)(bool) const, const Byte& field) {
        AddLabel(label, 7, y + 3, 100);
        QLineEdit* box = AddEdit(edit, 110, y, 35, 14);
        WaitFor({AddButton(plus, "+", 147, y, 15, 14, [this, step] { (core_.*step)(true); }),
                 AddButton(minus, "-", 162, y, 15, 14, [this, step] { (core_.*step)(false); })},
                field);
        return box;
    };
    const ModuleState& s = context.state;
    ignitionTime_ = stepper("Ignition Time", 60, 1561, 1562, 1563,
                            &brisel::WaterHeaterCore::IgnitionTime, s.IgnitionTime);
    maxRetries_ = stepper("Max Retries", 80, 1558, 1559, 1560, &brisel::WaterHeaterCore::MaxRetries,
                          s.MaxRetries);
    pause_ = stepper("Pause Between Retries", 100, 1565, 1566, 1567,
                     &brisel::WaterHeaterCore::Pause, s.PauseBetweenRetries);
    AddButton(1, "Done", 195, 110, 50, 14, [this] { accept(); });
}

// Without an Opening override, every value on screen arrives through this tick.
void WaterHeaterDlg::Tick() {
    const auto v = core_.Tick();
    for (auto* button : modes_) {
        button->setEnabled(v.modesEnabled);
    }
    SetText(mode_, v.mode);
    SetText(ignition_, v.ignition);
    SetText(ignitionTime_, v.ignitionTime);
    SetText(maxRetries_, v.maxRetries);
    SetText(pause_, v.pause);
}

}  // namespace qx::brisel
