#include "brisel/core/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace brisel {
namespace {

constexpr std::uint32_t kProp = 0xEFF9;

struct ParseCase {
    const char* what;
    std::uint32_t dgn;
    std::vector<std::uint8_t> data;
    std::function<void(const ModuleState&)> check;
};

// Each case on a fresh state; `handled`: the parser must also claim the frame.
void ExpectParsed(const std::vector<ParseCase>& cases, bool handled) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleState s;
        VRVCParser parser(249, s);
        const bool claimed = parser.Parse(ReceivedFrame(c.dgn, c.data));
        if (handled) {
            EXPECT_TRUE(claimed);
        }
        c.check(s);
    }
}

TEST(Parser, FlagWordsAndTheirBytes) {
    ModuleState s;
    VRVCParser parser(249, s);
    EXPECT_EQ(parser.proprietaryDgn(), 0xEFF9u);
    // 0xF0: d1 = 01 10 01 00 -> TransferSwitch 0, Onan 1, Autofill err (0), WaterPump 1.
    parser.Parse(ReceivedFrame(kProp, {0xF0, 0x64, 0xFF, 0xFD, 0x5F, 0xFF, 0x7F, 0x11}));
    EXPECT_EQ(s.Flags.TransferSwitch.value, 0);
    EXPECT_TRUE(s.Flags.TransferSwitch.received);
    EXPECT_EQ(s.Flags.Onan.value, 1);
    EXPECT_EQ(s.Flags.Autofill.value, 0);
    EXPECT_TRUE(s.Flags.Autofill.received);
    EXPECT_EQ(s.Flags.WaterPump.value, 1);
    EXPECT_FALSE(s.Flags.AnalogSensors.received);
    EXPECT_EQ(s.Flags.GenStart.value, 1);
    EXPECT_FALSE(s.Flags.ChassisStatus.received);
    EXPECT_EQ(s.Flags.NonRvcGen.value, 1);
    EXPECT_EQ(s.Flags.Xanbus.value, 1);
    EXPECT_FALSE(s.Flags.J1939Bridge.received);
    EXPECT_EQ(s.Flags.WaterHeater.value, 1);
    EXPECT_FALSE(s.Flags.ClimateControl.received);
    EXPECT_EQ(s.Flags.TqbBoardRevision.value, 0x11);

    // 0xC1 carries two byte settings beside its switches.
    parser.Parse(ReceivedFrame(kProp, {0xC1, 0xFE, 0xFF, 0x7F, 0xFF, 0xDF, 0x05, 0x32}));
    EXPECT_EQ(s.Flags.Outback.value, 0);
    EXPECT_FALSE(s.Flags.ChargeBridge.received);
    EXPECT_EQ(s.Flags.DcDisconnect.value, 1);
    EXPECT_EQ(s.Flags.DoorLockOutput.value, 1);
    EXPECT_EQ(s.Flags.TstatTarget.value, 5);
    EXPECT_EQ(s.Flags.CanWatchdog.value, 0x32);

    // 0x76: the third word, and the time zone handling with it.
    parser.Parse(ReceivedFrame(kProp, {0x76, 0x55, 0xFC}));
    EXPECT_EQ(s.Flags.LithionicsBattery.value, 1);
    EXPECT_EQ(s.Flags.RecBattery.value, 1);
    EXPECT_EQ(s.Flags.TimeZoneHandling.value, 1);
    EXPECT_EQ(s.Flags.ValenceBms.value, 1);
    EXPECT_EQ(s.Flags.CoolControl.value, 0);
    // A later frame whose field is 11 keeps it; 10 clears it to 0.
    parser.Parse(ReceivedFrame(kProp, {0x76, 0xEF, 0xFF}));
    EXPECT_EQ(s.Flags.LithionicsBattery.value, 1);
    EXPECT_EQ(s.Flags.TimeZoneHandling.value, 0);
}

TEST(Parser, ProprietaryRecords) {
    const std::vector<ParseCase> rows = {
        {"7D",
         kProp,
         {0x7D, 3, 9},
         [](const ModuleState& s) {
             EXPECT_EQ(s.AutofillImplementation.value, 3);
             EXPECT_EQ(s.ExternalAutofillInstance.value, 9);
         }},
        {"7F",
         kProp,
         {0x7F, 0x34, 0x12},
         [](const ModuleState& s) { EXPECT_EQ(s.Prop7F_D1D2.value, 0x1234); }},
        {"9C",
         kProp,
         {0x9C, 1, 2, 0xFD},
         [](const ModuleState& s) {
             EXPECT_EQ(s.Prop9C_D1.value, 1);
             EXPECT_EQ(s.Prop9C_D2.value, 2);
             EXPECT_EQ(s.Prop9C_D3B0.value, 1);
         }},
        {"9E tank 2",
         kProp,
         {0x9E, 2, 0x10, 0x02},
         [](const ModuleState& s) { EXPECT_EQ(s.TankStatus[2].DryCounts.value, 0x0210); }},
        {"9E tank 3 ignored",
         kProp,
         {0x9E, 3, 0x10, 0x02},
         [](const ModuleState& s) {
             for (const auto& t : s.TankStatus) {
                 EXPECT_FALSE(t.DryCounts.received);
             }
         }},
        {"A7",
         kProp,
         {0xA7, 1, 2, 44},
         [](const ModuleState& s) { EXPECT_EQ(s.PropA7_D3.value, 44); }},
        {"AE",
         kProp,
         {0xAE, 6, 7, 8},
         [](const ModuleState& s) {
             EXPECT_EQ(s.TempZone[6].Instance.value, 6);
             EXPECT_EQ(s.TempZone[8].Instance.value, 8);
             EXPECT_FALSE(s.TempZone[5].Instance.received);
         }},
        {"AF",
         kProp,
         {0xAF, 1, 0, 2, 0, 3, 0, 4},
         [](const ModuleState& s) {
             EXPECT_EQ(s.PropAF_D1D2.value, 1);
             EXPECT_EQ(s.PropAF_D3D4.value, 2);
             EXPECT_EQ(s.PropAF_D5D6.value, 3);
             EXPECT_EQ(s.PropAF_D7.value, 4);
         }},
        {"B2",
         kProp,
         {0xB2, 5, 6, 7},
         [](const ModuleState& s) {
             EXPECT_EQ(s.IgnitionTime.value, 5);
             EXPECT_EQ(s.MaxRetries.value, 6);
             EXPECT_EQ(s.PauseBetweenRetries.value, 7);
         }},
        {"B4",
         kProp,
         {0xB4, 1, 2, 3},
         [](const ModuleState& s) { EXPECT_EQ(s.PropB4_D3.value, 3); }},
        {"B6",
         kProp,
         {0xB6, 0xFD},
         [](const ModuleState& s) { EXPECT_EQ(s.Pump2Status.value, 1); }},
        {"B8",
         kProp,
         {0xB8, 0, 0, 0, 0, 5, 6},
         [](const ModuleState& s) {
             EXPECT_EQ(s.PropB8_D5.value, 5);
             EXPECT_EQ(s.PropB8_D6.value, 6);
         }},
        {"BA",
         kProp,
         {0xBA, 0x20, 0x1D, 0x30, 0x1E},
         [](const ModuleState& s) {
             EXPECT_EQ(s.EveningSetting.value, 0x1D20);
             EXPECT_EQ(s.NightSetting.value, 0x1E30);
         }},
        {"BB",
         kProp,
         {0xBB, 18, 30, 22, 15},
         [](const ModuleState& s) {
             EXPECT_EQ(s.EveningBeginHour.value, 18);
             EXPECT_EQ(s.NightBeginMinute.value, 15);
         }},
        {"BE",
         kProp,
         {0xBE, 1, 0, 2, 0, 3, 0, 0x45},
         [](const ModuleState& s) {
             EXPECT_EQ(s.PropBE_D5D6.value, 3);
             EXPECT_EQ(s.PropBE_D7Bits0to5.value, 5);
             EXPECT_EQ(s.PropBE_D7B6.value, 1);
         }},
        {"D4",
         kProp,
         {0xD4, 0xF9, 0xFD, 4, 5},
         [](const ModuleState& s) {
             EXPECT_EQ(s.PumpInputType.value, 1);
             EXPECT_EQ(s.PumpRelayType.value, 0);
             EXPECT_EQ(s.BypassDetection.value, 1);
             EXPECT_EQ(s.PumpType.value, 4);
             EXPECT_EQ(s.PumpRvcInstance.value, 5);
         }},
        {"D7", kProp, {0xD7, 8, 9}, [](const ModuleState& s) { EXPECT_EQ(s.PropD7_D2.value, 9); }},
        {"DE",
         kProp,
         {0xDE, 1, 10, 11, 12, 13, 14, 15},
         [](const ModuleState& s) {
             EXPECT_EQ(s.DcSource.Instance.value, 1);
             EXPECT_EQ(s.TempZone[0].Instance.value, 10);
             EXPECT_EQ(s.TempZone[5].Instance.value, 15);
         }},
        {"E2",
         kProp,
         {0xE2, 1, 0, 2, 0, 30, 40, 0xFD},
         [](const ModuleState& s) {
             EXPECT_EQ(s.DayMorningSetting.value, 1);
             EXPECT_EQ(s.NightAwaySetting.value, 2);
             EXPECT_EQ(s.MainDwell.value, 30);
             EXPECT_EQ(s.SecondaryDwell.value, 40);
             EXPECT_EQ(s.DualSensorInput.value, 1);
         }},
        {"E3",
         kProp,
         {0xE3, 6, 7, 8, 9},
         [](const ModuleState& s) {
             EXPECT_EQ(s.DayMorningBeginHour.value, 6);
             EXPECT_EQ(s.NightAwayBeginMinute.value, 9);
         }},
        {"E9",
         kProp,
         {0xE9, 0x10, 0, 0xFF, 0xFF, 0x20, 0},
         [](const ModuleState& s) {
             EXPECT_EQ(s.TankStatus[3].RawCounts.value, 0x10);
             EXPECT_EQ(s.FloorHeatAdcCounts.value, 0x20);
         }},
        {"EA",
         kProp,
         {0xEA, 1, 0, 2, 0, 3, 0},
         [](const ModuleState& s) {
             EXPECT_EQ(s.TankStatus[0].RawCounts.value, 1);
             EXPECT_EQ(s.TankStatus[2].RawCounts.value, 3);
             EXPECT_FALSE(s.TankStatus[3].RawCounts.received);
         }},
        {"ED",
         kProp,
         {0xED, 200, 30, 20, 50, 0x64, 10, 190},
         [](const ModuleState& s) {
             EXPECT_FLOAT_EQ(s.CutoffLevel.value, 100.0f);
             EXPECT_EQ(s.RunAfterSeconds.value, 30);
             EXPECT_EQ(s.FillTimeoutMinutes.value, 20);
             EXPECT_FLOAT_EQ(s.AutoTriggerLevel.value, 25.0f);
             EXPECT_EQ(s.CancelIfPumpStarted.value, 0);
             EXPECT_EQ(s.DisableIfBypassDetected.value, 1);
             EXPECT_EQ(s.KeepPumpOnWhenFilling.value, 0);  // 10: error
             EXPECT_EQ(s.CheckPressureWhenFilling.value, 1);
             EXPECT_EQ(s.RunAfterMinutes.value, 10);
             EXPECT_FLOAT_EQ(s.BlackFullThreshold.value, 95.0f);
         }},
        {"EF",
         kProp,
         {0xEF, 1, 0, 0xD3, 0xFF, 0xFF, 7, 0},
         [](const ModuleState& s) {
             EXPECT_EQ(s.PropEF_D1D2.value, 1);
             EXPECT_EQ(s.PropEF_D3Bits0to3.value, 3);
             EXPECT_EQ(s.PropEF_D3B4.value, 1);
             EXPECT_EQ(s.PropEF_D6D7.value, 7);
         }},
        {"F6",
         kProp,
         {0xF6, 0x05, 0xFF, 0x10, 0xFF, 0xFF, 0xFF, 0xFF},
         [](const ModuleState& s) {
             for (int i = 0; i < 255; ++i) {
                 EXPECT_EQ(s.SeenNumbers[i], (i == 5 || i == 16) ? 1 : 0) << i;
             }
         }},
        {"F1",
         kProp,
         {0xF1, 0, 254, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](const ModuleState& s) {
             EXPECT_EQ(s.SeenNumbers[0], 1);
             EXPECT_EQ(s.SeenNumbers[254], 1);
         }},
        {"FA", kProp, {0xFA, 3, 4}, [](const ModuleState& s) { EXPECT_EQ(s.PropFA_D2.value, 4); }},
        {"unknown code",
         kProp,
         {0x55, 1, 2, 3, 4, 5, 6, 7},
         [](const ModuleState& s) { EXPECT_FALSE(s.Flags.Onan.received); }},
        {"other address",
         0xEFF8,
         {0xF0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55},
         [](const ModuleState& s) { EXPECT_FALSE(s.Flags.Onan.received); }},
    };
    ExpectParsed(rows, true);
}

TEST(Parser, StandardRecords) {
    const std::vector<ParseCase> rows = {
        {"date and time",
         0x1FFFF,
         {31, 1, 5, 1, 14, 7, 9, 0xFF},
         [](const ModuleState& s) {
             EXPECT_EQ(s.DateTime.Year.value, 31);
             EXPECT_EQ(s.DateTime.DayOfWeek.value, 1);
             EXPECT_EQ(s.DateTime.Second.value, 9);
         }},
        {"DC source of instance 0",
         0x1FFFD,
         {0, 0xFF, 0x00, 0x01},
         [](const ModuleState& s) { EXPECT_FLOAT_EQ(s.DcSource.Voltage.value, 12.8f); }},
        {"DC source of another instance",
         0x1FFFD,
         {2, 0xFF, 0x00, 0x01},
         [](const ModuleState& s) { EXPECT_FALSE(s.DcSource.Voltage.received); }},
        {"water heater 1",
         0x1FFF7,
         {1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD},
         [](const ModuleState& s) {
             EXPECT_EQ(s.WaterHeaterStatus.OperatingMode.value, 3);
             EXPECT_EQ(s.WaterHeaterStatus.IgnitionFault.value, 1);
         }},
        {"water heater 2",
         0x1FFF7,
         {2, 3},
         [](const ModuleState& s) { EXPECT_FALSE(s.WaterHeaterStatus.OperatingMode.received); }},
        {"chassis",
         0x1FFF4,
         {0x40, 0x1F, 0x00, 0x64, 0xFD},
         [](const ModuleState& s) {
             EXPECT_FLOAT_EQ(s.ChassisMobility.EngineRpm.value, 1000.0f);
             EXPECT_FLOAT_EQ(s.ChassisMobility.SpeedKph.value, 100.0f);
             EXPECT_NEAR(s.ChassisMobility.SpeedMph.value, 62.137f, 0.001f);
             EXPECT_EQ(s.ChassisMobility.ParkBrake.value, 1);
         }},
        {"chassis speed error",
         0x1FFF4,
         {0xFF, 0xFF, 0xFC, 0xFF},
         [](const ModuleState& s) {
             EXPECT_TRUE(s.ChassisMobility.SpeedMph.received);
             EXPECT_FLOAT_EQ(s.ChassisMobility.SpeedMph.value, 0.0f);
         }},
        {"slide 4",
         0x1FFE8,
         {4, 10, 20, 0xE4, 0x1B, 0xFD},
         [](const ModuleState& s) {
             const auto& r = s.SlideStatus[3];
             EXPECT_EQ(r.D1.value, 10);
             EXPECT_EQ(r.D2.value, 20);
             EXPECT_EQ(r.D3B0.value, 0);
             EXPECT_EQ(r.D3B2.value, 1);
             EXPECT_EQ(r.D3B4.value, 0);  // 10: error
             EXPECT_FALSE(r.D3B6.received);
             EXPECT_FALSE(r.D4B0.received);
             EXPECT_EQ(r.D4B2.value, 0);
             EXPECT_EQ(r.D4B4.value, 1);
             EXPECT_EQ(r.D4B6.value, 0);
             EXPECT_EQ(r.D5B0.value, 1);
         }},
        {"slide 5 ignored",
         0x1FFE8,
         {5, 10},
         [](const ModuleState& s) {
             for (const auto& r : s.SlideStatus) {
                 EXPECT_FALSE(r.D1.received);
             }
         }},
        {"generator status",
         0x1FFDC,
         {10, 125, 0, 0, 0, 100, 0x00, 0x01},
         [](const ModuleState& s) {
             EXPECT_EQ(s.GeneratorStatus.Status.value, 10);
             EXPECT_EQ(s.GeneratorStatus.RunTime.value, 125u);
             EXPECT_FLOAT_EQ(s.GeneratorStatus.LoadPercent.value, 50.0f);
             EXPECT_FLOAT_EQ(s.GeneratorStatus.StartBatteryVolts.value, 12.8f);
         }},
        {"generator status 2",
         0x1FFDB,
         {0x1B, 251, 25, 0x40, 0x1F, 0x64, 0x00},
         [](const ModuleState& s) {
             const auto& g = s.GeneratorStatus2;
             EXPECT_FALSE(g.D0B0.received);  // 11: no data
             EXPECT_EQ(g.D0B2.value, 0);     // 10: error
             EXPECT_EQ(g.D0B4.value, 1);
             EXPECT_EQ(g.D0B6.value, 0);
             EXPECT_FLOAT_EQ(g.CoolantTempC.value, 0.0f);
             EXPECT_FLOAT_EQ(g.CoolantTempF.value, 32.0f);
             EXPECT_FLOAT_EQ(g.OilPressure.value, 100.0f);
             EXPECT_FLOAT_EQ(g.EngineRpm.value, 1000.0f);
             EXPECT_FLOAT_EQ(g.FuelRate.value, 5.0f);
         }},
        {"crank settings",
         0x1FFD9,
         {2, 5, 10, 15},
         [](const ModuleState& s) {
             EXPECT_EQ(s.GeneratorStartConfig.GensetType.value, 2);
             EXPECT_EQ(s.GeneratorStartConfig.StopTime.value, 15);
         }},
        {"charger 1",
         0x1FFC7,
         {1, 0x18, 0x01, 0xFF, 0xFF, 0xFF, 4},
         [](const ModuleState& s) {
             EXPECT_FLOAT_EQ(s.ChargerStatus.ChargeVoltage.value, 14.0f);
             EXPECT_EQ(s.ChargerStatus.OperatingState.value, 4);
         }},
        {"charger 2",
         0x1FFC7,
         {2, 0x18, 0x01},
         [](const ModuleState& s) { EXPECT_FALSE(s.ChargerStatus.ChargeVoltage.received); }},
        {"DC load 253",
         0x1FFBD,
         {253, 0xFF, 77},
         [](const ModuleState& s) {
             EXPECT_EQ(s.DcLoad[253].value, 77);
             EXPECT_EQ(s.DcLoadUpdates[253], 1);
         }},
        {"DC load 254 ignored",
         0x1FFBD,
         {254, 0xFF, 77},
         [](const ModuleState& s) {
             EXPECT_EQ(std::count(s.DcLoadUpdates.begin(), s.DcLoadUpdates.end(), 0), 254);
         }},
        {"tank 3 (LPG)",
         0x1FFB7,
         {3, 50, 100, 0x10, 0x00, 0x97, 0x00},
         [](const ModuleState& s) {
             EXPECT_EQ(s.TankStatus[3].Level.value, 50);
             EXPECT_EQ(s.TankStatus[3].Resolution.value, 100);
             EXPECT_EQ(s.TankStatus[3].AbsoluteLevel.value, 16);
             EXPECT_EQ(s.TankStatus[3].TankSize.value, 151);
         }},
        {"tank 4 ignored",
         0x1FFB7,
         {4, 50, 100},
         [](const ModuleState& s) {
             for (const auto& t : s.TankStatus) {
                 EXPECT_FALSE(t.Level.received);
             }
         }},
        {"water pump",
         0x1FFB3,
         {0xED, 0x64, 0x00},
         [](const ModuleState& s) {
             EXPECT_EQ(s.WaterPumpStatus.PumpStatus.value, 1);
             EXPECT_EQ(s.WaterPumpStatus.HookupDetected.value, 0);  // 10: error
             EXPECT_FLOAT_EQ(s.WaterPumpStatus.WaterPressure.value, 1.45f);
         }},
        {"autofill",
         0x1FFB1,
         {0x34},
         [](const ModuleState& s) {
             EXPECT_EQ(s.AutofillStatus.FillStatus.value, 0);
             EXPECT_EQ(s.AutofillStatus.ValveStatus.value, 1);
             EXPECT_EQ(s.AutofillStatus.LastFillOp.value, 3);
         }},
        {"floor heat 2",
         0x1FEFC,
         {2, 0x51, 0x10, 0x27, 0x20, 0x27, 0xFF, 0xFD},
         [](const ModuleState& s) {
             const auto& z = s.FloorHeatStatus[1];
             EXPECT_EQ(z.Mode.value, 1);
             EXPECT_EQ(z.Status.value, 0);
             EXPECT_EQ(z.Scheduling.value, 1);
             EXPECT_EQ(z.Temperature.value, 0x2710);
             EXPECT_EQ(z.SetPoint.value, 0x2720);
             EXPECT_EQ(s.FloorHeatMainElement.value, 1);
             EXPECT_EQ(s.FloorHeatSecondaryElement.value, 1);
             EXPECT_FALSE(s.FloorHeatStatus[0].Mode.received);
         }},
        {"floor heat 3 ignored",
         0x1FEFC,
         {3, 0x51},
         [](const ModuleState& s) { EXPECT_FALSE(s.FloorHeatMainElement.received); }},
        {"awning",
         0x1FEF3,
         {1, 42},
         [](const ModuleState& s) { EXPECT_EQ(s.AwningStatus_D1.value, 42); }},
        {"awning 2 ignored",
         0x1FEF3,
         {2, 42},
         [](const ModuleState& s) { EXPECT_FALSE(s.AwningStatus_D1.received); }},
        {"DC disconnect",
         0x1FED0,
         {1, 0xDD},
         [](const ModuleState& s) {
             EXPECT_EQ(s.DcDisconnectStatus_D1B0.value, 1);
             EXPECT_EQ(s.DcDisconnectStatus_D1B4.value, 1);
         }},
    };
    ExpectParsed(rows, false);
}

TEST(Parser, TankGeometryNeedsItsWholeMessage) {
    std::vector<std::uint8_t> geometry(19, 0xFF);
    geometry[0] = 1;
    geometry[1] = 4;
    geometry[4] = 123;  // 12.3
    geometry[5] = 0;
    geometry[16] = 0x10;
    geometry[17] = 0x27;  // 1000.0
    geometry[18] = 30;
    struct Case {
        std::size_t length;
        std::uint8_t d1;
        bool decoded;
    } cases[] = {{19, 4, true}, {18, 4, false}, {20, 4, false}, {19, 3, false}};
    for (const auto& c : cases) {
        ModuleState s;
        VRVCParser parser(249, s);
        auto data = geometry;
        data.resize(c.length, 0xFF);
        data[1] = c.d1;
        parser.Parse(ReceivedFrame(0x1FFB5, data));
        SCOPED_TRACE(c.length);
        EXPECT_EQ(s.TankStatus[1].CountsPerInch.received, c.decoded);
        if (c.decoded) {
            EXPECT_FLOAT_EQ(s.TankStatus[1].Geometry[0].value, 12.3f);
            EXPECT_FALSE(s.TankStatus[1].Geometry[1].received);
            EXPECT_FLOAT_EQ(s.TankStatus[1].Geometry[3].value, 1000.0f);
            EXPECT_EQ(s.TankStatus[1].CountsPerInch.value, 30);
        }
    }
}

TEST(Parser, ZoneRecordsFollowTheInstances) {
    ModuleState s;
    VRVCParser parser(249, s);
    // Zones 1 and 3 share instance 12; zone 5 carries the thermostat.
    parser.Parse(ReceivedFrame(kProp, {0xDE, 0, 11, 12, 13, 12, 14, 20}));
    parser.Parse(ReceivedFrame(0x1FF9C, {12, 0x20, 0x25}));
    EXPECT_EQ(s.TempZone[1].Ambient.value, 0x2520);
    EXPECT_EQ(s.TempZone[3].Ambient.value, 0x2520);
    EXPECT_FALSE(s.TempZone[0].Ambient.received);

    parser.Parse(ReceivedFrame(0x1FFE2, {21, 0xF2, 0xFF, 0x20, 0x1D, 0x40, 0x26}));
    EXPECT_FALSE(s.TempZone[5].ThermostatMode.received);
    parser.Parse(ReceivedFrame(0x1FFE2, {20, 0xF2, 0xFF, 0x20, 0x1D, 0x40, 0x26}));
    EXPECT_EQ(s.TempZone[5].ThermostatMode.value, 2);
    EXPECT_EQ(s.TempZone[5].SetpointHeat.value, 0x1D20);
    EXPECT_EQ(s.TempZone[5].SetpointCool.value, 0x2640);
    parser.Parse(ReceivedFrame(0x1FFE1, {20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 15}));
    EXPECT_EQ(s.TempZone[5].AcDeadBand.value, 15);
    parser.Parse(ReceivedFrame(0x1FFE4, {20, 0xFF, 0xFF, 60, 10}));
    EXPECT_EQ(s.TempZone[5].FurnaceOutputLevel.value, 60);
    EXPECT_EQ(s.TempZone[5].FurnaceDeadBand.value, 10);
}

TEST(Parser, DcLoadUpdatesWrapAfter256) {
    ModuleState s;
    VRVCParser parser(249, s);
    for (int i = 0; i < 256; ++i) {
        parser.Parse(ReceivedFrame(0x1FFBD, {7, 0xFF, static_cast<std::uint8_t>(i % 250)}));
    }
    EXPECT_EQ(s.DcLoadUpdates[7], 0);
    parser.Parse(ReceivedFrame(0x1FFBD, {7, 0xFF, 0xFF}));  // no data: no update
    EXPECT_EQ(s.DcLoadUpdates[7], 0);
    parser.Parse(ReceivedFrame(0x1FFBD, {7, 0xFF, 0xFC}));  // error counts
    EXPECT_EQ(s.DcLoadUpdates[7], 1);
}

TEST(Parser, ShortFramesReadNoDataPastTheirEnd) {
    ModuleState s;
    VRVCParser parser(249, s);
    s.GeneratorStatus.RunTime.Set(500);
    parser.Parse(ReceivedFrame(0x1FFDC, {3}));
    EXPECT_EQ(s.GeneratorStatus.Status.value, 3);
    EXPECT_EQ(s.GeneratorStatus.RunTime.value, 500u);
}

}  // namespace
}  // namespace brisel
