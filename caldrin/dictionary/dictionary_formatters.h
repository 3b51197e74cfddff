// Value formatters that rows of both Caldrin dictionaries use besides the
// shared ones, and the one place where a row's formatter is found or made.
//
// They are made by an explicit start-up step, after the shared formatters
// and before any dictionary, never during static initialisation: their
// order against other globals would otherwise be left to the linker.
#pragma once

#include <memory>
#include <string_view>

#include "caldrin/dictionary/main_selections.h"
#include "caldrin/dictionary/row_tables.h"
#include "toolkit/values/shared_value_makers.h"

namespace qx::caldrin::dict {

using qx::values::SharedValueMakers;
using qx::values::SinglePrecision;
using qx::values::ValueMaker;
using qx::values::ValueMakerFlexByte;
using qx::values::ValueMakerFlexFlag;
using qx::values::ValueMakerFlexUint;
using qx::values::ValueMakerSelection;

#define QX_DICTIONARY_FORMATTERS(X)                                                             \
    X(ValueMakerFlexFlag, VmFlagOff, ("On", "Off", 2))                                          \
    X(ValueMakerFlexFlag, VmFlagRunning, ("Standby", "Running", 2))                             \
    X(ValueMakerFlexFlag, VmFlagFaultNormal, ("Normal", "Fault", 2))                            \
    X(ValueMakerFlexByte, VmTenthHourPerLitreByte, ("%0.1f hr/l", 8, SinglePrecision(0.1f), 0)) \
    X(ValueMakerFlexUint, VmMinUint, ("%1.0f min", 1, 0))                                       \
    X(ValueMakerFlexByte, VmSec4Bit, ("%0.0f sec", 4, 1, 0))                                    \
    X(ValueMakerFlexByte, VmMin6Bit, ("%0.0f min", 6, 1, 0))                                    \
    X(ValueMakerFlexByte, VmThirtySecondTempCByte, ("%0.1f \260C", 8, 0.03125, 0))

struct DictionaryFormatters {
    // The four temperature formatters are the shared instances of those
    // names; the rest are made here.
    ValueMaker* VmTempFWord = nullptr;
    ValueMaker* VmTempFByte = nullptr;
    ValueMaker* VmTempCByte = nullptr;
    ValueMaker* VmTenthTempCByte = nullptr;
#define QX_DECLARE_FORMATTER(Class, Name, Args) Class* Name = nullptr;
    QX_DICTIONARY_FORMATTERS(QX_DECLARE_FORMATTER)
#undef QX_DECLARE_FORMATTER
};

// The start-up step. `shared` must live until it is released; a second
// call keeps the first call's formatters.
void StartDictionaryFormatters(const SharedValueMakers& shared);
// The application that started with `shared` ends and takes it along: the
// next start (another application in the same process) brings its own.
void ReleaseDictionaryFormatters(const SharedValueMakers& shared);
// Whether the step has run.
bool DictionaryFormattersStarted();
// The formatters; StartDictionaryFormatters must have run.
const DictionaryFormatters& GetDictionaryFormatters();

// A shared or dictionary formatter by name, or nullptr.
ValueMaker* FindDictionaryFormatter(std::string_view name);

using SelectionFactory = std::unique_ptr<ValueMakerSelection> (*)(std::string_view class_name);

// The formatter a row names: the named shared instance, or a new one that
// lives as long as the process (list classes made by `selections`). Null
// only for a name nothing carries.
ValueMaker* MakeRowFormatter(const FormatterSpec& spec,
                             SelectionFactory selections = &MakeMainDictionarySelection);

// Keeps a formatter made for one row until the process ends, and answers it.
ValueMaker* KeepFormatter(std::unique_ptr<ValueMaker> maker);

}  // namespace qx::caldrin::dict
