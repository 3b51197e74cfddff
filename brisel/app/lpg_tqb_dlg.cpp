/*
 * Builds two tank dialogs, each over a core object. LPGTankDlg rewrites one tank's level,
 * resolution, gallons, raw counts and size on every Tick, and offers buttons to set the size, load
 * sender defaults and calibrate empty or full. TQBTankDlg does the same for three tanks, plus the
 * sensor count and board revision. Its core's Tick reports separately whether live values or
 * stored sizes need rewriting, and the typed size boxes are only rewritten when the core asks. A
 * typed size goes through RefusesUnheld first and then the core's SetSize, and ShowRefusal
 * receives whatever SetSize returns.
 */
#include "brisel/app/lpg_tqb_dlg.h"

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

LPGTankDlg::LPGTankDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "LPG/Fuel Tank", 500), core_(context) {
    setFixedSize(platform::DluSize(260, 150));
    AddLabel("Level", 7, 13, 55);
    AddLabel("Gallons", 7, 31, 55);
    AddLabel("Raw Counts", 7, 49, 55);
    AddLabel("Tank Size", 7, 67, 55);
    // Level and resolution sit side by side with a "/" label between them.
    level_ = AddEdit(1155, 65, 10, 26, 14);
    AddLabel("/", 93, 13);
    resolution_ = AddEdit(1156, 97, 10, 26, 14);
    gallons_ = AddEdit(1157, 65, 28, 58, 14);
    raw_ = AddEdit(1158, 65, 46, 58, 14);
    size_ = AddEdit(1153, 65, 64, 58, 14);
    // This is the only box whose text is read back; it is right-aligned like a number.
    newSize_ = AddEdit(1518, 65, 84, 58, 14, false);
    newSize_->setAlignment(Qt::AlignRight);
    AddButton(1154, "Set Tank Size", 127, 84, 60, 14, [this] {
        // SetSize is not called when RefusesUnheld refuses the box.
        if (!RefusesUnheld({newSize_})) {
            ShowRefusal(core_.SetSize(platform::FromQString(newSize_->text())));
        }
    });
    // The two default buttons pass 0 and 1 to SenderDefaults. The calibrate buttons pass false for
    // empty and true for full.
    AddButton(1522, "Use 0-90 Ohm Defaults", 7, 108, 118, 14, [this] { core_.SenderDefaults(0); });
    AddButton(1523, "Use 240-35 Ohm Defaults", 7, 126, 118, 14,
              [this] { core_.SenderDefaults(1); });
    AddButton(1524, "Manual Calibrate - Empty", 132, 108, 118, 14,
              [this] { core_.Calibrate(false); });
    AddButton(1525, "Manual Calibrate - Full", 132, 126, 118, 14,
              [this] { core_.Calibrate(true); });
    AddButton(1, "Done", 200, 7, 50, 14, [this] { accept(); });
}

// Each tick writes five boxes from one snapshot. newSize_ is never written, so typed text stays
// until Set is pressed.
void LPGTankDlg::Tick() {
    const auto v = core_.Tick();
    SetText(level_, v.level);
    SetText(resolution_, v.resolution);
    SetText(gallons_, v.gallons);
    SetText(raw_, v.raw);
    SetText(size_, v.size);
}

TQBTankDlg::TQBTankDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "TQB Tank Configuration", 250), core_(context) {
    setFixedSize(platform::DluSize(300, 175));
    static const char* const kSizes[] = {"Fresh Tank Size", "Black Tank Size", "Gray Tank Size"};
    static const int kSizeBoxes[] = {1445, 1446, 1447};
    static const int kSet[] = {1448, 1449, 1450};
    static const int kLevel[] = {1161, 1167, 1173};
    static const int kGallons[] = {1119, 1120, 1121};
    static const int kCounts[] = {1122, 1123, 1124};
    AddLabel("Level", 155, 5);
    AddLabel("Gallons", 190, 5);
    AddLabel("Counts", 245, 5);
    // Index i follows kSizes: fresh, black, gray. Row i sits at y = 17 + 18 * i, so gray is at 53.
    for (int i = 0; i < 3; ++i) {
        const int y = 17 + i * 18;
        AddLabel(kSizes[i], 7, y + 3, 70);
        sizes_[i] = AddEdit(kSizeBoxes[i], 78, y, 35, 14, false);
        sizes_[i]->setAlignment(Qt::AlignRight);
        // Captures i by value, so each Set button sends its own tank index.
        AddButton(kSet[i], "Set", 116, y, 30, 14, [this, i] {
            if (!RefusesUnheld({sizes_[i]})) {
                ShowRefusal(core_.SetSize(i, platform::FromQString(sizes_[i]->text())));
            }
        });
        level_[i] = AddEdit(kLevel[i], 152, y, 30, 14);
        gallons_[i] = AddEdit(kGallons[i], 185, y, 55, 14);
        counts_[i] = AddEdit(kCounts[i], 243, y, 45, 14);
        for (QLineEdit* box : {level_[i], gallons_[i], counts_[i]}) {
            box->setAlignment(Qt::AlignRight);
        }
    }
    AddLabel("Number of Sensors", 7, 81, 70);
    sensors_ = AddEdit(1439, 78, 78, 35, 14);
    // The sensor-count buttons wait on the resolution of TankStatus[1].
    WaitFor({AddButton(1441, "+", 116, 78, 15, 14, [this] { core_.Sensors(true); }),
             AddButton(1442, "-", 131, 78, 15, 14, [this] { core_.Sensors(false); })},
            context.state.TankStatus[1].Resolution);
    AddLabel("Board Revision", 7, 99, 70);
    revision_ = AddEdit(1440, 78, 96, 35, 14);
    WaitFor({AddButton(1443, "+", 116, 96, 15, 14, [this] { core_.Revision(true); }),
             AddButton(1444, "-", 131, 96, 15, 14, [this] { core_.Revision(false); })},
            context.state.Flags.TqbBoardRevision);
    for (QLineEdit* box : {sensors_, revision_}) {
        box->setAlignment(Qt::AlignRight);
    }
    AddButton(1, "Done", 238, 120, 50, 14, [this] { accept(); });
    AddButton(1451, "Dry Calibrate", 238, 138, 50, 14, [this] { core_.DryCalibrate(); });
    AddLabel("Unplug all sensors before performing a dry calibrate.", 7, 158, 280);
}

// Sizes load once when the dialog opens; after that they change only when Tick asks for a reload.
void TQBTankDlg::Opening() {
    core_.Open();
    LoadSizes();
}

void TQBTankDlg::Tick() {
    // The two flags are independent, so one tick may rewrite live values, sizes, both, or neither.
    const auto step = core_.Tick();
    if (step.refreshLive) {
        RefreshLive();
    }
    if (step.reloadSizes) {
        LoadSizes();
    }
}

// Rewrites the three tanks' live values, plus the sensor and revision boxes, from one LiveView
// snapshot.
void TQBTankDlg::RefreshLive() {
    const auto v = core_.LiveView();
    for (int i = 0; i < 3; ++i) {
        SetText(level_[i], v.level[i]);
        SetText(gallons_[i], v.gallons[i]);
        SetText(counts_[i], v.counts[i]);
    }
    SetText(sensors_, v.sensors);
    SetText(revision_, v.revision);
}

// Overwrites all three size boxes, including any text typed and not yet set.
void TQBTankDlg::LoadSizes() {
    const auto sizes = core_.Sizes();
    for (int i = 0; i < 3; ++i) {
        SetText(sizes_[i], sizes[i]);
    }
}

}  // namespace qx::brisel
