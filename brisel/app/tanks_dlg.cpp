/*
 * Lays out three tank columns, Fresh, Black and Gray, with readings at the top and calibration
 * settings below. The readings are redrawn on every tick. The setting boxes (size, four geometry
 * points and one CPI box shared by all tanks) are reloaded only on opening, on Refresh, or when
 * the core's Tick reports a change, so anything typed survives the ticks in between. Set Size and
 * Set Geometry first run RefusesUnheld on exactly the boxes they read. They then pass the raw
 * typed text to the core and show whatever refusal it returns. After each reload, LoadSettings
 * tells the core through Reloaded.
 */
#include "brisel/app/tanks_dlg.h"

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

TanksDlg::TanksDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Tank Configuration", 500), core_(context) {
    setFixedSize(platform::DluSize(300, 276));
    static const char* const kTanks[] = {"Fresh", "Black", "Gray"};
    // Rows pair a label with its y; labels sit 3 units lower to line up with the edit text, and
    // the gap between 74 and 128 holds the dry-count buttons at 90 and 104.
    static const std::pair<const char*, int> kRows[] = {
        {"Level", 20},  {"Gallons", 38}, {"Raw Counts", 56}, {"Dry Counts", 74}, {"Tank Size", 128},
        {"Empty", 146}, {"1/4", 164},    {"3/4", 182},       {"Full", 200},      {"CPI", 218}};
    for (const auto& [label, y] : kRows) {
        AddLabel(label, 7, y + 3, 48);
    }
    const auto columns = brisel::TankColumns();
    for (int i = 0; i < 3; ++i) {
        const auto& c = columns[i];
        // Columns start at x 58, 120 and 182; each tank name is centred roughly 18 units in.
        const int x = 58 + i * 62;
        AddLabel(kTanks[i], x + 18, 8);
        Column& col = columns_[i];
        col.level = AddEdit(c.level, x, 20, 26, 14);
        AddLabel("/", x + 28, 23);
        // Level and resolution share one row, split by a "/" label.
        col.resolution = AddEdit(c.resolution, x + 32, 20, 26, 14);
        col.gallons = AddEdit(c.gallons, x, 38, 58, 14);
        col.raw = AddEdit(c.raw, x, 56, 58, 14);
        col.dry = AddEdit(c.dry, x, 74, 58, 14);
        // The dry-count +/- buttons wait on this tank's DryCounts value in the shared state.
        WaitFor({AddButton(c.dryPlus, "+", x, 90, 29, 13, [this, i] { core_.DryCounts(i, true); }),
                 AddButton(c.dryMinus, "-", x + 29, 90, 29, 13,
                           [this, i] { core_.DryCounts(i, false); })},
                context.state.TankStatus[i].DryCounts);
        AddButton(c.setDry, "Set Dry Point", x, 104, 58, 13, [this, i] { core_.SetDryPoint(i); });
        col.size = AddEdit(c.size, x, 128, 58, 14, false);
        for (int p = 0; p < 4; ++p) {
            col.geometry[p] = AddEdit(c.geometry[p], x, 146 + p * 18, 58, 14, false);
        }
        AddButton(c.setSize, "Set Size", x, 238, 58, 14, [this, i] {
            // Set Size reads only this tank's size box and the shared CPI box, so only those two
            // are checked before the core is called.
            if (!RefusesUnheld({columns_[i].size, cpi_})) {
                ShowRefusal(core_.SetSize(i, TypedIn(i)));
            }
        });
        AddButton(c.setGeometry, "Set Geometry", x, 255, 58, 14, [this, i] {
            const Column& col = columns_[i];
            // Set Geometry reads all six boxes that TypedIn gathers, so all six are checked.
            if (!RefusesUnheld({col.size, col.geometry[0], col.geometry[1], col.geometry[2],
                                col.geometry[3], cpi_})) {
                ShowRefusal(core_.SetGeometry(i, TypedIn(i)));
            }
        });
    }
    // Built after the loop, but the Set handlers read cpi_ only when clicked, by which time it
    // exists; one box serves all three tanks.
    cpi_ = AddEdit(brisel::kTankCpiEdit, 58, 218, 58, 14, false);
    AddButton(1, "Done", 250, 7, 45, 14, [this] { accept(); });
    // A manual Refresh overwrites typed settings with the core's values, just as opening does.
    AddButton(brisel::kTankRefresh, "Refresh", 250, 25, 45, 14, [this] {
        LoadSettings();
        RefreshReadings();
    });
}

// The boxes are filled before the core is opened.
void TanksDlg::Opening() {
    LoadSettings();
    RefreshReadings();
    core_.Open();
}

void TanksDlg::Tick() {
    // The settings are reloaded only when the core's Tick says so; otherwise typed values stay.
    if (core_.Tick()) {
        LoadSettings();
    }
    RefreshReadings();
}

void TanksDlg::LoadSettings() {
    const auto s = core_.SettingsView();
    for (int i = 0; i < 3; ++i) {
        SetText(columns_[i].size, s.size[i]);
        for (int p = 0; p < 4; ++p) {
            SetText(columns_[i].geometry[p], s.geometry[i][p]);
        }
    }
    SetText(cpi_, s.cpi);
    // The core is told once the boxes show its settings again.
    core_.Reloaded();
}

void TanksDlg::RefreshReadings() {
    const auto r = core_.ReadingsView();
    for (int i = 0; i < 3; ++i) {
        SetText(columns_[i].level, r.level[i]);
        SetText(columns_[i].resolution, r.resolution[i]);
        SetText(columns_[i].gallons, r.gallons[i]);
        SetText(columns_[i].raw, r.raw[i]);
        SetText(columns_[i].dry, r.dry[i]);
    }
}

// Collects one tank's setting boxes plus the shared CPI box as raw text; any parsing and range
// checks are left to the core.
brisel::TanksCore::Typed TanksDlg::TypedIn(int tank) const {
    brisel::TanksCore::Typed typed;
    typed.size = platform::FromQString(columns_[tank].size->text());
    for (int p = 0; p < 4; ++p) {
        typed.geometry[p] = platform::FromQString(columns_[tank].geometry[p]->text());
    }
    typed.cpi = platform::FromQString(cpi_->text());
    return typed;
}

}  // namespace qx::brisel
