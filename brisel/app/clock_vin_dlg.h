// The clock and VIN dialogs.
#pragma once

#include <QComboBox>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/clock_vin.h"

namespace qx::brisel {

// Clock dialog. Opening and each tick refresh it, and AskAgain asks the core for missing values.
class ClockDlg : public FeatureDialog {
  public:
    ClockDlg(QWidget* parent, const brisel::DialogContext& context);

    brisel::ClockCore& core() { return core_; }

  protected:
    void Opening() override { Refresh(); }
    void AskAgain() override { core_.AskMissing(); }
    void Tick() override { Refresh(); }

  private:
    void Refresh();

    brisel::ClockCore core_;
    QLineEdit* date_;
    QLineEdit* time_;
    QLineEdit* watchdog_;
    QComboBox* zone_;
};

// VIN dialog. It has no core and no AskAgain override.
class VinDlg : public FeatureDialog {
  public:
    VinDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Opening() override { Refresh(); }
    void Tick() override { Refresh(); }

  private:
    void Refresh();
    void OnSet();

    QLineEdit* current_;
    QLineEdit* newVin_;
};

}  // namespace qx::brisel
