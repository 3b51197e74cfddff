// The DC dialogs: DC monitoring (the watched source, the virtual charger,
// topoff and battery modules) and the DC disconnect relay.
#pragma once

#include <QCheckBox>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/dc_monitor.h"

namespace qx::brisel {

class DCSourceDlg : public FeatureDialog {
  public:
    DCSourceDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Opening() override;
    void AskAgain() override { core_.AskMissing(); }
    void Tick() override;

  private:
    brisel::DcSourceCore core_;
    QLineEdit *voltage_, *chargeVoltage_, *chargingState_, *instance_, *topoffPercent_,
        *topoffTime_, *modules_;
};

class DisconnectDlg : public FeatureDialog {
  public:
    DisconnectDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Tick() override;

  private:
    brisel::DisconnectCore core_;
    QCheckBox *power_, *bypass_;
};

}  // namespace qx::brisel
