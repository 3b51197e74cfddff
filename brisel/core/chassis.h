// The chassis dialogs' logic. Chassis mobility: engine speed, road speed and
// park brake, and the module's list of bridged J1939 devices with its slow
// poll. Charge bridge: the settings between the house and chassis batteries,
// their steppers and the three polls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisel/core/dialog_core.h"
#include "brisel/core/poll.h"
#include "brisel/core/typed_number.h"

namespace qx::brisel {

// A bridged device's source address: 254 and 255 are not devices.
extern const TypedField kBridgedAddressField;

class ChassisCore {
  public:
    explicit ChassisCore(const DialogContext& context) : c_(context) {}

    struct View {
        // "%u" of every bridged address, ascending; "---" before the list came.
        std::vector<std::string> devices;
        int parkBrake = 2;  // a check state: 0 off, 1 on, else indeterminate
        std::string rpm, speed;
    };

    // Opening: the first tick polls.
    void Open();
    // The bridged-device poll again while no list has come.
    void AskMissing();
    // The bridged-device poll's period, and how soon it follows "Clear All".
    static constexpr std::uint64_t kPollMs = 50'100;
    static constexpr std::uint64_t kAfterClearMs = 1'100;

    // One tick (100 ms): the bridged-device poll once kPollMs has passed;
    // true when the display is refreshed now (two ticks after a poll, three
    // after a "+" or "-").
    bool Tick();
    // The display; remembers the addresses listed for "Clear All".
    View Refresh();

    // "+" and "-" with the typed address: a refusal's text (nothing sent)
    // or empty.
    std::string Add(const std::string& typed);
    std::string Remove(const std::string& typed);
    // Removes every listed device; the next poll follows kAfterClearMs later.
    void ClearAll();
    // "Update": the next tick polls.
    void Update() { poll_.Soon(); }

    std::uint64_t MsUntilPoll() const { return poll_.MsUntilDue(); }
    int countdown() const { return countdown_; }

  private:
    std::string Bridge(std::uint8_t code, const std::string& typed);

    DialogContext c_;
    Poll poll_{c_.TheClock(), kPollMs};
    int countdown_ = 3;
    std::vector<std::uint8_t> listed_;
};

class ChargeBridgeCore {
  public:
    explicit ChargeBridgeCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::string minCharge, maxCharge, minChassis, status, chargeTime, cutoff, minRpm,
            minAlternator, socTrigger, minHouseSoc;
        int feedback = 2;             // a check state: 0 off, 1 on, else indeterminate
        int ignoreChargerStatus = 2;  // a check state
    };

    static constexpr std::uint64_t kPollMs = 600;
    static constexpr std::uint64_t kFirstPollMs = 200;

    // Opening: the first poll goes out kFirstPollMs later.
    void Open() { poll_.After(kFirstPollMs); }
    // One tick: the three polls once kPollMs has passed.
    void Tick();
    View Refresh() const;

    // The steppers, each from the module's last report.
    void MinChargeVoltage(bool up) const;
    void MaxChargeVoltage(bool up) const;
    void MinChassisVoltage(bool up) const;
    void ChargeTime(bool up) const;
    void MinRpm(bool up) const;
    void MinAlternatorVoltage(bool up) const;
    void Cutoff(bool up) const;
    void SocTrigger(bool up) const;
    void MinHouseSoc(bool up) const;
    // The toggles, each after the unlock frame.
    void ToggleFeedback() const;
    void ToggleIgnoreChargerStatus() const;
    void ResetToDefaults() const;

  private:
    DialogContext c_;
    Poll poll_{c_.TheClock(), kPollMs};
};

}  // namespace qx::brisel
