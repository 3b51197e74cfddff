// The water heater dialog's logic: its status texts, the mode commands, the
// ignition steppers and the poll of every tick.
#pragma once

#include <cstdint>
#include <string>

#include "brisel/core/dialog_core.h"

namespace qx::brisel {

class WaterHeaterCore {
  public:
    explicit WaterHeaterCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::string mode, ignition, ignitionTime, maxRetries, pause;
        bool modesEnabled = false;
    };
    // One tick (250 ms): the flag query, the settings query while the
    // feature is on; the texts.
    View Tick();

    // 0 off, 1 gas, 2 electric, 3 gas and electric.
    void Mode(std::uint8_t mode) const;
    void IgnitionTime(bool up) const;
    void MaxRetries(bool up) const;
    void Pause(bool up) const;

  private:
    DialogContext c_;
};

}  // namespace qx::brisel
