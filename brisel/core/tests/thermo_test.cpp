/*
 * Drives ThermoCore against a DialogBench, which captures the frames the dialog sends and its log
 * lines and holds the module state the test sets. Each stepper is pressed first with its field
 * unreported, where it must send nothing, and then with a reported value, where its frame is
 * compared byte by byte. Poll is checked for its three-frame rotation. Refresh is checked for its
 * texts as feature flags and reports arrive, including "---" for unreported values and "N/A" for
 * rows whose gate is off.
 */
#include "brisel/core/thermo.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

using test::DialogBench;
using test::Frame;

// Finds the table row for a zone number, with -1 giving the thermostat target row. Rows are looked
// up by zone because table order is not zone order: the battery row (zone 6) comes before the
// thermostat row (zone 5).
const ZoneRow& RowOf(int zone) {
    for (const auto& row : ZoneRows()) {
        if (row.zone == zone) {
            return row;
        }
    }
    // A zone absent from the table can only mean a broken test, and a reference must be returned,
    // so it throws.
    throw std::logic_error("no row");
}

// Each case gives the raw setpoint before the press and the raw value that must be sent. 7460 down
// and 9910 up stop on the -40 °C and 37 °C ends, and 0 is pulled in to 7456 whichever way. 65530
// down is pulled in to 9920, and 8000 moves by 18 either way.
TEST(Thermo, SetPointsStayWithinTheirBoundsAndNeedAStatus) {
    struct Case {
        bool heat, up;
        unsigned from, sent;
    } cases[] = {
        {true, false, 7460, 7456},  {true, true, 9910, 9920},  {true, false, 0, 7456},
        {true, true, 0, 7456},      {false, true, 8000, 8018}, {false, false, 65535 - 5, 9920},
        {false, false, 8000, 7982},
    };
    for (const auto& c : cases) {
        DialogBench b;
        ThermoCore thermo(b.context);
        // Zone 5's instance becomes the frame's first byte, while the setpoint itself is still
        // unreported here.
        b.state.TempZone[5].Instance.Set(20);
        thermo.Setpoint(c.heat, c.up);
        // With no setpoint reported yet, the press must send nothing.
        EXPECT_TRUE(b.sent.frames.empty());
        auto& field = c.heat ? b.state.TempZone[5].SetpointHeat : b.state.TempZone[5].SetpointCool;
        field.Set(static_cast<std::uint16_t>(c.from));
        thermo.Setpoint(c.heat, c.up);
        ASSERT_EQ(b.sent.frames.size(), 1u) << c.from;
        // The expected frame carries only the instance, with every other byte 0xFF. The setpoint
        // word is then written low byte first, at bytes 3-4 for heat or 5-6 for cool.
        SentFrame want = Frame(0x1FEF9, {20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        want.data[c.heat ? 3 : 5] = static_cast<std::uint8_t>(c.sent);
        want.data[c.heat ? 4 : 6] = static_cast<std::uint8_t>(c.sent >> 8);
        EXPECT_EQ(b.sent.frames[0], want) << c.from;
        EXPECT_EQ(field.value, c.from) << "shown: the module's until it reports more";
        EXPECT_EQ(field.Base(), c.sent) << "a second press steps on from it";
    }
}

// Each case sets up state and presses one stepper. Instances cycle 1 to 250 with 0 below them, and
// ambients step by 18 raw and stop at 0. Dead bands wrap past 249 and are held at 2 going down,
// and a downward target press is preceded by an unlock frame.
TEST(Thermo, InstancesAmbientsDeadBandsAndTarget) {
    struct Case {
        const char* what;
        std::function<void(DialogBench&)> set;
        std::function<void(ThermoCore&)> press;
        std::vector<SentFrame> want;
    };
    // Built from default LockCodes, this is the frame expected ahead of a downward target change.
    const SentFrame unlock = LockCodes{}.UnlockFrame();
    // Makes a setup that reports one zone's instance, so only that zone's stepper has a base to
    // step from.
    auto instance = [](int zone, int v) {
        return [zone, v](DialogBench& b) { b.state.TempZone[zone].Instance.Set(std::uint8_t(v)); };
    };
    // In the instance frames, byte 2 is the zone plus one (zone 7 goes as 8) and byte 3 is the new
    // instance. 1 minus gives 0, 0 minus goes round to 250, and both 250 plus and 0 plus give 1.
    const Case cases[] = {
        {"instance 1 -",
         instance(0, 1),
         [](ThermoCore& t) { t.Instance(RowOf(0), false); },
         {Frame(0xEFFA, {0x02, 0xFD, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF})}},
        {"instance 0 -",
         instance(7, 0),
         [](ThermoCore& t) { t.Instance(RowOf(7), false); },
         {Frame(0xEFFA, {0x02, 0xFD, 8, 250, 0xFF, 0xFF, 0xFF, 0xFF})}},
        {"instance 250 +",
         instance(8, 250),
         [](ThermoCore& t) { t.Instance(RowOf(8), true); },
         {Frame(0xEFFA, {0x02, 0xFD, 9, 1, 0xFF, 0xFF, 0xFF, 0xFF})}},
        {"instance 0 +",
         instance(5, 0),
         [](ThermoCore& t) { t.Instance(RowOf(5), true); },
         {Frame(0xEFFA, {0x02, 0xFD, 6, 1, 0xFF, 0xFF, 0xFF, 0xFF})}},
        {"ambient +",
         [](DialogBench& b) { b.state.TempZone[2].Ambient.Set(9000); },
         [](ThermoCore& t) {
             // The second press steps from the value the first one asked for, not from the
             // still-shown 9000. That gives 9018 (0x233A) then 9036 (0x234C), each sent low byte
             // first.
             t.Ambient(RowOf(2), true);
             t.Ambient(RowOf(2), true);
         },
         {Frame(0xEFFA, {0xF9, 3, 0x3A, 0x23, 0xFF, 0xFF, 0xFF, 0xFF}),
          Frame(0xEFFA, {0xF9, 3, 0x4C, 0x23, 0xFF, 0xFF, 0xFF, 0xFF})}},
        {"ambient - at 18 stops on 0",
         [](DialogBench& b) { b.state.TempZone[0].Ambient.Set(18); },
         [](ThermoCore& t) { t.Ambient(RowOf(0), false); },
         {Frame(0xEFFA, {0xF9, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})}},
        {"heat band 248 +",
         [](DialogBench& b) { b.state.TempZone[5].FurnaceDeadBand.Set(248); },
         [](ThermoCore& t) { t.DeadBand(true, true); },
         {Frame(0x1FFE3, {0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF})}},
        {"cool band 249 +",
         [](DialogBench& b) { b.state.TempZone[5].AcDeadBand.Set(249); },
         [](ThermoCore& t) { t.DeadBand(false, true); },
         {Frame(0x1FFE0, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0xFF})}},
        {"cool band 1 -",
         [](DialogBench& b) { b.state.TempZone[5].AcDeadBand.Set(1); },
         [](ThermoCore& t) { t.DeadBand(false, false); },
         {Frame(0x1FFE0, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0xFF})}},
        {"target 250 +",
         [](DialogBench& b) { b.state.Flags.TstatTarget.Set(250); },
         [](ThermoCore& t) { t.Instance(RowOf(-1), true); },
         {Frame(0xEFFA, {0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0xFF})}},
        {"target 1 -",
         [](DialogBench& b) { b.state.Flags.TstatTarget.Set(1); },
         [](ThermoCore& t) { t.Instance(RowOf(-1), false); },
         {unlock, Frame(0xEFFA, {0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF})}},
        {"mode on",
         instance(5, 20),
         [](ThermoCore& t) { t.Mode(true); },
         {Frame(0x1FEF9, {20, 0xF2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}},
    };
    // Every case runs twice. First it runs on a bench where nothing is reported, where the press
    // must send nothing and leave a log line. Then it runs on a fresh bench after the case's
    // setup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogBench unread;
        ThermoCore idle(unread.context);
        c.press(idle);
        EXPECT_TRUE(unread.sent.frames.empty());
        EXPECT_FALSE(unread.log.empty());
        DialogBench b;
        ThermoCore thermo(b.context);
        c.set(b);
        c.press(thermo);
        EXPECT_EQ(b.sent.frames, c.want);
    }
}

// Six polls must cycle the three thermostat DGNs twice, each frame carrying zone 5's instance 7 in
// byte 0. After that, Refresh is read while flags and reports are set one by one.
TEST(Thermo, PollRotationAndGates) {
    DialogBench b;
    ThermoCore thermo(b.context);
    b.state.TempZone[5].Instance.Set(7);
    for (int i = 0; i < 6; ++i) {
        thermo.Poll();
    }
    ASSERT_EQ(b.sent.frames.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        // Frames three apart share a DGN, which shows that the rotation's period is three.
        EXPECT_EQ(b.sent.frames[i].dgn, b.sent.frames[i + 3].dgn);
        EXPECT_EQ(b.sent.frames[i].data[0], 7);
    }
    std::set<std::uint32_t> dgns;
    for (const auto& f : b.sent.frames) {
        dgns.insert(f.dgn);
    }
    EXPECT_EQ(dgns, (std::set<std::uint32_t>{0x1FEF9, 0x1FFE0, 0x1FFE3}));

    // No feature flag is set yet, so the gated rows and the thermostat fields read N/A.
    auto v = thermo.Refresh();
    EXPECT_EQ(v.instance[0], "N/A");
    EXPECT_EQ(v.ambient[0], "N/A");
    EXPECT_EQ(v.instance[6], "---");  // Door Lock (Bay) always; nothing reported yet
    EXPECT_EQ(v.heatSetpoint, "N/A");
    EXPECT_EQ(v.mode, "N/A");
    b.state.Flags.Thermometer.Set(1);
    b.state.Flags.HeatControl.Set(1);
    b.state.TempZone[0].Ambient.Set(9376);  // 20 °C
    v = thermo.Refresh();
    // Dead band and mode not reported yet: not "0.0 C" and "Off".
    EXPECT_EQ(v.heatDeadBand, "---");
    EXPECT_EQ(v.mode, "---");
    b.state.TempZone[5].ThermostatMode.Set(2);
    b.state.TempZone[5].FurnaceDeadBand.Set(15);
    v = thermo.Refresh();
    // 9376 raw is 293 K, or 20 °C, and shows as 68.0 °F in a six-wide field.
    EXPECT_EQ(v.ambient[0], "  68.0 F");
    // Nothing received yet: no temperature, rather than absolute zero.
    EXPECT_EQ(v.ambient[1], "---");
    EXPECT_EQ(v.heatSetpoint, "---");
    // The furnace dead band is in tenths of a degree, so 15 reads 1.5.
    EXPECT_EQ(v.heatDeadBand, "   1.5 C");
    EXPECT_EQ(v.mode, "Auto  ");
    EXPECT_EQ(v.status, "---");
    // Row 0's gate is now on, but its instance has not been reported.
    EXPECT_EQ(v.instance[0], "---");
    b.state.TempZone[0].Instance.Set(10);
    b.state.TempZone[5].FurnaceOutputLevel.Set(0);
    v = thermo.Refresh();
    EXPECT_EQ(v.instance[0], "10");
    EXPECT_EQ(v.status, "Off");
    // CoolControl was never set, so the cool fields stay N/A even with heat control on.
    EXPECT_EQ(v.coolSetpoint, "N/A");
    EXPECT_EQ(v.instance[5], "N/A");  // battery
    // Open sends the dialog's first query, command 0xDD.
    thermo.Open();
    EXPECT_EQ(b.sent.frames.back(), Command(0xDD));
}

}  // namespace
}  // namespace qx::brisel
