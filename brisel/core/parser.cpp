#include "brisel/core/parser.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "brisel/core/places.h"

namespace qx::brisel {

namespace {

using S = ModuleState;

using FF = FeatureFlags;
using TZ = TempZoneRecord;
using Tank = TankStatusRecord;
using DT = DateTimeRecord;

// The module's proprietary status records, by code. Their 2-bit feature
// switches are in FlagPlaces(); 0x9E and 0xF1/0xF6 are decoded by code.
const Places<S> kProprietary = {
    {0xF0, Bits(7, 0, 8), In<&S::Flags, &FF::TqbBoardRevision>},  // TQB board revision
    {0xC1, Bits(6, 0, 8), In<&S::Flags, &FF::TstatTarget>},       // thermostat target instance
    {0xC1, Bits(7, 0, 8), In<&S::Flags, &FF::CanWatchdog>},       // CAN watchdog, 0.1 s
    {0x7D, Bits(1, 0, 8), Own<&S::AutofillImplementation>},       // 0 internal, 1 external DC load
    {0x7D, Bits(2, 0, 8), Own<&S::ExternalAutofillInstance>},   // instance of an external autofill
    {0x7F, Bits(1, 0, 16), Own<&S::MaxRunTimeLimit>},           // generator run-time limit, minutes
    {0x9C, Bits(1, 0, 8), Own<&S::DoorLockInstance>},           // entry door lock instance
    {0x9C, Bits(2, 0, 8), Own<&S::DoorLockStatus>},             // 0 unlocked, 1 locked
    {0x9C, Bits(3, 0, 2), Own<&S::DoorLockOutputState>},        // door lock output on
    {0xA7, Bits(3, 0, 8), Own<&S::VoltaModulesByte>},           // Volta modules, high four bits
    {0xAE, Bits(1, 0, 8), At<&S::TempZone, 6, &TZ::Instance>},  // zone 6 thermometer instance
    {0xAE, Bits(2, 0, 8), At<&S::TempZone, 7, &TZ::Instance>},  // zone 7 thermometer instance
    {0xAE, Bits(3, 0, 8), At<&S::TempZone, 8, &TZ::Instance>},  // zone 8 thermometer instance
    {0xAF, Bits(1, 0, 16), Own<&S::BridgeMinRpm>},              // bridge minimum engine speed
    {0xAF, Bits(3, 0, 16), Own<&S::BridgeMinAlternatorVoltage>},  // bridge start voltage, 0.05 V
    {0xAF, Bits(5, 0, 16), Own<&S::BridgeCutoffVoltage>},         // bridge cutoff voltage, 0.05 V
    {0xAF, Bits(7, 0, 8), Own<&S::BridgeHouseSocTrigger>},        // bridge house SOC trigger, 0.5 %
    {0xB2, Bits(1, 0, 8), Own<&S::IgnitionTime>},                 // water heater ignition time
    {0xB2, Bits(2, 0, 8), Own<&S::MaxRetries>},                   // water heater ignition retries
    {0xB2, Bits(3, 0, 8), Own<&S::PauseBetweenRetries>},          // water heater pause between them
    {0xB4, Bits(1, 0, 8), Own<&S::OutputBaseInstance>},           // RV-C instance of the base pin
    {0xB4, Bits(2, 0, 8), Own<&S::OutputBasePin>},             // internal address of the base pin
    {0xB4, Bits(3, 0, 8), Own<&S::OutputPinCount>},            // accessible output pins
    {0xB6, Bits(1, 0, 2), Own<&S::Pump2Status>},               // second water pump
    {0xB8, Bits(5, 0, 8), Own<&S::TopoffPercent>},             // Outback top-off, 0.5 %
    {0xB8, Bits(6, 0, 8), Own<&S::TopoffFloatTime>},           // Outback float time, 5 minutes
    {0xBA, Bits(1, 0, 16), Own<&S::EveningSetting>},           // floor heat evening set point
    {0xBA, Bits(3, 0, 16), Own<&S::NightSetting>},             // floor heat night set point
    {0xBB, Bits(1, 0, 8), Own<&S::EveningBeginHour>},          // floor heat evening begins
    {0xBB, Bits(2, 0, 8), Own<&S::EveningBeginMinute>},        // and minute
    {0xBB, Bits(3, 0, 8), Own<&S::NightBeginHour>},            // floor heat night begins
    {0xBB, Bits(4, 0, 8), Own<&S::NightBeginMinute>},          // and minute
    {0xBE, Bits(1, 0, 16), Own<&S::BridgeMinChargeVoltage>},   // bridge minimum charge, 0.05 V
    {0xBE, Bits(3, 0, 16), Own<&S::BridgeMaxChargeVoltage>},   // bridge maximum charge, 0.05 V
    {0xBE, Bits(5, 0, 16), Own<&S::BridgeMinChassisVoltage>},  // bridge minimum chassis, 0.05 V
    {0xBE, Bits(7, 0, 6), Own<&S::BridgeChargeTime>},          // bridge charge time, 1 to 60
    {0xBE, Bits(7, 6, 2), Own<&S::BridgeStatus>},              // bridge charging
    {0xD4, Bits(1, 0, 2), Own<&S::PumpInputType>},             // on-off switch, else momentary
    {0xD4, Bits(1, 2, 2), Own<&S::PumpRelayType>},             // latching relay, else conventional
    {0xD4, Bits(2, 0, 2), Own<&S::BypassDetection>},           // monitor the bypass
    {0xD4, Bits(3, 0, 8), Own<&S::PumpType>},                  // water pump type
    {0xD4, Bits(4, 0, 8), Own<&S::PumpRvcInstance>},           // water pump RV-C instance
    {0xD7, Bits(1, 0, 8), Own<&S::Slide1Type>},                // slide 1 drive type
    {0xD7, Bits(2, 0, 8), Own<&S::Slide2Type>},                // slide 2 drive type
    {0xDE, Bits(1, 0, 8), In<&S::DcSource, &DcSourceRecord::Instance>},  // DC source watched
    {0xDE, Bits(2, 0, 8), At<&S::TempZone, 0, &TZ::Instance>},           // zone 0 instance
    {0xDE, Bits(3, 0, 8), At<&S::TempZone, 1, &TZ::Instance>},           // zone 1 instance
    {0xDE, Bits(4, 0, 8), At<&S::TempZone, 2, &TZ::Instance>},           // zone 2 instance
    {0xDE, Bits(5, 0, 8), At<&S::TempZone, 3, &TZ::Instance>},           // zone 3 instance
    {0xDE, Bits(6, 0, 8), At<&S::TempZone, 4, &TZ::Instance>},           // zone 4 instance
    {0xDE, Bits(7, 0, 8), At<&S::TempZone, 5, &TZ::Instance>},           // thermostat zone instance
    {0xE2, Bits(1, 0, 16), Own<&S::DayMorningSetting>},                  // floor heat day set point
    {0xE2, Bits(3, 0, 16), Own<&S::NightAwaySetting>},                // floor heat away set point
    {0xE2, Bits(5, 0, 8), Own<&S::MainDwell>},                        // main element dwell, x 5
    {0xE2, Bits(6, 0, 8), Own<&S::SecondaryDwell>},                   // secondary dwell, x 5
    {0xE2, Bits(7, 0, 2), Own<&S::DualSensorInput>},                  // dual sensor input enabled
    {0xE3, Bits(1, 0, 8), Own<&S::DayMorningBeginHour>},              // floor heat day begins
    {0xE3, Bits(2, 0, 8), Own<&S::DayMorningBeginMinute>},            // and minute
    {0xE3, Bits(3, 0, 8), Own<&S::NightAwayBeginHour>},               // floor heat away begins
    {0xE3, Bits(4, 0, 8), Own<&S::NightAwayBeginMinute>},             // and minute
    {0xE9, Bits(1, 0, 16), At<&S::TankStatus, 3, &Tank::RawCounts>},  // LPG tank sender counts
    {0xE9, Bits(5, 0, 16), Own<&S::FloorHeatAdcCounts>},              // floor sensor counts
    {0xEA, Bits(1, 0, 16), At<&S::TankStatus, 0, &Tank::RawCounts>},  // tank 0 sender counts
    {0xEA, Bits(3, 0, 16), At<&S::TankStatus, 1, &Tank::RawCounts>},  // tank 1 sender counts
    {0xEA, Bits(5, 0, 16), At<&S::TankStatus, 2, &Tank::RawCounts>},  // tank 2 sender counts
    {0xED, Scaled(1, 8, 0.5f), Own<&S::CutoffLevel>},                 // autofill cutoff, %
    {0xED, Bits(2, 0, 8), Own<&S::RunAfterSeconds>},                  // pump run-on, seconds
    {0xED, Bits(3, 0, 8), Own<&S::FillTimeoutMinutes>},               // fill time-out
    {0xED, Scaled(4, 8, 0.5f), Own<&S::AutoTriggerLevel>},            // autofill start level, %
    {0xED, Bits(5, 0, 2), Own<&S::CancelIfPumpStarted>},              // option: pump started
    {0xED, Bits(5, 2, 2), Own<&S::DisableIfBypassDetected>},          // option: bypass
    {0xED, Bits(5, 4, 2), Own<&S::KeepPumpOnWhenFilling>},            // option: pump on
    {0xED, Bits(5, 6, 2), Own<&S::CheckPressureWhenFilling>},         // option: pressure
    {0xED, Bits(6, 0, 8), Own<&S::RunAfterMinutes>},                  // pump run-on, minutes
    {0xED, Scaled(7, 8, 0.5f), Own<&S::BlackFullThreshold>},          // black tank full, %
    {0xEF, Bits(1, 0, 16), Own<&S::MaxRunTime>},                      // generator run, minutes
    {0xEF, Bits(3, 0, 4), Own<&S::ChargeCompletionMethod>},           // charge completion, 0 to 5
    {0xEF, Bits(3, 4, 2), Own<&S::DisableOnMovement>},                // no start while moving
    {0xEF, Bits(6, 0, 16), Own<&S::PlusTime>},                        // generator plus time
    {0xFA, Bits(1, 0, 8), Own<&S::BridgeIgnoreChargerStatus>},        // bridge ignores charger
    {0xFA, Bits(2, 0, 8), Own<&S::BridgeMinHouseSoc>},                // bridge house SOC, 0.5 %
};

using WH = WaterHeaterRecord;
using CM = ChassisMobilityRecord;
using Slide = SlideStatusRecord;
using Gen = GeneratorStatusRecord;
using Gen2 = GeneratorStatus2Record;
using Crank = GeneratorStartConfigRecord;
using Charger = ChargerStatusRecord;
using Pump = WaterPumpStatusRecord;
using Fill = AutofillStatusRecord;
using Floor = FloorHeatZoneRecord;

// The standard status records we keep, by DGN. RecordIndex says which
// instances they take; speed, coolant, ambient, DC load and tank geometry
// are decoded by code.
const Places<S> kStandard = {
    {0x1FFFF, Bits(0, 0, 8), In<&S::DateTime, &DT::Year>},                        // year
    {0x1FFFF, Bits(1, 0, 8), In<&S::DateTime, &DT::Month>},                       // month
    {0x1FFFF, Bits(2, 0, 8), In<&S::DateTime, &DT::Day>},                         // day
    {0x1FFFF, Bits(3, 0, 8), In<&S::DateTime, &DT::DayOfWeek>},                   // day of week
    {0x1FFFF, Bits(4, 0, 8), In<&S::DateTime, &DT::Hour>},                        // hour
    {0x1FFFF, Bits(5, 0, 8), In<&S::DateTime, &DT::Minute>},                      // minute
    {0x1FFFF, Bits(6, 0, 8), In<&S::DateTime, &DT::Second>},                      // second
    {0x1FFFD, Scaled(2, 16, 0.05f), In<&S::DcSource, &DcSourceRecord::Voltage>},  // volts
    {0x1FFF7, Bits(1, 0, 8), In<&S::WaterHeaterStatus, &WH::OperatingMode>},    // water heater mode
    {0x1FFF7, Bits(7, 0, 2), In<&S::WaterHeaterStatus, &WH::IgnitionFault>},    // ignition failed
    {0x1FFF4, Scaled(0, 16, 0.125f), In<&S::ChassisMobility, &CM::EngineRpm>},  // engine speed
    {0x1FFF4, Bits(4, 0, 2), In<&S::ChassisMobility, &CM::ParkBrake>},          // park brake set
    {0x1FFE8, Bits(1, 0, 8), In<&S::SlideStatus, &Slide::Motion>},              // stopped, out, in
    {0x1FFE8, Bits(2, 0, 8), In<&S::SlideStatus, &Slide::D2>},                  // not shown
    {0x1FFE8, Bits(3, 0, 2), In<&S::SlideStatus, &Slide::D3B0>},                // not shown
    {0x1FFE8, Bits(3, 2, 2), In<&S::SlideStatus, &Slide::D3B2>},                // not shown
    {0x1FFE8, Bits(3, 4, 2), In<&S::SlideStatus, &Slide::D3B4>},                // not shown
    {0x1FFE8, Bits(3, 6, 2), In<&S::SlideStatus, &Slide::D3B6>},                // not shown
    {0x1FFE8, Bits(4, 0, 2), In<&S::SlideStatus, &Slide::D4B0>},                // not shown
    {0x1FFE8, Bits(4, 2, 2), In<&S::SlideStatus, &Slide::D4B2>},                // not shown
    {0x1FFE8, Bits(4, 4, 2), In<&S::SlideStatus, &Slide::D4B4>},                // not shown
    {0x1FFE8, Bits(4, 6, 2), In<&S::SlideStatus, &Slide::D4B6>},                // not shown
    {0x1FFE8, Bits(5, 0, 2), In<&S::SlideStatus, &Slide::D5B0>},                // not shown
    {0x1FFE2, Bits(1, 0, 4), In<&S::TempZone, &TZ::ThermostatMode>},            // thermostat mode
    {0x1FFE2, Bits(3, 0, 16), In<&S::TempZone, &TZ::SetpointHeat>},             // heat set point
    {0x1FFE2, Bits(5, 0, 16), In<&S::TempZone, &TZ::SetpointCool>},             // cool set point
    {0x1FFE1, Bits(6, 0, 8), In<&S::TempZone, &TZ::AcDeadBand>},                // AC dead band
    {0x1FFE4, Bits(3, 0, 8), In<&S::TempZone, &TZ::FurnaceOutputLevel>},        // furnace output
    {0x1FFE4, Bits(4, 0, 8), In<&S::TempZone, &TZ::FurnaceDeadBand>},           // furnace dead band
    {0x1FFDC, Bits(0, 0, 8), In<&S::GeneratorStatus, &Gen::Status>},            // generator state
    {0x1FFDC, Bits(1, 0, 32), In<&S::GeneratorStatus, &Gen::RunTime>},          // run time, minutes
    {0x1FFDC, Scaled(5, 8, 0.5f), In<&S::GeneratorStatus, &Gen::LoadPercent>},  // load, %
    {0x1FFDC, Scaled(6, 16, 0.05f), In<&S::GeneratorStatus, &Gen::StartBatteryVolts>},  // volts
    {0x1FFDB, Bits(0, 0, 2), In<&S::GeneratorStatus2, &Gen2::TempShutdown>},       // hot shutdown
    {0x1FFDB, Bits(0, 2, 2), In<&S::GeneratorStatus2, &Gen2::OilShutdown>},        // oil shutdown
    {0x1FFDB, Bits(0, 4, 2), In<&S::GeneratorStatus2, &Gen2::OilLevel>},           // low oil level
    {0x1FFDB, Bits(0, 6, 2), In<&S::GeneratorStatus2, &Gen2::CautionLamp>},        // caution lamp
    {0x1FFDB, Scaled(2, 8, 4.0f), In<&S::GeneratorStatus2, &Gen2::OilPressure>},   // kPa
    {0x1FFDB, Scaled(3, 16, 0.125f), In<&S::GeneratorStatus2, &Gen2::EngineRpm>},  // rpm
    {0x1FFDB, Scaled(5, 16, 0.05f), In<&S::GeneratorStatus2, &Gen2::FuelRate>},    // litres/hour
    {0x1FFD9, Bits(0, 0, 8), In<&S::GeneratorStartConfig, &Crank::GensetType>},    // generator type
    {0x1FFD9, Bits(1, 0, 8), In<&S::GeneratorStartConfig, &Crank::PreCrank>},  // pre-crank, seconds
    {0x1FFD9, Bits(2, 0, 8), In<&S::GeneratorStartConfig, &Crank::MaxCrank>},  // longest crank, s
    {0x1FFD9, Bits(3, 0, 8), In<&S::GeneratorStartConfig, &Crank::StopTime>},  // stop time, seconds
    {0x1FFC7, Scaled(1, 16, 0.05f), In<&S::ChargerStatus, &Charger::ChargeVoltage>},  // volts
    {0x1FFC7, Bits(6, 0, 8), In<&S::ChargerStatus, &Charger::OperatingState>},  // charging state
    {0x1FFB7, Bits(2, 0, 8), In<&S::TankStatus, &Tank::Resolution>},            // full-scale level
    {0x1FFB7, Bits(1, 0, 8), In<&S::TankStatus, &Tank::Level>},                 // level
    {0x1FFB7, Bits(3, 0, 16), In<&S::TankStatus, &Tank::AbsoluteLevel>},        // litres
    {0x1FFB7, Bits(5, 0, 16), In<&S::TankStatus, &Tank::TankSize>},             // litres
    {0x1FFB3, Bits(0, 0, 2), In<&S::WaterPumpStatus, &Pump::PumpStatus>},       // pump status
    {0x1FFB3, Scaled(1, 16, 0.0145f), In<&S::WaterPumpStatus, &Pump::WaterPressure>},  // psi
    {0x1FFB3, Bits(0, 4, 2), In<&S::WaterPumpStatus, &Pump::HookupDetected>},  // hookup detected
    {0x1FFB1, Bits(0, 0, 2), In<&S::AutofillStatus, &Fill::FillStatus>},       // fill status
    {0x1FFB1, Bits(0, 2, 2), In<&S::AutofillStatus, &Fill::ValveStatus>},      // valve status
    {0x1FFB1, Bits(0, 4, 4), In<&S::AutofillStatus, &Fill::LastFillOp>},  // how the last fill ended
    {0x1FEFC, Bits(1, 0, 2), In<&S::FloorHeatStatus, &Floor::Mode>},      // zone mode
    {0x1FEFC, Bits(1, 2, 2), In<&S::FloorHeatStatus, &Floor::Status>},    // zone status
    {0x1FEFC, Bits(1, 6, 2), In<&S::FloorHeatStatus, &Floor::Scheduling>},    // zone scheduling
    {0x1FEFC, Bits(2, 0, 16), In<&S::FloorHeatStatus, &Floor::Temperature>},  // floor temperature
    {0x1FEFC, Bits(4, 0, 16), In<&S::FloorHeatStatus, &Floor::SetPoint>},     // set point
    {0x1FEFC, Bits(1, 4, 2), Own<&S::FloorHeatMainElement>},       // main element on, either zone
    {0x1FEFC, Bits(7, 0, 2), Own<&S::FloorHeatSecondaryElement>},  // secondary element on
    {0x1FEF3, Bits(1, 0, 8), Own<&S::AwningMotion>},               // stopped, extending, retracting
    {0x1FED0, Bits(1, 0, 2), Own<&S::DcDisconnectPower>},          // power on
    {0x1FED0, Bits(1, 4, 2), Own<&S::DcDisconnectBypass>},         // bypass active
};

// The fields the parse below decodes by code, each where its frame holds it.
struct FieldsByCode {
    rvc::Field dryCounts = Bits(2, 0, 16);            // 0x9E: of the tank in data byte 1
    rvc::Field speed = Scaled(2, 16, 1.0f / 256.0f);  // 0x1FFF4: road speed, km/h
    rvc::Field coolant = Scaled(1, 8, 1.0f, -40.0f);  // 0x1FFDB: coolant, degrees C
    rvc::Field ambient = Bits(1, 0, 16);              // 0x1FF9C: thermometer reading
    rvc::Field dcLoad = Bits(2, 0, 8);                // 0x1FFBD: load level
    // 0x1FFB5: a tank's four calibration points, in tenths.
    std::array<rvc::Field, 4> geometry{Scaled(4, 16, 0.1f), Scaled(8, 16, 0.1f),
                                       Scaled(12, 16, 0.1f), Scaled(16, 16, 0.1f)};
    rvc::Field countsPerInch = Bits(18, 0, 8);  // 0x1FFB5
};

const FieldsByCode& ByCode() {
    static const FieldsByCode fields;
    return fields;
}

// The record a standard frame fills, by the instance in its data byte 0:
// the index into the state's array of such records (0 for a record of its
// own), or nothing for an instance we do not keep.
std::optional<std::size_t> RecordIndex(std::uint32_t dgn, std::span<const std::uint8_t> d,
                                       const S& s) {
    const std::size_t instance = d[0];
    const auto when = [](bool kept, std::size_t index) {
        return kept ? std::optional<std::size_t>(index) : std::nullopt;
    };
    switch (dgn) {
        case 0x1FFFD:  // the DC source the module watches
            return when(instance == s.DcSource.Instance.value, 0);
        case 0x1FFF7:  // water heater, charger, awning and disconnect 1
        case 0x1FFC7:
        case 0x1FEF3:
        case 0x1FED0:
            return when(instance == 1, 0);
        case 0x1FFE2:  // the thermostat zone
        case 0x1FFE1:
        case 0x1FFE4:
            return when(instance == s.TempZone[5].Instance.value, 5);
        case 0x1FFE8:  // slides 1 to 4
            return when(instance >= 1 && instance <= s.SlideStatus.size(), instance - 1);
        case 0x1FEFC:  // floor heat zones 1 and 2
            return when(instance >= 1 && instance <= s.FloorHeatStatus.size(), instance - 1);
        case 0x1FFB7:  // tanks 0 to 3
            return when(instance < s.TankStatus.size(), instance);
        default:
            return 0;
    }
}

}  // namespace

VRVCParser::VRVCParser(std::uint8_t address, ModuleState& state)
    : proprietaryDgn_(0xEF00u + address), s_(state) {}

bool VRVCParser::Parse(const ReceivedFrame& frame) {
    if (frame.dgn == proprietaryDgn_) {
        ParseProprietary(frame.data, frame.length);
    } else {
        ParseStandard(frame);
    }
    return true;
}

void VRVCParser::ParseProprietary(std::span<const std::uint8_t> d, std::size_t sent) {
    ModuleState& s = s_;
    const std::uint8_t code = d[0];
    for (const FlagPlace& place : FlagPlaces()) {
        if (place.code == code) {
            Decode(s.Flags.*place.field, place, d);
        }
    }
    kProprietary.Decode(code, s, 0, d, sent);
    switch (code) {
        case 0x9E:  // dry-tank counts of the tank in d1
            if (d[1] < 3) {
                Decode(s.TankStatus[d[1]].DryCounts, ByCode().dryCounts, d, sent);
            }
            break;
        case 0xF1:  // the devices the module bridges, up to seven a frame
        case 0xF6:
            s.SeenNumbersReceived = true;
            for (int i = 1; i <= 7; ++i) {
                if (d[i] != 0xFF) {
                    s.SeenNumbers[d[i]] = 1;
                }
            }
            break;
        default:
            break;
    }
}

void VRVCParser::ParseStandard(const ReceivedFrame& frame) {
    ModuleState& s = s_;
    const std::span<const std::uint8_t> d = frame.data;
    const std::size_t sent = frame.length;
    const FieldsByCode& at = ByCode();
    if (const auto index = RecordIndex(frame.dgn, d, s)) {
        kStandard.Decode(frame.dgn, s, *index, d, sent);
    }
    switch (frame.dgn) {
        case 0x1FFF4: {  // road speed, and in miles an hour
            auto& c = s.ChassisMobility;
            if (const Outcome o = Decode(c.SpeedKph, at.speed, d, sent); c.SpeedKph.noValue()) {
                c.SpeedMph.ReportNoValue(c.SpeedKph.error);
            } else if (Changed(o)) {
                c.SpeedMph.Set(c.SpeedKph.value * 0.62137f);
            }
            break;
        }
        case 0x1FFDB: {  // generator coolant, and in Fahrenheit
            auto& g = s.GeneratorStatus2;
            if (const Outcome o = Decode(g.CoolantTempC, at.coolant, d, sent);
                g.CoolantTempC.noValue()) {
                g.CoolantTempF.ReportNoValue(g.CoolantTempC.error);
            } else if (Changed(o)) {
                g.CoolantTempF.Set(g.CoolantTempC.value * 1.8f + 32.0f);
            }
            break;
        }
        case 0x1FF9C:  // ambient of every zone on this thermometer
            for (int k = 0; k <= 6; ++k) {
                if (s.TempZone[k].Instance.value == d[0]) {
                    Decode(s.TempZone[k].Ambient, at.ambient, d, sent);
                }
            }
            break;
        case 0x1FFBD:  // DC load, counting its updates
            if (d[0] < 254) {
                if (Changed(Decode(s.DcLoad[d[0]], at.dcLoad, d, sent))) {
                    ++s.DcLoadUpdates[d[0]];
                }
            }
            break;
        case 0x1FFB5:  // tank geometry: one whole multi-packet message
            if (frame.length == 19 && d[0] < 3 && d[1] == 4) {
                auto& t = s.TankStatus[d[0]];
                for (std::size_t i = 0; i < t.Geometry.size(); ++i) {
                    Decode(t.Geometry[i], at.geometry[i], d, sent);
                }
                Decode(t.CountsPerInch, at.countsPerInch, d, sent);
            }
            break;
        default:
            break;
    }
}

}  // namespace qx::brisel
