/*
 * Tests the output range dialog and the output test list, both driven by a window of pins given by
 * a base instance, a base pin and a pin count in the module state. Instances run downward from the
 * base, so a window of count pins covers base - count + 1 up to base, and lines, cursor polling
 * and toggling all index that window. The tests reset the window with Window between calls, and
 * each expectation reflects the window as last set.
 */
#include "brisel/core/outputs.h"

#include <gtest/gtest.h>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

// Writes the three window fields as if the module had reported them; each value is cut to 8 bits.
void Window(ModuleState& s, int base, int pin, int count) {
    s.OutputBaseInstance.Set(static_cast<std::uint8_t>(base));
    s.OutputBasePin.Set(static_cast<std::uint8_t>(pin));
    s.OutputPinCount.Set(static_cast<std::uint8_t>(count));
}

TEST(Outputs, RangeStepsAndPresets) {
    DialogBench b;
    OutputsCore outputs(b.context);
    // With nothing reported, AskMissing queries the window with one 0xB5 command.
    outputs.AskMissing();
    EXPECT_EQ(b.sent.frames, std::vector<SentFrame>{Command(0xB5)});
    b.sent.frames.clear();
    auto v = outputs.Refresh();
    EXPECT_EQ(v.base, "---");
    EXPECT_EQ(v.rangeHigh, "---");
    EXPECT_EQ(v.rangeLow, "---");
    EXPECT_FALSE(outputs.TestAllowed());
    // A step needs a reported value to start from; without one nothing is sent.
    outputs.Step(OutputsCore::Stepper::Base, true);
    EXPECT_TRUE(b.sent.frames.empty());
    Window(b.state, 250, 0, 16);
    v = outputs.Refresh();
    // The low end is base - count + 1: 250 - 16 + 1 = 235.
    EXPECT_EQ(v.rangeHigh, "250");
    EXPECT_EQ(v.rangeLow, "235");
    Window(b.state, 10, 0, 12);
    // 10 - 12 + 1 = -1 is shown as a signed number, not wrapped to 8 bits.
    EXPECT_EQ(outputs.Refresh().rangeLow, "-1");

    using S = OutputsCore::Stepper;
    // Each case presets one field of the window 100/10/10, steps it once and expects one 0xB5
    // frame with the new value at data[1 + stepper]. A frame goes out even at a bound: base stays
    // 250 going up, and going down 1 and 0 both send themselves; pin and count hold at 80 going up
    // and 0 going down; count 15 up sends 16.
    struct Case {
        S stepper;
        bool up;
        int from, sent;
    } cases[] = {
        {S::Base, false, 1, 1},   {S::Base, true, 250, 250}, {S::Base, true, 249, 250},
        {S::Base, false, 0, 0},   {S::BasePin, false, 0, 0}, {S::BasePin, true, 80, 80},
        {S::Count, true, 80, 80}, {S::Count, false, 0, 0},   {S::Count, true, 15, 16},
    };
    for (const auto& c : cases) {
        DialogBench d;
        OutputsCore o(d.context);
        Window(d.state, 100, 10, 10);
        // The order must match the Stepper values, since this array and the data index both use
        // static_cast<int>(stepper).
        Byte* fields[] = {&d.state.OutputBaseInstance, &d.state.OutputBasePin,
                          &d.state.OutputPinCount};
        fields[static_cast<int>(c.stepper)]->Set(static_cast<std::uint8_t>(c.from));
        o.Step(c.stepper, c.up);
        ASSERT_EQ(d.sent.frames.size(), 1u);
        SentFrame want = Command(0xB5);
        want.data[1 + static_cast<int>(c.stepper)] = static_cast<std::uint8_t>(c.sent);
        EXPECT_EQ(d.sent.frames[0], want) << c.from;
    }
    // Preset 4 writes base 0xEA (234), pin 0x10 (16) and count 0x40 (64) in the byte order Step
    // uses.
    outputs.Preset(4);
    EXPECT_EQ(b.sent.frames.back(),
              Frame(0xEFFA, {0xB5, 0xEA, 0x10, 0x40, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(OutputTest, LinesOfTheWindow) {
    DialogBench b;
    OutputTestCore test(b.context);
    Window(b.state, 250, 0, 16);
    // One line per pin, lowest instance first, ending with the load status and its update count,
    // or "---" for a load not yet reported.
    auto lines = test.Lines();
    ASSERT_EQ(lines.size(), 16u);
    // No load has reported its status yet.
    EXPECT_EQ(lines.front(), "235  KV214    Pin 15 [0F] Status = --- [ ---]");
    EXPECT_EQ(lines.back(), "250  KV214    Pin  0 [00] Status = --- [ ---]");

    Window(b.state, 234, 16, 64);
    b.state.DcLoad[234].Set(200);
    b.state.DcLoadUpdates[234] = 7;
    b.state.DcLoad[171].Set(0);
    lines = test.Lines();
    ASSERT_EQ(lines.size(), 64u);
    // 171 is 234 - 63, and its bracket 4F is base pin 16 plus offset 63. Its load was set to 0
    // with no updates counted and shows 0 rather than "---", so the status text follows whether
    // the load was reported, not the counter.
    EXPECT_EQ(lines.front(), "171  WB750 #4 Pin 15 [4F] Status =   0 [   0]");
    // The base instance holds the base pin, shown in its bracket as 0x10.
    EXPECT_EQ(lines.back(), "234  WB750 #1 Pin  0 [10] Status = 200 [   7]");

    // More pins than the base: instances below 0 have no status.
    Window(b.state, 2, 0, 4);
    lines = test.Lines();
    ASSERT_EQ(lines.size(), 4u);
    // 2 - 4 + 1 = -1 still gets a line, with the highest pin offset and no status.
    EXPECT_EQ(lines[0], " -1  KV214    Pin  3 [03] Status = --- [ ---]");
}

TEST(OutputTest, CursorWalksTheWindowAndTheListFollowsItsCountdown) {
    DialogBench b;
    OutputTestCore test(b.context);
    Window(b.state, 250, 0, 3);
    // Each Tick polls the instance under the cursor, which steps down from the base and, in this
    // window, returns to the base after the lowest instance; Tick returns true when the list
    // should be rebuilt.
    test.Open();
    std::vector<int> polled;
    std::vector<int> rebuilds;
    for (int tick = 1; tick <= 30; ++tick) {
        if (test.Tick()) {
            rebuilds.push_back(tick);
        }
        // The polled instance is byte 0 of the newest frame.
        polled.push_back(b.sent.frames.back().data[0]);
    }
    EXPECT_EQ(std::vector<int>(polled.begin(), polled.begin() + 7),
              (std::vector<int>{250, 249, 248, 250, 249, 248, 250}));
    EXPECT_EQ(rebuilds, (std::vector<int>{2, 27}));  // 400 ms after opening, then every 5 s

    // A double-click switches an output on when it is off, off when it is on.
    b.state.DcLoad[249].Set(10);
    test.Toggle(0);  // instance 248
    test.Toggle(1);  // instance 249
    const auto n = b.sent.frames.size();
    // 248 has no reported load and is switched on with 200; 249 reports 10 and is switched off
    // with 0.
    EXPECT_EQ(b.sent.frames[n - 2], Frame(0x1FFBC, {248, 0xFF, 200, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b.sent.frames[n - 1], Frame(0x1FFBC, {249, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // A toggle sets the list countdown to 5.
    EXPECT_EQ(test.countdown(), 5);

    // Lines below instance 0 switch nothing (base 1, count 16: line 0 is
    // instance -14, which cut to 8 bits would be load 242).
    Window(b.state, 1, 0, 16);
    const auto before = b.sent.frames.size();
    for (int line : {0, 13, 16, -1}) {
        test.Toggle(line);
    }
    EXPECT_EQ(b.sent.frames.size(), before);
    test.Toggle(14);  // instance 0
    ASSERT_EQ(b.sent.frames.size(), before + 1);
    EXPECT_EQ(b.sent.frames.back(), Frame(0x1FFBC, {0, 0xFF, 200, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Count above the base: the cursor walks all 256 values.
    Window(b.state, 2, 0, 4);
    test.Open();
    for (int tick = 0; tick < 4; ++tick) {
        test.Tick();
    }
    // After four ticks from base 2 the cursor stands at 254, so it did not return to the base
    // after the lowest instance.
    EXPECT_EQ(test.cursor(), 254);
}

}  // namespace
}  // namespace qx::brisel
