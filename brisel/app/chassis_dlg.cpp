/*
 * Provides two feature dialogs, each holding its own core built from the dialog context.
 * ChassisDlg shows engine RPM, road speed, the park brake and the list of bridged devices, and
 * adds or removes a device by a typed address. ChargeBridgeDlg steps the charge bridge's voltages,
 * times and SOC limits, and toggles two options. Buttons call the core, and Refresh copies the
 * core's view into the widgets. ChassisDlg refreshes only when its core's Tick returns true, while
 * ChargeBridgeDlg refreshes on every tick and after each step or toggle.
 */
#include "brisel/app/chassis_dlg.h"

#include <QLabel>

#include "brisel/core/text_format.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

ChassisDlg::ChassisDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Chassis Mobility and Bridge Settings", 100), core_(context) {
    setFixedSize(platform::DluSize(250, 150));
    AddLabel("Engine RPMs", 7, 13, 55);
    rpm_ = AddEdit(1050, 65, 10, 60, 14);
    AddLabel("Road Speed", 7, 33, 55);
    speed_ = AddEdit(1426, 65, 30, 60, 14);
    parkBrake_ = platform::PlaceControl(this, new QCheckBox("Park Brake"), 1427, 65, 50, 60, 12);
    // The park brake box only shows the module's state and takes no clicks.
    parkBrake_->setEnabled(false);

    AddLabel("Bridged Devices", 140, 5, 60);
    devices_ = platform::PlaceControl(this, new QListWidget, 1430, 140, 16, 50, 80);
    // Picking a device copies its text into the address box, but not an empty text or the
    // kNotReceived placeholder.
    QObject::connect(devices_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && text != brisel::kNotReceived) {
            address_->setText(text);
        }
    });
    AddLabel("Address", 140, 101, 50);
    address_ = AddEdit(1431, 140, 112, 30, 14, false);
    // The + and - buttons check the address box with RefusesUnheld first, then hand the typed text
    // to the core and show any refusal it returns.
    AddButton(1432, "+", 172, 112, 15, 14, [this] {
        if (!RefusesUnheld({address_})) {
            ShowRefusal(core_.Add(platform::FromQString(address_->text())));
        }
    });
    AddButton(1433, "-", 187, 112, 15, 14, [this] {
        if (!RefusesUnheld({address_})) {
            ShowRefusal(core_.Remove(platform::FromQString(address_->text())));
        }
    });
    AddButton(1476, "Clear All", 195, 16, 50, 14, [this] { core_.ClearAll(); });
    AddButton(1434, "Update", 195, 34, 50, 14, [this] { core_.Update(); });
    AddButton(1, "Done", 195, 131, 50, 14, [this] { accept(); });
}

void ChassisDlg::Tick() {
    if (core_.Tick()) {
        Refresh();
    }
}

void ChassisDlg::Refresh() {
    const auto v = core_.Refresh();
    // The lists match only if the counts are equal and every item's text is equal. The loop stops
    // at the first difference.
    bool same = devices_->count() == static_cast<int>(v.devices.size());
    for (int i = 0; same && i < devices_->count(); ++i) {
        same = devices_->item(i)->text() == platform::ToQString(v.devices[i]);
    }
    // An unchanged list is left alone, so the user's selection in it stays.
    if (!same) {
        // Typed addresses stay: the list's own change does not copy.
        const QSignalBlocker quiet(devices_);
        devices_->clear();
        for (const auto& device : v.devices) {
            devices_->addItem(platform::ToQString(device));
        }
    }
    ShowCheckState(parkBrake_, v.parkBrake);
    SetText(rpm_, v.rpm);
    SetText(speed_, v.speed);
}

ChargeBridgeDlg::ChargeBridgeDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Chassis Charge Bridge", 100), core_(context) {
    setFixedSize(platform::DluSize(300, 230));
    using Core = brisel::ChargeBridgeCore;
    const ModuleState& s = context.state;
    // Each stepper returns its edit box. Both buttons are handed to WaitFor with the same ready
    // predicate.
    auto stepper = [this](const char* label, int y, int edit, int plus, int minus,
                          void (Core::*step)(bool) const, std::function<bool()> ready) {
        AddLabel(label, 7, y + 3, 120);
        QLineEdit* box = AddEdit(edit, 130, y, 45, 14);
        // A stepped value shows at once, before the module's answer.
        WaitFor(AddButton(plus, "+", 177, y, 15, 14,
                          [this, step] {
                              (core_.*step)(true);
                              Refresh();
                          }),
                ready);
        WaitFor(AddButton(minus, "-", 192, y, 15, 14,
                          [this, step] {
                              (core_.*step)(false);
                              Refresh();
                          }),
                ready);
        return box;
    };
    // The charge voltages step within each other.
    minCharge_ = stepper("Min Charge Voltage", 10, 1483, 1484, 1485, &Core::MinChargeVoltage,
                         Answered(s.BridgeMinChargeVoltage, s.BridgeMaxChargeVoltage));
    // Like the minimum stepper, this waits until both the minimum and the maximum charge voltage
    // are answered.
    maxCharge_ = stepper("Max Charge Voltage", 28, 1486, 1487, 1488, &Core::MaxChargeVoltage,
                         Answered(s.BridgeMinChargeVoltage, s.BridgeMaxChargeVoltage));
    minChassis_ = stepper("Min Chassis Voltage", 46, 1495, 1496, 1497, &Core::MinChassisVoltage,
                          Answered(s.BridgeMinChassisVoltage));
    chargeTime_ = stepper("Charge Time", 64, 1492, 1493, 1494, &Core::ChargeTime,
                          Answered(s.BridgeChargeTime));
    minRpm_ = stepper("Min RPMs", 88, 1498, 1499, 1500, &Core::MinRpm, Answered(s.BridgeMinRpm));
    minAlternator_ = stepper("Min Alternator Voltage to Start", 106, 1506, 1507, 1508,
                             &Core::MinAlternatorVoltage, Answered(s.BridgeMinAlternatorVoltage));
    cutoff_ = stepper("Cutoff if Voltage Falls Below", 124, 1515, 1516, 1517, &Core::Cutoff,
                      Answered(s.BridgeCutoffVoltage));
    socTrigger_ = stepper("House SOC Trigger (Li Systems)", 142, 1519, 1520, 1521,
                          &Core::SocTrigger, Answered(s.BridgeHouseSocTrigger));
    minHouseSoc_ = stepper("Minimum House SOC", 166, 1522, 1523, 1524, &Core::MinHouseSoc,
                           Answered(s.BridgeMinHouseSoc));
    AddLabel("Status", 7, 193, 120);
    status_ = AddEdit(1024, 130, 190, 45, 14);

    // The boxes show the module's value; a click asks it for the other.
    feedback_ =
        platform::PlaceControl(this, new QCheckBox("Feedback (Input 11)"), 1601, 215, 10, 70, 12);
    // Qt flips the box itself on a click. Refresh then sets it back to the module's value through
    // ShowCheckState until the module answers.
    QObject::connect(feedback_, &QCheckBox::clicked, this, [this] {
        core_.ToggleFeedback();
        Refresh();
    });
    ignoreCharger_ =
        platform::PlaceControl(this, new QCheckBox("Ignore Charger Status"), 1602, 215, 26, 80, 12);
    QObject::connect(ignoreCharger_, &QCheckBox::clicked, this, [this] {
        core_.ToggleIgnoreChargerStatus();
        Refresh();
    });
    WaitFor({feedback_}, s.Flags.FeedbackInput11);
    WaitFor({ignoreCharger_}, s.BridgeIgnoreChargerStatus);
    AddButton(1564, "Reset to Default Values", 215, 46, 80, 14,
              [this] { core_.ResetToDefaults(); });
    AddButton(1, "OK", 245, 210, 50, 14, [this] { accept(); });
}

// The core is opened first, then one Refresh fills the boxes at once rather than waiting for the
// first tick.
void ChargeBridgeDlg::Opening() {
    core_.Open();
    Refresh();
}

// Unlike ChassisDlg, this refreshes on every tick, whatever the core's Tick reports.
void ChargeBridgeDlg::Tick() {
    core_.Tick();
    Refresh();
}

void ChargeBridgeDlg::Refresh() {
    const auto v = core_.Refresh();
    SetText(minCharge_, v.minCharge);
    SetText(maxCharge_, v.maxCharge);
    SetText(minChassis_, v.minChassis);
    SetText(chargeTime_, v.chargeTime);
    SetText(minRpm_, v.minRpm);
    SetText(minAlternator_, v.minAlternator);
    SetText(cutoff_, v.cutoff);
    SetText(socTrigger_, v.socTrigger);
    SetText(status_, v.status);
    ShowCheckState(feedback_, v.feedback);
    SetText(minHouseSoc_, v.minHouseSoc);
    ShowCheckState(ignoreCharger_, v.ignoreChargerStatus);
}

}  // namespace qx::brisel
