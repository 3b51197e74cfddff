#include "brisel/core/parser.h"

#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>

namespace qx::brisel {

namespace {

using S = ModuleState;

// Finds a field in the state, given the index of the record that the frame
// selected (see RecordIndex; 0 for a record of its own).
template <class T>
using Finder = Field<T>& (*)(S&, std::size_t);
using Target =
    std::variant<Finder<std::uint8_t>, Finder<std::uint16_t>, Finder<std::uint32_t>, Finder<float>>;

template <class R>
R& Element(R& record, std::size_t) {
    return record;
}

template <class R, std::size_t N>
R& Element(std::array<R, N>& records, std::size_t index) {
    return records[index];
}

// A field of the state itself.
template <auto field>
constexpr Target Own = +[](S& s, std::size_t) -> auto& {
    return s.*field;
};
// `member` of the record `record`; of an array of records, the one the frame
// selected.
template <auto record, auto member>
constexpr Target In = +[](S& s, std::size_t index) -> auto& {
    return Element(s.*record, index).*member;
};
// `member` of element `index` of the array `records`, whatever the frame.
template <auto records, std::size_t index, auto member>
constexpr Target At = +[](S& s, std::size_t) -> auto& {
    return (s.*records)[index].*member;
};

// One field of a fixed layout. The kind of rule follows from the field's
// type and the width: a byte field of 8 bits takes the 8-bit rule, a
// narrower one the n-bit rule at `bit`; a float field is scaled from 8 or 16
// bits.
struct Place {
    std::uint32_t key;   // proprietary code (data byte 0) or standard DGN
    std::uint8_t byte;   // first data byte
    std::uint8_t bit;    // low bit of a bit field
    std::uint8_t width;  // in bits
    Target field;
    float scale = 1.0f;  // float fields: raw * scale + offset
    float offset = 0.0f;
};

// The width fits the field's type and the field lies inside the 8 data bytes.
constexpr bool Fits(const Place& p) {
    const unsigned end = p.byte * 8u + p.bit + p.width;
    switch (p.field.index()) {
        case 0:
            return (p.width == 8 ? p.bit == 0 : p.width >= 2 && p.bit + p.width <= 8) && end <= 64;
        case 1:
            return p.width == 16 && p.bit == 0 && end <= 64;
        case 2:
            return p.width == 32 && p.bit == 0 && end <= 64;
        default:
            return (p.width == 8 || p.width == 16) && p.bit == 0 && end <= 64;
    }
}

template <std::size_t N>
constexpr bool AllFit(const Place (&places)[N]) {
    for (const Place& p : places) {
        if (!Fits(p)) {
            return false;
        }
    }
    return true;
}

Outcome Decode(const Place& p, S& s, std::size_t index, const std::uint8_t* d) {
    const std::uint8_t* src = d + p.byte;
    return std::visit(
        [&](auto find) {
            auto& field = find(s, index);
            using F = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<F, Byte>) {
                return p.width == 8 ? DecodeU8(field, src)
                                    : DecodeBits(field, *src, p.bit, p.width);
            } else if constexpr (std::is_same_v<F, Word>) {
                return DecodeU16(field, src);
            } else if constexpr (std::is_same_v<F, Dword>) {
                return DecodeU32(field, src);
            } else {
                return p.width == 8 ? DecodeU8Scaled(field, src, p.scale, p.offset)
                                    : DecodeU16Scaled(field, src, p.scale, p.offset);
            }
        },
        p.field);
}

using FF = FeatureFlags;
using TZ = TempZoneRecord;
using Tank = TankStatusRecord;
using DT = DateTimeRecord;

// The module's proprietary status records, by code. Their 2-bit feature
// switches are in FlagPlaces(); 0x9E and 0xF1/0xF6 are decoded by code.
constexpr Place kProprietary[] = {
    {0xF0, 7, 0, 8, In<&S::Flags, &FF::TqbBoardRevision>},  // TQB board revision
    {0xC1, 6, 0, 8, In<&S::Flags, &FF::TstatTarget>},       // thermostat target instance
    {0xC1, 7, 0, 8, In<&S::Flags, &FF::CanWatchdog>},       // CAN watchdog, 0.1 s
    {0x7D, 1, 0, 8, Own<&S::AutofillImplementation>},       // 0 internal, 1 external DC load
    {0x7D, 2, 0, 8, Own<&S::ExternalAutofillInstance>},     // instance of an external autofill
    {0x7F, 1, 0, 16, Own<&S::MaxRunTimeLimit>},             // generator run-time limit, minutes
    {0x9C, 1, 0, 8, Own<&S::DoorLockInstance>},             // entry door lock instance
    {0x9C, 2, 0, 8, Own<&S::DoorLockStatus>},               // 0 unlocked, 1 locked
    {0x9C, 3, 0, 2, Own<&S::DoorLockOutputState>},          // door lock output on
    {0xA7, 3, 0, 8, Own<&S::VoltaModulesByte>},             // Volta modules, high four bits
    {0xAE, 1, 0, 8, At<&S::TempZone, 6, &TZ::Instance>},    // zone 6 thermometer instance
    {0xAE, 2, 0, 8, At<&S::TempZone, 7, &TZ::Instance>},    // zone 7 thermometer instance
    {0xAE, 3, 0, 8, At<&S::TempZone, 8, &TZ::Instance>},    // zone 8 thermometer instance
    {0xAF, 1, 0, 16, Own<&S::BridgeMinRpm>},                // bridge minimum engine speed
    {0xAF, 3, 0, 16, Own<&S::BridgeMinAlternatorVoltage>},  // bridge start voltage, 0.05 V
    {0xAF, 5, 0, 16, Own<&S::BridgeCutoffVoltage>},         // bridge cutoff voltage, 0.05 V
    {0xAF, 7, 0, 8, Own<&S::BridgeHouseSocTrigger>},        // bridge house SOC trigger, 0.5 %
    {0xB2, 1, 0, 8, Own<&S::IgnitionTime>},                 // water heater ignition time
    {0xB2, 2, 0, 8, Own<&S::MaxRetries>},                   // water heater ignition retries
    {0xB2, 3, 0, 8, Own<&S::PauseBetweenRetries>},          // water heater pause between them
    {0xB4, 1, 0, 8, Own<&S::OutputBaseInstance>},           // RV-C instance of the base pin
    {0xB4, 2, 0, 8, Own<&S::OutputBasePin>},                // internal address of the base pin
    {0xB4, 3, 0, 8, Own<&S::OutputPinCount>},               // accessible output pins
    {0xB6, 1, 0, 2, Own<&S::Pump2Status>},                  // second water pump
    {0xB8, 5, 0, 8, Own<&S::TopoffPercent>},                // Outback top-off, 0.5 %
    {0xB8, 6, 0, 8, Own<&S::TopoffFloatTime>},              // Outback float time, 5 minutes
    {0xBA, 1, 0, 16, Own<&S::EveningSetting>},              // floor heat evening set point
    {0xBA, 3, 0, 16, Own<&S::NightSetting>},                // floor heat night set point
    {0xBB, 1, 0, 8, Own<&S::EveningBeginHour>},             // floor heat evening begins
    {0xBB, 2, 0, 8, Own<&S::EveningBeginMinute>},           // and minute
    {0xBB, 3, 0, 8, Own<&S::NightBeginHour>},               // floor heat night begins
    {0xBB, 4, 0, 8, Own<&S::NightBeginMinute>},             // and minute
    {0xBE, 1, 0, 16, Own<&S::BridgeMinChargeVoltage>},      // bridge minimum charge, 0.05 V
    {0xBE, 3, 0, 16, Own<&S::BridgeMaxChargeVoltage>},      // bridge maximum charge, 0.05 V
    {0xBE, 5, 0, 16, Own<&S::BridgeMinChassisVoltage>},     // bridge minimum chassis, 0.05 V
    {0xBE, 7, 0, 6, Own<&S::BridgeChargeTime>},             // bridge charge time, 1 to 60
    {0xBE, 7, 6, 2, Own<&S::BridgeStatus>},                 // bridge charging
    {0xD4, 1, 0, 2, Own<&S::PumpInputType>},                // on-off switch, else momentary
    {0xD4, 1, 2, 2, Own<&S::PumpRelayType>},                // latching relay, else conventional
    {0xD4, 2, 0, 2, Own<&S::BypassDetection>},              // monitor the bypass
    {0xD4, 3, 0, 8, Own<&S::PumpType>},                     // water pump type
    {0xD4, 4, 0, 8, Own<&S::PumpRvcInstance>},              // water pump RV-C instance
    {0xD7, 1, 0, 8, Own<&S::Slide1Type>},                   // slide 1 drive type
    {0xD7, 2, 0, 8, Own<&S::Slide2Type>},                   // slide 2 drive type
    {0xDE, 1, 0, 8, In<&S::DcSource, &DcSourceRecord::Instance>},  // DC source watched
    {0xDE, 2, 0, 8, At<&S::TempZone, 0, &TZ::Instance>},           // zone 0 instance
    {0xDE, 3, 0, 8, At<&S::TempZone, 1, &TZ::Instance>},           // zone 1 instance
    {0xDE, 4, 0, 8, At<&S::TempZone, 2, &TZ::Instance>},           // zone 2 instance
    {0xDE, 5, 0, 8, At<&S::TempZone, 3, &TZ::Instance>},           // zone 3 instance
    {0xDE, 6, 0, 8, At<&S::TempZone, 4, &TZ::Instance>},           // zone 4 instance
    {0xDE, 7, 0, 8, At<&S::TempZone, 5, &TZ::Instance>},           // thermostat zone instance
    {0xE2, 1, 0, 16, Own<&S::DayMorningSetting>},                  // floor heat day set point
    {0xE2, 3, 0, 16, Own<&S::NightAwaySetting>},                   // floor heat away set point
    {0xE2, 5, 0, 8, Own<&S::MainDwell>},                           // main element dwell, x 5
    {0xE2, 6, 0, 8, Own<&S::SecondaryDwell>},                      // secondary dwell, x 5
    {0xE2, 7, 0, 2, Own<&S::DualSensorInput>},                     // dual sensor input enabled
    {0xE3, 1, 0, 8, Own<&S::DayMorningBeginHour>},                 // floor heat day begins
    {0xE3, 2, 0, 8, Own<&S::DayMorningBeginMinute>},               // and minute
    {0xE3, 3, 0, 8, Own<&S::NightAwayBeginHour>},                  // floor heat away begins
    {0xE3, 4, 0, 8, Own<&S::NightAwayBeginMinute>},                // and minute
    {0xE9, 1, 0, 16, At<&S::TankStatus, 3, &Tank::RawCounts>},     // LPG tank sender counts
    {0xE9, 5, 0, 16, Own<&S::FloorHeatAdcCounts>},                 // floor sensor counts
    {0xEA, 1, 0, 16, At<&S::TankStatus, 0, &Tank::RawCounts>},     // tank 0 sender counts
    {0xEA, 3, 0, 16, At<&S::TankStatus, 1, &Tank::RawCounts>},     // tank 1 sender counts
    {0xEA, 5, 0, 16, At<&S::TankStatus, 2, &Tank::RawCounts>},     // tank 2 sender counts
    {0xED, 1, 0, 8, Own<&S::CutoffLevel>, 0.5f},                   // autofill cutoff, %
    {0xED, 2, 0, 8, Own<&S::RunAfterSeconds>},                     // pump run-on, seconds
    {0xED, 3, 0, 8, Own<&S::FillTimeoutMinutes>},                  // fill time-out
    {0xED, 4, 0, 8, Own<&S::AutoTriggerLevel>, 0.5f},              // autofill start level, %
    {0xED, 5, 0, 2, Own<&S::CancelIfPumpStarted>},                 // option: pump started
    {0xED, 5, 2, 2, Own<&S::DisableIfBypassDetected>},             // option: bypass
    {0xED, 5, 4, 2, Own<&S::KeepPumpOnWhenFilling>},               // option: pump on
    {0xED, 5, 6, 2, Own<&S::CheckPressureWhenFilling>},            // option: pressure
    {0xED, 6, 0, 8, Own<&S::RunAfterMinutes>},                     // pump run-on, minutes
    {0xED, 7, 0, 8, Own<&S::BlackFullThreshold>, 0.5f},            // black tank full, %
    {0xEF, 1, 0, 16, Own<&S::MaxRunTime>},                         // generator run, minutes
    {0xEF, 3, 0, 4, Own<&S::ChargeCompletionMethod>},              // charge completion, 0 to 5
    {0xEF, 3, 4, 2, Own<&S::DisableOnMovement>},                   // no start while moving
    {0xEF, 6, 0, 16, Own<&S::PlusTime>},                           // generator plus time
    {0xFA, 1, 0, 8, Own<&S::BridgeIgnoreChargerStatus>},           // bridge ignores charger
    {0xFA, 2, 0, 8, Own<&S::BridgeMinHouseSoc>},                   // bridge house SOC, 0.5 %
};
static_assert(AllFit(kProprietary));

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
constexpr Place kStandard[] = {
    {0x1FFFF, 0, 0, 8, In<&S::DateTime, &DT::Year>},                         // year
    {0x1FFFF, 1, 0, 8, In<&S::DateTime, &DT::Month>},                        // month
    {0x1FFFF, 2, 0, 8, In<&S::DateTime, &DT::Day>},                          // day
    {0x1FFFF, 3, 0, 8, In<&S::DateTime, &DT::DayOfWeek>},                    // day of week
    {0x1FFFF, 4, 0, 8, In<&S::DateTime, &DT::Hour>},                         // hour
    {0x1FFFF, 5, 0, 8, In<&S::DateTime, &DT::Minute>},                       // minute
    {0x1FFFF, 6, 0, 8, In<&S::DateTime, &DT::Second>},                       // second
    {0x1FFFD, 2, 0, 16, In<&S::DcSource, &DcSourceRecord::Voltage>, 0.05f},  // volts
    {0x1FFF7, 1, 0, 8, In<&S::WaterHeaterStatus, &WH::OperatingMode>},       // water heater mode
    {0x1FFF7, 7, 0, 2, In<&S::WaterHeaterStatus, &WH::IgnitionFault>},       // ignition failed
    {0x1FFF4, 0, 0, 16, In<&S::ChassisMobility, &CM::EngineRpm>, 0.125f},    // engine speed
    {0x1FFF4, 4, 0, 2, In<&S::ChassisMobility, &CM::ParkBrake>},             // park brake set
    {0x1FFE8, 1, 0, 8, In<&S::SlideStatus, &Slide::Motion>},    // stopped, extending, retracting
    {0x1FFE8, 2, 0, 8, In<&S::SlideStatus, &Slide::D2>},        // not shown
    {0x1FFE8, 3, 0, 2, In<&S::SlideStatus, &Slide::D3B0>},      // not shown
    {0x1FFE8, 3, 2, 2, In<&S::SlideStatus, &Slide::D3B2>},      // not shown
    {0x1FFE8, 3, 4, 2, In<&S::SlideStatus, &Slide::D3B4>},      // not shown
    {0x1FFE8, 3, 6, 2, In<&S::SlideStatus, &Slide::D3B6>},      // not shown
    {0x1FFE8, 4, 0, 2, In<&S::SlideStatus, &Slide::D4B0>},      // not shown
    {0x1FFE8, 4, 2, 2, In<&S::SlideStatus, &Slide::D4B2>},      // not shown
    {0x1FFE8, 4, 4, 2, In<&S::SlideStatus, &Slide::D4B4>},      // not shown
    {0x1FFE8, 4, 6, 2, In<&S::SlideStatus, &Slide::D4B6>},      // not shown
    {0x1FFE8, 5, 0, 2, In<&S::SlideStatus, &Slide::D5B0>},      // not shown
    {0x1FFE2, 1, 0, 4, In<&S::TempZone, &TZ::ThermostatMode>},  // thermostat mode
    {0x1FFE2, 3, 0, 16, In<&S::TempZone, &TZ::SetpointHeat>},   // heat set point
    {0x1FFE2, 5, 0, 16, In<&S::TempZone, &TZ::SetpointCool>},   // cool set point
    {0x1FFE1, 6, 0, 8, In<&S::TempZone, &TZ::AcDeadBand>},      // AC dead band
    {0x1FFE4, 3, 0, 8, In<&S::TempZone, &TZ::FurnaceOutputLevel>},         // furnace output
    {0x1FFE4, 4, 0, 8, In<&S::TempZone, &TZ::FurnaceDeadBand>},            // furnace dead band
    {0x1FFDC, 0, 0, 8, In<&S::GeneratorStatus, &Gen::Status>},             // generator state
    {0x1FFDC, 1, 0, 32, In<&S::GeneratorStatus, &Gen::RunTime>},           // run time, minutes
    {0x1FFDC, 5, 0, 8, In<&S::GeneratorStatus, &Gen::LoadPercent>, 0.5f},  // load, %
    {0x1FFDC, 6, 0, 16, In<&S::GeneratorStatus, &Gen::StartBatteryVolts>, 0.05f},  // volts
    {0x1FFDB, 0, 0, 2, In<&S::GeneratorStatus2, &Gen2::TempShutdown>},  // temperature shutdown
    {0x1FFDB, 0, 2, 2, In<&S::GeneratorStatus2, &Gen2::OilShutdown>},   // oil pressure shutdown
    {0x1FFDB, 0, 4, 2, In<&S::GeneratorStatus2, &Gen2::OilLevel>},      // low oil level
    {0x1FFDB, 0, 6, 2, In<&S::GeneratorStatus2, &Gen2::CautionLamp>},   // caution lamp
    {0x1FFDB, 2, 0, 8, In<&S::GeneratorStatus2, &Gen2::OilPressure>, 4.0f},   // kPa
    {0x1FFDB, 3, 0, 16, In<&S::GeneratorStatus2, &Gen2::EngineRpm>, 0.125f},  // rpm
    {0x1FFDB, 5, 0, 16, In<&S::GeneratorStatus2, &Gen2::FuelRate>, 0.05f},    // litres/hour
    {0x1FFD9, 0, 0, 8, In<&S::GeneratorStartConfig, &Crank::GensetType>},     // generator type
    {0x1FFD9, 1, 0, 8, In<&S::GeneratorStartConfig, &Crank::PreCrank>},       // pre-crank, seconds
    {0x1FFD9, 2, 0, 8, In<&S::GeneratorStartConfig, &Crank::MaxCrank>},  // longest crank, seconds
    {0x1FFD9, 3, 0, 8, In<&S::GeneratorStartConfig, &Crank::StopTime>},  // stop time, seconds
    {0x1FFC7, 1, 0, 16, In<&S::ChargerStatus, &Charger::ChargeVoltage>, 0.05f},  // volts
    {0x1FFC7, 6, 0, 8, In<&S::ChargerStatus, &Charger::OperatingState>},         // charging state
    {0x1FFB7, 2, 0, 8, In<&S::TankStatus, &Tank::Resolution>},                   // full-scale level
    {0x1FFB7, 1, 0, 8, In<&S::TankStatus, &Tank::Level>},                        // level
    {0x1FFB7, 3, 0, 16, In<&S::TankStatus, &Tank::AbsoluteLevel>},               // litres
    {0x1FFB7, 5, 0, 16, In<&S::TankStatus, &Tank::TankSize>},                    // litres
    {0x1FFB3, 0, 0, 2, In<&S::WaterPumpStatus, &Pump::PumpStatus>},              // pump status
    {0x1FFB3, 1, 0, 16, In<&S::WaterPumpStatus, &Pump::WaterPressure>, 0.0145f},  // psi
    {0x1FFB3, 0, 4, 2, In<&S::WaterPumpStatus, &Pump::HookupDetected>},           // hookup detected
    {0x1FFB1, 0, 0, 2, In<&S::AutofillStatus, &Fill::FillStatus>},                // fill status
    {0x1FFB1, 0, 2, 2, In<&S::AutofillStatus, &Fill::ValveStatus>},               // valve status
    {0x1FFB1, 0, 4, 4, In<&S::AutofillStatus, &Fill::LastFillOp>},      // how the last fill ended
    {0x1FEFC, 1, 0, 2, In<&S::FloorHeatStatus, &Floor::Mode>},          // zone mode
    {0x1FEFC, 1, 2, 2, In<&S::FloorHeatStatus, &Floor::Status>},        // zone status
    {0x1FEFC, 1, 6, 2, In<&S::FloorHeatStatus, &Floor::Scheduling>},    // zone scheduling
    {0x1FEFC, 2, 0, 16, In<&S::FloorHeatStatus, &Floor::Temperature>},  // floor temperature
    {0x1FEFC, 4, 0, 16, In<&S::FloorHeatStatus, &Floor::SetPoint>},     // set point
    {0x1FEFC, 1, 4, 2, Own<&S::FloorHeatMainElement>},       // main element on, either zone
    {0x1FEFC, 7, 0, 2, Own<&S::FloorHeatSecondaryElement>},  // secondary element on
    {0x1FEF3, 1, 0, 8, Own<&S::AwningMotion>},               // stopped, extending, retracting
    {0x1FED0, 1, 0, 2, Own<&S::DcDisconnectPower>},          // power on
    {0x1FED0, 1, 4, 2, Own<&S::DcDisconnectBypass>},         // bypass active
};
static_assert(AllFit(kStandard));

// The record a standard frame fills, by the instance in its data byte 0:
// the index into the state's array of such records (0 for a record of its
// own), or nothing for an instance we do not keep.
std::optional<std::size_t> RecordIndex(std::uint32_t dgn, const std::uint8_t* d, const S& s) {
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
        ParseProprietary(frame.data.data());
    } else {
        ParseStandard(frame);
    }
    return true;
}

void VRVCParser::ParseProprietary(const std::uint8_t* d) {
    ModuleState& s = s_;
    const std::uint8_t code = d[0];
    for (const FlagPlace& place : FlagPlaces()) {
        if (place.code == code) {
            Decode2Bit(s.Flags.*place.field, d[place.byte], place.bit);
        }
    }
    for (const Place& place : kProprietary) {
        if (place.key == code) {
            Decode(place, s, 0, d);
        }
    }
    switch (code) {
        case 0x9E:  // dry-tank counts of the tank in d1
            if (d[1] < 3) {
                DecodeU16(s.TankStatus[d[1]].DryCounts, d + 2);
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
    const std::uint8_t* d = frame.data.data();
    if (const auto index = RecordIndex(frame.dgn, d, s)) {
        for (const Place& place : kStandard) {
            if (place.key == frame.dgn) {
                Decode(place, s, *index, d);
            }
        }
    }
    switch (frame.dgn) {
        case 0x1FFF4: {  // road speed, and in miles an hour
            auto& c = s.ChassisMobility;
            if (Changed(DecodeU16Scaled(c.SpeedKph, d + 2, 1.0f / 256.0f, 0.0f))) {
                c.SpeedMph.Set(c.SpeedKph.value * 0.62137f);
            }
            break;
        }
        case 0x1FFDB: {  // generator coolant, and in Fahrenheit
            auto& g = s.GeneratorStatus2;
            if (Changed(DecodeU8Scaled(g.CoolantTempC, d + 1, 1.0f, -40.0f))) {
                g.CoolantTempF.Set(g.CoolantTempC.value * 1.8f + 32.0f);
            }
            break;
        }
        case 0x1FF9C:  // ambient of every zone on this thermometer
            for (int k = 0; k <= 6; ++k) {
                if (s.TempZone[k].Instance.value == d[0]) {
                    DecodeU16(s.TempZone[k].Ambient, d + 1);
                }
            }
            break;
        case 0x1FFBD:  // DC load, counting its updates
            if (d[0] < 254) {
                if (Changed(DecodeU8(s.DcLoad[d[0]], d + 2))) {
                    ++s.DcLoadUpdates[d[0]];
                }
            }
            break;
        case 0x1FFB5:  // tank geometry: one whole multi-packet message
            if (frame.length == 19 && d[0] < 3 && d[1] == 4) {
                auto& t = s.TankStatus[d[0]];
                for (int i = 0; i < 4; ++i) {
                    DecodeU16Scaled(t.Geometry[i], d + 4 + 4 * i, 0.1f, 0.0f);
                }
                DecodeU8(t.CountsPerInch, d + 18);
            }
            break;
        default:
            break;
    }
}

}  // namespace qx::brisel
