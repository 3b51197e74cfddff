// The simulated modules' calendar clock: the shared start, settings of any
// real date with the weekday worked out, and the days rolling over.
#include <gtest/gtest.h>

#include "sim/clock.h"

namespace qx::sim {
namespace {

using ClockBytes = std::vector<std::uint8_t>;

// The default status is checked first. Each row then starts from its own fresh clock, so no
// setting carries over into the next row.
TEST(SimClock, StartsTogetherAndTakesAnyRealDate) {
    EXPECT_EQ(SimClock().Status(), (ClockBytes{30, 6, 15, 7, 12, 0, 0, 0xFF})) << "a Saturday";
    struct Row {
        const char* what;
        ClockBytes setting;
        std::int64_t advance;
        ClockBytes status;  // empty: refused, the clock unchanged
    } rows[] = {
        {"before 2030, weekday worked out",
         {26, 12, 14, 0, 8, 30, 5, 0xFF},
         0,
         {26, 12, 14, 2, 8, 30, 5, 0xFF}},
        {"the turn of a month", {30, 6, 30, 1, 23, 59, 59, 0xFF}, 1, {30, 7, 1, 2, 0, 0, 0, 0xFF}},
        {"a leap day", {28, 2, 29, 0xFF, 12, 0, 0, 0xFF}, 86400, {28, 3, 1, 4, 12, 0, 0, 0xFF}},
        {"the first day", {0, 1, 1, 1, 0, 0, 0, 0xFF}, 0, {0, 1, 1, 7, 0, 0, 0, 0xFF}},
        {"the last second",
         {99, 12, 31, 5, 23, 59, 59, 0xFF},
         0,
         {99, 12, 31, 5, 23, 59, 59, 0xFF}},
        {"no 29 February in 2027", {27, 2, 29, 1, 0, 0, 0, 0xFF}, 0, {}},
        {"month 13", {30, 13, 1, 1, 0, 0, 0, 0xFF}, 0, {}},
        {"hour 24", {30, 1, 1, 1, 24, 0, 0, 0xFF}, 0, {}},
        {"day 0", {30, 1, 0, 1, 0, 0, 0, 0xFF}, 0, {}},
        {"year 100", {100, 1, 1, 1, 0, 0, 0, 0xFF}, 0, {}},
        {"too short", {30, 1, 1}, 0, {}},
    };
    for (const Row& row : rows) {
        SimClock clock;
        // Taken before Set, so a refused row is compared against the untouched clock.
        const ClockBytes before = clock.Status();
        // Set must return true exactly when the row expects a status.
        EXPECT_EQ(clock.Set(row.setting), !row.status.empty()) << row.what;
        // The advance is in seconds: 86400 takes the leap day, 29 February, to 1 March. Every
        // refused row advances 0, so its clock should still equal `before`.
        clock.Advance(row.advance);
        EXPECT_EQ(clock.Status(), row.status.empty() ? before : row.status) << row.what;
    }
}

}  // namespace
}  // namespace qx::sim
