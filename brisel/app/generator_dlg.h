// The generator status dialog and the crank settings dialog it opens.
#pragma once

#include <array>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/generator.h"

namespace qx::brisel {

// Wraps a CrankCore. Each time the dialog opens, Refresh fills the four text boxes from that core.
class GenCrankSettings : public FeatureDialog {
  public:
    GenCrankSettings(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Opening() override { Refresh(); }
    void Tick() override;

  private:
    void Refresh();

    brisel::CrankCore core_;
    QLineEdit* type_;
    QLineEdit* preCrank_;
    QLineEdit* maxCrank_;
    QLineEdit* stopTime_;
};

class GeneratorDlg : public FeatureDialog {
  public:
    GeneratorDlg(QWidget* parent, const brisel::DialogContext& context);

    GenCrankSettings* crankSettings() const { return crank_; }

  protected:
    void Tick() override;
    void hideEvent(QHideEvent* event) override;

  private:
    void OnResetRunTime();

    brisel::GeneratorCore core_;
    // Zero-initialized, so every slot starts null. Holds one pointer per generator control,
    // kGenControlCount in all.
    std::array<QWidget*, brisel::kGenControlCount> controls_{};
    // Starts null, so crankSettings() returns null until the crank settings dialog has been made.
    GenCrankSettings* crank_ = nullptr;
};

}  // namespace qx::brisel
