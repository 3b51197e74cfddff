// The floor heat dialog: the two zones, the daily schedule and the dual
// sensor switch, whose module reset follows on a timer.
#pragma once

#include <QCheckBox>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/floor_heat.h"

namespace qx::brisel {

class FloorHeatDlg : public FeatureDialog {
  public:
    FloorHeatDlg(QWidget* parent, const brisel::DialogContext& context,
                 const qx::platform::Clock& clock);

    QTimer& resetTimer() { return resetTimer_; }

  protected:
    void Opening() override;
    void Tick() override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct ZoneBoxes {
        QLineEdit *mode, *status, *element, *scheduling, *temperature, *setPoint, *dwell;
    };
    void Show(const brisel::FloorHeatCore::View& v);
    void ToggleDualSensor();
    void ServiceReset();

    brisel::FloorHeatCore core_;
    std::array<ZoneBoxes, 2> zones_{};
    std::array<QLineEdit*, 4> begin_{}, setting_{};
    QLineEdit* adcCounts_ = nullptr;
    QCheckBox* dualSensor_ = nullptr;
    // What the controls were last shown from: the steppers wait on it for
    // the module's values (FeatureDialog::WaitFor).
    brisel::FloorHeatCore::View shown_;
    // Boxes that only show, greyed while the view says so (what needs the
    // second sensor).
    struct Gate {
        QWidget* control;
        std::function<bool(const brisel::FloorHeatCore::View&)> wants;
    };
    std::vector<Gate> gates_;
    QTimer resetTimer_;
};

}  // namespace qx::brisel
