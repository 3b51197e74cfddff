#include "brisel/core/poll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "brisel/core/floor_heat.h"
#include "brisel/core/tests/brisel_fixture.h"

namespace qx::brisel {
namespace {

struct PollCase {
    const char* name;
    // When the ticks come, in ms from the opening (due at once).
    std::vector<std::uint64_t> ticks;
    // The ticks at which a 600 ms poll goes out.
    std::vector<std::uint64_t> polls;
};

// A tick on time, a slow one and a stalled one: the poll follows the clock,
// not the count of ticks, and a late tick never lets two go at once.
TEST(Poll, GoesOutByTheClockWhateverThePaceOfTheTicks) {
    const PollCase cases[] = {
        {"every 100 ms", {0, 100, 200, 300, 400, 500, 600, 700, 1100, 1200}, {0, 600, 1200}},
        // Six ticks of 250 ms would be 1.5 s: it goes at the first tick
        // past each 600 ms, keeping to 600 ms on average.
        {"slow ticks",
         {0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500},
         {0, 750, 1250, 2000, 2500}},
        // A stall of five periods: one poll when it ends, not five.
        {"a stall", {0, 3000, 3100, 3500, 3600}, {0, 3000, 3600}},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        qx::platform::FakeClock clock{1'700'000'000, 5'000};
        Poll poll(clock, 600);
        poll.Soon();
        std::uint64_t at = 0;
        std::vector<std::uint64_t> polls;
        for (std::uint64_t tick : c.ticks) {
            clock.AdvanceMs(tick - at);
            at = tick;
            if (poll.Due()) {
                polls.push_back(tick);
            }
        }
        EXPECT_EQ(polls, c.polls);
    }
}

// A dialog's queries keep their period when its ticks come late.
TEST(Poll, FloorHeatQueriesKeepTheirPeriodOnSlowTicks) {
    test::DialogBench b;
    FloorHeatCore heat(b.context, b.clock);
    heat.Opening();
    int polls = 0;
    for (int tick = 0; tick < 12; ++tick) {  // 3 s at a tick every 250 ms
        b.sent.frames.clear();
        heat.Tick();
        polls += b.sent.frames.empty() ? 0 : 1;
        b.clock.AdvanceMs(250);
    }
    EXPECT_EQ(polls, 5);  // at 0, 750, 1250, 2000 and 2500 ms; not one per six ticks
}

}  // namespace
}  // namespace qx::brisel
