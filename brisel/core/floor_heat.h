// The floor heat dialog's logic: two zones, the four-period schedule, the
// queries of every sixth tick, the steppers and their frames, and the dual
// sensor switch whose module reset follows 250 ms later on the clock (a
// timer step, never a blocking wait).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "brisel/core/dialog_core.h"
#include "brisel/core/module_limits.h"
#include "brisel/core/poll.h"
#include "platform/clock.h"

namespace qx::brisel {

// An RV-C temperature (0.03125 °C, offset -273 °C) in Fahrenheit, "%6.1f F".
std::string FloorTemperatureText(std::uint16_t raw);
// "h:mm AM" / "h:mm PM" with 0 and 12 both reading 12 AM.
std::string FormatScheduleTime(std::uint8_t hour, std::uint8_t minute);

// The set points the temperature steppers step among (RV-C raw values).
inline constexpr std::array<unsigned, 12> kSetpointSteps{0,    9120, 9440, 9480, 9520, 9560,
                                                         9600, 9640, 9680, 9720, 9760, 9800};
inline constexpr limits::StepRule kSetpointRule = limits::Among(kSetpointSteps);

class FloorHeatCore {
  public:
    static constexpr std::uint64_t kResetDelayMs = 250;
    static constexpr std::uint64_t kPollMs = 600;

    FloorHeatCore(const DialogContext& context, const qx::platform::Clock& clock)
        : c_(context), clock_(clock), poll_(clock, kPollMs) {}

    enum class Zone { Main = 0, Secondary = 1 };
    enum class Action { ForceOn, ForceOff, Normal, ScheduleOn, ScheduleOff };
    enum class Period { DayMorning, NightAway, Evening, Night };

    struct ZoneView {
        std::string mode, status, element, scheduling, temperature, setPoint, dwell;
    };
    struct View {
        std::array<ZoneView, 2> zones;
        // Begin times and settings in Period order.
        std::array<std::string, 4> begin, setting;
        std::string adcCounts;
        // The check box (0 clear, 1 ticked, 2 not reported yet), and whether
        // the secondary zone's controls work: greyed only once the module
        // said the second sensor is off.
        int dualSensor = 2;
        // Whether each stepper has the module's value to step from (zones
        // and periods in order): until the module reports it, as after its
        // restart, the stepper waits for it.
        std::array<bool, 2> setPointKnown{}, dwellKnown{};
        std::array<bool, 4> beginKnown{}, settingKnown{};
    };

    // Opening: the next tick sends the queries.
    void Opening() { poll_.Soon(); }
    View Refresh() const;
    // One tick: the view, then the two queries when kPollMs has passed.
    View Tick();

    void ZoneCommand(Zone zone, Action action) const;
    void SetPoint(Zone zone, bool up) const;
    void Setting(Period period, bool up) const;
    void Begin(Period period, bool up) const;
    void Disable(Period period) const;
    void Dwell(Zone zone, bool up) const;

    // Sends the switch at once and the module reset kResetDelayMs later,
    // from Service(). Ignored while a reset is pending.
    void ToggleDualSensor();
    // Sends the reset when due; true while it is still pending. A loss of
    // the link meanwhile ends it, named: it does not go when the link is
    // back.
    bool Service();
    bool busy() const { return resetPending_; }
    // While pending: how long until the reset is due (0 once it is).
    std::uint64_t MsUntilReset() const;
    // Sends a pending reset now: the dialog is going away, and the switch
    // must not be left without its reset.
    void FlushReset();

  private:
    DialogContext c_;
    const qx::platform::Clock& clock_;
    Poll poll_;
    bool resetPending_ = false;
    std::uint64_t resetDue_ = 0;
    // The losses of the link when the reset was asked for.
    std::uint64_t losses_ = 0;
};

}  // namespace qx::brisel
