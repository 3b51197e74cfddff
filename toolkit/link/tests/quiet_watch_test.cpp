#include "toolkit/link/quiet_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qx::toolkit {

namespace {

// The silence that makes a module quiet is the watch's period, whatever it
// is given: a frame restarts it, and the first frame after it says "back".
TEST(QuietWatchTest, TheModuleIsQuietAfterItsPeriodWithoutAFrame) {
    using Change = QuietWatch::Change;
    struct Step {
        std::uint64_t ms;
        std::uint64_t heard;
        Change change;
    };
    struct Case {
        const char* what;
        std::uint64_t quiet_ms;  // 0: the default
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the default period",
         0,
         {{0, 0, Change::kNone},
          {4999, 0, Change::kNone},
          {5000, 0, Change::kQuiet},
          {6000, 0, Change::kNone},
          {6500, 2, Change::kBack},
          {11499, 2, Change::kNone},
          {11500, 2, Change::kQuiet}}},
        {"a module that reports every second, given 3 s",
         3000,
         {{0, 0, Change::kNone},
          {1000, 1, Change::kNone},
          {2000, 2, Change::kNone},
          {4999, 2, Change::kNone},
          {5000, 2, Change::kQuiet},
          {7000, 2, Change::kNone},
          {7200, 3, Change::kBack},
          {10199, 3, Change::kNone},
          {10200, 3, Change::kQuiet}}},
    };
    for (const Case& c : cases) {
        QuietWatch watch = c.quiet_ms == 0 ? QuietWatch() : QuietWatch(c.quiet_ms);
        for (const Step& step : c.steps) {
            EXPECT_EQ(watch.Step(step.ms, step.heard), step.change) << c.what << " at " << step.ms;
        }
        EXPECT_TRUE(watch.quiet()) << c.what;
    }
}

}  // namespace

}  // namespace qx::toolkit
