// The list formatters that only rows of the main RV-C dictionary use. Each
// fixes its field width and its choices; the selection base does the rest.
#pragma once

#include <memory>
#include <string_view>

#include "toolkit/values/selection_value_makers.h"

namespace qx::caldrin {

#define QX_MAIN_DICTIONARY_SELECTIONS(X)  \
    X(ValueMakerTurnSignalStatus)         \
    X(ValueMakerGensetType)               \
    X(ValueMakerAutoFillLastOp)           \
    X(ValueMakerWaterHeaterOpMode)        \
    X(ValueMakerGasSensorType)            \
    X(ValueMakerWaterHeaterEnginePreheat) \
    X(ValueMakerAASOpMode)                \
    X(ValueMakerLevelingOpModeCmd)        \
    X(ValueMakerJackType)                 \
    X(ValueMakerHeatSource)               \
    X(ValueMakerGenStatus)                \
    X(ValueMakerGenCommand)               \
    X(ValueMakerInverterStatus)           \
    X(ValueMakerChargerMode)              \
    X(ValueMakerChargerStatusCommand)     \
    X(ValueMakerDumpMode)                 \
    X(ValueMakerDumpCommand)              \
    X(ValueMakerAutoDumpCommand)          \
    X(ValueMakerAltimeterCommand)         \
    X(ValueMakerCompassCommand)           \
    X(ValueMakerTirePressureStatus)       \
    X(ValueMakerTireTemperatureStatus)    \
    X(ValueMakerLockExtraAction)          \
    X(ValueMakerDCGeneratorOutputCommand) \
    X(ValueMakerSolarCommand)             \
    X(ValueMakerDomePosition)             \
    X(ValueMakerTVLiftMotion)             \
    X(ValueMakerTVLiftMotionCommand)

#define QX_DECLARE_SELECTION(Name)                        \
    class Name : public qx::values::ValueMakerSelection { \
      public:                                             \
        Name();                                           \
    };
QX_MAIN_DICTIONARY_SELECTIONS(QX_DECLARE_SELECTION)
#undef QX_DECLARE_SELECTION

// A new instance of the class of that name, or nullptr for a name that is
// not one of these classes. Rows name their class; each row gets its own.
std::unique_ptr<qx::values::ValueMakerSelection> MakeMainDictionarySelection(
    std::string_view class_name);

}  // namespace qx::caldrin
