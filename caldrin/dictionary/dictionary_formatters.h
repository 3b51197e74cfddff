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

#define QX_DICTIONARY_FORMATTERS(X)                                          \
    X(values::ValueMakerFlexFlag, VmFlagOff, ("On", "Off", 2))               \
    X(values::ValueMakerFlexFlag, VmFlagRunning, ("Standby", "Running", 2))  \
    X(values::ValueMakerFlexFlag, VmFlagFaultNormal, ("Normal", "Fault", 2)) \
    X(values::ValueMakerFlexByte, VmTenthHourPerLitreByte,                   \
      ("%0.1f hr/l", 8, values::SinglePrecision(0.1f), 0))                   \
    X(values::ValueMakerFlexUint, VmMinUint, ("%1.0f min", 1, 0))            \
    X(values::ValueMakerFlexByte, VmSec4Bit, ("%0.0f sec", 4, 1, 0))         \
    X(values::ValueMakerFlexByte, VmMin6Bit, ("%0.0f min", 6, 1, 0))         \
    X(values::ValueMakerFlexByte, VmThirtySecondTempCByte, ("%0.1f \260C", 8, 0.03125, 0))

struct DictionaryFormatters {
    // The four temperature formatters are the shared instances of those
    // names; the rest are made here.
    values::ValueMaker* VmTempFWord = nullptr;
    values::ValueMaker* VmTempFByte = nullptr;
    values::ValueMaker* VmTempCByte = nullptr;
    values::ValueMaker* VmTenthTempCByte = nullptr;
#define QX_DECLARE_FORMATTER(Class, Name, Args) Class* Name = nullptr;
    QX_DICTIONARY_FORMATTERS(QX_DECLARE_FORMATTER)
#undef QX_DECLARE_FORMATTER
};

// The start-up step. `shared` must live until it is released; a second
// call keeps the first call's formatters.
void StartDictionaryFormatters(const values::SharedValueMakers& shared);
// The application that started with `shared` ends and takes it along: the
// next start (another application in the same process) brings its own.
void ReleaseDictionaryFormatters(const values::SharedValueMakers& shared);

// A shared or dictionary formatter by name, or nullptr.
values::ValueMaker* FindDictionaryFormatter(std::string_view name);

using SelectionFactory =
    std::unique_ptr<values::ValueMakerSelection> (*)(std::string_view class_name);

// The formatter a row names: the named shared instance, or a new one that
// lives as long as the process (list classes made by `selections`). Null
// only for a name nothing carries.
values::ValueMaker* MakeRowFormatter(const FormatterSpec& spec,
                                     SelectionFactory selections = &MakeMainDictionarySelection);

// Keeps a formatter made for one row until the process ends, and answers it.
values::ValueMaker* KeepFormatter(std::unique_ptr<values::ValueMaker> maker);

}  // namespace qx::caldrin::dict
