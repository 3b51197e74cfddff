// The digital outputs dialog's logic (the window of pins the module makes
// accessible as RV-C DC loads, its steppers and presets) and the output
// test's: the poll cursor, the list's lines and the toggle.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "brisel/core/dialog_core.h"

namespace qx::brisel {

class OutputsCore {
  public:
    explicit OutputsCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::string base, basePin, count, rangeHigh, rangeLow;
    };
    View Refresh() const;
    // The window's query (the main window's, when a button opened it) again
    // while its answer has not come.
    void AskMissing() const;

    enum class Stepper { Base, BasePin, Count };
    void Step(Stepper stepper, bool up) const;
    // The six presets, in button order (1550 to 1555).
    void Preset(int index) const;
    // "Test" opens the output test only while pins are accessible.
    bool TestAllowed() const { return c_.state.OutputPinCount.value != 0; }

  private:
    DialogContext c_;
};

struct OutputPreset {
    int id;
    const char* text;
    std::uint8_t base, basePin, count;
};
std::span<const OutputPreset> OutputPresets();

class OutputTestCore {
  public:
    explicit OutputTestCore(const DialogContext& context) : c_(context) {}

    // Opening: the cursor at the base instance; the list 2 ticks on.
    void Open();
    // One tick (200 ms): true when the list is to be rebuilt now; then the
    // DC load request for the cursor's instance, and the cursor's step.
    bool Tick();
    std::vector<std::string> Lines() const;
    // Double-click on line k: the output switched on when its level is 0,
    // else off; the list rebuilt 5 ticks on.
    void Toggle(int line);

    std::uint8_t cursor() const { return cursor_; }
    int countdown() const { return countdown_; }

  private:
    DialogContext c_;
    std::uint8_t cursor_ = 0;
    int countdown_ = 0;
};

}  // namespace qx::brisel
