// The settings of the generator auto-start criterion types 0xF7 to 0xFA:
// state-of-charge top-off, start by an external input, scheduled exercise
// and voltage top-off. Columns as for the main dictionary's rows; the
// selector is the criterion type byte.
#include "caldrin/dictionary/row_tables.h"

namespace qx::caldrin::dict {
namespace {

using K = RowKind;
using T = TitleKind;
using Fmt = FormatterKind;

// Every row carries this pair in its third and fourth columns, so all sixteen settings share one
// pair of DGN values and are told apart by the criterion type selector (0xF7 to 0xFA) and by byte
// position.
constexpr std::int32_t kAgsStatus = 0x1FEFE;
// In the rows, each word row is followed by the next row two bytes on (byte 4 then 6, byte 5 then
// 7), so a word covers two bytes. The exercise days are two-bit fields: Sunday to Wednesday sit at
// bits 0, 2, 4 and 6 of byte 3, and Thursday to Saturday at bits 0, 2 and 4 of byte 4.
constexpr std::int32_t kAgsCommand = 0x1FEFD;

// clang-format off
constexpr MainRow kPropAgsRows[] = {
    {"gcExInAGS_Delay", K::kCritByte, kAgsStatus, kAgsCommand, 3, 0, 0, T::Instance, 0xF8, 0x6554, {Fmt::kFlexByte, "%0.2f sec", nullptr, 0.25, 0}},
    {"gcTopOff_DC_Inst", K::kCritByte, kAgsStatus, kAgsCommand, 3, 0, 0, T::Instance, 0xFA, 0x654E, {Fmt::kShared, "VmDecByte"}},
    {"gcTopOff_Trigger", K::kCritWord, kAgsStatus, kAgsCommand, 4, 0, 0, T::Instance, 0xFA, 0x654F, {Fmt::kShared, "VmVdcWord"}},
    {"gcTopOff_RunTime", K::kCritByte, kAgsStatus, kAgsCommand, 6, 0, 0, T::Instance, 0xFA, 0x6550, {Fmt::kShared, "VmMinByte"}},
    {"gcSoC_TO_DC_Inst", K::kCritByte, kAgsStatus, kAgsCommand, 3, 0, 0, T::Instance, 0xF7, 0x6551, {Fmt::kShared, "VmDecByte"}},
    {"gcSoC_TO_Trigger", K::kCritByte, kAgsStatus, kAgsCommand, 4, 0, 0, T::Instance, 0xF7, 0x6552, {Fmt::kShared, "VmRvcPct"}},
    {"gcSoC_TO_RunTime", K::kCritByte, kAgsStatus, kAgsCommand, 6, 0, 0, T::Instance, 0xF7, 0x6553, {Fmt::kShared, "VmMinByte"}},
    {"gcExercise_Sun", K::kCritFlag, kAgsStatus, kAgsCommand, 3, 0, 2, T::Instance, 0xF9, 0x6546, {Fmt::kShared, "VmFlagYes"}},
    {"gcExercise_Mon", K::kCritFlag, kAgsStatus, kAgsCommand, 3, 2, 2, T::Instance, 0xF9, 0x6547, {Fmt::kShared, "VmFlagYes"}},
    {"gcExercise_Tue", K::kCritFlag, kAgsStatus, kAgsCommand, 3, 4, 2, T::Instance, 0xF9, 0x6548, {Fmt::kShared, "VmFlagYes"}},
    {"gcExercise_Wed", K::kCritFlag, kAgsStatus, kAgsCommand, 3, 6, 2, T::Instance, 0xF9, 0x6549, {Fmt::kShared, "VmFlagYes"}},
    {"gcExercise_Thu", K::kCritFlag, kAgsStatus, kAgsCommand, 4, 0, 2, T::Instance, 0xF9, 0x654A, {Fmt::kShared, "VmFlagYes"}},
    {"gcExercise_Fri", K::kCritFlag, kAgsStatus, kAgsCommand, 4, 2, 2, T::Instance, 0xF9, 0x654B, {Fmt::kShared, "VmFlagYes"}},
    {"gcExercise_Sat", K::kCritFlag, kAgsStatus, kAgsCommand, 4, 4, 2, T::Instance, 0xF9, 0x654C, {Fmt::kShared, "VmFlagYes"}},
    {"gcExercs_Start", K::kCritWord, kAgsStatus, kAgsCommand, 5, 0, 0, T::Instance, 0xF9, 0x654D, {Fmt::kShared, "VmTimeOfDay"}},
    {"gcExercs_RunTime", K::kCritByte, kAgsStatus, kAgsCommand, 7, 0, 0, T::Instance, 0xF9, 0x6555, {Fmt::kFlexByte, "%0.0f min", nullptr, 5, 0}},
};
// clang-format on

}  // namespace

// The span views the static constexpr table directly, so it stays valid for the whole program. It
// holds sixteen rows: four voltage top-off, three state-of-charge top-off, one external input
// delay and eight exercise settings.
std::span<const MainRow> PropAgsRows() {
    return kPropAgsRows;
}

}  // namespace qx::caldrin::dict
