// The RV-C field rules through which every value of the module state is
// written, and the text of a 2-bit value. Each field remembers whether a
// frame ever stored or zeroed it, so that steppers never step from a value
// the module has not reported yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rvc/field.h"
#include "toolkit/link/quiet_watch.h"

namespace qx::brisel {

// One value of the module as the program holds it: what the module last
// reported (or the program derived from its report), whether that is
// current, and what a dialog has asked it to take since.
template <class T>
struct ModuleValue {
    T value{};
    // Never heard, current, or not current since a named reason: a value
    // is shown and stepped from only while current.
    qx::toolkit::ValueState state;
    bool received() const { return state.current(); }
    // The module has answered for it since the program last forgot what it
    // said (its restart, its silence): with a value, or with "no data" or
    // "error", which a control that needs it then names when pressed.
    bool answered() const { return received() || noValue(); }
    // The module's last report said "error" (the value then reads 0).
    bool error = false;
    // How many frames of the module have reported it, and what the last
    // one said (a dialog's own Set is no report).
    std::uint32_t reports = 0;
    T reported{};
    bool reportedError = false;

    // The module's report, through the field rules.
    void Report(T v, bool isError) {
        isError ? SetError(v) : Set(v);
        ++reports;
        reported = v;
        reportedError = isError;
        reportedNoValue = false;
    }
    // The module answered "no data" (`isError` false) or "error" for a
    // value of a byte or more: there is no value to show or step from
    // (shown as such) until it reports one again.
    void ReportNoValue(bool isError) {
        Report(T{}, isError);
        value = reported = T{};
        state.Lost(qx::toolkit::NotCurrent::kNoData);
        reportedNoValue = true;
    }
    bool reportedNoValue = false;
    // Whether the module's last word on it was "no data" or "error".
    bool noValue() const { return state.why() == std::optional(qx::toolkit::NotCurrent::kNoData); }
    // The value a dialog has just asked the module to take: it is not shown
    // (what is shown is the module's report), but a stepper pressed again
    // before the module has answered steps on from it.
    std::optional<T> asked = std::nullopt;
    std::uint32_t askedAt = 0;  // `reports` when it was asked
    void Ask(T v) {
        asked = v;
        askedAt = reports;
    }
    // What a stepper steps from (every stepper reaches it through
    // DialogContext::StepBase): the value asked while the module has not
    // reported since, else the module's report.
    T Base() const { return asked && reports == askedAt ? *asked : value; }

    // Back to what the module last reported (not yet reported: not received).
    void ShowReported() {
        asked.reset();
        value = reported;
        if (reportedNoValue) {
            state.Lost(qx::toolkit::NotCurrent::kNoData);
        } else if (reports != 0) {
            state.Heard();
        } else {
            state.Lost(qx::toolkit::NotCurrent::kNeverHeard);
        }
        error = reportedError;
    }

    // A value the program derives from the module's report.
    void Set(T v) {
        value = v;
        state.Heard();
        error = false;
    }
    void SetError(T v) {
        Set(v);
        error = true;
    }
};

using Byte = ModuleValue<std::uint8_t>;
using Word = ModuleValue<std::uint16_t>;
using Dword = ModuleValue<std::uint32_t>;
using Real = ModuleValue<float>;

enum class Outcome : int { NoData = 0, Stored = 1, Error = 2 };

inline bool Changed(Outcome o) {
    return o != Outcome::NoData;
}

// Where a value of the module's frames lies: `width` bits from bit `bit`
// of data byte `byte` (wider ones little-endian), under RV-C's codes: all
// ones "no data", all ones minus one "error", and for 8 bits and more the
// three values below "error" reserved.
rvc::Field Bits(int byte, int bit, int width);
// The same read as raw * scale + offset in single precision, as the
// state's float fields hold it.
rvc::Field Scaled(int byte, int width, float scale, float offset = 0.0f);

// The one decode of a field from a frame's data: a value is reported (its
// raw number, or the scaled number of a float field); "error" and the
// reserved values report 0 as an error; "no data", and data that end
// before the field, keep what the field holds. Where `sent` says how many
// bytes the module sent, a value of a byte or more that it sent as "no
// data" or "error" is no value at all (ReportNoValue): a 2-bit switch
// keeps the rule above, and so do bytes past the end of a short frame.
inline constexpr std::size_t kSentUnknown = static_cast<std::size_t>(-1);
// Defined for Byte, Word, Dword and Real.
template <class T>
Outcome Decode(ModuleValue<T>& field, const rvc::Field& place, std::span<const std::uint8_t> data,
               std::size_t sent = kSentUnknown);

// 0 "Off", 1 "On     ", 2 "Err  ", anything else "No Data".
std::string TwoBitText(std::uint8_t value);

}  // namespace qx::brisel
