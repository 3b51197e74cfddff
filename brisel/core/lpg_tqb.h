// The LPG/fuel tank dialog's and the TQB tank dialog's logic: polls, the
// TQB dialog's countdown, texts, steppers and commands.
#pragma once

#include <array>
#include <string>

#include "brisel/core/dialog_core.h"

namespace qx::brisel {

class LpgCore {
  public:
    explicit LpgCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::string level, resolution, gallons, raw, size;
    };
    // One tick (500 ms): the tank status request and the 0xEB query.
    View Tick() const;
    // A refusal's text (nothing sent) or empty.
    std::string SetSize(const std::string& gallons) const;
    // "Manual Calibrate - Empty"/"- Full".
    void Calibrate(bool full) const;
    // "Use 0-90 Ohm Defaults" (0) and "Use 240-35 Ohm Defaults" (1).
    void SenderDefaults(std::uint8_t set) const;

  private:
    DialogContext c_;
};

class TqbCore {
  public:
    explicit TqbCore(const DialogContext& context) : c_(context) {}

    struct Live {
        std::array<std::string, 3> level, gallons, counts;
        std::string sensors, revision;
    };
    // Opening: the three queries now; the live boxes 4 ticks on, the sizes 5.
    void Open();
    // The opening's queries again while their answers have not come.
    void AskMissing() const;
    struct Step {
        bool refreshLive = false, reloadSizes = false;
    };
    // One tick (250 ms).
    Step Tick();
    int countdown() const { return countdown_; }

    Live LiveView() const;
    std::array<std::string, 3> Sizes() const;

    void Sensors(bool up);
    void Revision(bool up);
    std::string SetSize(int tank, const std::string& gallons);
    void DryCalibrate() const;

  private:
    void Queries() const;

    DialogContext c_;
    int countdown_ = 0;
};

// "Rev A" for revision 0, "Rev B" for 1, ...
std::string RevisionText(std::uint8_t revision);

}  // namespace qx::brisel
