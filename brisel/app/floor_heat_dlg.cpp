/*
 * Lays out the floor heat window at fixed dialog-unit positions. There are two zone columns of
 * read-only edits with set point and dwell steppers and five zone commands, a schedule column of
 * four periods with begin and setting steppers and Disable buttons, the ADC count, and the dual
 * sensor check box. Every button hands its press to the FloorHeatCore. Opening and each tick take
 * a View from the core; Show copies it into the edits, stores it as shown_ and applies the gates.
 * The steppers are registered with WaitFor against shown_, and a dual sensor switch that leaves
 * the core busy has its reset serviced on a 25 ms timer or finished by hideEvent.
 */
#include "brisel/app/floor_heat_dlg.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ui/dialog_units.h"

namespace qx::brisel {

namespace {

using Core = brisel::FloorHeatCore;
using Zone = Core::Zone;
using Period = Core::Period;

// This is the row pitch in dialog units: row r's edit sits at y = 20 + 18r, so Set Point (r = 5)
// is at 110 and Dwell (r = 6) at 128, with each label 3 lower.
constexpr int kRow = 18;

}  // namespace

FloorHeatDlg::FloorHeatDlg(QWidget* parent, const brisel::DialogContext& context,
                           const qx::platform::Clock& clock)
    : FeatureDialog(parent, context, "Floor Heat Configuration", 100), core_(context, clock) {
    setFixedSize(platform::DluSize(452, 234));

    // The zone columns: one row of labels, a column each for both zones.
    static const char* const kLabels[] = {"Mode",        "Status",    "Element", "Scheduling",
                                          "Temperature", "Set Point", "Dwell"};
    for (int r = 0; r < 7; ++r) {
        AddLabel(kLabels[r], 7, 23 + r * kRow, 55);
    }
    struct ZoneIds {
        const char* name;
        int mode, status, element, scheduling, temperature, setPoint, setUp, setDown, dwell,
            dwellUp, dwellDown, scheduleOff, scheduleOn, forceOn, forceOff, normal;
    };
    static const ZoneIds kIds[] = {
        {"Main", 1207, 1209, 1200, 1205, 1211, 1216, 1217, 1218, 1233, 1234, 1235, 1276, 1275, 1300,
         1301, 1308},
        {"Secondary", 1208, 1210, 1201, 1206, 1212, 1221, 1222, 1223, 1242, 1243, 1244, 1278, 1277,
         1302, 1303, 1309},
    };
    // A control that acts on the module waits for what the view says it needs.
    const auto acting = [this](QWidget* control, std::function<bool(const Core::View&)> wants) {
        // The test captures this and reads shown_ when ShowWaits calls it, so it follows the last
        // View shown, not the one at registration.
        WaitFor(control, [this, wants = std::move(wants)] { return wants(shown_); });
    };
    for (int k = 0; k < 2; ++k) {
        const ZoneIds& id = kIds[k];
        const Zone zone = static_cast<Zone>(k);
        // Main's column starts at x = 65 and Secondary's at 153.
        const int x = 65 + k * 88;
        AddLabel(id.name, x, 7, 50);
        ZoneBoxes& z = zones_[k];
        z.mode = AddEdit(id.mode, x, 20, 45, 14);
        z.status = AddEdit(id.status, x, 20 + kRow, 45, 14);
        z.element = AddEdit(id.element, x, 20 + 2 * kRow, 45, 14);
        z.scheduling = AddEdit(id.scheduling, x, 20 + 3 * kRow, 45, 14);
        z.temperature = AddEdit(id.temperature, x, 20 + 4 * kRow, 45, 14);
        z.setPoint = AddEdit(id.setPoint, x, 20 + 5 * kRow, 45, 14);
        z.dwell = AddEdit(id.dwell, x, 20 + 6 * kRow, 45, 14);
        const bool secondary = zone == Zone::Secondary;
        // The second sensor's zone works only with it; its dwell always.
        const auto withSensor = [secondary](const Core::View& v) {
            // This is always true for Main; for Secondary it needs dualSensor to be nonzero.
            return !secondary || v.dualSensor != 0;
        };
        for (const bool up : {true, false}) {
            // The '+' sits at x + 47 and the '-' at x + 62, each 15 wide, just right of the
            // 45-wide edit; for Main that is 112 and 127.
            acting(AddButton(up ? id.setUp : id.setDown, up ? "+" : "-", x + (up ? 47 : 62),
                             20 + 5 * kRow, 15, 14, [this, zone, up] { core_.SetPoint(zone, up); }),
                   [k, withSensor](const Core::View& v) {
                       return withSensor(v) && v.setPointKnown[k];
                   });
            acting(AddButton(up ? id.dwellUp : id.dwellDown, up ? "+" : "-", x + (up ? 47 : 62),
                             20 + 6 * kRow, 15, 14, [this, zone, up] { core_.Dwell(zone, up); }),
                   [k](const Core::View& v) { return v.dwellKnown[k]; });
        }
        const struct {
            int id;
            const char* text;
            Core::Action action;
        } commands[] = {{id.scheduleOff, "Schedule Off", Core::Action::ScheduleOff},
                        {id.scheduleOn, "Schedule On", Core::Action::ScheduleOn},
                        {id.forceOn, "Force On", Core::Action::ForceOn},
                        {id.forceOff, "Force Off", Core::Action::ForceOff},
                        {id.normal, "Normal Operation", Core::Action::Normal}};
        for (int i = 0; i < 5; ++i) {
            const auto action = commands[i].action;
            QPushButton* command =
                AddButton(commands[i].id, commands[i].text, x, 150 + i * 16, 77, 14,
                          [this, zone, action] { core_.ZoneCommand(zone, action); });
            // Main's commands are not registered, so only ShowLive ever disables them.
            if (secondary) {
                acting(command, withSensor);
            }
        }
        if (secondary) {
            for (QWidget* box : {z.mode, z.status, z.scheduling, z.temperature, z.setPoint}) {
                // These are gated rather than waited for: gates follow the view alone, applied in
                // each Show whatever the values' currency.
                gates_.push_back({box, withSensor});
            }
        }
    }

    // The schedule column.
    struct PeriodIds {
        const char* begin;
        const char* setting;
        int beginBox, beginUp, beginDown, disable, settingBox, settingUp, settingDown;
    };
    static const PeriodIds kPeriods[] = {
        {"Day/Morning Begin", "Day/Morning Setting", 1251, 1252, 1253, 1572, 1260, 1261, 1262},
        {"Night/Away Begin", "Night/Away Setting", 1254, 1255, 1256, 1573, 1263, 1264, 1265},
        {"Evening Begin", "Evening Setting", 1364, 1365, 1366, 1574, 1370, 1371, 1372},
        {"Night Begin", "Night Setting", 1367, 1368, 1369, 1575, 1373, 1374, 1375},
    };
    for (int p = 0; p < 4; ++p) {
        const PeriodIds& id = kPeriods[p];
        const Period period = static_cast<Period>(p);
        // Each period takes two rows: the begins sit at y = 20, 56, 92 and 128, with each setting
        // 18 below its begin.
        const int y = 20 + 2 * p * kRow;
        AddLabel(id.begin, 240, y + 3, 82);
        begin_[p] = AddEdit(id.beginBox, 324, y, 50, 14);
        const auto beginKnown = [p](const Core::View& v) { return v.beginKnown[p]; };
        const auto settingKnown = [p](const Core::View& v) { return v.settingKnown[p]; };
        acting(AddButton(id.beginUp, "+", 376, y, 15, 14,
                         [this, period] { core_.Begin(period, true); }),
               beginKnown);
        acting(AddButton(id.beginDown, "-", 391, y, 15, 14,
                         [this, period] { core_.Begin(period, false); }),
               beginKnown);
        // Disable waits on nothing; only ShowLive turns it off.
        AddButton(id.disable, "Disable", 408, y, 37, 14, [this, period] { core_.Disable(period); });
        AddLabel(id.setting, 240, y + kRow + 3, 82);
        setting_[p] = AddEdit(id.settingBox, 324, y + kRow, 50, 14);
        acting(AddButton(id.settingUp, "+", 376, y + kRow, 15, 14,
                         [this, period] { core_.Setting(period, true); }),
               settingKnown);
        acting(AddButton(id.settingDown, "-", 391, y + kRow, 15, 14,
                         [this, period] { core_.Setting(period, false); }),
               settingKnown);
    }
    AddLabel("ADC Counts", 240, 173, 82);
    adcCounts_ = AddEdit(1246, 324, 170, 50, 14);
    dualSensor_ = platform::PlaceControl(this, new QCheckBox("Enable Dual Sensor Input"), 1570, 240,
                                         192, 130, 12);
    // The handler uses clicked, not toggled: setCheckState from Show does not emit it, so showing
    // the module's word never sends a switch.
    QObject::connect(dualSensor_, &QCheckBox::clicked, this, [this] { ToggleDualSensor(); });
    // Not while its module reset is pending.
    acting(dualSensor_, [this](const Core::View& v) { return v.dualSensor != 2 && !core_.busy(); });
    auto* done = AddButton(1, "Done", 395, 212, 50, 14, [this] { accept(); });
    done->setDefault(true);

    resetTimer_.setInterval(25);
    QObject::connect(&resetTimer_, &QTimer::timeout, this, [this] { ServiceReset(); });
}

void FloorHeatDlg::Opening() {
    core_.Opening();
    Show(core_.Refresh());
}

void FloorHeatDlg::Tick() {
    Show(core_.Tick());
}

void FloorHeatDlg::Show(const Core::View& v) {
    for (int k = 0; k < 2; ++k) {
        const auto& from = v.zones[k];
        const ZoneBoxes& to = zones_[k];
        SetText(to.mode, from.mode);
        SetText(to.status, from.status);
        SetText(to.element, from.element);
        SetText(to.scheduling, from.scheduling);
        SetText(to.temperature, from.temperature);
        SetText(to.setPoint, from.setPoint);
        SetText(to.dwell, from.dwell);
    }
    for (int p = 0; p < 4; ++p) {
        SetText(begin_[p], v.begin[p]);
        SetText(setting_[p], v.setting[p]);
    }
    SetText(adcCounts_, v.adcCounts);
    ShowCheckState(dualSensor_, v.dualSensor);
    // shown_ is set before the gates here, and before ShowWaits after the tick, so both judge by
    // this view.
    shown_ = v;
    for (const Gate& gate : gates_) {
        gate.control->setEnabled(gate.wants(v));
    }
}

void FloorHeatDlg::ToggleDualSensor() {
    core_.ToggleDualSensor();
    // The box shows the module's word, not the click.
    ShowCheckState(dualSensor_, core_.Refresh().dualSensor);
    if (core_.busy()) {
        // The module reset follows on the timer; the pump and the polls go on
        // meanwhile, and the box waits for it.
        dualSensor_->setEnabled(false);
        resetTimer_.start();
    }
}

void FloorHeatDlg::ServiceReset() {
    if (!core_.Service()) {
        resetTimer_.stop();
        // This enables the box now rather than at the next poll tick.
        ShowWaits();
    }
}

void FloorHeatDlg::hideEvent(QHideEvent* event) {
    if (core_.busy()) {
        // Hidden (Done, Esc, exit) between the switch and its reset: finish
        // the wait here, as short as it still is, so the reset still follows
        // the switch and goes before anything the exit sends.
        const auto wait = std::min(core_.MsUntilReset(), Core::kResetDelayMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        // The reset is sent here, and the timer is stopped so ServiceReset does not run for it
        // again.
        core_.FlushReset();
        resetTimer_.stop();
        ShowWaits();
    }
    FeatureDialog::hideEvent(event);
}

}  // namespace qx::brisel
