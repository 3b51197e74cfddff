/*
 * Checks BoundedWait on a fake millisecond clock by running each case's steps on one fresh 15-s
 * wait and comparing every answer and the running flag after it. Waiting starts the wait on its
 * first call and answers true until start plus bound. It then answers false once and stops, so the
 * next call begins a new bound. RanOut never starts the wait and keeps it running once it has run
 * out; Start restarts it and Reset stops it.
 */
#include "toolkit/link/bounded_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::toolkit {

namespace {

// Steps of one 15-s wait on a fake clock, each with what it answers.
struct Step {
    // kWaiting and kRanOut compare the call's answer; kStart and kReset only change state, which
    // is checked through running.
    enum Op { kWaiting, kStart, kReset, kRanOut } op;
    std::uint64_t at_ms;
    bool answer;   // Waiting's or RanOut's answer; ignored for Start and Reset
    bool running;  // afterwards
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(BoundedWaitTest, EndsAtItsBoundAndBeginsAnewAfterward) {
    const Case cases[] = {
        {"runs until its bound, then answers false once and is over",
         {{Step::kWaiting, 1000, true, true},
          {Step::kWaiting, 15999, true, true},
          {Step::kWaiting, 16000, false, false},
          {Step::kWaiting, 16500, true, true},
          {Step::kWaiting, 31499, true, true},
          {Step::kWaiting, 31500, false, false}}},
        {"a late first step still waits its whole bound",
         {{Step::kWaiting, 90000, true, true}, {Step::kWaiting, 104999, true, true}}},
        {"what came resets it: the next wait has its whole bound",
         {{Step::kWaiting, 0, true, true},
          {Step::kWaiting, 14000, true, true},
          {Step::kReset, 14500, false, false},
          {Step::kWaiting, 15000, true, true},
          {Step::kWaiting, 29999, true, true},
          {Step::kWaiting, 30000, false, false}}},
        {"started by hand; RanOut leaves it running",
         {{Step::kRanOut, 0, false, false},
          {Step::kStart, 500, false, true},
          {Step::kRanOut, 15499, false, true},
          {Step::kRanOut, 15500, true, true},
          {Step::kRanOut, 40000, true, true},
          {Step::kStart, 40000, false, true},
          {Step::kRanOut, 40001, false, true}}},
        {"a clock read before the start counts as no time passed",
         {{Step::kStart, 5000, false, true},
          {Step::kRanOut, 4000, false, true},
          {Step::kWaiting, 4000, true, true}}},
    };
    for (const Case& c : cases) {
        // A new wait per case, so no start time carries over: in the first case 1000 + 15000 =
        // 16000 gives the first false, and 16500 + 15000 = 31500 the second.
        BoundedWait wait(15000);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            switch (s.op) {
                case Step::kWaiting:
                    EXPECT_EQ(wait.Waiting(s.at_ms), s.answer) << where;
                    break;
                case Step::kRanOut:
                    EXPECT_EQ(wait.RanOut(s.at_ms), s.answer) << where;
                    break;
                case Step::kStart:
                    wait.Start(s.at_ms);
                    break;
                case Step::kReset:
                    wait.Reset();
                    break;
            }
            // Checked after every step, Start and Reset included, since those have no answer to
            // compare.
            EXPECT_EQ(wait.running(), s.running) << where;
        }
    }
}

// With a zero bound, Waiting answers false on its first call and RanOut is true at the start time
// itself; bound_s gives the bound in seconds, 20000 ms as 20.
TEST(BoundedWaitTest, AZeroBoundNeverWaits) {
    BoundedWait wait(0);
    EXPECT_FALSE(wait.Waiting(7));
    wait.Start(7);
    EXPECT_TRUE(wait.RanOut(7));
    EXPECT_EQ(BoundedWait(20000).bound_s(), 20u);
}

}  // namespace

}  // namespace qx::toolkit
