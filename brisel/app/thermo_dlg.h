// The thermometer calibration and heat control dialog.
#pragma once

#include <array>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/thermo.h"

namespace qx::brisel {

class TempSensorDlg : public FeatureDialog {
  public:
    TempSensorDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Opening() override;
    // A repeated request goes only to the values the core still lacks.
    void AskAgain() override { core_.AskMissing(); }
    void Tick() override;

  private:
    void RefreshFields();

    brisel::ThermoCore core_;
    // Indexed by the row's position in ZoneRows; null where that row has no ambient box.
    std::array<QLineEdit*, 10> ambient_{};
    std::array<QLineEdit*, 10> instance_{};
    // Set only by the constructor.
    QLineEdit *heatSetpoint_, *coolSetpoint_, *heatBand_, *coolBand_, *status_, *mode_;
};

}  // namespace qx::brisel
