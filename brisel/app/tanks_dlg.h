// The tank configuration dialog: three columns of readings and calibration.
#pragma once

#include <array>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/tanks.h"

namespace qx::brisel {

class TanksDlg : public FeatureDialog {
  public:
    TanksDlg(QWidget* parent, const brisel::DialogContext& context);

    // Exposes the core so its state can be driven or read directly.
    brisel::TanksCore& core() { return core_; }

  protected:
    void Opening() override;
    void Tick() override;

  private:
    void LoadSettings();
    void RefreshReadings();
    brisel::TanksCore::Typed TypedIn(int tank) const;

    brisel::TanksCore core_;
    // One tank's edit boxes; the setting boxes are the ones TypedIn reads.
    struct Column {
        QLineEdit *level, *resolution, *gallons, *raw, *dry, *size;
        std::array<QLineEdit*, 4> geometry;
    };
    // Index 0 to 2 is Fresh, Black, Gray, the same order as brisel::TankColumns().
    std::array<Column, 3> columns_{};
    // A single CPI box that every tank's Set Size and Set Geometry read.
    QLineEdit* cpi_ = nullptr;
};

}  // namespace qx::brisel
