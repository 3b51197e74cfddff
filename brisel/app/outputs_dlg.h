// The digital outputs dialog and the output test over it.
#pragma once

#include <QListWidget>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/outputs.h"

namespace qx::brisel {

class OutputTestDlg : public FeatureDialog {
  public:
    OutputTestDlg(QWidget* parent, const brisel::DialogContext& context);
    // Gives direct access to the list, for example for reading rows or double-clicking them.
    QListWidget* list() const { return list_; }

  protected:
    void Opening() override { core_.Open(); }
    void Tick() override;

  private:
    void Rebuild();

    brisel::OutputTestCore core_;
    QListWidget* list_;
};

class DigitalOutputDlg : public FeatureDialog {
  public:
    DigitalOutputDlg(QWidget* parent, const brisel::DialogContext& context);
    // Null until Test first succeeds; after that it stays the same dialog.
    OutputTestDlg* test() const { return test_; }

  protected:
    // Calling Tick on opening fills the boxes at once rather than on the first timer tick.
    void Opening() override { Tick(); }
    // The core asks again for whatever it is still missing.
    void AskAgain() override { core_.AskMissing(); }
    void Tick() override;
    void hideEvent(QHideEvent* event) override;

  private:
    void OnTest();

    brisel::OutputsCore core_;
    // Filled from the core's Refresh texts on every tick.
    QLineEdit *base_, *basePin_, *count_, *rangeHigh_, *rangeLow_;
    OutputTestDlg* test_ = nullptr;
};

}  // namespace qx::brisel
