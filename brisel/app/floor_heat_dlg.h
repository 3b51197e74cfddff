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
    // Controls that work only while the view says so: what needs the
    // second sensor, and the steppers, which wait for the module's value.
    // One that acts on the module (`acts`) also waits while the module's
    // values are not current.
    struct Gate {
        QWidget* control;
        bool acts;
        std::function<bool(const brisel::FloorHeatCore::View&)> wants;
    };
    std::vector<Gate> gates_;
    QTimer resetTimer_;
};

}  // namespace qx::brisel
