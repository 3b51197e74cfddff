/*
 * Feeds frames to VRVCParser and checks, field by field, what it writes into a fresh ModuleState.
 * Most tests are tables: each ParseRow lists frames fed in order and the fields expected
 * afterwards, and CheckRows runs every row on its own state, so no row sees another's results. An
 * expected kNotReceived means the field must still be unreceived after all of the row's frames,
 * which is how the tables pin ignored instances, error codes and frames of the wrong length. The
 * remaining tests cover the proprietary DGN, the seen-numbers table and the wrapping DC load
 * counter.
 */
#include "brisel/core/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace qx::brisel {
namespace {

// Proprietary DGN for address 249, the address every parser here is built with.
constexpr std::uint32_t kProp = 0xEFF9;

// A field as a row reads it: received or not, and its value.
struct FieldSeen {
    // False when no frame has set the field; the value is then not compared.
    bool received;
    double value;
    // Chooses between a float-precision compare and an exact one in CheckRows.
    bool isFloat;
};

// Reads any ModuleValue through a double, so one checker handles every field type; 8-, 16- and
// 32-bit integers convert to double exactly.
template <class T>
FieldSeen SeenOf(const ModuleValue<T>& field) {
    return {field.received(), static_cast<double>(field.value), std::is_floating_point_v<T>};
}

// A plain counter or flag: always there.
FieldSeen SeenOf(std::uint8_t value) {
    // Overload for plain byte members such as DcLoadUpdates, which carry no received flag and so
    // always count as received.
    return {true, static_cast<double>(value), false};
}

// One expected field: its path in the state, how to read it, and its value,
// or nullopt when no frame of the row may have set it.
struct FieldIs {
    std::string path;
    // Built by FIELD from the same path as the string, so the trace names the exact member read.
    std::function<FieldSeen(const ModuleState&)> read;
    // nullopt demands the field stay unreceived; a value demands it be received and equal.
    std::optional<double> value;
};

// Expands to two initializers, the path as text and a lambda reading that path, filling the first
// two members of FieldIs; each row writes the value after the macro.
#define FIELD(path) #path, [](const ModuleState& s) { return SeenOf(s.path); }

constexpr std::nullopt_t kNotReceived = std::nullopt;

// Payload of any length, since some rows feed short or overlong messages.
struct FedFrame {
    std::uint32_t dgn;
    std::vector<std::uint8_t> data;
};

// Frames fed in order to a fresh state, then every expected field checked.
struct ParseRow {
    std::string what;
    std::vector<FedFrame> frames;
    std::vector<FieldIs> expects;
};

// Each row gets a fresh state and parser, feeds its frames in order, then checks each expectation
// under traces naming the row and the field.
void CheckRows(const std::vector<ParseRow>& rows) {
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.what);
        ModuleState s;
        VRVCParser parser(249, s);
        for (const FedFrame& frame : row.frames) {
            // Parse must return true for every fed frame, including the unknown code and
            // other-address rows, so a true return does not mean that any field changed.
            EXPECT_TRUE(parser.Parse(ReceivedFrame(frame.dgn, frame.data)));
        }
        for (const FieldIs& e : row.expects) {
            SCOPED_TRACE(e.path);
            const FieldSeen seen = e.read(s);
            if (!e.value) {
                EXPECT_FALSE(seen.received);
                continue;
            }
            EXPECT_TRUE(seen.received);
            // Both sides are narrowed to float, so derived values such as 62.137 mph need only
            // match to float precision.
            if (seen.isFloat) {
                EXPECT_FLOAT_EQ(static_cast<float>(seen.value), static_cast<float>(*e.value));
            } else {
                EXPECT_EQ(seen.value, *e.value);
            }
        }
    }
}

TEST(Parser, ProprietaryDgnIsOursAt0xEF00) {
    ModuleState s;
    // 249 is 0xF9, so the proprietary DGN is 0xEF00 with the address in its low byte.
    EXPECT_EQ(VRVCParser(249, s).proprietaryDgn(), 0xEFF9u);
}

TEST(Parser, FeatureFlagFrames) {
    // In the last row 0x55 gives TimeZoneHandling 1 through its bits 4-5 (01); the second frame's
    // 0xEF has 10 there and 11 in every other pair, so only TimeZoneHandling is cleared while
    // LithionicsBattery keeps its 1. In the C1 row bytes 6 and 7 are read whole as TstatTarget and
    // CanWatchdog.
    CheckRows({
        // d1 = 01 10 01 00: TransferSwitch 0, Onan 1, Autofill error (0), WaterPump 1.
        {"F0",
         {{kProp, {0xF0, 0x64, 0xFF, 0xFD, 0x5F, 0xFF, 0x7F, 0x11}}},
         {{FIELD(Flags.TransferSwitch), 0},
          {FIELD(Flags.Onan), 1},
          {FIELD(Flags.Autofill), 0},
          {FIELD(Flags.WaterPump), 1},
          {FIELD(Flags.AnalogSensors), kNotReceived},
          {FIELD(Flags.GenStart), 1},
          {FIELD(Flags.ChassisStatus), kNotReceived},
          {FIELD(Flags.NonRvcGen), 1},
          {FIELD(Flags.Xanbus), 1},
          {FIELD(Flags.J1939Bridge), kNotReceived},
          {FIELD(Flags.WaterHeater), 1},
          {FIELD(Flags.ClimateControl), kNotReceived},
          {FIELD(Flags.TqbBoardRevision), 0x11}}},
        // 0xC1 carries two byte settings beside its switches.
        {"C1",
         {{kProp, {0xC1, 0xFE, 0xFF, 0x7F, 0xFF, 0xDF, 0x05, 0x32}}},
         {{FIELD(Flags.Outback), 0},
          {FIELD(Flags.ChargeBridge), kNotReceived},
          {FIELD(Flags.DcDisconnect), 1},
          {FIELD(Flags.DoorLockOutput), 1},
          {FIELD(Flags.TstatTarget), 5},
          {FIELD(Flags.CanWatchdog), 0x32}}},
        // 0x76: the third word, and the time zone handling with it.
        {"76",
         {{kProp, {0x76, 0x55, 0xFC}}},
         {{FIELD(Flags.LithionicsBattery), 1},
          {FIELD(Flags.RecBattery), 1},
          {FIELD(Flags.TimeZoneHandling), 1},
          {FIELD(Flags.ValenceBms), 1},
          {FIELD(Flags.CoolControl), 0}}},
        // A later frame whose field is 11 keeps it; 10 clears it to 0.
        {"76 twice",
         {{kProp, {0x76, 0x55, 0xFC}}, {kProp, {0x76, 0xEF, 0xFF}}},
         {{FIELD(Flags.LithionicsBattery), 1}, {FIELD(Flags.TimeZoneHandling), 0}}},
    });
}

TEST(Parser, ProprietaryRecords) {
    // Multi-byte values are read low byte first: 0x34, 0x12 gives 0x1234 and 0x20, 0x1D gives
    // 0x1D20. 9E fills DryCounts for tank 2, but a tank 3 frame touches no tank at all. AE sets
    // the Instance of the zones whose indices its bytes carry (6, 7, 8), leaving zone 5
    // unreceived. ED halves its level bytes, so 200, 50 and 190 give 100.0, 25.0 and 95.0. The
    // last two rows show that an unknown code, or a frame on another address's DGN, changes
    // nothing.
    CheckRows({
        {"7D",
         {{kProp, {0x7D, 3, 9}}},
         {{FIELD(AutofillImplementation), 3}, {FIELD(ExternalAutofillInstance), 9}}},
        {"7F", {{kProp, {0x7F, 0x34, 0x12}}}, {{FIELD(MaxRunTimeLimit), 0x1234}}},
        {"9C",
         {{kProp, {0x9C, 1, 2, 0xFD}}},
         {{FIELD(DoorLockInstance), 1},
          {FIELD(DoorLockStatus), 2},
          {FIELD(DoorLockOutputState), 1}}},
        {"9E tank 2", {{kProp, {0x9E, 2, 0x10, 0x02}}}, {{FIELD(TankStatus[2].DryCounts), 0x0210}}},
        {"9E tank 3 ignored",
         {{kProp, {0x9E, 3, 0x10, 0x02}}},
         {{FIELD(TankStatus[0].DryCounts), kNotReceived},
          {FIELD(TankStatus[1].DryCounts), kNotReceived},
          {FIELD(TankStatus[2].DryCounts), kNotReceived},
          {FIELD(TankStatus[3].DryCounts), kNotReceived}}},
        {"A7", {{kProp, {0xA7, 1, 2, 44}}}, {{FIELD(VoltaModulesByte), 44}}},
        {"AE",
         {{kProp, {0xAE, 6, 7, 8}}},
         {{FIELD(TempZone[6].Instance), 6},
          {FIELD(TempZone[8].Instance), 8},
          {FIELD(TempZone[5].Instance), kNotReceived}}},
        {"AF",
         {{kProp, {0xAF, 1, 0, 2, 0, 3, 0, 4}}},
         {{FIELD(BridgeMinRpm), 1},
          {FIELD(BridgeMinAlternatorVoltage), 2},
          {FIELD(BridgeCutoffVoltage), 3},
          {FIELD(BridgeHouseSocTrigger), 4}}},
        {"B2",
         {{kProp, {0xB2, 5, 6, 7}}},
         {{FIELD(IgnitionTime), 5}, {FIELD(MaxRetries), 6}, {FIELD(PauseBetweenRetries), 7}}},
        {"B4", {{kProp, {0xB4, 1, 2, 3}}}, {{FIELD(OutputPinCount), 3}}},
        {"B6", {{kProp, {0xB6, 0xFD}}}, {{FIELD(Pump2Status), 1}}},
        {"B8",
         {{kProp, {0xB8, 0, 0, 0, 0, 5, 6}}},
         {{FIELD(TopoffPercent), 5}, {FIELD(TopoffFloatTime), 6}}},
        {"BA",
         {{kProp, {0xBA, 0x20, 0x1D, 0x30, 0x1E}}},
         {{FIELD(EveningSetting), 0x1D20}, {FIELD(NightSetting), 0x1E30}}},
        {"BB",
         {{kProp, {0xBB, 18, 30, 22, 15}}},
         {{FIELD(EveningBeginHour), 18}, {FIELD(NightBeginMinute), 15}}},
        {"BE",
         {{kProp, {0xBE, 1, 0, 2, 0, 3, 0, 0x45}}},
         {{FIELD(BridgeMinChassisVoltage), 3},
          {FIELD(BridgeChargeTime), 5},
          {FIELD(BridgeStatus), 1}}},
        {"D4",
         {{kProp, {0xD4, 0xF9, 0xFD, 4, 5}}},
         {{FIELD(PumpInputType), 1},
          {FIELD(PumpRelayType), 0},
          {FIELD(BypassDetection), 1},
          {FIELD(PumpType), 4},
          {FIELD(PumpRvcInstance), 5}}},
        {"D7", {{kProp, {0xD7, 8, 9}}}, {{FIELD(Slide2Type), 9}}},
        {"DE",
         {{kProp, {0xDE, 1, 10, 11, 12, 13, 14, 15}}},
         {{FIELD(DcSource.Instance), 1},
          {FIELD(TempZone[0].Instance), 10},
          {FIELD(TempZone[5].Instance), 15}}},
        {"E2",
         {{kProp, {0xE2, 1, 0, 2, 0, 30, 40, 0xFD}}},
         {{FIELD(DayMorningSetting), 1},
          {FIELD(NightAwaySetting), 2},
          {FIELD(MainDwell), 30},
          {FIELD(SecondaryDwell), 40},
          {FIELD(DualSensorInput), 1}}},
        {"E3",
         {{kProp, {0xE3, 6, 7, 8, 9}}},
         {{FIELD(DayMorningBeginHour), 6}, {FIELD(NightAwayBeginMinute), 9}}},
        {"E9",
         {{kProp, {0xE9, 0x10, 0, 0xFF, 0xFF, 0x20, 0}}},
         {{FIELD(TankStatus[3].RawCounts), 0x10}, {FIELD(FloorHeatAdcCounts), 0x20}}},
        {"EA",
         {{kProp, {0xEA, 1, 0, 2, 0, 3, 0}}},
         {{FIELD(TankStatus[0].RawCounts), 1},
          {FIELD(TankStatus[2].RawCounts), 3},
          {FIELD(TankStatus[3].RawCounts), kNotReceived}}},
        {"ED",
         {{kProp, {0xED, 200, 30, 20, 50, 0x64, 10, 190}}},
         {{FIELD(CutoffLevel), 100.0},
          {FIELD(RunAfterSeconds), 30},
          {FIELD(FillTimeoutMinutes), 20},
          {FIELD(AutoTriggerLevel), 25.0},
          {FIELD(CancelIfPumpStarted), 0},
          {FIELD(DisableIfBypassDetected), 1},
          {FIELD(KeepPumpOnWhenFilling), 0},  // 10: error
          {FIELD(CheckPressureWhenFilling), 1},
          {FIELD(RunAfterMinutes), 10},
          {FIELD(BlackFullThreshold), 95.0}}},
        {"EF",
         {{kProp, {0xEF, 1, 0, 0xD3, 0xFF, 0xFF, 7, 0}}},
         {{FIELD(MaxRunTime), 1},
          {FIELD(ChargeCompletionMethod), 3},
          {FIELD(DisableOnMovement), 1},
          {FIELD(PlusTime), 7}}},
        {"FA", {{kProp, {0xFA, 3, 4}}}, {{FIELD(BridgeMinHouseSoc), 4}}},
        {"unknown code",
         {{kProp, {0x55, 1, 2, 3, 4, 5, 6, 7}}},
         {{FIELD(Flags.Onan), kNotReceived}}},
        {"other address",
         {{0xEFF8, {0xF0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}}},
         {{FIELD(Flags.Onan), kNotReceived}}},
    });
}

// The bridged-device lists set one entry for every byte but 0xFF, and only
// those.
TEST(Parser, SeenNumbers) {
    // Each case lists the entries that must become 1; every other entry must stay 0.
    const struct {
        std::vector<std::uint8_t> data;
        std::set<int> seen;
    } cases[] = {
        {{0xF6, 0x05, 0xFF, 0x10, 0xFF, 0xFF, 0xFF, 0xFF}, {5, 16}},
        {{0xF1, 0, 254, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 254}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data[0]);
        ModuleState s;
        VRVCParser parser(249, s);
        parser.Parse(ReceivedFrame(kProp, c.data));
        // Entry 255 is left out, since 0xFF is the byte that sets nothing.
        for (int i = 0; i < 255; ++i) {
            EXPECT_EQ(s.SeenNumbers[i], c.seen.count(i) ? 1 : 0) << i;
        }
    }
}

// Builds a geometry message with instance 1 and the chosen d1, two geometry values, counts per
// inch 30 and 0xFF in every other byte, at the asked length.
std::vector<std::uint8_t> GeometryMessage(std::size_t length, std::uint8_t d1) {
    std::vector<std::uint8_t> data(19, 0xFF);
    data[0] = 1;
    data[1] = d1;
    data[4] = 123;  // 12.3
    data[5] = 0;
    data[16] = 0x10;
    data[17] = 0x27;  // 1000.0
    data[18] = 30;
    // Truncates below 19 bytes, dropping the counts-per-inch byte from the 18-byte message, and
    // pads with 0xFF above.
    data.resize(length, 0xFF);
    return data;
}

// Scaled values, traced: 0x0100 is 256 counts, 12.8 V for both the DC source and the start
// battery, and charger 0x0118 (280) gives 14.0. Chassis RPM 0x1F40 (8000) gives 1000.0, and speed
// 0x6400 divided by 256 is 100 kph, also stored as 62.137 mph. Generator load 100 gives 50.0, oil
// pressure 25 gives 100.0 and fuel rate 100 gives 5.0; water pressure 100 gives 1.45.
TEST(Parser, StandardRecords) {
    // Records keyed by instance accept only the tested slots: DC source 0; water heater, charger
    // and awning 1; slide 4 into SlideStatus[3]; tank 3; floor heat 2 into FloorHeatStatus[1];
    // instances just past these touch nothing. In the short generator frame only Status is
    // rewritten, so RunTime keeps 0x01F4 (500). Geometry is taken only from a 19-byte message with
    // d1 4. Autofill's 0x34 sets LastFillOp to 3 from its bits 11, which the flag fields would
    // treat as no data.
    CheckRows({
        {"date and time",
         {{0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF}}},
         {{FIELD(DateTime.Year), 31}, {FIELD(DateTime.DayOfWeek), 1}, {FIELD(DateTime.Second), 9}}},
        {"DC source of instance 0",
         {{0x1FFFD, {0, 0xFF, 0x00, 0x01}}},
         {{FIELD(DcSource.Voltage), 12.8}}},
        {"DC source of another instance",
         {{0x1FFFD, {2, 0xFF, 0x00, 0x01}}},
         {{FIELD(DcSource.Voltage), kNotReceived}}},
        {"water heater 1",
         {{0x1FFF7, {1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}}},
         {{FIELD(WaterHeaterStatus.OperatingMode), 3},
          {FIELD(WaterHeaterStatus.IgnitionFault), 1}}},
        {"water heater 2",
         {{0x1FFF7, {2, 3}}},
         {{FIELD(WaterHeaterStatus.OperatingMode), kNotReceived}}},
        {"chassis",
         {{0x1FFF4, {0x40, 0x1F, 0x00, 0x64, 0xFD}}},
         {{FIELD(ChassisMobility.EngineRpm), 1000.0},
          {FIELD(ChassisMobility.SpeedKph), 100.0},
          {FIELD(ChassisMobility.SpeedMph), 62.137},
          {FIELD(ChassisMobility.ParkBrake), 1}}},
        // A value the module sends as "error" is no value, nor what is
        // derived from it.
        {"chassis speed error",
         {{0x1FFF4, {0xFF, 0xFF, 0xFC, 0xFF}}},
         {{FIELD(ChassisMobility.SpeedMph), kNotReceived}}},
        {"slide 4",
         {{0x1FFE8, {4, 10, 20, 0xE4, 0x1B, 0xFD}}},
         {{FIELD(SlideStatus[3].Motion), 10},
          {FIELD(SlideStatus[3].D2), 20},
          {FIELD(SlideStatus[3].D3B0), 0},
          {FIELD(SlideStatus[3].D3B2), 1},
          {FIELD(SlideStatus[3].D3B4), 0},  // 10: error
          {FIELD(SlideStatus[3].D3B6), kNotReceived},
          {FIELD(SlideStatus[3].D4B0), kNotReceived},
          {FIELD(SlideStatus[3].D4B2), 0},
          {FIELD(SlideStatus[3].D4B4), 1},
          {FIELD(SlideStatus[3].D4B6), 0},
          {FIELD(SlideStatus[3].D5B0), 1}}},
        {"slide 5 ignored",
         {{0x1FFE8, {5, 10}}},
         {{FIELD(SlideStatus[0].Motion), kNotReceived},
          {FIELD(SlideStatus[1].Motion), kNotReceived},
          {FIELD(SlideStatus[2].Motion), kNotReceived},
          {FIELD(SlideStatus[3].Motion), kNotReceived}}},
        {"generator status",
         {{0x1FFDC, {10, 125, 0, 0, 0, 100, 0x00, 0x01}}},
         {{FIELD(GeneratorStatus.Status), 10},
          {FIELD(GeneratorStatus.RunTime), 125},
          {FIELD(GeneratorStatus.LoadPercent), 50.0},
          {FIELD(GeneratorStatus.StartBatteryVolts), 12.8}}},
        // A short frame reads no data past its end: the run time stays.
        {"generator status, short frame",
         {{0x1FFDC, {10, 0xF4, 0x01, 0, 0}}, {0x1FFDC, {3}}},
         {{FIELD(GeneratorStatus.Status), 3}, {FIELD(GeneratorStatus.RunTime), 500}}},
        {"generator status 2",
         {{0x1FFDB, {0x1B, 251, 25, 0x40, 0x1F, 0x64, 0x00}}},
         {{FIELD(GeneratorStatus2.TempShutdown), kNotReceived},  // 11: no data
          {FIELD(GeneratorStatus2.OilShutdown), 0},              // 10: error
          {FIELD(GeneratorStatus2.OilLevel), 1},
          {FIELD(GeneratorStatus2.CautionLamp), 0},
          {FIELD(GeneratorStatus2.CoolantTempC), kNotReceived},  // error: no value
          {FIELD(GeneratorStatus2.CoolantTempF), kNotReceived},
          {FIELD(GeneratorStatus2.OilPressure), 100.0},
          {FIELD(GeneratorStatus2.EngineRpm), 1000.0},
          {FIELD(GeneratorStatus2.FuelRate), 5.0}}},
        {"crank settings",
         {{0x1FFD9, {2, 5, 10, 15}}},
         {{FIELD(GeneratorStartConfig.GensetType), 2}, {FIELD(GeneratorStartConfig.StopTime), 15}}},
        {"charger 1",
         {{0x1FFC7, {1, 0x18, 0x01, 0xFF, 0xFF, 0xFF, 4}}},
         {{FIELD(ChargerStatus.ChargeVoltage), 14.0}, {FIELD(ChargerStatus.OperatingState), 4}}},
        {"charger 2",
         {{0x1FFC7, {2, 0x18, 0x01}}},
         {{FIELD(ChargerStatus.ChargeVoltage), kNotReceived}}},
        {"DC load 253",
         {{0x1FFBD, {253, 0xFF, 77}}},
         {{FIELD(DcLoad[253]), 77}, {FIELD(DcLoadUpdates[253]), 1}}},
        {"tank 3 (LPG)",
         {{0x1FFB7, {3, 50, 100, 0x10, 0x00, 0x97, 0x00}}},
         {{FIELD(TankStatus[3].Level), 50},
          {FIELD(TankStatus[3].Resolution), 100},
          {FIELD(TankStatus[3].AbsoluteLevel), 16},
          {FIELD(TankStatus[3].TankSize), 151}}},
        {"tank 4 ignored",
         {{0x1FFB7, {4, 50, 100}}},
         {{FIELD(TankStatus[0].Level), kNotReceived},
          {FIELD(TankStatus[1].Level), kNotReceived},
          {FIELD(TankStatus[2].Level), kNotReceived},
          {FIELD(TankStatus[3].Level), kNotReceived}}},
        // Tank geometry needs its whole message.
        {"tank geometry",
         {{0x1FFB5, GeometryMessage(19, 4)}},
         {{FIELD(TankStatus[1].Geometry[0]), 12.3},
          {FIELD(TankStatus[1].Geometry[1]), kNotReceived},
          {FIELD(TankStatus[1].Geometry[3]), 1000.0},
          {FIELD(TankStatus[1].CountsPerInch), 30}}},
        {"tank geometry, 18 bytes",
         {{0x1FFB5, GeometryMessage(18, 4)}},
         {{FIELD(TankStatus[1].CountsPerInch), kNotReceived}}},
        {"tank geometry, 20 bytes",
         {{0x1FFB5, GeometryMessage(20, 4)}},
         {{FIELD(TankStatus[1].CountsPerInch), kNotReceived}}},
        {"tank geometry, d1 3",
         {{0x1FFB5, GeometryMessage(19, 3)}},
         {{FIELD(TankStatus[1].CountsPerInch), kNotReceived}}},
        {"water pump",
         {{0x1FFB3, {0xED, 0x64, 0x00}}},
         {{FIELD(WaterPumpStatus.PumpStatus), 1},
          {FIELD(WaterPumpStatus.HookupDetected), 0},  // 10: error
          {FIELD(WaterPumpStatus.WaterPressure), 1.45}}},
        {"autofill",
         {{0x1FFB1, {0x34}}},
         {{FIELD(AutofillStatus.FillStatus), 0},
          {FIELD(AutofillStatus.ValveStatus), 1},
          {FIELD(AutofillStatus.LastFillOp), 3}}},
        {"floor heat 2",
         {{0x1FEFC, {2, 0x51, 0x10, 0x27, 0x20, 0x27, 0xFF, 0xFD}}},
         {{FIELD(FloorHeatStatus[1].Mode), 1},
          {FIELD(FloorHeatStatus[1].Status), 0},
          {FIELD(FloorHeatStatus[1].Scheduling), 1},
          {FIELD(FloorHeatStatus[1].Temperature), 0x2710},
          {FIELD(FloorHeatStatus[1].SetPoint), 0x2720},
          {FIELD(FloorHeatMainElement), 1},
          {FIELD(FloorHeatSecondaryElement), 1},
          {FIELD(FloorHeatStatus[0].Mode), kNotReceived}}},
        {"floor heat 3 ignored",
         {{0x1FEFC, {3, 0x51}}},
         {{FIELD(FloorHeatMainElement), kNotReceived}}},
        {"awning", {{0x1FEF3, {1, 42}}}, {{FIELD(AwningMotion), 42}}},
        {"awning 2 ignored", {{0x1FEF3, {2, 42}}}, {{FIELD(AwningMotion), kNotReceived}}},
        {"DC disconnect",
         {{0x1FED0, {1, 0xDD}}},
         {{FIELD(DcDisconnectPower), 1}, {FIELD(DcDisconnectBypass), 1}}},
    });
}

// Zones 1 and 3 share instance 12; zone 5 carries the thermostat.
TEST(Parser, ZoneRecordsFollowTheInstances) {
    // DE sets DcSource instance 0 and zone instances 11, 12, 13, 12, 14, 20 for zones 0 to 5.
    const FedFrame instances{kProp, {0xDE, 0, 11, 12, 13, 12, 14, 20}};
    // Zone records are matched by instance, not by position: the ambient frame for 12 writes
    // 0x2520 into both zones holding 12, and a thermostat frame for 21 matches no zone.
    CheckRows({
        {"ambient of a shared instance",
         {instances, {0x1FF9C, {12, 0x20, 0x25}}},
         {{FIELD(TempZone[1].Ambient), 0x2520},
          {FIELD(TempZone[3].Ambient), 0x2520},
          {FIELD(TempZone[0].Ambient), kNotReceived}}},
        {"thermostat of another instance",
         {instances, {0x1FFE2, {21, 0xF2, 0xFF, 0x20, 0x1D, 0x40, 0x26}}},
         {{FIELD(TempZone[5].ThermostatMode), kNotReceived}}},
        {"thermostat",
         {instances, {0x1FFE2, {20, 0xF2, 0xFF, 0x20, 0x1D, 0x40, 0x26}}},
         {{FIELD(TempZone[5].ThermostatMode), 2},
          {FIELD(TempZone[5].SetpointHeat), 0x1D20},
          {FIELD(TempZone[5].SetpointCool), 0x2640}}},
        {"air conditioner",
         {instances, {0x1FFE1, {20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 15}}},
         {{FIELD(TempZone[5].AcDeadBand), 15}}},
        {"furnace",
         {instances, {0x1FFE4, {20, 0xFF, 0xFF, 60, 10}}},
         {{FIELD(TempZone[5].FurnaceOutputLevel), 60}, {FIELD(TempZone[5].FurnaceDeadBand), 10}}},
    });
}

// 256 counted reports bring the 8-bit counter back to 0; i % 250 keeps every status below 0xFC. A
// 0xFF status is no report, while 0xFC, the error code, still counts.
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

// A load frame for instance 254 must leave the update counters as a fresh state has them, checked
// by counting zeros.
TEST(Parser, DcLoadOfInstance254IsIgnored) {
    ModuleState s;
    VRVCParser parser(249, s);
    parser.Parse(ReceivedFrame(0x1FFBD, {254, 0xFF, 77}));
    EXPECT_EQ(std::count(s.DcLoadUpdates.begin(), s.DcLoadUpdates.end(), 0), 254);
}

#undef FIELD

}  // namespace
}  // namespace qx::brisel
