// The chassis dialogs: mobility with the bridged J1939 devices, and the
// charge bridge between the house and chassis batteries.
#pragma once

#include <QCheckBox>
#include <QListWidget>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/chassis.h"

namespace qx::brisel {

// Mobility dialog. It redraws only when its core's Tick reports a change.
class ChassisDlg : public FeatureDialog {
  public:
    ChassisDlg(QWidget* parent, const brisel::DialogContext& context);

    brisel::ChassisCore& core() { return core_; }
    // Gives access to the bridged device list widget.
    QListWidget* devices() const { return devices_; }

  protected:
    // Only opens the core; the boxes fill on a later tick that reports a change.
    void Opening() override { core_.Open(); }
    // Asks the core for the values it has not received yet.
    void AskAgain() override { core_.AskMissing(); }
    void Tick() override;

  private:
    void Refresh();

    brisel::ChassisCore core_;
    QListWidget* devices_;
    QLineEdit* address_;
    QLineEdit* rpm_;
    QLineEdit* speed_;
    QCheckBox* parkBrake_;
};

// Charge bridge dialog. It has no AskAgain override and refreshes on every tick.
class ChargeBridgeDlg : public FeatureDialog {
  public:
    ChargeBridgeDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Opening() override;
    void Tick() override;

  private:
    void Refresh();

    brisel::ChargeBridgeCore core_;
    QLineEdit *minCharge_, *maxCharge_, *minChassis_, *chargeTime_, *minRpm_, *minAlternator_,
        *cutoff_, *socTrigger_, *minHouseSoc_, *status_;
    QCheckBox* feedback_;
    QCheckBox* ignoreCharger_;
};

}  // namespace qx::brisel
