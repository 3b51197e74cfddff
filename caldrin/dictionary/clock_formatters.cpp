/*
 * Turns the eight date and time bytes into text. Each formatter reads them into a Clock through
 * ByteAt at the clock_byte positions, then checks them. It either prints with FormatC or returns a
 * dashed placeholder. The time check accepts only minutes 0 to 59 and the date check only months 0
 * to 12; every other field is printed unchecked. The twelve-hour forms use Hour12 and Suffix.
 */
#include "caldrin/dictionary/clock_formatters.h"

#include "toolkit/values/value_text.h"

namespace qx::caldrin {

using qx::values::ByteAt;
using qx::values::FormatC;

namespace {

const char* MonthName(unsigned month) {
    static constexpr const char* kNames[] = {"---", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Month 0 passes the date check, yet both 0 and anything above 12 show as "---".
    return month < std::size(kNames) ? kNames[month] : "---";
}

const char* WeekdayName(unsigned weekday) {
    static constexpr const char* kNames[] = {"---", "Sun", "Mon", "Tue",
                                             "Wed", "Thu", "Fri", "Sat"};
    return weekday < std::size(kNames) ? kNames[weekday] : "---";
}

// The clock of twelve hours: hour 0 shows as 12; hours above 23 are not refused.
unsigned Hour12(unsigned hour) {
    // Examples: hour 13 gives 1, hour 0 gives 12, hour 12 gives 12.
    const unsigned h = hour % 12;
    return h == 0 ? 12 : h;
}

const char* Suffix(unsigned hour) {
    // Any hour from 12 up, including out-of-range hours such as 30, shows PM.
    return hour > 11 ? "PM" : "AM";
}

struct Clock {
    explicit Clock(std::span<const std::uint8_t> value)
        : year(ByteAt(value, clock_byte::kYear)),
          month(ByteAt(value, clock_byte::kMonth)),
          day(ByteAt(value, clock_byte::kDay)),
          weekday(ByteAt(value, clock_byte::kWeekday)),
          hour(ByteAt(value, clock_byte::kHour)),
          minute(ByteAt(value, clock_byte::kMinute)),
          second(ByteAt(value, clock_byte::kSecond)),
          zone(ByteAt(value, clock_byte::kZone)) {}
    bool TimeValid() const { return minute <= 59; }
    bool DateValid() const { return month <= 12; }
    unsigned year, month, day, weekday, hour, minute, second, zone;
};

}  // namespace

std::string ValueMakerClock_2400::Format(std::span<const std::uint8_t> value) const {
    const Clock c(value);
    return c.TimeValid() ? FormatC("%2d:%02d", c.hour, c.minute) : "--:--";
}

std::string ValueMakerClock_1200XM::Format(std::span<const std::uint8_t> value) const {
    const Clock c(value);
    return c.TimeValid() ? FormatC("%2d:%02d %s", Hour12(c.hour), c.minute, Suffix(c.hour))
                         : "--:-- --";
}

std::string ValueMakerClock_240000::Format(std::span<const std::uint8_t> value) const {
    const Clock c(value);
    return c.TimeValid() ? FormatC("%2d:%02d:%02d", c.hour, c.minute, c.second) : "--:--:--";
}

std::string ValueMakerClock_120000XM::Format(std::span<const std::uint8_t> value) const {
    const Clock c(value);
    return c.TimeValid()
               ? FormatC("%2d:%02d:%02d %s", Hour12(c.hour), c.minute, c.second, Suffix(c.hour))
               : "--:--:-- --";
}

std::string ValueMakerClock_MMDDYY::Format(std::span<const std::uint8_t> value) const {
    const Clock c(value);
    return c.DateValid() ? FormatC("%2d:%2d:%02d", c.month, c.day, c.year) : "--//--//--";
}

std::string ValueMakerClock_DOWMONDDYYYY::Format(std::span<const std::uint8_t> value) const {
    const Clock c(value);
    // The year byte is printed after "20": 0x24 (36) gives 2036.
    return c.DateValid() ? FormatC("%s %s %2d, 20%02d", WeekdayName(c.weekday), MonthName(c.month),
                                   c.day, c.year)
                         : "--- --- --, ----";
}

// Only the date is checked here, and the zone byte is printed raw. Example: bytes 24 03 0F 05 0D
// 1E 2D FF give "Thu Mar 15, 2036  1:30:45 PM [255]" (hour 13 becomes 1 PM).
std::string ValueMakerClockAll::Format(std::span<const std::uint8_t> value) const {
    const Clock c(value);
    if (!c.DateValid()) {
        return "---";
    }
    return FormatC("%s %s %2d, 20%02d  %d:%02d:%02d %s [%02d]", WeekdayName(c.weekday),
                   MonthName(c.month), c.day, c.year, Hour12(c.hour), c.minute, c.second,
                   Suffix(c.hour), c.zone);
}

}  // namespace qx::caldrin
