/*
 * Checks the awning and slide cores, which turn a command latched on a MotionUnit into frames on
 * each Tick, plus the text helpers for motion, slide type and door lock. A moving command repeats
 * on every Tick until a stop, a stop goes out once per stop command, and Halt stops only units
 * that are moving. Frames are read back from the bench in send order, so each expected list also
 * fixes the order of the calls.
 */
#include "brisel/core/motion.h"

#include <gtest/gtest.h>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

// The awning frame always carries instance 1, with the motion command in byte 2.
SentFrame Awning(int command) {
    return Frame(0x1FEF2, {1, 0xFF, command, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}
// Slide frames carry the slide number, one more than the unit index, in byte 0.
SentFrame Slide(int instance, int command) {
    return Frame(0x1FFE7, {instance, 0xFF, command, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}
// Request the slide core sends on a Tick while slide 1's unit is idle.
const SentFrame kSlideRequest = Frame(0xEFFA, {0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

// Idle sends nothing; extend sends 1 on each Tick; switching straight to retract sends 2 with no
// stop between; a stop sends 0 on one Tick only, and a second stop command sends 0 again although
// the unit is already idle.
TEST(Awning, ExtendRepeatsUntilStopWhichGoesOnce) {
    DialogBench b;
    AwningCore awning(b.context);
    awning.Open();
    awning.Tick();
    EXPECT_TRUE(b.sent.frames.empty());
    awning.unit().Command(MotionUnit::kExtend);
    awning.Tick();
    awning.Tick();
    awning.unit().Command(MotionUnit::kRetract);  // no stop between
    awning.Tick();
    awning.unit().Command(MotionUnit::kStop);
    awning.Tick();
    awning.Tick();
    awning.unit().Command(MotionUnit::kStop);
    awning.Tick();
    EXPECT_EQ(b.sent.frames,
              (std::vector<SentFrame>{Awning(1), Awning(1), Awning(2), Awning(0), Awning(0)}));
}

TEST(Awning, HidingStopsAMovingUnitOnceAndIdleOnesNotAtAll) {
    DialogBench b;
    AwningCore awning(b.context);
    awning.unit().Command(MotionUnit::kExtend);
    // Two Halts and a Tick together yield one stop frame, and the latched command is back to idle.
    awning.Halt();
    awning.Halt();
    awning.Tick();
    EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{Awning(0)});
    EXPECT_EQ(awning.unit().command(), MotionUnit::kIdle);
}

TEST(Awning, MotionTextKeepsUnknownValues) {
    DialogBench b;
    AwningCore awning(b.context);
    // Before any report the argument is ignored and "---" comes back.
    EXPECT_EQ(awning.MotionText("Stopped"), "---") << "not reported yet";
    b.state.AwningMotion.Set(0);
    EXPECT_EQ(awning.MotionText(""), "Stopped");
    b.state.AwningMotion.Set(1);
    EXPECT_EQ(awning.MotionText("Stopped"), "Extending");
    // 3 is no known motion, so the previous text passed in is returned unchanged.
    b.state.AwningMotion.Set(3);
    EXPECT_EQ(awning.MotionText("Extending"), "Extending");
}

TEST(Slides, Slide1IdleAsksForTypesSlide2Moves) {
    DialogBench b;
    SlideCore slides(b.context);
    slides.Open();
    // Traced per tick: tick 1 sends the request only; tick 2 slide 1 extend; tick 3 slide 1 stop
    // then slide 2 retract; tick 4 the request again, since slide 1 is idle after its one stop,
    // then slide 2 retract.
    slides.Tick();
    slides.unit(0).Command(MotionUnit::kExtend);
    slides.Tick();
    slides.unit(1).Command(MotionUnit::kRetract);
    slides.unit(0).Command(MotionUnit::kStop);
    slides.Tick();
    slides.Tick();
    EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{kSlideRequest, Slide(1, 1), Slide(1, 0),
                                                     Slide(2, 2), kSlideRequest, Slide(2, 2)}));
    b.sent.frames.clear();
    // Halt sends its stop at once, without a Tick, and only for slide 2, the unit still moving.
    slides.Halt();
    EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{Slide(2, 0)});
}

// The next type is the reported one plus one, except that 2 and 3 both go to 0; each change is
// preceded by the unlock frame.
TEST(Slides, ChangeTypeCyclesFromTheReportedType) {
    const SentFrame unlock = LockCodes{}.UnlockFrame();
    struct Case {
        int slide;
        std::uint8_t from;
        std::uint8_t to;
    } cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}, {1, 3, 0}, {1, 0, 1}};
    for (const auto& c : cases) {
        DialogBench b;
        SlideCore slides(b.context);
        // With no type reported there is nothing to cycle from, so nothing is sent.
        slides.ChangeType(c.slide);
        EXPECT_TRUE(b.sent.frames.empty());
        (c.slide == 0 ? b.state.Slide1Type : b.state.Slide2Type).Set(c.from);
        slides.ChangeType(c.slide);
        SentFrame want = Command(0xD9);
        // Only the byte of the changed slide differs from the plain 0xD9 command.
        want.data[1 + c.slide] = c.to;
        EXPECT_EQ(b.sent.frames, (std::vector<SentFrame>{unlock, want}));
    }
    DialogBench b;
    SlideCore slides(b.context);
    EXPECT_EQ(slides.Refresh().type[0], "---");
    EXPECT_EQ(slides.Refresh().motion[1], "---");
    b.state.Slide1Type.Set(0);
    // Type 7 and motion 3 are outside the known values and show "Error", unlike the awning text,
    // which keeps the previous text for an unknown value.
    b.state.Slide2Type.Set(7);
    b.state.SlideStatus[0].Motion.Set(2);
    b.state.SlideStatus[1].Motion.Set(3);
    const auto v = slides.Refresh();
    EXPECT_EQ(v.type[0], "Disabled");
    EXPECT_EQ(v.type[1], "Error");
    EXPECT_EQ(v.motion[0], "Retracting");
    EXPECT_EQ(v.motion[1], "Error");
}

TEST(DoorLock, Texts) {
    ModuleState s;
    auto v = DoorLockTexts(s);
    EXPECT_EQ(v.instance, "---");
    EXPECT_EQ(v.status, "---");
    EXPECT_EQ(v.output, "---");
    s.DoorLockInstance.Set(0);
    s.DoorLockStatus.Set(0);
    s.DoorLockOutputState.Set(0);
    v = DoorLockTexts(s);
    // The instance is shown as two lower-case hex digits, so 10 reads "0a" below.
    EXPECT_EQ(v.instance, "00");
    EXPECT_EQ(v.status, "Unlocked");
    EXPECT_EQ(v.output, "Off");
    s.DoorLockInstance.Set(10);
    s.DoorLockStatus.Set(2);
    s.DoorLockOutputState.Set(1);
    v = DoorLockTexts(s);
    EXPECT_EQ(v.instance, "0a");
    EXPECT_EQ(v.status, "Unkown");
    // The text for output 1 is padded with spaces to seven characters.
    EXPECT_EQ(v.output, "On     ");
    // The door lock request is a fixed frame that reads no state.
    EXPECT_EQ(DoorLockRequest(), Frame(0xEFFA, {0x9D, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace qx::brisel
