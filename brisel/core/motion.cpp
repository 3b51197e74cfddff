/*
 * Drives the awning's and slides' motion units tick by tick, and turns slide, awning and door lock
 * readings into display text. A MotionUnit holds one pending command, which each Tick sends as a
 * frame of the unit's DGN: extend and retract repeat, and stop goes once before the unit turns
 * idle. Halt ends any motion when the dialog stops. SlideCore uses an idle slide 1 tick to poll
 * with the 0xD8 request, and ChangeType steps a slide's drive type through 0, 1, 2 and back to 0.
 */
#include "brisel/core/motion.h"

#include "brisel/core/module_limits.h"

#include <cstdio>

#include "brisel/core/text_format.h"

namespace qx::brisel {

// The data holds the unit's instance, then 0xFF, then the command byte.
SentFrame MotionUnit::Frame(std::uint8_t command) const {
    return Built(dgn_, {instance_, 0xFF, command});
}

bool MotionUnit::Tick(FrameSender& sender) {
    if (command_ == kIdle) {
        return false;
    }
    sender.Send(Frame(command_));
    // Clearing kStop only after it is sent makes a stop go out exactly once, on the first tick
    // after Command(kStop).
    if (command_ == kStop) {
        command_ = kIdle;
    }
    return true;
}

void MotionUnit::Halt(FrameSender& sender) {
    // A stop still pending does not count as moving, so it is dropped here without a frame. Either
    // way the unit ends idle, and the next Tick sends nothing.
    if (moving()) {
        sender.Send(Frame(kStop));
    }
    command_ = kIdle;
}

std::string SlideTypeText(unsigned type) {
    switch (type) {
        case 0:
            return "Disabled";
        case 1:
            return "Hydraulic";
        case 2:
            return "Electric";
        default:
            return "Error";
    }
}

std::string SlideMotionText(unsigned motion) {
    switch (motion) {
        case 0:
            return "Stopped";
        case 1:
            return "Extending";
        case 2:
            return "Retracting";
        default:
            return "Error";
    }
}

std::string AwningCore::MotionText(const std::string& shown) const {
    const Byte& motion = c_.state.AwningMotion;
    if (!motion.received()) {
        return kNotReceived;
    }
    // Unlike SlideMotionText, a code above 2 returns the caller's current text rather than
    // "Error".
    return motion.value <= 2 ? SlideMotionText(motion.value) : shown;
}

void SlideCore::Open() {
    for (auto& unit : units_) {
        unit.Command(MotionUnit::kIdle);
    }
}

void SlideCore::Tick() {
    // Slide 1's Tick returns false only when it is idle, and only then does the 0xD8 request go
    // out, so polling pauses while slide 1 has a command. Slide 2 ticks regardless and never
    // triggers the poll.
    if (!units_[0].Tick(c_.sender)) {
        c_.Send(Command(0xD8));
    }
    units_[1].Tick(c_.sender);
}

void SlideCore::Halt() {
    for (auto& unit : units_) {
        unit.Halt(c_.sender);
    }
}

void SlideCore::ChangeType(int slide) const {
    const Byte& type = slide == 0 ? c_.state.Slide1Type : c_.state.Slide2Type;
    const auto base = c_.StepBase(type, slide == 0 ? "Slide 1 Type" : "Slide 2 Type");
    // Without a base value nothing is sent, not even the unlock.
    if (!base) {
        return;
    }
    // Types 0 to 2, round; any other back to 0.
    constexpr limits::StepRule kRule{0, 2, 1, limits::AtEnd::kWrap};
    // kWrap never refuses, so the dereference holds: 0 gives 1, 1 gives 2, and 2 or any higher
    // reported type gives 0.
    const auto next = static_cast<std::uint8_t>(*limits::Next(kRule, *base, true));
    SentFrame frame = Command(0xD9);
    // Slide 0's new type goes in data byte 1, and slide 1's in byte 2.
    frame.data[1 + slide] = next;
    c_.SendUnlock();
    c_.Send(frame);
}

SlideCore::View SlideCore::Refresh() const {
    View v;
    v.type[0] = ReceivedText(c_.state.Slide1Type, SlideTypeText);
    v.type[1] = ReceivedText(c_.state.Slide2Type, SlideTypeText);
    // Only the first two of SlideStatus's four records are shown.
    v.motion[0] = ReceivedText(c_.state.SlideStatus[0].Motion, SlideMotionText);
    v.motion[1] = ReceivedText(c_.state.SlideStatus[1].Motion, SlideMotionText);
    return v;
}

DoorLockView DoorLockTexts(const ModuleState& s) {
    DoorLockView v;
    v.instance = ReceivedText(s.DoorLockInstance, [](unsigned instance) {
        char text[8];
        // Two lowercase hex digits, zero-padded: instance 10 shows as "0a".
        std::snprintf(text, sizeof text, "%02x", instance);
        return std::string(text);
    });
    v.status = ReceivedText(s.DoorLockStatus, [](std::uint8_t status) {
        return status == 0 ? "Unlocked" : status == 1 ? "Locked" : "Unkown";
    });
    v.output = ReceivedText(s.DoorLockOutputState, TwoBitText);
    return v;
}

}  // namespace qx::brisel
