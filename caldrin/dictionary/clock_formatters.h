// The clock formatters: the eight data bytes of the date and time status
// message (year, month, day, weekday, hour, minute, second, time zone) shown
// as a time, a date or both. They only show; no text is parsed.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "toolkit/values/value_maker.h"

// Where each field sits in the eight bytes of a date and time value.
namespace qx::caldrin::clock_byte {
inline constexpr std::size_t kYear = 0, kMonth = 1, kDay = 2, kWeekday = 3, kHour = 4, kMinute = 5,
                             kSecond = 6, kZone = 7;
}  // namespace qx::caldrin::clock_byte

namespace qx::caldrin {

#define QX_CLOCK_FORMATTERS(X)      \
    X(ValueMakerClock_2400)         \
    X(ValueMakerClock_1200XM)       \
    X(ValueMakerClock_240000)       \
    X(ValueMakerClock_120000XM)     \
    X(ValueMakerClock_DOWMONDDYYYY) \
    X(ValueMakerClock_MMDDYY)       \
    X(ValueMakerClockAll)

#define QX_DECLARE_CLOCK(Name)                                                  \
    class Name : public qx::values::ValueMaker {                                \
      public:                                                                   \
        std::string Format(std::span<const std::uint8_t> value) const override; \
    };
QX_CLOCK_FORMATTERS(QX_DECLARE_CLOCK)

}  // namespace qx::caldrin
#undef QX_DECLARE_CLOCK
