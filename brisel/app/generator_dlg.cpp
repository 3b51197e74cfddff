/*
 * Holds two dialogs built on the shared base. GenCrankSettings shows four generator start values;
 * each of its steppers waits, through WaitFor, for the module's answer to the field it steps, and
 * each tick ticks its core and copies the core's view into the edits. GeneratorDlg shows the
 * status texts six to a column, the run-time hours with their reset, the start and stop buttons,
 * and a button for the crank dialog. Each of its ticks fills the texts from the module state,
 * ticks the core and, when GeneratorEnabling yields a mask, enables the controls by it.
 */
#include "brisel/app/generator_dlg.h"

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

GenCrankSettings::GenCrankSettings(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Generator Crank Settings", 200), core_(context) {
    setFixedSize(platform::DluSize(250, 110));
    setWindowModality(Qt::WindowModal);
    AddLabel("Gen Type", 7, 13);
    AddLabel("PreCrank Time", 7, 33);
    AddLabel("Max Crank Time", 7, 53);
    AddLabel("Stop Time", 7, 73);
    const GeneratorStartConfigRecord& g = context.state.GeneratorStartConfig;
    type_ = AddEdit(1422, 70, 10, 130, 14);
    // The type steps only up.
    WaitFor({AddButton(1425, "+", 202, 10, 15, 14, [this] { core_.TypeUp(); })}, g.GensetType);
    preCrank_ = AddEdit(1389, 70, 30, 60, 14);
    WaitFor({AddButton(1390, "+", 132, 30, 15, 14, [this] { core_.PreCrankUp(); }),
             AddButton(1391, "-", 147, 30, 15, 14, [this] { core_.PreCrankDown(); })},
            g.PreCrank);
    maxCrank_ = AddEdit(1392, 70, 50, 60, 14);
    WaitFor({AddButton(1393, "+", 132, 50, 15, 14, [this] { core_.MaxCrankUp(); }),
             AddButton(1394, "-", 147, 50, 15, 14, [this] { core_.MaxCrankDown(); })},
            g.MaxCrank);
    stopTime_ = AddEdit(1414, 70, 70, 60, 14);
    WaitFor({AddButton(1415, "+", 132, 70, 15, 14, [this] { core_.StopTimeUp(); }),
             AddButton(1416, "-", 147, 70, 15, 14, [this] { core_.StopTimeDown(); })},
            g.StopTime);
    AddButton(1, "Done", 190, 90, 50, 14, [this] { accept(); });
}

void GenCrankSettings::Tick() {
    core_.Tick();
    Refresh();
}

void GenCrankSettings::Refresh() {
    const auto view = core_.Refresh();
    SetText(type_, view.type);
    SetText(preCrank_, view.preCrank);
    SetText(maxCrank_, view.maxCrank);
    SetText(stopTime_, view.stopTime);
}

GeneratorDlg::GeneratorDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Generator Status", 100), core_(context) {
    setFixedSize(platform::DluSize(300, 190));
    const auto& infos = brisel::GenControls();
    for (int i = 0; i < brisel::kGenTextCount; ++i) {
        // The texts run six to a column, 148 apart: i = 7 lands in column 1, row 1, at x = 155, y
        // = 30.
        const int column = i / 6;
        const int row = i % 6;
        const int x = 7 + column * 148;
        const int y = 10 + row * 20;
        AddLabel(infos[i].label, x, y + 3, 60);
        controls_[i] = AddEdit(infos[i].id, x + 62, y, 78, 14);
    }
    AddLabel("Hours", 7, 133, 60);
    controls_[static_cast<int>(brisel::GenControl::RunTimeHours)] =
        AddEdit(1033, 69, 130, 78, 14, false);
    controls_[static_cast<int>(brisel::GenControl::ResetRunTime)] =
        AddButton(1032, "Reset Run Time", 155, 130, 70, 14, [this] { OnResetRunTime(); });
    AddButton(1015, "Start", 7, 160, 50, 14, [this] { core_.Start(); });
    AddButton(1016, "Stop", 60, 160, 50, 14, [this] { core_.Stop(); });
    AddButton(1018, "Direct Start", 113, 160, 55, 14, [this] { core_.DirectStart(); });
    AddButton(1020, "Direct Stop", 171, 160, 55, 14, [this] { core_.DirectStop(); });
    AddButton(1590, "Crank Settings", 230, 130, 63, 14, [this] {
        const brisel::DialogContext& c = this->context();
        // The crank dialog is created on the first press as a child of this dialog, then reused.
        if (crank_ == nullptr) {
            crank_ = new GenCrankSettings(this, c);
        }
        // open shows it window-modal without blocking this handler.
        crank_->open();
        crank_->raise();
    });
    AddButton(1, "Done", 243, 160, 50, 14, [this] { accept(); });
}

void GeneratorDlg::Tick() {
    const auto texts = brisel::GeneratorTexts(context().state);
    for (int i = 0; i < brisel::kGenTextCount; ++i) {
        SetText(static_cast<QLineEdit*>(controls_[i]), texts[i]);
    }
    core_.Tick();
    // With no mask, the controls keep the enabling they had.
    if (auto enabling = brisel::GeneratorEnabling(context().state.Flags)) {
        for (int i = 0; i < brisel::kGenControlCount; ++i) {
            controls_[i]->setEnabled((*enabling)[i]);
        }
    }
}

void GeneratorDlg::hideEvent(QHideEvent* event) {
    if (crank_ != nullptr) {
        // Hiding the crank dialog also stops its own poll timer.
        crank_->hide();
    }
    FeatureDialog::hideEvent(event);
}

void GeneratorDlg::OnResetRunTime() {
    auto* hours =
        static_cast<QLineEdit*>(controls_[static_cast<int>(brisel::GenControl::RunTimeHours)]);
    // An unheld character in the hours stops the reset here; otherwise any refusal from the core
    // goes in a box.
    if (!RefusesUnheld({hours})) {
        ShowRefusal(core_.ResetRunTime(platform::FromQString(hours->text())));
    }
}

}  // namespace qx::brisel
