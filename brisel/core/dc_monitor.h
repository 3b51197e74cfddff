// The DC dialogs' logic: the monitored DC source, the virtual charger, the
// lithium topoff and battery-module settings with their steppers; the DC
// disconnect relay's command and lamps.
#pragma once

#include <cstdint>
#include <string>

#include "brisel/core/dialog_core.h"

namespace qx::brisel {

// The virtual charger's state by its RV-C operating state.
std::string ChargingStateText(std::uint8_t state);

class DcSourceCore {
  public:
    explicit DcSourceCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::string voltage, chargeVoltage, chargingState, instance, topoffPercent, topoffTime,
            modules;
    };
    // Opening: the three queries (instance, topoff, modules).
    void Opening() const;
    // The opening's queries whose answers have not come.
    void AskMissing() const;
    // The texts; the dialog polls nothing on its ticks.
    View Refresh() const;

    void Instance(bool up) const;
    void TopoffPercent(bool up) const;
    void TopoffTime(bool up) const;
    // Within 1 to 8 modules; at a limit nothing goes out.
    void Modules(bool up) const;

  private:
    DialogContext c_;
};

class DisconnectCore {
  public:
    explicit DisconnectCore(const DialogContext& context) : c_(context) {}

    // Check states: 0 off, 1 on, 2 not reported yet.
    struct Lamps {
        int power = 2, bypass = 2;
    };
    // Instance 1's relay status.
    Lamps Tick() const;
    void Disconnect() const;
    void Connect() const;

  private:
    DialogContext c_;
};

}  // namespace qx::brisel
