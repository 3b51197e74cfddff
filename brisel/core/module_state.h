// The program's picture of the KV214 and the RV-C devices around it: filled
// by the parser from every received frame, read by the dialogs. Every field
// starts at 0, not received.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "brisel/core/field_rules.h"
#include "rvc/field.h"

namespace qx::brisel {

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

// One 2-bit switch: the field it is in its status frame (and, at the same
// place, in its set command), the frame's code, and what it is.
struct FlagPlace : rvc::Field {
    std::uint8_t code;  // status code: 0xF0, 0xC1 or 0x76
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

// Motion: 0 stopped, 1 extending, 2 retracting. Nothing reads the other
// fields; they keep the names of their data bytes (dN, dN bK).
struct SlideStatusRecord {
    Byte Motion, D2, D3B0, D3B2, D3B4, D3B6, D4B0, D4B2, D4B4, D4B6, D5B0;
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
    Byte TempShutdown, OilShutdown, OilLevel, CautionLamp;  // 2-bit lamps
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
    // Counts the module's (re)starts and returns from silence: an open
    // dialog then asks again for everything it shows.
    std::uint32_t Announcements = 0;

    FeatureFlags Flags;

    // The module's own settings and readings, by the status code that
    // carries them (the parser's table gives each one's bytes).
    Byte AutofillImplementation, ExternalAutofillInstance;  // 0x7D
    Word MaxRunTimeLimit;                                   // 0x7F, minutes
    // 0x9C, the entry door lock: its instance, 0 unlocked / 1 locked, and the
    // lock output (2-bit).
    Byte DoorLockInstance, DoorLockStatus, DoorLockOutputState;
    Byte VoltaModulesByte;  // 0xA7: the number of Volta modules in the high four bits
    // 0xAF, charge bridge: minimum engine speed (0.125 rpm), minimum alternator
    // voltage to start and cutoff voltage (0.05 V), house SOC trigger (0.5 %).
    Word BridgeMinRpm, BridgeMinAlternatorVoltage, BridgeCutoffVoltage;
    Byte BridgeHouseSocTrigger;
    Byte IgnitionTime, MaxRetries, PauseBetweenRetries;  // 0xB2
    // 0xB4, the window of outputs: the RV-C instance of the base pin (the
    // window's highest), the base pin's internal address, the pin count.
    Byte OutputBaseInstance, OutputBasePin, OutputPinCount;
    Byte Pump2Status;  // 0xB6
    // 0xB8, Outback lithium management: top-off percent (0.5 %), top-off
    // float time (5 minutes).
    Byte TopoffPercent, TopoffFloatTime;
    Word EveningSetting, NightSetting;                                            // 0xBA
    Byte EveningBeginHour, EveningBeginMinute, NightBeginHour, NightBeginMinute;  // 0xBB
    // 0xBE, charge bridge: minimum and maximum charge voltage, minimum chassis
    // voltage (0.05 V), charge time (6-bit, 1 to 60) and the bridge's status
    // (2-bit).
    Word BridgeMinChargeVoltage, BridgeMaxChargeVoltage, BridgeMinChassisVoltage;
    Byte BridgeChargeTime, BridgeStatus;
    Byte PumpInputType, PumpRelayType, BypassDetection, PumpType, PumpRvcInstance;  // 0xD4
    Byte Slide1Type, Slide2Type;  // 0xD7: drive type, 0 disabled, 1 hydraulic, 2 electric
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
    // 0xEF, generator auto-start: maximum run time (minutes), charge
    // completion method (4-bit, 0 to 5), disable on movement (2-bit), plus
    // time (minutes).
    Word MaxRunTime;
    Byte ChargeCompletionMethod, DisableOnMovement;
    Word PlusTime;
    // 0xFA, charge bridge: ignore the charger's status (0 or 1), minimum house
    // SOC (0.5 %).
    Byte BridgeIgnoreChargerStatus, BridgeMinHouseSoc;
    std::array<std::uint8_t, 255> SeenNumbers{};
    // A list of bridged devices (0xF1 or 0xF6) has arrived: before it, an
    // empty SeenNumbers says nothing about the module.
    bool SeenNumbersReceived = false;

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
    Byte AwningMotion;  // awning 1: 0 stopped, 1 extending, 2 retracting
    // DC disconnect 1: power on, bypass active (2-bit).
    Byte DcDisconnectPower, DcDisconnectBypass;
};

}  // namespace qx::brisel
