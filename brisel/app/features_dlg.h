// The Features dialog: 43 switches with their "+" and "-" buttons, and the
// module reset.
#pragma once

#include <QPushButton>
#include <QTimer>

#include <vector>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/features.h"

namespace qx::brisel {

class FeaturesDlg : public FeatureDialog {
  public:
    FeaturesDlg(QWidget* parent, const brisel::DialogContext& context,
                const qx::platform::Clock& clock);

    brisel::FeaturesCore& core() { return core_; }
    bool FinishForExit(const qx::toolkit::BoundedWait& exit) override;

  protected:
    // Opening only copies what the core already holds; the first poll waits for the first tick.
    void Opening() override { RefreshFields(); }
    void Tick() override;
    void hideEvent(QHideEvent* event) override;

  private:
    void RefreshFields();
    void Press(const brisel::FeatureRow& row, bool plus);
    void ServiceSeries();
    void EnableButtons(bool on);

    brisel::FeaturesCore core_;
    std::vector<QLineEdit*> edits_;
    // Holds each row's '+' then '-', in table order; the reset button is kept apart in reset_.
    std::vector<QPushButton*> buttons_;
    QPushButton* reset_ = nullptr;
    // This is not the poll timer, so the base class's hide does not stop it.
    QTimer series_;
};

}  // namespace qx::brisel
