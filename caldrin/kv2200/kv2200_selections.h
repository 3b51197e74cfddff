// The list formatters that only the KV2200 property dictionary uses: the
// module's own codes for sensor types, owners of inputs and outputs,
// inverter and charger models, and the J1939 address names.
#pragma once

#include <memory>
#include <string_view>

#include "toolkit/values/selection_value_makers.h"

namespace qx::caldrin {

// Every class, in the order of their constructors; S marks the one that
// adds to the list formatter's behaviour.
#define QX_KV2200_SELECTIONS(X) QX_KV2200_SELECTIONS_MARKED(X, X)
#define QX_KV2200_SELECTIONS_MARKED(X, S)   \
    X(ValueMakerKV2200TankType)             \
    X(ValueMakerKV2200GensetType)           \
    X(ValueMakerKV2200ResistiveSensor)      \
    X(ValueMakerKV2200VoltageSensor)        \
    X(ValueMakerKV2200DCASensor)            \
    X(ValueMakerKV2200DCASensorType)        \
    X(ValueMakerKV2200ThermSensor)          \
    X(ValueMakerKV2200ChassisType)          \
    X(ValueMakerKV2200DataLogProfileType)   \
    X(ValueMakerKV2200SerialLogProfileType) \
    X(ValueMakerKV2200InputOwner)           \
    X(ValueMakerKV2200InputAction)          \
    X(ValueMakerKV2200InputActionEvent)     \
    X(ValueMakerKV2200InputActionID)        \
    X(ValueMakerKV2200OutputOwner)          \
    X(ValueMakerAwningSafety)               \
    X(ValueMakerKV2200LatchingMomentary)    \
    X(ValueMakerKV2200ACDetectMethod)       \
    X(ValueMakerKV2200AGSStopMethod)        \
    X(ValueMakerKV2200ExtendedBMSType)      \
    X(ValueMakerKV2200CANSpeed)             \
    X(ValueMakerKV2200CANMode)              \
    X(ValueMakerKV2200DCDataSource)         \
    X(ValueMakerKV2200InverterModel)        \
    X(ValueMakerKV2200ChargerModel)         \
    X(ValueMakerKV2200PumpImplementation)   \
    X(ValueMakerKV2200LoadType)             \
    X(ValueMakerKV2200ACLoadOutput)         \
    X(ValueMakerKV2200ChargingStatus)       \
    X(ValueMakerKV2200InputVoltage1)        \
    X(ValueMakerKV2200OutputPower)          \
    X(ValueMakerKV2200InputVoltage2)        \
    X(ValueMakerKV2200DisableEnable)        \
    X(ValueMakerKV2200SolarCtl)             \
    X(ValueMakerKV2200StandbyOperating)     \
    S(ValueMakerKV2200ACInput)              \
    X(ValueMakerKV2200Shoreline)            \
    X(ValueMakerKV2200RunTimeSrc)           \
    X(ValueMakerKV2200Serial1)              \
    X(ValueMakerKV2200CBType)               \
    X(ValueMakerKV2200AirComp)              \
    X(ValueMakerKV2200BattSaver)            \
    X(ValueMakerShedType3Bits)              \
    X(ValueMakerXantrexBatteryType)         \
    X(ValueMakerFanOpMode)                  \
    X(ValueMakerJ1939Address)

#define QX_DECLARE_SELECTION(Name)                        \
    class Name : public qx::values::ValueMakerSelection { \
      public:                                             \
        Name();                                           \
    };
#define QX_SKIP_SELECTION(Name)
QX_KV2200_SELECTIONS_MARKED(QX_DECLARE_SELECTION, QX_SKIP_SELECTION)
#undef QX_SKIP_SELECTION
#undef QX_DECLARE_SELECTION

// The AC input association: its code 0 carries the text "Invalid", which a
// list formatter otherwise never takes; choosing it writes 0.
class ValueMakerKV2200ACInput : public qx::values::ValueMakerSelection {
  public:
    ValueMakerKV2200ACInput();
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
};

// A new instance of the class of that name, or nullptr for any other name.
// Every row that names one of these classes gets an instance of its own.
std::unique_ptr<qx::values::ValueMakerSelection> MakeKV2200Selection(std::string_view class_name);

}  // namespace qx::caldrin
