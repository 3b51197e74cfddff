/*
 * Builds the autofill dialog out of status boxes, pump configuration steppers, typed settings,
 * four option boxes, the external autofill controls and a column of command buttons, all placed in
 * dialog units. Every click is forwarded to core_, and the dialog keeps only widget pointers.
 * Opening opens the core, then enables the pump 2 buttons and loads the settings. Each Tick asks
 * the core whether the status needs a redraw or the settings need a reload. RefreshStatus also
 * records external_, which the external steppers' predicate reads, and Typed reads the setting
 * boxes back in AutofillBox order.
 */
#include "brisel/app/autofill_dlg.h"

#include <algorithm>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

AutofillDlg::AutofillDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "AutoFill Configuration", 200), core_(context) {
    // The dialog's size is fixed at 475 by 275 dialog units, and every control below is placed by
    // hand inside that area.
    setFixedSize(platform::DluSize(475, 275));
    // Each row is a label with an edit box to its right. The label sits 3 units lower so its text
    // lines up with the 14-high box. With x=7 and labelWidth=75, the box starts at 85 and ends at
    // 140.
    auto row = [this](const char* label, int x, int y, int id, int labelWidth, int w) {
        AddLabel(label, x, y + 3, labelWidth);
        return AddEdit(id, x + labelWidth + 3, y, w, 14);
    };
    // Status.
    pump_ = row("Pump Status", 7, 10, 1054, 75, 55);
    fill_ = row("Fill Status", 7, 28, 1056, 75, 55);
    valve_ = row("Valve Status", 7, 46, 1057, 75, 55);
    pump2_ = row("Pump 2 Status", 7, 64, 1055, 75, 55);
    lastFillOp_ = row("Last Fill Op", 7, 82, 1569, 75, 55);
    pressure_ = row("Water Pressure", 7, 100, 1304, 75, 55);
    auto* note = platform::PlaceControl(
        this, new QLabel("Must be Enabled and at least one Tank set to zero size."), 0, 7, 116, 180,
        20);
    note->setWordWrap(true);
    hookupDetection_ = row("Hookup Detection", 7, 138, 1489, 75, 55);
    const ModuleState& s = context.state;
    // The Change button sits at x=143, just past the hookup detection box, on the same row. It is
    // handed to WaitFor with the module's HookupDetection flag.
    WaitFor({AddButton(1491, "Change", 143, 138, 40, 14, [this] { core_.HookupDetection(); })},
            s.Flags.HookupDetection);
    hookupDetected_ = row("Hookup Detected", 7, 156, 1490, 75, 55);

    // Pump configuration.
    using Core = brisel::AutofillCore;
    // Both buttons call the same core member, with true for + and false for -. They sit at 153 and
    // 168, right of a 65-wide label and a 75-wide box ending at 150, and are handed to WaitFor
    // with the field they step.
    auto steppers = [this](int y, int plus, int minus, void (Core::*step)(bool),
                           const Byte& field) {
        WaitFor({AddButton(plus, "+", 153, y, 15, 14, [this, step] { (core_.*step)(true); }),
                 AddButton(minus, "-", 168, y, 15, 14, [this, step] { (core_.*step)(false); })},
                field);
    };
    // One 40-wide button that calls a core member taking no argument. Like the steppers, it is
    // given a field for WaitFor.
    auto change = [this](int y, int id, void (Core::*action)(), const Byte& field) {
        WaitFor({AddButton(id, "Change", 153, y, 40, 14, [this, action] { (core_.*action)(); })},
                field);
    };
    pumpType_ = row("Pump Type", 7, 180, 1580, 65, 75);
    steppers(180, 1581, 1582, &Core::PumpType, s.PumpType);
    rvcInstance_ = row("RV-C Instance", 7, 198, 1583, 65, 75);
    steppers(198, 1584, 1585, &Core::RvcInstance, s.PumpRvcInstance);
    inputType_ = row("Pump Input Type", 7, 216, 1477, 65, 75);
    change(216, 1479, &Core::PumpInputType, s.PumpInputType);
    relayType_ = row("Pump Relay Type", 7, 234, 1478, 65, 75);
    change(234, 1480, &Core::PumpRelayType, s.PumpRelayType);
    bypass_ = row("Bypass Detection", 7, 252, 1481, 65, 75);
    change(252, 1482, &Core::BypassDetection, s.BypassDetection);

    // Settings, typed.
    using Box = brisel::AutofillBox;
    // The box is stored at its AutofillBox value, so LoadSettings and Typed index settings_ in the
    // same order. Its unit label goes 31 units right (28 wide plus 3). For example, the minutes
    // box at 273 has its "M" at 304, and the seconds box at 315.
    auto setting = [this](Box box, int id, int x, int y, const char* unit) {
        auto* edit = AddEdit(id, x, y, 28, 14, false);
        AddLabel(unit, x + 31, y + 3);
        settings_[static_cast<int>(box)] = edit;
    };
    AddLabel("Cutoff Level", 200, 13, 70);
    setting(Box::CutoffLevel, 1058, 273, 10, "Pct");
    AddLabel("Run After", 200, 31, 70);
    setting(Box::RunAfterMinutes, 1062, 273, 28, "M");
    setting(Box::RunAfterSeconds, 1059, 315, 28, "S");
    AddLabel("Timeout", 200, 49, 70);
    setting(Box::Timeout, 1060, 273, 46, "Minutes");
    AddLabel("AutoTrigger Level", 200, 67, 70);
    setting(Box::AutoTrigger, 1454, 273, 64, "Pct");
    auto* trigger = platform::PlaceControl(
        this, new QLabel("(Set AutoTrigger to Zero to Disable Automatic Triggering)"), 0, 200, 81,
        200, 18);
    trigger->setWordWrap(true);
    // std::none_of stops at the first box that RefusesUnheld refuses, so later boxes are not
    // checked. Settings are sent only when no box refuses, and the core's reply goes to
    // ShowRefusal.
    AddButton(1061, "Send New Settings", 200, 100, 80, 14, [this] {
        if (std::none_of(settings_.begin(), settings_.end(),
                         [this](const QLineEdit* box) { return RefusesUnheld({box}); })) {
            ShowRefusal(core_.SendSettings(Typed()));
        }
    });
    AddButton(1053, "Refresh Data", 285, 100, 70, 14, [this] { LoadSettings(); });

    // The array order must match AutofillOption, because i is cast to the option. options_[i], the
    // WaitFor calls below and v.options[i] in RefreshStatus all use the same order.
    static const std::pair<int, const char*> kOptions[] = {
        {1452, "Cancel if Pump Started"},
        {1453, "Disable if Pump Bypass Detected"},
        {1568, "Do Not Turn Off Water Pump When Filling"},
        {1571, "Check Pressure When Filling"},
    };
    for (int i = 0; i < 4; ++i) {
        // The boxes are 13 units apart, at y = 121, 134, 147 and 160.
        auto* box = platform::PlaceControl(this, new QCheckBox(kOptions[i].second),
                                           kOptions[i].first, 200, 121 + i * 13, 200, 12);
        const auto option = static_cast<brisel::AutofillOption>(i);
        // The clicked signal fires only for a user click, not for setChecked, so the revert below
        // does not loop back here.
        QObject::connect(box, &QCheckBox::clicked, this, [this, box, option](bool checked) {
            if (!core_.SetOption(option, checked)) {
                box->setChecked(!checked);  // the module's value is not known yet
            }
        });
        options_[i] = box;
    }
    WaitFor({options_[0]}, s.CancelIfPumpStarted);
    WaitFor({options_[1]}, s.DisableIfBypassDetected);
    WaitFor({options_[2]}, s.KeepPumpOnWhenFilling);
    WaitFor({options_[3]}, s.CheckPressureWhenFilling);
    // With a 100-wide label at x=200, the box spans 303 to 343, and its steppers follow at 346 and
    // 361.
    threshold_ = row("Black Full Signal Threshold", 200, 177, 1587, 100, 40);
    WaitFor({AddButton(1588, "+", 346, 177, 15, 14, [this] { core_.Threshold(true); }),
             AddButton(1589, "-", 361, 177, 15, 14, [this] { core_.Threshold(false); })},
            s.BlackFullThreshold);

    // External autofill.
    AddLabel("Autofill Implementation", 200, 201, 90);
    implementation_ = platform::PlaceControl(this, new QComboBox, 1623, 293, 198, 85, 14);
    implementation_->addItems({"Internal", "External: DC Load"});
    implementation_->setCurrentIndex(-1);  // until the module says which
    // The activated signal comes only from a user choice. The chosen index goes to the core, then
    // focus moves to Done.
    QObject::connect(implementation_, &QComboBox::activated, this, [this](int index) {
        core_.Implementation(index);
        done_->setFocus();
    });
    WaitFor({implementation_}, s.AutofillImplementation);
    externalLabel_ = platform::PlaceControl(this, new QLabel("External Autofill Instance"), 1620,
                                            200, 219, 90, 10);
    externalInstance_ = AddEdit(1590, 293, 216, 40, 14);
    // These steppers are not tied to a field. They are tied to the predicate below, which
    // RefreshStatus feeds through external_.
    externalSteps_[0] =
        AddButton(1591, "+", 336, 216, 15, 14, [this] { core_.ExternalInstance(true); });
    externalSteps_[1] =
        AddButton(1592, "-", 351, 216, 15, 14, [this] { core_.ExternalInstance(false); });
    for (auto* button : externalSteps_) {
        // Only while the autofill is external, as the module last said.
        WaitFor(button, [this, &s] { return external_ && s.ExternalAutofillInstance.answered(); });
    }

    // Commands.
    using C = brisel::AutofillCommand;
    // Done comes first and is the default button; the command buttons stack beneath it.
    done_ = AddButton(1, "Done", 410, 10, 58, 14, [this] { accept(); });
    done_->setDefault(true);
    // Commands are listed in pairs. Each button is 18 units below the last, from y=34 down to
    // y=160 for the eighth.
    static const std::tuple<int, const char*, C> kCommands[] = {
        {1078, "Start Pump", C::StartPump},    {1079, "Stop Pump", C::StopPump},
        {1063, "Start Fill", C::StartFill},    {1064, "Cancel Fill", C::CancelFill},
        {1066, "Open Valve", C::OpenValve},    {1065, "Close Valve", C::CloseValve},
        {1070, "Start Pump 2", C::StartPump2}, {1071, "Stop Pump 2", C::StopPump2},
    };
    int y = 34;
    for (const auto& [id, text, command] : kCommands) {
        // The command is copied into an init-capture, because a C++17 lambda cannot capture a
        // structured binding directly.
        auto* button = AddButton(id, text, 410, y, 58, 14, [this, c = command] { core_.Send(c); });
        // Slot 0 holds Start Pump 2 and slot 1 holds Stop Pump 2. Opening and RefreshStatus enable
        // or disable both together.
        if (command == C::StartPump2 || command == C::StopPump2) {
            pump2Buttons_[command == C::StartPump2 ? 0 : 1] = button;
        }
        y += 18;
    }
}

// The core is opened before pump2Enabled is read and before SettingsView fills the setting boxes.
void AutofillDlg::Opening() {
    core_.Open();
    for (auto* button : pump2Buttons_) {
        button->setEnabled(core_.pump2Enabled());
    }
    LoadSettings();
}

// The two flags are independent, so one tick may redraw the status, reload the settings, do both
// or do neither.
void AutofillDlg::Tick() {
    const auto step = core_.Tick();
    if (step.redrawStatus) {
        RefreshStatus();
    }
    if (step.loadSettings) {
        LoadSettings();
    }
}

// Every setting box is overwritten, including text the user typed but has not sent.
void AutofillDlg::LoadSettings() {
    const auto settings = core_.SettingsView();
    for (int i = 0; i < brisel::kAutofillBoxCount; ++i) {
        SetText(settings_[i], settings[i]);
    }
}

// Copies the core's Redraw view into every status and configuration box, then updates the check
// boxes, the implementation list, the external controls and the pump 2 buttons.
void AutofillDlg::RefreshStatus() {
    const auto v = core_.Redraw();
    SetText(pump_, v.pump);
    SetText(fill_, v.fill);
    SetText(valve_, v.valve);
    SetText(pump2_, v.pump2Status);
    SetText(lastFillOp_, v.lastFillOp);
    SetText(pressure_, v.pressure);
    SetText(hookupDetection_, v.hookupDetection);
    SetText(hookupDetected_, v.hookupDetected);
    SetText(threshold_, v.threshold);
    for (int i = 0; i < 4; ++i) {
        ShowCheckState(options_[i], v.options[i]);
    }
    SetText(pumpType_, v.pumpType);
    SetText(rvcInstance_, v.rvcInstance);
    SetText(inputType_, v.inputType);
    SetText(relayType_, v.relayType);
    SetText(bypass_, v.bypass);
    // The list changes only when the view carries an index. With the two entries, index 2 gives -1
    // and clears the selection.
    if (v.selectImplementation) {
        // Outside the list's two entries nothing is selected.
        const int index = *v.selectImplementation;
        implementation_->setCurrentIndex(index < implementation_->count() ? index : -1);
    }
    externalLabel_->setEnabled(v.external);
    externalInstance_->setEnabled(v.external);
    // Read by the external steppers' predicate in the constructor.
    external_ = v.external;
    // With no instance in the view, the box keeps the text it last showed.
    if (v.externalInstance) {
        SetText(externalInstance_, *v.externalInstance);
    }
    for (auto* button : pump2Buttons_) {
        button->setEnabled(v.pump2);
    }
}

// Reads each setting box's text in AutofillBox order through FromQString, which gives the Settings
// passed to SendSettings.
brisel::AutofillCore::Settings AutofillDlg::Typed() const {
    brisel::AutofillCore::Settings typed;
    for (int i = 0; i < brisel::kAutofillBoxCount; ++i) {
        typed[i] = platform::FromQString(settings_[i]->text());
    }
    return typed;
}

}  // namespace qx::brisel
