/*
 * Builds the Change Setting dialog, which shows a read-only name and current value and offers
 * either a typed value or an editable drop-down of options. The constructor places the controls,
 * fits the label texts, shows only one of the two entry controls, and then widens the dialog to
 * fit the longest text. Answer copies the incoming texts and fills in what the user entered.
 * ChangeSettingAskerDlg runs the dialog modally and writes the answer back only on OK. The About
 * box is a fixed layout with one OK button.
 */
#include "vontar/app/change_setting_dlg.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "vontar/app/item_lists.h"
#include "vontar/items/notation.h"

namespace qx::vontar {

ConfigurationDlg::ConfigurationDlg(QWidget* parent, const vontar::ChangeSettingTexts& texts)
    : QDialog(parent), texts_(texts) {
    setWindowTitle("Change Setting");
    // Sizes and positions are in dialog units, converted by the platform layer, so the fixed size
    // scales with the dialog font.
    setFixedSize(platform::DluSize(186, 90));
    // The setting as the pages show it, not its name in the catalogue.
    const std::string& title = texts.title.empty() ? texts.name : texts.title;
    name_ = platform::PlaceControl(this, new QLineEdit(platform::ToQString(title)), 1027, 10, 5,
                                   165, 14);
    // The name and current value are for reading only; Answer takes nothing from them.
    name_->setEnabled(false);
    name_->setAlignment(Qt::AlignCenter);
    platform::PlaceControl(this, new QLabel("Current Value"), 0, 23, 25, 44, 8);
    current_ = platform::PlaceControl(this, new QLineEdit(platform::ToQString(texts.current)), 1026,
                                      15, 39, 60, 14);
    current_->setEnabled(false);
    current_->setAlignment(Qt::AlignRight);
    platform::PlaceControl(this, new QLabel("New Value"), 0, 120, 25, 36, 8);
    // The typed box and the drop-down share the same place; the constructor hides one of them.
    value_ = platform::PlaceControl(this, new QLineEdit, 1003, 107, 39, 63, 14);
    value_->setAlignment(Qt::AlignRight);
    options_ = platform::PlaceControl(this, new QComboBox, 1066, 107, 39, 63, 14);
    options_->setEditable(true);
    auto* cancel = platform::PlaceControl(this, new QPushButton("Cancel"), 2, 32, 60, 50, 14);
    auto* ok = platform::PlaceControl(this, new QPushButton("OK"), 1, 102, 60, 50, 14);
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Labels are fitted before one entry control is hidden and before WidenToShow runs, so the
    // widening starts from the labels' final sizes.
    FitTexts(this);
    if (vontar::IsOptionList(texts.newValue)) {
        value_->hide();
        const auto options = vontar::DialogOptions(texts.newValue);
        for (const auto& option : options) {
            options_->addItem(platform::ToQString(option));
        }
        // The option that matches the current value is preselected, so pressing OK at once keeps
        // the setting as it is.
        options_->setCurrentIndex(vontar::SelectedOption(options, texts.current));
        options_->setFocus();
    } else {
        options_->hide();
        value_->setText(platform::ToQString(texts.newValue));
        value_->setFocus();
        // Selecting the whole text lets the first key typed replace the offered value.
        value_->selectAll();
    }
    // This runs last because it measures the texts and the drop-down's contents that were just
    // filled in.
    WidenToShow();
}

void ConfigurationDlg::WidenToShow() {
    // A long entry ("Webasto T90 Furnc") is read whole, in the current value
    // and in the box: each grows by what it lacks, the controls to the
    // right of the current value move over, and the dialog grows with them.
    constexpr int kFrameAndMargins = 12;
    // With text 80 px wide and a box 60 px wide, the box lacks 80 + 12 - 60 = 32 px.
    const int currentLacks = current_->fontMetrics().horizontalAdvance(current_->text()) +
                             kFrameAndMargins - current_->width();
    if (currentLacks > 0) {
        // The right edge is read before the resize, so only controls that started beyond the old
        // edge move. That includes the New Value column and the hidden entry control, which keeps
        // both entry controls in the same place.
        const int right = current_->geometry().right();
        for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->x() > right) {
                control->move(control->x() + currentLacks, control->y());
            }
        }
        current_->resize(current_->width() + currentLacks, current_->height());
    }
    int optionsLack = 0;
    if (!options_->isHidden()) {
        options_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // AdjustToContents makes sizeHint cover the longest option; a list that already fits adds
        // nothing.
        optionsLack = std::max(0, options_->sizeHint().width() - options_->width());
        options_->resize(options_->width() + optionsLack, options_->height());
    }
    const int grow = std::max(0, currentLacks) + optionsLack;
    if (grow > 0) {
        // The dialog has a fixed size, so it must be reset to make room for both widenings added
        // together.
        setFixedSize(width() + grow, height());
    }
}

vontar::ChangeSettingTexts ConfigurationDlg::Answer() const {
    // In the option-list case newValue keeps the list and only `chosen` is set, so the caller can
    // still tell the two cases apart with IsOptionList.
    vontar::ChangeSettingTexts out = texts_;
    if (vontar::IsOptionList(texts_.newValue)) {
        out.chosen = platform::FromQString(options_->currentText());
        out.unheld = platform::UnheldCharacter(options_->currentText());
    } else {
        out.newValue = platform::FromQString(value_->text());
        out.unheld = platform::UnheldCharacter(value_->text());
    }
    return out;
}

bool ChangeSettingAskerDlg::AskChangeSetting(vontar::ChangeSettingTexts& texts) {
    ConfigurationDlg dialog(parent_, texts);
    // On Cancel or close, `texts` is left untouched and false is returned.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    texts = dialog.Answer();
    return true;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Vontar");
    setFixedSize(platform::DluSize(235, 55));
    platform::PlaceControl(this, new QLabel("Vontar Version 1.0"), 0, 40, 10, 150, 8);
    platform::PlaceControl(this, new QLabel("PX300 RV-C Service Tool"), 0, 40, 25, 150, 8);
    auto* ok = platform::PlaceControl(this, new QPushButton("OK"), 1, 178, 7, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qx::vontar
