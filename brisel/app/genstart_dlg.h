// The automatic generator start dialog and the settings dialogs it opens.
#pragma once

#include <QCheckBox>

#include <array>
#include <map>
#include <vector>

#include "brisel/app/feature_dialog.h"
#include "brisel/core/genstart.h"

namespace qx::brisel {

// Only a pointer to it is held here, so the full type is needed only in the .cpp file.
class GenCrankSettings;

// Both Opening and Tick re-read all five boxes, so the dialog keeps following the module while it
// is open.
class AutoChargerDlg : public FeatureDialog {
  public:
    AutoChargerDlg(QWidget* parent, const brisel::DialogContext& context,
                   brisel::AGSAutoCharger& criterion, const brisel::ChargerPresentation& p);

  protected:
    void Opening() override { Refresh(); }
    void Tick() override { Refresh(); }

  private:
    void Refresh();

    brisel::AutoChargerCore core_;
    QLineEdit* instance_;
    QLineEdit* trigger_;
    QLineEdit* time_;
    QLineEdit* start_;
    QLineEdit* stop_;
};

// Refreshes on opening and on every tick. days_[d] is the box for ExerciserCore::kDayNames[d],
// with d from 0 to 6.
class ExerciserDlg : public FeatureDialog {
  public:
    ExerciserDlg(QWidget* parent, const brisel::DialogContext& context,
                 brisel::AGSExerciser& exerciser);

  protected:
    void Opening() override { Refresh(); }
    void Tick() override { Refresh(); }

  private:
    void Refresh();

    brisel::ExerciserCore core_;
    std::array<QCheckBox*, 7> days_{};
    QLineEdit* runTime_;
    QLineEdit* startTime_;
};

// Shows a single delay value, refreshed on opening and on every tick.
class UserSwitchDlg : public FeatureDialog {
  public:
    UserSwitchDlg(QWidget* parent, const brisel::DialogContext& context,
                  brisel::AGSUserSwitch& userSwitch);

  protected:
    void Opening() override { Refresh(); }
    void Tick() override { Refresh(); }

  private:
    void Refresh();

    brisel::UserSwitchCore core_;
    QLineEdit* delay_;
};

// Holds a reference to the caller's criteria, so they must outlive the dialog. OpenSettings takes
// each settings dialog's sub-criteria from them.
class GenStartDlg : public FeatureDialog {
  public:
    GenStartDlg(QWidget* parent, const brisel::DialogContext& context,
                brisel::GenStartCriteria& criteria, brisel::GenDemandStatus& demand);

    // Gives outside callers the same core the dialog's buttons drive.
    brisel::GenStartCore& core() { return core_; }
    // The settings dialog a "Settings" button opened, or null.
    FeatureDialog* settingsDialog(int button) const;

  protected:
    void Opening() override;
    void Tick() override;
    void hideEvent(QHideEvent* event) override;

  private:
    void Refresh();
    void OpenSettings(const brisel::CriterionRow& row);

    brisel::GenStartCore core_;
    brisel::GenStartCriteria& criteria_;
    // One pair per criterion row, armed box first and running box second, in CriterionRows order.
    std::vector<std::pair<QCheckBox*, QCheckBox*>> rows_;
    std::array<QCheckBox*, 8> demand_{};
    std::array<QCheckBox*, 6> methods_{};
    QLineEdit *maxRun_, *plusTime_, *movement_, *minCycle_, *qtBegin_, *qtEnd_, *deadBand_, *pin12_,
        *pin6_, *maxRunLimit_;
    // Keyed by Settings button id. Entries are added on the first click and never removed.
    std::map<int, FeatureDialog*> settings_;
    // Stays null until "Cranking Settings" is first clicked.
    GenCrankSettings* crank_ = nullptr;
};

}  // namespace qx::brisel
