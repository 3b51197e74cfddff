/*
 * Provides the DC monitoring dialog and the DC disconnect dialog. DCSourceDlg shows the battery
 * voltage, the virtual charger and two battery management groups, with +/- steppers calling
 * DcSourceCore members. Every tick copies the core's Refresh view into its boxes. DisconnectDlg
 * sends Disconnect or Connect through its core and shows two lamps taken from the core's Tick on
 * every tick.
 */
#include "brisel/app/dc_dlg.h"

#include <QGroupBox>

#include "platform/ui/dialog_units.h"

namespace qx::brisel {

namespace {

// The group box is a frame parented to the dialog and is not stored. The controls are placed over
// it by coordinates, not inside it.
void AddGroup(QWidget* dialog, const char* title, int x, int y, int w, int h) {
    auto* group = new QGroupBox(title, dialog);
    group->setGeometry(platform::DluRect(x, y, w, h));
}

}  // namespace

DCSourceDlg::DCSourceDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "DC Monitoring", 100), core_(context) {
    setFixedSize(platform::DluSize(236, 196));
    using Core = brisel::DcSourceCore;
    AddGroup(this, "Virtual Charger", 7, 28, 222, 68);
    AddGroup(this, "Outback Lithium Battery Mgmt", 7, 100, 222, 50);
    AddGroup(this, "Volta Battery Management", 7, 154, 222, 34);
    AddLabel("Battery Voltage", 14, 10, 70);
    voltage_ = AddEdit(1040, 90, 7, 55, 14);
    auto* done = AddButton(1, "Done", 179, 7, 50, 14, [this] { accept(); });
    done->setDefault(true);
    // A null step makes a row with only a label and a box. The button ids and the field are then
    // unused, and field is read only when step is set.
    auto row = [this](const char* label, int y, int edit, int plus, int minus,
                      void (Core::*step)(bool) const, const Byte* field) {
        AddLabel(label, 14, y + 3, 74);
        QLineEdit* box = AddEdit(edit, 90, y, 55, 14);
        if (step != nullptr) {
            WaitFor({AddButton(plus, "+", 147, y, 15, 14, [this, step] { (core_.*step)(true); }),
                     AddButton(minus, "-", 162, y, 15, 14, [this, step] { (core_.*step)(false); })},
                    *field);
        }
        return box;
    };
    const ModuleState& s = context.state;
    // These two rows only show values and have no steppers.
    chargeVoltage_ = row("Charge Voltage", 40, 1105, 0, 0, nullptr, nullptr);
    chargingState_ = row("Charging State", 58, 1106, 0, 0, nullptr, nullptr);
    instance_ = row("Instance", 76, 1107, 1108, 1109, &Core::Instance, &s.DcSource.Instance);
    topoffPercent_ =
        row("Topoff Percent", 112, 1113, 1114, 1115, &Core::TopoffPercent, &s.TopoffPercent);
    topoffTime_ =
        row("Topoff Float Time", 130, 1116, 1117, 1118, &Core::TopoffTime, &s.TopoffFloatTime);
    modules_ = row("Number of Modules", 166, 1119, 1120, 1121, &Core::Modules, &s.VoltaModulesByte);
}

// Calling Tick after the core's Opening fills the boxes at once.
void DCSourceDlg::Opening() {
    core_.Opening();
    Tick();
}

// Every tick copies the whole view into the boxes.
void DCSourceDlg::Tick() {
    const auto v = core_.Refresh();
    SetText(voltage_, v.voltage);
    SetText(chargeVoltage_, v.chargeVoltage);
    SetText(chargingState_, v.chargingState);
    SetText(instance_, v.instance);
    SetText(topoffPercent_, v.topoffPercent);
    SetText(topoffTime_, v.topoffTime);
    SetText(modules_, v.modules);
}

DisconnectDlg::DisconnectDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "DC Disconnect", 80), core_(context) {
    setFixedSize(platform::DluSize(170, 70));
    AddLabel("Test", 7, 10, 20);
    AddButton(1044, "Disconnect", 35, 7, 60, 14, [this] { core_.Disconnect(); });
    AddButton(1598, "Connect", 35, 25, 60, 14, [this] { core_.Connect(); });
    AddLabel("Status", 105, 7, 40);
    // Lamps: they follow the relay's status and take no clicks.
    power_ = platform::PlaceControl(this, new QCheckBox("Power"), 1599, 105, 20, 58, 12);
    bypass_ = platform::PlaceControl(this, new QCheckBox("Bypass Active"), 1600, 105, 34, 58, 12);
    // Both lamps are disabled so they only follow the status.
    power_->setEnabled(false);
    bypass_->setEnabled(false);
    auto* ok = AddButton(1, "OK", 113, 50, 50, 14, [this] { accept(); });
    ok->setDefault(true);
}

// The lamps are set from the core's Tick result on every tick.
void DisconnectDlg::Tick() {
    const auto lamps = core_.Tick();
    ShowCheckState(power_, lamps.power);
    ShowCheckState(bypass_, lamps.bypass);
}

}  // namespace qx::brisel
