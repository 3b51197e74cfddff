/*
 * Defines the constructors of the KV2200 list formatters, each handing ValueMakerSelection a fixed
 * table of codes and texts. Two of them build most of their table in a loop: the AC input
 * association numbers five kinds of source, and the J1939 address list labels every address. The
 * AC input class also overrides Parse so that its code 0 can be chosen by text.
 * MakeKV2200Selection turns a class name into a new instance, using the same macro list that
 * declares the classes; the KV2200 dictionary passes it to the row formatter builder.
 */
#include "caldrin/kv2200/kv2200_selections.h"

#include <map>
#include <string>
#include <utility>

#include "toolkit/values/value_text.h"

using namespace qx::values;

namespace qx::caldrin {

// Choice tables, each in ascending value order.

ValueMakerKV2200TankType::ValueMakerKV2200TankType()
    : ValueMakerSelection(2, {{0, "TQB"}, {1, "Pressure"}}) {}

// Six contiguous codes, 0 to 5, with 0 meaning no genset.
ValueMakerKV2200GensetType::ValueMakerKV2200GensetType()
    : ValueMakerSelection(4, {{0, "None"},
                              {1, "RV-C Genset"},
                              {2, "Non RV-C Gen"},
                              {3, "Onan QD"},
                              {4, "EPS J1939 Generator"},
                              {5, "DynaGen J1939"}}) {}

// Codes 0 to 3; the thermal sensor table below has the same codes and differs only in the text for
// 3.
ValueMakerKV2200ResistiveSensor::ValueMakerKV2200ResistiveSensor()
    : ValueMakerSelection(
          4, {{0, "None"}, {1, "Thermometer"}, {2, "Photoresistor"}, {3, "DC Voltage Source"}}) {}

// Code 0 is "Ignore" and 1 is "None", so the no-sensor choice here is 1, not 0 as in the resistive
// sensor table; codes run without gaps to 8.
ValueMakerKV2200VoltageSensor::ValueMakerKV2200VoltageSensor()
    : ValueMakerSelection(4, {{0, "Ignore"},
                              {1, "None"},
                              {2, "Pressure Tank"},
                              {3, "TQB Tank"},
                              {4, "AC Current Sensor"},
                              {5, "DC Current Sensor"},
                              {6, "Air Compressor Sensor"},
                              {7, "DC Voltage Source"},
                              {8, "Air Compressor Sensor 2"}}) {}

// Seven codes where every one but 5 shows "Disabled"; only code 5 reads "Enabled".
ValueMakerKV2200DCASensor::ValueMakerKV2200DCASensor()
    : ValueMakerSelection(4, {{0, "Disabled"},
                              {1, "Disabled"},
                              {2, "Disabled"},
                              {3, "Disabled"},
                              {4, "Disabled"},
                              {5, "Enabled"},
                              {6, "Disabled"}}) {}

// Code 0 means no sensor; codes 1 to 5 each name one sensor model.
ValueMakerKV2200DCASensorType::ValueMakerKV2200DCASensorType()
    : ValueMakerSelection(8, {{0, "No Sensor"},
                              {1, "CUR110"},
                              {2, "CUR210"},
                              {3, "CUR310"},
                              {4, "ZE120"},
                              {5, "PAD120"}}) {}

// Same codes as the resistive sensor table; code 3 reads "DC Voltage" rather than "DC Voltage
// Source".
ValueMakerKV2200ThermSensor::ValueMakerKV2200ThermSensor()
    : ValueMakerSelection(
          4, {{0, "None"}, {1, "Thermometer"}, {2, "Photoresistor"}, {3, "DC Voltage"}}) {}

// Codes 0 to 4, with 0 meaning no chassis link.
ValueMakerKV2200ChassisType::ValueMakerKV2200ChassisType()
    : ValueMakerSelection(
          4,
          {{0, "None"}, {1, "OBD w/ LZ740"}, {2, "J1939"}, {3, "Engine Run Signal"}, {4, "RV-C"}}) {
}

// Only two codes have text: 0 for disabled and 1 for the default profile.
ValueMakerKV2200DataLogProfileType::ValueMakerKV2200DataLogProfileType()
    : ValueMakerSelection(8, {{0, "Disabled"}, {1, "Default"}}) {}

// Code 0 disables serial logging; codes 1 to 3 each select one named profile.
ValueMakerKV2200SerialLogProfileType::ValueMakerKV2200SerialLogProfileType()
    : ValueMakerSelection(
          4, {{0, "Disabled"}, {1, "Pellvane"}, {2, "Quexarion"}, {3, "Brenko Tire Van"}}) {}

// Codes 0 to 25 run without gaps, then the table jumps to 250; codes 26 to 249 and 251 up have no
// text here.
ValueMakerKV2200InputOwner::ValueMakerKV2200InputOwner()
    : ValueMakerSelection(8, {{0, "None"},
                              {1, "Park Brake"},
                              {2, "Autofill Sw"},
                              {3, "Wtr Pump Sw"},
                              {4, "Wtr Pump Sts"},
                              {5, "ChrgBrg Sts"},
                              {6, "Gen Manl SW"},
                              {7, "Gen Demand"},
                              {8, "Gen Running"},
                              {9, "Wtr Htr Sts"},
                              {10, "Wtr Pres Sw"},
                              {11, "Eng Run Sts"},
                              {12, "Alarm"},
                              {13, "Ignition"},
                              {14, "Gen Lock"},
                              {15, "DC Disc Sts"},
                              {16, "Leveling Remote"},
                              {17, "Air Comp Remote"},
                              {18, "Gen Hydrlc Lock"},
                              {19, "Air Comp Remote 2"},
                              {20, "Air Comp 2 Shed"},
                              {21, "Right Blinker"},
                              {22, "Left blinker"},
                              {23, "Discover Battery Off"},
                              {24, "Discover Battery On"},
                              {25, "Air Comp Remote Both"},
                              {250, "TR480 Action Key"}}) {}

// Code n from 1 to 12 reads "Input n", so 7 gives "Input 7"; 0 means no action.
ValueMakerKV2200InputAction::ValueMakerKV2200InputAction()
    : ValueMakerSelection(8, {{0, "No Action"},
                              {1, "Input 1"},
                              {2, "Input 2"},
                              {3, "Input 3"},
                              {4, "Input 4"},
                              {5, "Input 5"},
                              {6, "Input 6"},
                              {7, "Input 7"},
                              {8, "Input 8"},
                              {9, "Input 9"},
                              {10, "Input 10"},
                              {11, "Input 11"},
                              {12, "Input 12"}}) {}

// Code 6 has no entry, so the table goes from "Latching" at 5 straight to "Stateless" at 7.
ValueMakerKV2200InputActionEvent::ValueMakerKV2200InputActionEvent()
    : ValueMakerSelection(8, {{0, "Quick Press"},
                              {1, "Long Press"},
                              {2, "Initial Press"},
                              {3, "Hold"},
                              {4, "Release"},
                              {5, "Latching"},
                              {7, "Stateless"},
                              {8, "Template"}}) {}

// Sparse: it starts at 2, leaving 0 and 1 without text, and skips among others 11 to 14, 16 to 19,
// 43 to 134 and 138 to 191.
ValueMakerKV2200InputActionID::ValueMakerKV2200InputActionID()
    : ValueMakerSelection(8, {{2, "Dimmer Toggle"},
                              {3, "Dimmer Ramp Up/Down"},
                              {4, "Dimmer Ramp Stop"},
                              {5, "Dimmer Group Toggle"},
                              {6, "Dimmer Group Store"},
                              {7, "DC Load Toggle"},
                              {8, "Water Pump Toggle"},
                              {9, "Genset Toggle"},
                              {10, "Door Lock Toggle"},
                              {15, "Breaker Reset"},
                              {20, "DC Motor Forward"},
                              {21, "DC Motor Reverse"},
                              {24, "Dimmer Group On"},
                              {25, "Dimmer Group Off"},
                              {28, "Dimmer Group Toggle Full"},
                              {29, "Dimmer Group Store and Toggle"},
                              {41, "Dimmer On"},
                              {42, "Dimmer Off"},
                              {135, "Awning Extend"},
                              {136, "Awning Retract"},
                              {137, "Digital Input"},
                              {192, "Dimmer Template"},
                              {193, "Dimmer Group Template"},
                              {195, "Water Pump Template"},
                              {196, "Genset Template"}}) {}

// Codes 0 to 13 are contiguous, then the table resumes at 33 and runs without gaps to 53; codes 14
// to 32 have no text.
ValueMakerKV2200OutputOwner::ValueMakerKV2200OutputOwner()
    : ValueMakerSelection(8, {{0, "None"},
                              {1, "Shift Inhbt"},
                              {2, "Autofill"},
                              {3, "Water Pump"},
                              {4, "Thermostat Heat"},
                              {5, "ChargeBridge"},
                              {6, "Gen Start"},
                              {7, "Gen Stop"},
                              {8, "Floor Heat 1"},
                              {9, "Floor Heat 2"},
                              {10, "Awning Extnd"},
                              {11, "Awning Rtrct"},
                              {12, "DCDisc Close"},
                              {13, "DCDisc Open"},
                              {33, "DCDisconnect"},
                              {34, "Floor Heat 3"},
                              {35, "Floor Heat 4"},
                              {36, "Alternator"},
                              {37, "DC Dimmer"},
                              {38, "DC Load"},
                              {39, "AC Load"},
                              {40, "Leveling Retract All"},
                              {41, "Leveling Extend All"},
                              {42, "Park Brake + Ignition"},
                              {43, "Thermostat Heat Forced"},
                              {44, "Thermostat Cool"},
                              {45, "Thermostat Cool Forced"},
                              {46, "Thermostat Cool Battery"},
                              {47, "Air Compressor"},
                              {48, "Hydraulic Inhibit"},
                              {49, "Charger Float Force"},
                              {50, "Air Compressor 2"},
                              {51, "Discover Battery Off"},
                              {52, "Discover Battery On"},
                              {53, "PWM Cool Fan"}}) {}

// Code 0 applies no rule; codes 1 to 4 each tie extending or retracting to the park brake or the
// ignition.
ValueMakerAwningSafety::ValueMakerAwningSafety()
    : ValueMakerSelection(8, {{0, "None"},
                              {1, "Park Brake to Extend"},
                              {2, "Retract on PB Release"},
                              {3, "Ignition Off to Extend"},
                              {4, "Retract on Ignition"}}) {}

// Codes 0 to 3; the texts "Latching" and "Stateless" also appear in the input action event table,
// there at 5 and 7.
ValueMakerKV2200LatchingMomentary::ValueMakerKV2200LatchingMomentary()
    : ValueMakerSelection(
          4, {{0, "Latching"}, {1, "Momentary"}, {2, "TR480 Key"}, {3, "Stateless"}}) {}

// Three detection methods, codes 0 to 2; codes 3 and up have no text.
ValueMakerKV2200ACDetectMethod::ValueMakerKV2200ACDetectMethod()
    : ValueMakerSelection(4, {{0, "Charger AC Sts"}, {1, "Charger OpSts"}, {2, "ATS Output Vac"}}) {
}

// Six stop methods, codes 0 to 5, with no gaps.
ValueMakerKV2200AGSStopMethod::ValueMakerKV2200AGSStopMethod()
    : ValueMakerSelection(4, {{0, "All Float"},
                              {1, "Float + Absrb"},
                              {2, "Absorb + Time"},
                              {3, "Run Time Only"},
                              {4, "100% SOC"},
                              {5, "SOC Stop Level"}}) {}

// Code 0 means none; the two types at 3 and 4 differ only in their voltage.
ValueMakerKV2200ExtendedBMSType::ValueMakerKV2200ExtendedBMSType()
    : ValueMakerSelection(
          4, {{0, "None"}, {1, "Valence"}, {2, "Elite Power"}, {3, "REC 12v"}, {4, "REC 48v"}}) {}

// Code 0 is "None"; codes 1 and 2 give the two bus speeds, 250 and 500 kbps.
ValueMakerKV2200CANSpeed::ValueMakerKV2200CANSpeed()
    : ValueMakerSelection(4, {{0, "None"}, {1, "250kbps"}, {2, "500kbps"}}) {}

ValueMakerKV2200CANMode::ValueMakerKV2200CANMode()
    : ValueMakerSelection(4, {{0, "Standard"}, {1, "Extended"}}) {}

// Code 0 means no source; codes 1 to 4 name where the DC data comes from.
ValueMakerKV2200DCDataSource::ValueMakerKV2200DCDataSource()
    : ValueMakerSelection(
          8,
          {{0, "None"}, {1, "Inverter"}, {2, "DC Source"}, {3, "Battery"}, {4, "Voltage Input"}}) {}

// Code 0 means no inverter; codes 1 to 5 each name a model.
ValueMakerKV2200InverterModel::ValueMakerKV2200InverterModel()
    : ValueMakerSelection(8, {{0, "None"},
                              {1, "Xantrex XCPro RV-C"},
                              {2, "Xantrex Xanbus"},
                              {3, "Outback"},
                              {4, "Magnum"},
                              {5, "Xantrex RS-Series"}}) {}

// Unlike the inverter table, code 0 here names a model rather than "None", so no code in this
// table means no charger.
ValueMakerKV2200ChargerModel::ValueMakerKV2200ChargerModel()
    : ValueMakerSelection(4, {{0, "Magnum"},
                              {1, "Xantrex RS Series"},
                              {2, "Outback"},
                              {3, "Outback Mate 3"},
                              {4, "Xantrex XC Pro"}}) {}

// Code 0 is internal; codes 1 to 3 each name an RV-C device class.
ValueMakerKV2200PumpImplementation::ValueMakerKV2200PumpImplementation()
    : ValueMakerSelection(
          8,
          {{0, "Internal"}, {1, "RV-C DC Load"}, {2, "RV-C DC Dimmer"}, {3, "RV-C Water Pump"}}) {}

// Ten load types, codes 0 to 9 without gaps, with 0 for the general-purpose type.
ValueMakerKV2200LoadType::ValueMakerKV2200LoadType()
    : ValueMakerSelection(5, {{0, "General Purpose"},
                              {1, "A/C Compressor"},
                              {2, "Water Heater"},
                              {3, "Refrigerator"},
                              {4, "Lighting"},
                              {5, "Engine Heater"},
                              {6, "Floor Heat"},
                              {7, "A/C Fan"},
                              {8, "AC Outlet"},
                              {9, "Microwave"}}) {}

// Two codes, for whether an active output turns the load on (0) or sheds it (1).
ValueMakerKV2200ACLoadOutput::ValueMakerKV2200ACLoadOutput()
    : ValueMakerSelection(8, {{0, "Output On = Load On"}, {1, "Output On = Load Shed"}}) {}

// Codes 0 to 3, from no charging to equalization.
ValueMakerKV2200ChargingStatus::ValueMakerKV2200ChargingStatus()
    : ValueMakerSelection(4,
                          {{0, "No charging"}, {1, "Float"}, {2, "Boost"}, {3, "Equalization"}}) {}

// Code 0 is normal; codes 1 to 3 each name an input problem.
ValueMakerKV2200InputVoltage1::ValueMakerKV2200InputVoltage1()
    : ValueMakerSelection(4, {{0, "Normal"},
                              {1, "No input power connected"},
                              {2, "Higher input voltage"},
                              {3, "Input voltage error"}}) {}

ValueMakerKV2200OutputPower::ValueMakerKV2200OutputPower()
    : ValueMakerSelection(4, {{0, "Light load"}, {1, "Moderate"}, {2, "Rated"}, {3, "Overload"}}) {}

// The same codes 0 to 3 as the first input voltage table, but 1 and 2 separate low from high, and
// 3 means no access.
ValueMakerKV2200InputVoltage2::ValueMakerKV2200InputVoltage2()
    : ValueMakerSelection(
          4,
          {{0, "Normal"}, {1, "Input Voltage Low"}, {2, "Input Voltage High"}, {3, "No Access"}}) {}

// Two codes with 0 for disable; unlike the DCA sensor table, enable is code 1.
ValueMakerKV2200DisableEnable::ValueMakerKV2200DisableEnable()
    : ValueMakerSelection(8, {{0, "Disable"}, {1, "Enable"}}) {}

// Codes 3 and 4 have no entry, so the table goes from "Bulk(Boost)" at 2 to "Equalize" at 5.
ValueMakerKV2200SolarCtl::ValueMakerKV2200SolarCtl()
    : ValueMakerSelection(8, {{0, "Undefined"},
                              {1, "Do not charge(OFF)"},
                              {2, "Bulk(Boost)"},
                              {5, "Equalize"},
                              {6, "Float"}}) {}

ValueMakerKV2200StandbyOperating::ValueMakerKV2200StandbyOperating()
    : ValueMakerSelection(8, {{0, "Standby"}, {1, "Operating"}}) {}

// Code 0 needs only AC voltage; codes 1 and 2 each add a vehicle condition to it.
ValueMakerKV2200Shoreline::ValueMakerKV2200Shoreline()
    : ValueMakerSelection(
          8, {{0, "AC V Only"}, {1, "AC + Ignition On"}, {2, "AC + Park Brake Off"}}) {}

// Two run-time sources: 0 internal, 1 the generator.
ValueMakerKV2200RunTimeSrc::ValueMakerKV2200RunTimeSrc()
    : ValueMakerSelection(4, {{0, "Internal"}, {1, "Generator"}}) {}

// Code 0 is the default; codes 1 and 3 share a device name, with 3 adding RS485.
ValueMakerKV2200Serial1::ValueMakerKV2200Serial1()
    : ValueMakerSelection(
          4, {{0, "Default"}, {1, "Onan QD"}, {2, "Xantrex Solar"}, {3, "Onan QD RS485"}}) {}

ValueMakerKV2200CBType::ValueMakerKV2200CBType()
    : ValueMakerSelection(4, {{0, "Standard"}, {1, "Lithium"}}) {}

// Three modes, with 2 for automatic.
ValueMakerKV2200AirComp::ValueMakerKV2200AirComp()
    : ValueMakerSelection(4, {{0, "Off"}, {1, "On"}, {2, "Auto"}}) {}

ValueMakerKV2200BattSaver::ValueMakerKV2200BattSaver()
    : ValueMakerSelection(4, {{0, "OK"}, {1, "No Change"}, {2, "Shed"}}) {}

// Only codes 0 and 1 have text, AC and DC.
ValueMakerShedType3Bits::ValueMakerShedType3Bits()
    : ValueMakerSelection(3, {{0, "AC"}, {1, "DC"}}) {}

// Codes 0 to 3 are contiguous, then the table jumps to 20; codes 4 to 19 have no text.
ValueMakerXantrexBatteryType::ValueMakerXantrexBatteryType()
    : ValueMakerSelection(
          8,
          {{0, "User Defined"}, {1, "Sealed 1"}, {2, "GEL 1"}, {3, "Flooded 1"}, {20, "LFP 1"}}) {}

ValueMakerFanOpMode::ValueMakerFanOpMode() : ValueMakerSelection(4, {{0, "Off"}, {1, "Cool"}}) {}

// Numbered sources, sixteen of each kind, after three fixed values.
ValueMakerKV2200ACInput::ValueMakerKV2200ACInput()
    : ValueMakerSelection(8, {{0, "Invalid"}, {1, "None"}, {2, "Anonymous"}, {252, "All"}}) {
    // The order of this array fixes the numbering: each kind takes the next sixteen codes, so
    // "Shore 1" to "Shore 16" are 3 to 18, "Gen 1" is 19, "AC 1" 35, "AC Load 1" 51 and "Grid 16"
    // 82; reordering or adding kinds renumbers every later source.
    static constexpr const char* kKinds[] = {"Shore", "Gen", "AC", "AC Load", "Grid"};
    int value = 3;
    for (const char* kind : kKinds) {
        // value advances together with n, so it carries on from one kind to the next; the last
        // value set is 82, well below 252, so no code from the loop overwrites the fixed "All"
        // choice.
        for (int n = 1; n <= 16; ++n, ++value) {
            SetChoice(static_cast<std::uint8_t>(value),
                      std::string(kind) + " " + std::to_string(n));
        }
    }
}

// For a non-empty span, text that matches "Invalid" by EqualsIgnoringCase puts 0 in the first byte
// and succeeds; any other text, or an empty span, goes to the base class's parse.
bool ValueMakerKV2200ACInput::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (!value.empty() && qx::values::EqualsIgnoringCase(text, "Invalid")) {
        value[0] = 0;
        return true;
    }
    // Moved rather than copied, since text is taken by value and not used again here.
    return ValueMakerSelection::Parse(std::move(text), value);
}

// Every address 0 to 252 by its number, the customary J1939 assignments with
// a short device name, and 253 for no address.
ValueMakerJ1939Address::ValueMakerJ1939Address() : ValueMakerSelection(8) {
    // Built once, on the first construction; the loop below appends these names to the numbers.
    static const std::map<int, const char*> kNamed = {
        {0, "Engine"},
        {2, "Turbocharger"},
        {3, "Transmission"},
        {5, "Shift Console1"},
        {6, "Shift Console2"},
        {7, "PTO"},
        {8, "Steering Axle"},
        {9, "Drive1 Axle"},
        {10, "Drive2 Axle"},
        {11, "Brakes Controller"},
        {12, "Brakes Steer"},
        {13, "Brakes Drive1"},
        {14, "Brakes Drive2"},
        {15, "Retarder Engine"},
        {16, "Retarder DriveLine"},
        {17, "Cruise"},
        {18, "Fuel"},
        {19, "Steering Controller"},
        {20, "Suspension Steer Axle"},
        {21, "Suspension Drive Axle 1"},
        {22, "Suspension Drive Axle 2"},
        {23, "Instrument Cluster"},
        {24, "Trip Recorder"},
        {26, "Alternator"},
        {28, "Navigation"},
        {29, "Security"},
        {30, "Electrical"},
        {31, "Starter"},
        {32, "Trailer Bridge"},
        {33, "Body Controller"},
        {37, "Gateway"},
        {40, "Cab Display1"},
        {43, "OBD"},
        {51, "Tire Pressure"},
        {54, "Seat Control1"},
        {57, "Water Pump"},
        {61, "Exhaust Emission Controller"},
        {62, "Stability Controller"},
        {63, "Oil Sensor"},
        {78, "Fan Drive Controller"},
        {79, "Seat Control2"},
        {251, "Data Logger"},
    };
    // Every code from 0 to 252 gets its number as text, so an unnamed address such as 1 shows "1",
    // while a named one such as 26 becomes "26 - Alternator".
    for (int value = 0; value <= 252; ++value) {
        std::string text = std::to_string(value);
        if (const auto named = kNamed.find(value); named != kNamed.end()) {
            text += " - ";
            text += named->second;
        }
        SetChoice(static_cast<std::uint8_t>(value), std::move(text));
    }
    // 253 is set apart from the loop; 254 and 255 get no text.
    SetChoice(253, "None");
}

// Built once, on the first call, from the same macro list as the class declarations; each key is
// the class name as written, so only the exact unqualified name matches. ValueMakerKV2200ACInput
// is included, because the unmarked list passes X for its S entry too.
std::unique_ptr<ValueMakerSelection> MakeKV2200Selection(std::string_view class_name) {
    using Factory = std::unique_ptr<ValueMakerSelection> (*)();
    static const std::map<std::string_view, Factory> factories = {
#define QX_FACTORY(Name) \
    {#Name, []() -> std::unique_ptr<ValueMakerSelection> { return std::make_unique<Name>(); }},
        QX_KV2200_SELECTIONS(QX_FACTORY)
#undef QX_FACTORY
    };
    // A found name yields a fresh instance on every call, so rows never share one; an unknown name
    // returns nullptr.
    const auto found = factories.find(class_name);
    return found != factories.end() ? found->second() : nullptr;
}

}  // namespace qx::caldrin
