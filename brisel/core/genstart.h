// The automatic generator start dialogs' logic: the criterion rows, the
// demand settings and module limits of the GenStart dialog, and the
// settings dialogs of the criteria (auto-charger and its kin, exerciser,
// user switch).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "brisel/core/criteria.h"
#include "brisel/core/dialog_core.h"
#include "brisel/core/module_limits.h"
#include "brisel/core/poll.h"

namespace qx::brisel {

struct CriterionRow {
    const char* label;
    std::uint8_t number;
    int armed, running, plus, minus, settings;  // settings 0: none
};
std::span<const CriterionRow> CriterionRows();

// The charge completion methods, by their code 0 to 5.
constexpr std::array<const char*, 6> kChargeMethods = {
    "Float", "Float / Absorb", "Absorb + Time", "Time Only", "SOC 100%", "SOC Pct"};
constexpr std::array<int, 6> kChargeMethodIds = {1501, 1502, 1503, 1504, 1505, 1506};

// A quarter-hour step of a time of day: "+" stops at 23:45, "-" at 0:00.
std::pair<std::uint8_t, std::uint8_t> QuietTimeStep(unsigned hour, unsigned minute, bool up);

class GenStartCore {
  public:
    GenStartCore(const DialogContext& context, GenStartCriteria& criteria, GenDemandStatus& demand)
        : c_(context), criteria_(criteria), demand_(demand) {}

    struct View {
        std::string maxRunTime, plusTime, disableOnMovement, minCycleTime, qtBegin, qtEnd, deadBand,
            pin12, pin6, maxRunTimeLimit;
        // Check states: 0 clear, 1 ticked, 2 not reported yet.
        std::array<int, 6> chargeMethod{};
        // Per row of CriterionRows(): armed, running.
        std::array<std::pair<int, int>, 10> rows{};
        // Demand, Ext Activity, Gen Lock, In Quiet Time, Int Demand, Man
        // Override, Net Demand, QT Override.
        std::array<int, 8> demand{};
    };

    static constexpr std::uint64_t kPollMs = 600;
    void Open() { poll_.Soon(); }
    // Polls at the first tick and then once kPollMs has passed.
    void Tick();
    View Refresh() const;

    void Arm(std::uint8_t number, bool arm) const;
    void TogglePin12() const;
    void TogglePin6() const;
    void ClearActivity() const { c_.Send(Built(0x1FEFF, {0xDF})); }
    void SetChargeMethod(int method) const;
    void QtBegin(bool up) const;
    void QtEnd(bool up) const;
    void MinCycle(bool up) const;
    void DisableOnMovement(bool on) const;
    void MaxRunTime(bool up) const;
    void MaxRunTimeLimit(bool up) const;
    void PlusTime(bool up) const;
    void DeadBand(bool up) const;

  private:
    void QuietTime(bool begin, bool up) const;
    // A reported word setting stepped by `step` into data[at] of command
    // `code`: up wraps at `wrap`, down stops at 0.
    void StepWord(const Word& setting, const char* name, std::uint8_t code, int at, unsigned step,
                  unsigned wrap, bool up) const;

    DialogContext c_;
    GenStartCriteria& criteria_;
    GenDemandStatus& demand_;
    Poll poll_{c_.TheClock(), kPollMs};
};

// How the settings dialog shows one criterion.
struct ChargerPresentation {
    int settingsButton;
    const char* title;
    std::uint8_t number;
    const char* timeFormat;
    float timeScale;
    const char* triggerFormat;
    std::uint16_t triggerStep;
    float triggerScale;
    float triggerOffset;
};
const ChargerPresentation* PresentationFor(std::uint8_t number);

class AutoChargerCore {
  public:
    AutoChargerCore(const DialogContext& context, AGSAutoCharger& criterion,
                    const ChargerPresentation& p)
        : c_(context), criterion_(criterion), p_(p) {}

    enum class Group { Trigger, StartPercent, StopPercent };
    bool Enabled(Group group) const;

    struct View {
        std::string instance, time, trigger, startPercent, stopPercent;
    };
    View Refresh() const;

    void Instance(bool up) const;
    void Trigger(bool up) const;
    void Time(bool up) const;
    void StartPercent(bool up) const;
    void StopPercent(bool up) const;

  private:
    SentFrame Frame() const { return CriterionCommand(p_.number); }
    // A percentage in one of the trigger's bytes, stepped as the trigger is.
    limits::StepRule PercentRule() const { return {0, limits::kHalfPercents, p_.triggerStep}; }

    DialogContext c_;
    AGSAutoCharger& criterion_;
    const ChargerPresentation& p_;
};

class ExerciserCore {
  public:
    static constexpr std::array<int, 7> kDayIds = {1404, 1405, 1406, 1407, 1408, 1409, 1410};
    static constexpr std::array<const char*, 7> kDayNames = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

    ExerciserCore(const DialogContext& context, AGSExerciser& exerciser)
        : c_(context), e_(exerciser) {}

    struct View {
        std::array<int, 7> days{};  // check states, 2 before the module reported
        std::string runTime, startTime;
    };
    View Refresh() const;

    // A click asks for the opposite of the day's reported value.
    void ToggleDay(int day) const;
    void StartTime(bool up) const;
    void RunTime(bool up) const;

  private:
    DialogContext c_;
    AGSExerciser& e_;
};

class UserSwitchCore {
  public:
    UserSwitchCore(const DialogContext& context, AGSUserSwitch& userSwitch)
        : c_(context), u_(userSwitch) {}
    std::string DelayText() const;
    void Delay(bool up) const;

  private:
    DialogContext c_;
    AGSUserSwitch& u_;
};

}  // namespace qx::brisel
