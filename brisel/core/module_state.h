// The program's picture of the KV214 and the RV-C devices around it: filled
// by the parser from every received frame, read by the dialogs. Every field
// starts at 0, not received.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "brisel/core/field_rules.h"

namespace brisel {

// The module's feature switches (2-bit) and the three byte settings that
// share their status frames.
struct FeatureFlags {
    Byte TransferSwitch, Onan, Autofill, WaterPump, AnalogSensors, BlockHeater, LpgTank, FloorHeat,
        GenStart, ChassisStatus, Thermometer, DcMonitor, J1939Bridge, TqbTanks, NonRvcGen, Xanbus,
        AwningControl, HeatControl, SerialMonitor, RwkProtocol, ClimateControl, SlideRoom,
        WaterHeater;
    Byte TqbBoardRevision;
    Byte Outback, ChargeBridge, IgnoreExternalActivity, SecondWaterPump, OutbackOnGenPort,
        WaterPressure, Rvia2010Compliance, HookupDetection, InputPin6SafetyLock,
        InputPin12SafetyLock, ChargeBridgeAgs, DcDisconnect, WithJ1939, LoadShedMonitor, Model34520,
        EliteBattery, LiMgmt, FeedbackInput11, DoorLockOutput, Volta;
    Byte TstatTarget;
    Byte CanWatchdog;  // tenths of a second
    Byte LithionicsBattery, RecBattery, TimeZoneHandling, ValenceBms, CoolControl;
};

// Where one 2-bit switch sits in its status frame (and, at the same place,
// in its set command).
struct FlagPlace {
    std::uint8_t code;  // status code: 0xF0, 0xC1 or 0x76
    std::uint8_t byte;  // data byte 1 to 7
    std::uint8_t bit;   // low bit of the field
    Byte FeatureFlags::*field;
    std::string_view label;
};

// Every 2-bit switch of the three status frames, in frame order.
std::span<const FlagPlace> FlagPlaces();
// The set command of a status code: 0xF0 -> 0xF5, 0xC1 -> 0xC3, 0x76 -> 0x78.
std::uint8_t SetCodeOf(std::uint8_t statusCode);

struct DateTimeRecord {
    Byte Year, Month, Day, DayOfWeek, Hour, Minute, Second;
};

struct DcSourceRecord {
    Byte Instance;
    Real Voltage;
};

struct WaterHeaterRecord {
    Byte OperatingMode, IgnitionFault;
};

struct ChassisMobilityRecord {
    Real EngineRpm, SpeedKph, SpeedMph;
    Byte ParkBrake;
};

struct SlideStatusRecord {
    Byte D1, D2, D3B0, D3B2, D3B4, D3B6, D4B0, D4B2, D4B4, D4B6, D5B0;
};

struct TempZoneRecord {
    Byte Instance;
    Word Ambient;
    // Only zone 5 carries these.
    Byte ThermostatMode;
    Word SetpointHeat, SetpointCool;
    Byte AcDeadBand, FurnaceOutputLevel, FurnaceDeadBand;
};

struct GeneratorStatusRecord {
    Byte Status;
    Dword RunTime;  // minutes
    Real LoadPercent, StartBatteryVolts;
};

struct GeneratorStatus2Record {
    Byte D0B0, D0B2, D0B4, D0B6;
    Real CoolantTempC, CoolantTempF, OilPressure, EngineRpm, FuelRate;
};

struct GeneratorStartConfigRecord {
    Byte GensetType, PreCrank, MaxCrank, StopTime;
};

struct ChargerStatusRecord {
    Real ChargeVoltage;
    Byte OperatingState;
};

struct TankStatusRecord {
    Byte Level, Resolution;
    Word AbsoluteLevel, TankSize;  // litres
    std::array<Real, 4> Geometry;
    Word RawCounts;
    Byte CountsPerInch;
    Word DryCounts;
};

struct WaterPumpStatusRecord {
    Byte PumpStatus;
    Real WaterPressure;
    Byte HookupDetected;
};

struct AutofillStatusRecord {
    Byte FillStatus, ValveStatus, LastFillOp;
};

struct FloorHeatZoneRecord {
    Byte Mode, Status, Scheduling;
    Word Temperature, SetPoint;
};

struct ModuleState {
    FeatureFlags Flags;

    // Proprietary records, named after their code and data bytes.
    Byte AutofillImplementation, ExternalAutofillInstance;  // 0x7D
    Word Prop7F_D1D2;
    Byte Prop9C_D1, Prop9C_D2, Prop9C_D3B0;
    Byte PropA7_D3;
    Word PropAF_D1D2, PropAF_D3D4, PropAF_D5D6;
    Byte PropAF_D7;
    Byte IgnitionTime, MaxRetries, PauseBetweenRetries;  // 0xB2
    Byte PropB4_D1, PropB4_D2, PropB4_D3;
    Byte Pump2Status;  // 0xB6
    Byte PropB8_D5, PropB8_D6;
    Word EveningSetting, NightSetting;                                            // 0xBA
    Byte EveningBeginHour, EveningBeginMinute, NightBeginHour, NightBeginMinute;  // 0xBB
    Word PropBE_D1D2, PropBE_D3D4, PropBE_D5D6;
    Byte PropBE_D7Bits0to5, PropBE_D7B6;
    Byte PumpInputType, PumpRelayType, BypassDetection, PumpType, PumpRvcInstance;  // 0xD4
    Byte PropD7_D1, PropD7_D2;
    Word DayMorningSetting, NightAwaySetting;  // 0xE2
    Byte MainDwell, SecondaryDwell, DualSensorInput;
    Byte DayMorningBeginHour, DayMorningBeginMinute, NightAwayBeginHour,
        NightAwayBeginMinute;  // 0xE3
    Word FloorHeatAdcCounts;   // 0xE9
    Real CutoffLevel;          // 0xED
    Byte RunAfterSeconds, FillTimeoutMinutes;
    Real AutoTriggerLevel;
    Byte CancelIfPumpStarted, DisableIfBypassDetected, KeepPumpOnWhenFilling,
        CheckPressureWhenFilling, RunAfterMinutes;
    Real BlackFullThreshold;
    Word PropEF_D1D2;
    Byte PropEF_D3Bits0to3, PropEF_D3B4;
    Word PropEF_D6D7;
    Byte PropFA_D1, PropFA_D2;
    std::array<std::uint8_t, 255> SeenNumbers{};

    // Standard RV-C status records.
    DateTimeRecord DateTime;
    DcSourceRecord DcSource;
    WaterHeaterRecord WaterHeaterStatus;
    ChassisMobilityRecord ChassisMobility;
    std::array<SlideStatusRecord, 4> SlideStatus;
    std::array<TempZoneRecord, 9> TempZone;
    GeneratorStatusRecord GeneratorStatus;
    GeneratorStatus2Record GeneratorStatus2;
    GeneratorStartConfigRecord GeneratorStartConfig;
    ChargerStatusRecord ChargerStatus;
    std::array<Byte, 254> DcLoad;
    std::array<std::uint8_t, 254> DcLoadUpdates{};
    std::array<TankStatusRecord, 4> TankStatus;
    WaterPumpStatusRecord WaterPumpStatus;
    AutofillStatusRecord AutofillStatus;
    std::array<FloorHeatZoneRecord, 2> FloorHeatStatus;
    Byte FloorHeatMainElement, FloorHeatSecondaryElement;
    Byte AwningStatus_D1;
    Byte DcDisconnectStatus_D1B0, DcDisconnectStatus_D1B4;
};

}  // namespace brisel
