/*
 * OutputTestDlg shows the output test core's lines in a fixed-pitch list, and double-clicking a
 * row toggles that row's output. The list is rebuilt only when the core's Tick reports a change,
 * and the rebuild keeps the selection and scroll position. DigitalOutputDlg lays out three +/-
 * steppers that wait on module values, a read-only instance range and a grid of preset buttons,
 * and each tick refreshes every box from the core. Its Test button opens the test dialog as a
 * window-modal child, which is created once, reused afterwards and hidden along with its parent.
 */
#include "brisel/app/outputs_dlg.h"

#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

OutputTestDlg::OutputTestDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Discrete Output Test", 200), core_(context) {
    setFixedSize(platform::DluSize(240, 200));
    // While it is open, input to its parent window, the outputs dialog, is blocked.
    setWindowModality(Qt::WindowModal);
    list_ = platform::PlaceControl(this, new QListWidget, 1557, 7, 7, 226, 166);
    // With a fixed-pitch font, the columns inside each line's text stay aligned from row to row.
    list_->setFont(platform::FixedPitchFont(9));
    list_->setUniformItemSizes(true);
    QObject::connect(list_, &QListWidget::itemDoubleClicked, this,
                     [this](QListWidgetItem* item) { core_.Toggle(list_->row(item)); });
    AddButton(1, "OK", 95, 179, 50, 14, [this] { accept(); });
}

void OutputTestDlg::Tick() {
    if (core_.Tick()) {
        Rebuild();
    }
}

void OutputTestDlg::Rebuild() {
    // Both positions are taken before clear() wipes them; currentRow is -1 when nothing is
    // selected.
    const int selected = list_->currentRow();
    // The item at point (1,1) of the viewport is the top visible row; on an empty list this gives
    // -1.
    const int top = list_->indexAt(QPoint(1, 1)).row();
    list_->clear();
    for (const auto& line : core_.Lines()) {
        list_->addItem(platform::ToQString(line));
    }
    // Restored only when the row still exists: with row 5 selected and only four lines now,
    // nothing stays selected.
    if (selected >= 0 && selected < list_->count()) {
        list_->setCurrentRow(selected);
    }
    if (top >= 0 && top < list_->count()) {
        // Puts the former top row back at the top, so a rebuild does not jump the view.
        list_->scrollToItem(list_->item(top), QAbstractItemView::PositionAtTop);
    }
}

DigitalOutputDlg::DigitalOutputDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Digital Output Configuration", 200), core_(context) {
    setFixedSize(platform::DluSize(300, 190));
    using S = brisel::OutputsCore::Stepper;
    // Each stepper is a label at y+3 to align with its edit's text, the edit, and a + and - button
    // that call Step with true or false. It returns the edit.
    auto stepper = [this](const char* label, int y, int edit, int plus, int minus, S which,
                          const Byte& value) {
        AddLabel(label, 7, y + 3, 100);
        QLineEdit* box = AddEdit(edit, 110, y, 35, 14);
        // Both buttons wait on the same module value that the stepper changes.
        WaitFor(
            {AddButton(plus, "+", 147, y, 15, 14, [this, which] { core_.Step(which, true); }),
             AddButton(minus, "-", 162, y, 15, 14, [this, which] { core_.Step(which, false); })},
            value);
        return box;
    };
    const ModuleState& s = context.state;
    // The stepper rows sit at y 10, 28 and 46, 18 units apart.
    base_ = stepper("Base RV-C Address", 10, 1539, 1548, 1549, S::Base, s.OutputBaseInstance);
    basePin_ =
        stepper("Base Internal Pin Address", 28, 1540, 1546, 1547, S::BasePin, s.OutputBasePin);
    count_ = stepper("Accessible Pin Count", 46, 1543, 1544, 1545, S::Count, s.OutputPinCount);
    AddLabel("RV-C Instance Range", 7, 67, 100);
    rangeHigh_ = AddEdit(1541, 110, 64, 35, 14);
    AddLabel("to", 149, 67);
    rangeLow_ = AddEdit(1542, 162, 64, 35, 14);
    int i = 0;
    // Presets fill two columns: i%2 picks x 7 or 152 and i/2 picks the row, so i=3 lands at x 152,
    // y 108.
    for (const auto& preset : brisel::OutputPresets()) {
        AddButton(preset.id, preset.text, 7 + (i % 2) * 145, 90 + (i / 2) * 18, 140, 14,
                  [this, i] { core_.Preset(i); });
        ++i;
    }
    AddButton(1556, "Test", 7, 150, 50, 14, [this] { OnTest(); });
    AddButton(1, "OK", 245, 7, 50, 14, [this] { accept(); });
}

// Only copies the core's texts; unlike the test dialog, there is no core Tick here.
void DigitalOutputDlg::Tick() {
    const auto v = core_.Refresh();
    SetText(base_, v.base);
    SetText(basePin_, v.basePin);
    SetText(count_, v.count);
    SetText(rangeHigh_, v.rangeHigh);
    SetText(rangeLow_, v.rangeLow);
}

void DigitalOutputDlg::OnTest() {
    // When the core refuses, only the box is shown and no test dialog is created or opened.
    if (!core_.TestAllowed()) {
        ShowBox({.caption = "Test Not Allowed",
                 .text = "KV-214 configuration does not currently allow access to outputs",
                 .icon = platform::BoxIcon::Information});
        return;
    }
    // Created on first use with this dialog as parent and kept in test_; later clicks reopen the
    // same one.
    if (test_ == nullptr) {
        test_ = new OutputTestDlg(this, context());
    }
    test_->open();
}

void DigitalOutputDlg::hideEvent(QHideEvent* event) {
    // The test dialog is hidden with its parent, so it is never left open over a hidden outputs
    // dialog.
    if (test_ != nullptr) {
        test_->hide();
    }
    FeatureDialog::hideEvent(event);
}

}  // namespace qx::brisel
