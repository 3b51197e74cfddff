// The water heater dialog: mode, ignition status and ignition settings.
#pragma once

#include <array>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/water_heater.h"

namespace qx::brisel {

class WaterHeaterDlg : public FeatureDialog {
  public:
    WaterHeaterDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Tick() override;

  private:
    brisel::WaterHeaterCore core_;
    QLineEdit *mode_, *ignition_, *ignitionTime_, *maxRetries_, *pause_;
    std::array<QPushButton*, 4> modes_{};
};

}  // namespace qx::brisel
