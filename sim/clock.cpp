/*
 * Keeps the clock as seconds since 2000-01-01 and turns that into the RV-C date bytes and back
 * through day counts from 1970-01-01. SimClockDaysFrom converts a date to days and Status inverts
 * it. Set checks a setting with SimClockMonthDays before it replaces seconds_.
 */
#include "sim/clock.h"

namespace qx::sim {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t SimClockDaysFrom(int year, unsigned month, unsigned day) {
    // Years are counted from March, so the leap day falls at the end of a year, and 400-year eras
    // of 146097 days take the rest. Example for 2000-01-01: year becomes 1999, dayOfYear 306, era
    // 4, yearOfEra 399, dayOfEra 146037, giving 584388 + 146037 - 719468 = 10957.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 first makes division round negative years down to their era.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kSimClockEpochDays = SimClockDaysFrom(2000, 1, 1);

bool SimClockLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned SimClockMonthDays(int year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && SimClockLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

SimClock::SimClock()
    : seconds_((SimClockDaysFrom(2030, 6, 15) - kSimClockEpochDays) * 86400 + 12 * 3600) {}

std::vector<std::uint8_t> SimClock::Status() const {
    const std::int64_t days = seconds_ / 86400 + kSimClockEpochDays;
    const std::int64_t s = seconds_ % 86400;
    // The date back from the day count (the inverse of SimClockDaysFrom).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    // 1970-01-01 was a Thursday (5 with Sunday 1).
    const auto weekday = static_cast<std::uint8_t>((days % 7 + 7 + 4) % 7 + 1);
    return {static_cast<std::uint8_t>(year % 100), static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day),        weekday,
            static_cast<std::uint8_t>(s / 3600),   static_cast<std::uint8_t>(s / 60 % 60),
            static_cast<std::uint8_t>(s % 60),     0xFF};
}

bool SimClock::Set(const std::vector<std::uint8_t>& d) {
    if (d.size() < 7) {
        return false;
    }
    const int year = 2000 + d[0];
    // The month is checked before SimClockMonthDays runs, so kDays is indexed only with months 1
    // to 12, and the weekday byte d[3] is never read. Example: day 29 of month 2 passes for d[0]
    // 24 (2024, a leap year) and fails for 23.
    if (d[0] > 99 || d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > SimClockMonthDays(year, d[1]) ||
        d[4] > 23 || d[5] > 59 || d[6] > 59) {
        return false;
    }
    seconds_ = (SimClockDaysFrom(year, d[1], d[2]) - kSimClockEpochDays) * 86400 + d[4] * 3600 +
               d[5] * 60 + d[6];
    return true;
}

}  // namespace qx::sim
