// The LPG/fuel tank dialog and the TQB tank dialog.
#pragma once

#include <array>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/lpg_tqb.h"

namespace qx::brisel {

// Defines no Opening of its own; its boxes fill from the first Tick.
class LPGTankDlg : public FeatureDialog {
  public:
    LPGTankDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Tick() override;

  private:
    brisel::LpgCore core_;
    QLineEdit *level_, *resolution_, *gallons_, *raw_, *size_, *newSize_;
};

class TQBTankDlg : public FeatureDialog {
  public:
    TQBTankDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Opening() override;
    // Forwards the base class's AskAgain to the core's AskMissing.
    void AskAgain() override { core_.AskMissing(); }
    void Tick() override;

  private:
    void RefreshLive();
    void LoadSizes();

    brisel::TqbCore core_;
    // Four parallel arrays indexed by tank, 0 to 2.
    std::array<QLineEdit*, 3> sizes_{}, level_{}, gallons_{}, counts_{};
    QLineEdit *sensors_, *revision_;
};

}  // namespace qx::brisel
