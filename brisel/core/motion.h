// The awning and slide-room dialogs' motion commands, the slides' drive
// types and the entry door lock's texts. Motion frames go out only while
// the dialog runs: hiding it stops every unit that is moving.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "brisel/core/dialog_core.h"

namespace qx::brisel {

// One driven unit: its motion command becomes frames on each tick.
class MotionUnit {
  public:
    static constexpr std::uint8_t kStop = 0, kExtend = 1, kRetract = 2, kIdle = 0xFF;

    MotionUnit(std::uint32_t dgn, std::uint8_t instance) : dgn_(dgn), instance_(instance) {}

    void Command(std::uint8_t command) { command_ = command; }
    std::uint8_t command() const { return command_; }
    bool moving() const { return command_ == kExtend || command_ == kRetract; }
    // The tick's frame: extend and retract repeat, stop goes once. False
    // when idle (nothing sent).
    bool Tick(FrameSender& sender);
    // One stop frame when moving, then idle.
    void Halt(FrameSender& sender);

  private:
    SentFrame Frame(std::uint8_t command) const;

    std::uint32_t dgn_;
    std::uint8_t instance_;
    std::uint8_t command_ = kIdle;
};

std::string SlideTypeText(unsigned type);
std::string SlideMotionText(unsigned motion);

class AwningCore {
  public:
    explicit AwningCore(const DialogContext& context) : c_(context) {}
    void Open() { unit_.Command(MotionUnit::kIdle); }
    void Tick() { unit_.Tick(c_.sender); }
    void Halt() { unit_.Halt(c_.sender); }
    MotionUnit& unit() { return unit_; }
    // 0 "Stopped", 1 "Extending", 2 "Retracting"; anything else keeps `shown`.
    std::string MotionText(const std::string& shown) const;

  private:
    DialogContext c_;
    MotionUnit unit_{0x1FEF2, 1};
};

class SlideCore {
  public:
    explicit SlideCore(const DialogContext& context) : c_(context) {}
    void Open();
    // Slide 1's frame, or the 0xD8 request when it is idle; then slide 2's.
    void Tick();
    void Halt();
    MotionUnit& unit(int slide) { return units_[slide]; }
    // Steps slide `slide` (0 or 1) to the next drive type, after the unlock.
    void ChangeType(int slide) const;

    struct View {
        std::string type[2], motion[2];
    };
    View Refresh() const;

  private:
    DialogContext c_;
    std::array<MotionUnit, 2> units_{MotionUnit{0x1FFE7, 1}, MotionUnit{0x1FFE7, 2}};
};

struct DoorLockView {
    std::string instance, status, output;
};
DoorLockView DoorLockTexts(const ModuleState& state);
inline SentFrame DoorLockRequest() {
    return Built(kCommandDgn, {0x9D, 0x01});
}

}  // namespace qx::brisel
