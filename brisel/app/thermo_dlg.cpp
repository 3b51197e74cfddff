/*
 * Builds the thermometer calibration dialog in dialog units and leaves its logic to a ThermoCore.
 * One row is laid out per ZoneRows entry, and a row can have an ambient box with +/- buttons, an
 * instance box with +/- buttons, or both. Below the rows come heat and cool set point and dead
 * band rows, which all act on TempZone[5]. Last are the operating status and mode with ON/OFF.
 * Every button only forwards to core_, and RefreshFields copies core_.Refresh() into the boxes,
 * first when the dialog opens and then after each Tick's poll.
 */
#include "brisel/app/thermo_dlg.h"

#include "platform/ui/dialog_units.h"

namespace qx::brisel {

TempSensorDlg::TempSensorDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Thermometer Calibration and Heat Control", 100),
      core_(context) {
    AddLabel("Ambient", 120, 22);
    AddLabel("Instance", 235, 22);
    const ModuleState& s = context.state;
    int y = 35;
    const auto rows = brisel::ZoneRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // Rows with a negative zone get a 150-unit label, not a 90-unit one, and their instance
        // buttons watch Flags.TstatTarget instead of a TempZone entry.
        AddLabel(row.label, 7, y + 3, row.zone < 0 ? 150 : 90);
        if (row.ambientEdit != 0) {
            // Boxes are stored by row position, so ZoneRows may return at most 10 rows; a row
            // without an ambient edit id leaves its ambient_ slot null.
            ambient_[i] = AddEdit(row.ambientEdit, 100, y, 60, 14);
        }
        if (row.ambientPlus != 0) {
            WaitFor({AddButton(row.ambientPlus, "+", 162, y, 15, 14,
                               [this, &row] { core_.Ambient(row, true); }),
                     AddButton(row.ambientMinus, "-", 177, y, 15, 14,
                               [this, &row] { core_.Ambient(row, false); })},
                    s.TempZone[row.zone].Ambient);
        }
        const int x = 200;
        instance_[i] = AddEdit(row.instanceEdit, x + 20, y, 40, 14);
        WaitFor({AddButton(row.instancePlus, "+", x + 62, y, 15, 14,
                           [this, &row] { core_.Instance(row, true); }),
                 AddButton(row.instanceMinus, "-", x + 77, y, 15, 14,
                           [this, &row] { core_.Instance(row, false); })},
                row.zone < 0 ? s.Flags.TstatTarget : s.TempZone[row.zone].Instance);
        // Rows are 18 units apart: a 14-unit box plus a 4-unit gap.
        y += 18;
    }
    AddLabel("Bay Heat Instance must match one of the Sensor Instances", 7, y + 2, 300);
    y += 16;
    AddLabel("Set Point", 60, y);
    AddLabel("Dead Band", 170, y);
    y += 12;
    // The thermostat's frames carry its instance.
    const TempZoneRecord& zone = s.TempZone[5];
    // Lays out one set point and dead band row; `heat` chooses both the core call and which zone
    // field the buttons are tied to, and `y` is the caller's row, not the outer y.
    auto block = [this, &zone](const char* label, int y, bool heat, int sp, int spPlus, int spMinus,
                               int db, int dbPlus, int dbMinus, QLineEdit** spEdit,
                               QLineEdit** dbEdit) {
        AddLabel(label, 7, y + 3, 40);
        *spEdit = AddEdit(sp, 50, y, 60, 14);
        WaitFor(
            {AddButton(spPlus, "+", 112, y, 15, 14, [this, heat] { core_.Setpoint(heat, true); }),
             AddButton(spMinus, "-", 127, y, 15, 14,
                       [this, heat] { core_.Setpoint(heat, false); })},
            heat ? zone.SetpointHeat : zone.SetpointCool, zone.Instance);
        *dbEdit = AddEdit(db, 160, y, 60, 14);
        WaitFor(
            {AddButton(dbPlus, "+", 222, y, 15, 14, [this, heat] { core_.DeadBand(heat, true); }),
             AddButton(dbMinus, "-", 237, y, 15, 14,
                       [this, heat] { core_.DeadBand(heat, false); })},
            heat ? zone.FurnaceDeadBand : zone.AcDeadBand, zone.Instance);
    };
    block("Heat", y, true, 1216, 1219, 1220, 1227, 1228, 1229, &heatSetpoint_, &heatBand_);
    // The cool row sits 18 units under the heat row.
    block("Cool", y + 18, false, 1217, 1221, 1222, 1232, 1230, 1231, &coolSetpoint_, &coolBand_);
    // Status and mode start 40 units below the heat row, 22 below the cool row. With 10 zone rows,
    // for example: 35 + 180 = 215, then 231, 243, and status at 283, so the height is 283 + 21 =
    // 304.
    y += 40;
    AddLabel("Operating Status", 7, y + 3, 70);
    status_ = AddEdit(1245, 80, y, 40, 14);
    AddLabel("Operating Mode", 130, y + 3, 65);
    mode_ = AddEdit(1236, 195, y, 40, 14);
    WaitFor({AddButton(1237, "ON", 237, y, 25, 14, [this] { core_.Mode(true); }),
             AddButton(1238, "OFF", 262, y, 25, 14, [this] { core_.Mode(false); })},
            zone.Instance);
    // Id 1 is the Done button that the window script's close-dialog clicks.
    AddButton(1, "Done", 273, 5, 50, 14, [this] { accept(); });
    // As high as its rows: the last one ends 14 units below its top.
    setFixedSize(platform::DluSize(330, y + 14 + 7));
}

void TempSensorDlg::Opening() {
    // Refreshes before core_.Open() so the boxes already show the stored state when the core
    // starts asking the module.
    RefreshFields();
    core_.Open();
}

void TempSensorDlg::Tick() {
    // Polls first, so that each tick shows the state after the core's poll.
    core_.Poll();
    RefreshFields();
}

void TempSensorDlg::RefreshFields() {
    const auto v = core_.Refresh();
    for (std::size_t i = 0; i < ambient_.size(); ++i) {
        // Skips rows that were built without an ambient box.
        if (ambient_[i] != nullptr) {
            SetText(ambient_[i], v.ambient[i]);
        }
        SetText(instance_[i], v.instance[i]);
    }
    SetText(heatSetpoint_, v.heatSetpoint);
    SetText(coolSetpoint_, v.coolSetpoint);
    SetText(heatBand_, v.heatDeadBand);
    SetText(coolBand_, v.coolDeadBand);
    SetText(status_, v.status);
    SetText(mode_, v.mode);
}

}  // namespace qx::brisel
