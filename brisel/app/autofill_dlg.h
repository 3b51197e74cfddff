// The autofill dialog: pump, fill and valve status and commands, the
// autofill settings, the pump configuration and the external autofill.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <array>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/autofill.h"

namespace qx::brisel {

class AutofillDlg : public FeatureDialog {
  public:
    AutofillDlg(QWidget* parent, const brisel::DialogContext& context);

    brisel::AutofillCore& core() { return core_; }

  protected:
    void Opening() override;
    void Tick() override;

  private:
    void LoadSettings();
    void RefreshStatus();
    brisel::AutofillCore::Settings Typed() const;

    brisel::AutofillCore core_;
    QLineEdit *pump_, *fill_, *valve_, *pump2_, *lastFillOp_, *pressure_, *hookupDetection_,
        *hookupDetected_, *threshold_;
    QLineEdit *pumpType_, *rvcInstance_, *inputType_, *relayType_, *bypass_;
    std::array<QLineEdit*, brisel::kAutofillBoxCount> settings_{};
    std::array<QCheckBox*, 4> options_{};
    QComboBox* implementation_;
    QLabel* externalLabel_;
    QLineEdit* externalInstance_;
    std::array<QPushButton*, 2> externalSteps_{};
    bool external_ = true;  // the external instance's steppers work (the view says)
    std::array<QPushButton*, 2> pump2Buttons_{};
    QPushButton* done_;
};

}  // namespace qx::brisel
