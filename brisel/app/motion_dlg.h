// The awning, slide room and entry door lock dialogs.
#pragma once

#include "brisel/app/feature_dialog.h"
#include "brisel/core/motion.h"

namespace qx::brisel {

class AwningDlg : public FeatureDialog {
  public:
    AwningDlg(QWidget* parent, const brisel::DialogContext& context);

    // Halts the same way a hide does, but it can be called from outside while the dialog stays
    // visible.
    void HaltMotion() override { core_.Halt(); }

  protected:
    // The core is started each time the dialog opens, not when it is built.
    void Opening() override { core_.Open(); }
    void Tick() override;
    // A unit left moving is stopped: nothing drives it while hidden.
    void hideEvent(QHideEvent* event) override;

  private:
    brisel::AwningCore core_;
    QLineEdit* motion_;
};

// Two slides side by side; type_ and motion_ are indexed by slide, 0 or 1.
class SlideRoomDlg : public FeatureDialog {
  public:
    SlideRoomDlg(QWidget* parent, const brisel::DialogContext& context);

    void HaltMotion() override { core_.Halt(); }

  protected:
    void Opening() override { core_.Open(); }
    void Tick() override;
    void hideEvent(QHideEvent* event) override;

  private:
    brisel::SlideCore core_;
    QLineEdit* type_[2];
    QLineEdit* motion_[2];
};

// No core and no halt: its Tick only shows the state and asks for a fresh report.
class EntryDoorLockDlg : public FeatureDialog {
  public:
    EntryDoorLockDlg(QWidget* parent, const brisel::DialogContext& context);

  protected:
    void Tick() override;

  private:
    QLineEdit* instance_;
    QLineEdit* status_;
    QLineEdit* output_;
};

}  // namespace qx::brisel
