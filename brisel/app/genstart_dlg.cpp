/*
 * Builds the automatic generator-start dialog and the three kinds of settings dialog it opens,
 * each one a Qt layer over a core object that does the module work. Each constructor places
 * controls in dialog units, binds every + button to a core step call with true and every - button
 * to the same call with false, and gives WaitFor each stepping button along with the module values
 * it depends on. Refresh takes one snapshot from the core and writes it into the boxes, so check
 * boxes show what the module reports, not the click itself. GenStartDlg creates its settings and
 * cranking dialogs on first use, keeps them, and hides them when it hides itself.
 */
#include "brisel/app/genstart_dlg.h"

#include <QGroupBox>

#include "brisel/app/generator_dlg.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

namespace {

// A display-only check box that follows the module.
QCheckBox* StatusBox(QWidget* parent, int id, int x, int y, const char* text = "") {
    // Labelled boxes are 60 units wide and bare boxes 12. For example, "Demand" gets 60, and the
    // default empty text gets 12. The text[0] test needs a non-null text.
    auto* box =
        platform::PlaceControl(parent, new QCheckBox(text), id, x, y, text[0] ? 60 : 12, 12);
    // Disabled so the technician cannot toggle it; only Refresh changes its state.
    box->setEnabled(false);
    return box;
}

}  // namespace

// The base class gets a fixed caption, but setWindowTitle then replaces it with the presentation's
// title, so each charger kind shows its own name.
AutoChargerDlg::AutoChargerDlg(QWidget* parent, const brisel::DialogContext& context,
                               brisel::AGSAutoCharger& criterion,
                               const brisel::ChargerPresentation& p)
    : FeatureDialog(parent, context, "DC Voltage Autocharge Settings", 200),
      core_(context, criterion, p) {
    setWindowTitle(p.title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(platform::DluSize(200, 130));
    using G = brisel::AutoChargerCore::Group;
    // Lays out one row at height y: a label, a box, and +/- buttons that call the given core step
    // through a member pointer, with true for + and false for -. The enabled flag is read once,
    // when the dialog is built. It disables the box and also gates both buttons together with
    // ready().
    auto row = [this](const char* label, int edit, int plus, int minus, int y,
                      void (brisel::AutoChargerCore::*step)(bool) const, bool enabled,
                      std::function<bool()> ready) {
        AddLabel(label, 7, y + 3, 55);
        auto* e = AddEdit(edit, 65, y, 70, 14);
        auto* up = AddButton(plus, "+", 137, y, 15, 14, [this, step] { (core_.*step)(true); });
        auto* down = AddButton(minus, "-", 152, y, 15, 14, [this, step] { (core_.*step)(false); });
        e->setEnabled(enabled);
        for (QWidget* w : {up, down}) {
            WaitFor(w, [enabled, ready] { return enabled && ready(); });
        }
        return e;
    };
    // The Instance and Time rows are always enabled. Trigger, Start Percent and Stop Percent
    // follow core_.Enabled for their group.
    instance_ = row("Instance", 1395, 1396, 1397, 10, &brisel::AutoChargerCore::Instance, true,
                    Answered(criterion.Instance));
    trigger_ = row("Trigger", 1398, 1399, 1400, 30, &brisel::AutoChargerCore::Trigger,
                   core_.Enabled(G::Trigger), Answered(criterion.Trigger));
    time_ = row("Time", 1401, 1402, 1403, 50, &brisel::AutoChargerCore::Time, true,
                Answered(criterion.Time));
    // The control ids do not follow screen order: Start Percent uses 1407 to 1409 above Stop
    // Percent's 1404 to 1406.
    start_ = row("Start Percent", 1407, 1408, 1409, 70, &brisel::AutoChargerCore::StartPercent,
                 core_.Enabled(G::StartPercent), Answered(criterion.Trigger));
    stop_ = row("Stop Percent", 1404, 1405, 1406, 90, &brisel::AutoChargerCore::StopPercent,
                core_.Enabled(G::StopPercent), Answered(criterion.Trigger));
    AddButton(1, "Done", 143, 110, 50, 14, [this] { accept(); });
}

// Writes all five boxes from one snapshot, so they always agree with each other.
void AutoChargerDlg::Refresh() {
    const auto v = core_.Refresh();
    SetText(instance_, v.instance);
    SetText(time_, v.time);
    SetText(trigger_, v.trigger);
    SetText(start_, v.startPercent);
    SetText(stop_, v.stopPercent);
}

ExerciserDlg::ExerciserDlg(QWidget* parent, const brisel::DialogContext& context,
                           brisel::AGSExerciser& exerciser)
    : FeatureDialog(parent, context, "Exerciser Settings", 200), core_(context, exerciser) {
    setWindowModality(Qt::WindowModal);
    setFixedSize(platform::DluSize(200, 150));
    // Seven day boxes are stacked 13 units apart. Day 0 sits at y 10 and day 6 at y 10 + 6 * 13 =
    // 88.
    for (int day = 0; day < 7; ++day) {
        auto* box =
            platform::PlaceControl(this, new QCheckBox(brisel::ExerciserCore::kDayNames[day]),
                                   brisel::ExerciserCore::kDayIds[day], 10, 10 + day * 13, 60, 12);
        // The box shows the module's value; a click asks for the opposite.
        QObject::connect(box, &QCheckBox::clicked, this, [this, day, box] {
            // ToggleDay runs first, then the box is set from a fresh snapshot. This overrides Qt's
            // own toggle: if the snapshot still holds the old value, the box goes back to it.
            core_.ToggleDay(day);
            box->setChecked(core_.Refresh().days[day]);
        });
        days_[day] = box;
        // Each day box waits only on its own day's value.
        WaitFor({box}, exerciser.Days[day]);
    }
    AddLabel("Start Time", 80, 13, 45);
    startTime_ = AddEdit(1411, 125, 10, 40, 14);
    // The start time buttons need both the hour and the minute answered, because they step a
    // combined time.
    WaitFor({AddButton(1412, "+", 165, 10, 15, 14, [this] { core_.StartTime(true); }),
             AddButton(1413, "-", 180, 10, 15, 14, [this] { core_.StartTime(false); })},
            exerciser.StartHour, exerciser.StartMinute);
    AddLabel("Run Time", 80, 33, 45);
    runTime_ = AddEdit(1026, 125, 30, 40, 14);
    WaitFor({AddButton(1027, "+", 165, 30, 15, 14, [this] { core_.RunTime(true); }),
             AddButton(1028, "-", 180, 30, 15, 14, [this] { core_.RunTime(false); })},
            exerciser.RunTime);
    AddButton(1, "Done", 143, 130, 50, 14, [this] { accept(); });
}

// Sets the day boxes through ShowCheckState, then writes the run and start time boxes from the
// same snapshot.
void ExerciserDlg::Refresh() {
    const auto v = core_.Refresh();
    for (int day = 0; day < 7; ++day) {
        ShowCheckState(days_[day], v.days[day]);
    }
    SetText(runTime_, v.runTime);
    SetText(startTime_, v.startTime);
}

UserSwitchDlg::UserSwitchDlg(QWidget* parent, const brisel::DialogContext& context,
                             brisel::AGSUserSwitch& userSwitch)
    : FeatureDialog(parent, context, "User Start Switch Settings", 200),
      core_(context, userSwitch) {
    setWindowModality(Qt::WindowModal);
    setFixedSize(platform::DluSize(200, 60));
    AddLabel("Activation Delay", 7, 13, 65);
    delay_ = AddEdit(1602, 75, 10, 60, 14);
    WaitFor({AddButton(1402, "+", 137, 10, 15, 14, [this] { core_.Delay(true); }),
             AddButton(1403, "-", 152, 10, 15, 14, [this] { core_.Delay(false); })},
            userSwitch.Delay);
    AddButton(1, "Done", 143, 40, 50, 14, [this] { accept(); });
}

// The core supplies the delay text already formatted; the dialog only places it.
void UserSwitchDlg::Refresh() {
    SetText(delay_, core_.DelayText());
}

// The left column holds one line per criterion row: Armed and Running status boxes, +/- arm
// buttons, and a Settings button when the row has one. The right column holds the steppers and pin
// toggles. The bottom holds the demand flags and the charge-method boxes.
GenStartDlg::GenStartDlg(QWidget* parent, const brisel::DialogContext& context,
                         brisel::GenStartCriteria& criteria, brisel::GenDemandStatus& demand)
    : FeatureDialog(parent, context, "Automatic GenStart Configuration", 100),
      core_(context, criteria, demand),
      criteria_(criteria) {
    setFixedSize(platform::DluSize(430, 250));
    AddLabel("Armed", 80, 5);
    AddLabel("Running", 100, 5);
    // Rows start at y 18 and step by 16, so the third row sits at 18 + 2 * 16 = 50.
    int y = 18;
    for (const auto& row : brisel::CriterionRows()) {
        AddLabel(row.label, 7, y + 2, 70);
        auto* armed = StatusBox(this, row.armed, 85, y);
        auto* running = StatusBox(this, row.running, 107, y);
        // rows_ keeps the order of CriterionRows, and Refresh reads v.rows by the same index.
        rows_.emplace_back(armed, running);
        // The criterion number is copied out so the arm lambdas capture only a byte.
        const std::uint8_t number = row.number;
        AddButton(row.plus, "+", 122, y, 15, 13, [this, number] { core_.Arm(number, true); });
        AddButton(row.minus, "-", 137, y, 15, 13, [this, number] { core_.Arm(number, false); });
        // A settings id of 0 means the row gets no Settings button.
        if (row.settings != 0) {
            AddButton(row.settings, "Settings", 155, y, 40, 13,
                      [this, &row] { OpenSettings(row); });
        }
        y += 16;
    }

    // Order matters: demand_[i] shows v.demand[i], so this table must stay in the core's order.
    static const std::pair<int, const char*> kDemand[] = {
        {1417, "Demand"},     {1420, "Ext Activity"}, {1419, "Gen Lock"},   {1423, "In Quiet Time"},
        {1421, "Int Demand"}, {1418, "Man Override"}, {1424, "Net Demand"}, {1376, "QT Override"}};
    for (int i = 0; i < 8; ++i) {
        // A 4 by 2 grid: i % 4 picks a 50-unit column and i / 4 a 13-unit row. For example, i = 5
        // lands at x 57, y 198.
        demand_[i] = StatusBox(this, kDemand[i].first, 7 + (i % 4) * 50, 185 + (i / 4) * 13,
                               kDemand[i].second);
    }
    AddButton(1586, "Clear Activity Flag", 7, 215, 80, 14, [this] { core_.ClearActivity(); });
    // The cranking dialog is made on the first click and reused afterwards. QDialog::open shows it
    // window-modal over this dialog.
    AddButton(1288, "Cranking Settings", 95, 215, 80, 14, [this] {
        if (crank_ == nullptr) {
            const brisel::DialogContext& c = this->context();
            crank_ = new GenCrankSettings(this, c);
        }
        crank_->open();
    });

    // `ready`: what the stepper steps from has been answered (none: it sets
    // a value of its own).
    auto stepper = [this](const char* label, int edit, int plus, int minus, int y,
                          std::function<void(bool)> step, std::function<bool()> ready) {
        AddLabel(label, 210, y + 3, 80);
        auto* e = AddEdit(edit, 292, y, 70, 14);
        auto* up = AddButton(plus, "+", 364, y, 15, 14, [step] { step(true); });
        auto* down = AddButton(minus, "-", 379, y, 15, 14, [step] { step(false); });
        if (ready) {
            WaitFor(up, ready);
            WaitFor(down, ready);
        }
        return e;
    };
    // The step lambdas capture core_ through this reference. Since core_ is a member, it lives as
    // long as the buttons that call it.
    auto& c = core_;
    const ModuleState& s = context.state;
    // The right-column steppers are 18 units apart, from y 10 down to the dead band at y 136.
    maxRun_ = stepper(
        "Max Run Time", 1029, 1030, 1031, 10, [&c](bool up) { c.MaxRunTime(up); },
        Answered(s.MaxRunTime));
    maxRunLimit_ = stepper(
        "Max Run Time Limit", 1617, 1618, 1619, 28, [&c](bool up) { c.MaxRunTimeLimit(up); },
        Answered(s.MaxRunTimeLimit));
    plusTime_ = stepper(
        "Plus Time", 1318, 1319, 1320, 46, [&c](bool up) { c.PlusTime(up); }, Answered(s.PlusTime));
    movement_ = stepper(
        "Disable On Movement", 1282, 1283, 1284, 64, [&c](bool up) { c.DisableOnMovement(up); },
        nullptr);
    minCycle_ = stepper(
        "Min Cycle Time", 1383, 1384, 1385, 82, [&c](bool up) { c.MinCycle(up); },
        Answered(demand.MinCycleTime));
    // The quiet-time begin and end steppers each need both their hour and minute answered.
    qtBegin_ = stepper(
        "QT Begin", 1377, 1378, 1379, 100, [&c](bool up) { c.QtBegin(up); },
        Answered(demand.QuietTimeBeginHour, demand.QuietTimeBeginMinute));
    qtEnd_ = stepper(
        "QT End", 1380, 1381, 1382, 118, [&c](bool up) { c.QtEnd(up); },
        Answered(demand.QuietTimeEndHour, demand.QuietTimeEndMinute));
    deadBand_ = stepper(
        "AutoTemp Dead Band", 1386, 1387, 1388, 136, [&c](bool up) { c.DeadBand(up); },
        Answered(criteria.autoTemp.DeadBand));
    AddLabel("Input Pin 12 Function", 210, 157, 80);
    pin12_ = AddEdit(1592, 292, 154, 70, 14);
    // A single "+ / -" button toggles the function. It waits on the pin's safety-lock flag, not on
    // the function value.
    WaitFor({AddButton(1594, "+ / -", 364, 154, 30, 14, [this] { core_.TogglePin12(); })},
            s.Flags.InputPin12SafetyLock);
    AddLabel("Input Pin 6 Function", 210, 175, 80);
    pin6_ = AddEdit(1591, 292, 172, 70, 14);
    WaitFor({AddButton(1593, "+ / -", 364, 172, 30, 14, [this] { core_.TogglePin6(); })},
            s.Flags.InputPin6SafetyLock);
    // Six method boxes sit in a 3 by 2 grid of 70-unit columns. For example, k = 4 lands at x 280,
    // y 208.
    for (int k = 0; k < 6; ++k) {
        auto* box = platform::PlaceControl(this, new QCheckBox(brisel::kChargeMethods[k]),
                                           brisel::kChargeMethodIds[k], 210 + (k % 3) * 70,
                                           195 + (k / 3) * 13, 68, 12);
        QObject::connect(box, &QCheckBox::clicked, this, [this, k] {
            core_.SetChargeMethod(k);
            Refresh();  // the box follows the module's report, not the click
        });
        methods_[k] = box;
    }
    AddButton(1, "Done", 373, 230, 50, 14, [this] { accept(); });
}

// Open runs before the first Refresh, so the initial snapshot already reflects what Open did.
void GenStartDlg::Opening() {
    core_.Open();
    Refresh();
}

// On every tick the core advances first, then the whole dialog is redrawn from its snapshot.
void GenStartDlg::Tick() {
    core_.Tick();
    Refresh();
}

void GenStartDlg::Refresh() {
    const auto v = core_.Refresh();
    // Loops over rows_.size(), so v.rows must hold at least one entry per criterion row.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        ShowCheckState(rows_[i].first, v.rows[i].first);
        ShowCheckState(rows_[i].second, v.rows[i].second);
    }
    for (int i = 0; i < 8; ++i) {
        ShowCheckState(demand_[i], v.demand[i]);
    }
    for (int k = 0; k < 6; ++k) {
        ShowCheckState(methods_[k], v.chargeMethod[k]);
    }
    SetText(maxRun_, v.maxRunTime);
    SetText(maxRunLimit_, v.maxRunTimeLimit);
    SetText(plusTime_, v.plusTime);
    SetText(movement_, v.disableOnMovement);
    SetText(minCycle_, v.minCycleTime);
    SetText(qtBegin_, v.qtBegin);
    SetText(qtEnd_, v.qtEnd);
    SetText(deadBand_, v.deadBand);
    SetText(pin12_, v.pin12);
    SetText(pin6_, v.pin6);
}

// Uses find instead of operator[], so a lookup never adds a null entry. The result is null for ids
// that were never clicked.
FeatureDialog* GenStartDlg::settingsDialog(int button) const {
    auto it = settings_.find(button);
    return it == settings_.end() ? nullptr : it->second;
}

void GenStartDlg::OpenSettings(const brisel::CriterionRow& row) {
    // operator[] inserts a null slot on the first click, and the reference fills it in place, so
    // the map keeps the dialog under its button id.
    FeatureDialog*& dialog = settings_[row.settings];
    if (dialog == nullptr) {
        const brisel::DialogContext& c = context();
        // Criterion 6 opens the exerciser and 7 the user switch. Any other number is treated as an
        // auto charger: static_cast assumes criteria_[row.number] really is an AGSAutoCharger, and
        // PresentationFor must return non-null for that number.
        if (row.number == 6) {
            dialog = new ExerciserDlg(this, c, criteria_.exerciser);
        } else if (row.number == 7) {
            dialog = new UserSwitchDlg(this, c, criteria_.userSwitch);
        } else {
            dialog = new AutoChargerDlg(
                this, c, static_cast<brisel::AGSAutoCharger&>(*criteria_[row.number]),
                *brisel::PresentationFor(row.number));
        }
    }
    // Reopens the same dialog on each click, so its state survives while GenStartDlg lives.
    dialog->open();
}

// Hides every settings dialog made so far and the cranking dialog before the base hide runs, so
// none is left open without its owner.
void GenStartDlg::hideEvent(QHideEvent* event) {
    for (auto& [button, dialog] : settings_) {
        dialog->hide();
    }
    if (crank_ != nullptr) {
        crank_->hide();
    }
    FeatureDialog::hideEvent(event);
}

}  // namespace qx::brisel
