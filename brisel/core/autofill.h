// The autofill dialog's logic: the rotation of six polls, the status and
// pump configuration texts, the countdown that reloads the settings boxes,
// the pump, fill and valve commands, the settings typed in the boxes, the
// option check boxes, the pump configuration steppers and the external
// autofill.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "brisel/core/dialog_core.h"
#include "brisel/core/typed_number.h"

namespace qx::brisel {

// The settings boxes in the order of the "Send New Settings" check.
enum class AutofillBox { CutoffLevel, RunAfterMinutes, RunAfterSeconds, Timeout, AutoTrigger };
constexpr int kAutofillBoxCount = 5;
extern const std::array<TypedField, kAutofillBoxCount> kAutofillFields;

// The four option check boxes, in the order of their 2-bit fields.
enum class AutofillOption {
    CancelIfPumpStarted,
    DisableIfBypassDetected,
    KeepPumpOnWhenFilling,
    CheckPressureWhenFilling
};

enum class AutofillCommand {
    StartFill,
    CancelFill,
    OpenValve,
    CloseValve,
    StartPump,
    StopPump,
    StartPump2,
    StopPump2
};

class AutofillCore {
  public:
    explicit AutofillCore(const DialogContext& context) : c_(context) {}

    struct Status {
        std::string pump, fill, valve, pump2Status, lastFillOp, pressure, hookupDetection,
            hookupDetected, threshold;
        std::array<int, 4> options{2, 2, 2, 2};  // check states by AutofillOption
        std::string pumpType, rvcInstance, inputType, relayType, bypass;
        // The implementation to select in the list when it changed since
        // the last redraw.
        std::optional<int> selectImplementation;
        bool external = false;                        // the external instance's controls enabled
        std::optional<std::string> externalInstance;  // written only while enabled
        bool pump2 = false;                           // "Start Pump 2" and "Stop Pump 2" enabled
    };
    using Settings = std::array<std::string, kAutofillBoxCount>;  // by AutofillBox

    // Opening: "---" for the water pressure until the module reports one;
    // the settings boxes are loaded now and again on the fourth tick.
    void Open();
    struct Step {
        bool redrawStatus = false, loadSettings = false;
    };
    // One tick (200 ms): the next poll of the six; the status is redrawn
    // after the autofill status request.
    Step Tick();
    Status Redraw();
    Settings SettingsView() const;
    // Greyed only once the module said there is no second pump.
    bool pump2Enabled() const {
        return !c_.state.Flags.SecondWaterPump.received() ||
               c_.state.Flags.SecondWaterPump.value != 0;
    }
    int countdown() const { return countdown_; }

    void Send(AutofillCommand command);
    // "Send New Settings": a refusal's text (nothing sent) or empty.
    std::string SendSettings(const Settings& typed);
    // A check box after its click: its state now. False when nothing was
    // sent (the module has not reported the option yet).
    bool SetOption(AutofillOption option, bool checked);
    void Threshold(bool up) const;
    void PumpInputType();
    void PumpRelayType();
    void BypassDetection();
    void PumpType(bool up);
    void RvcInstance(bool up);
    // The list's selection chosen by the technician.
    void Implementation(int index) const;
    void ExternalInstance(bool up) const;
    void HookupDetection() const;

  private:
    void SendPumpConfig(int byte, std::uint8_t value);

    DialogContext c_;
    int countdown_ = 0;
    unsigned pollIndex_ = 0;
    int shownImplementation_ = 0xFF;
};

// "Running", "Success", ... of the last fill's result.
std::string LastFillOpText(std::uint8_t op);

}  // namespace qx::brisel
