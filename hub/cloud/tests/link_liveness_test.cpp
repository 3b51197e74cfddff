/*
 * Drives LinkLiveness on a clock the test moves by hand. Each case feeds moments at which
 * something is heard and asks Check for its step at each moment. Steps are compared by printable
 * name, so a mismatch reads as ping, lost or - rather than as an enum value. A second test pins
 * how often a caller must call Check for a given pair of bounds.
 */
#include "hub/cloud/link_liveness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::hub {

namespace {

using Step = LinkLiveness::Step;

// Gives each step a short text for EXPECT_STREQ; "?" covers any value outside the three named
// ones.
const char* Name(Step step) {
    switch (step) {
        case Step::Nothing:
            return "-";
        case Step::KeepAlive:
            return "ping";
        case Step::Lost:
            return "lost";
    }
    return "?";
}

// The relay's own bounds, on a clock the test moves: a keep-alive after 5 s
// of silence and every 5 s of silence after it; lost 15 s after the last
// thing heard, answers to keep-alives included.
TEST(LinkLiveness, KeepAlivesAfterSilenceAndLostAtTheReadBound) {
    struct Event {
        std::uint64_t atMs;
        bool heard;     // something arrived at this moment
        Step expected;  // Check's answer at this moment (after hearing)
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
    };
    // Traced from the cases: after Lost at 15000 the check at 30000 gives Nothing, so Lost is
    // reported once. Each answer restarts both bounds: 5200 + 5000 gives the ping at 10200, and
    // 25400 + 15000 puts the loss past 40399, where a ping is expected instead. Traffic last heard
    // at 16000 gives a ping at 21000, and a single word at 3000 gives a ping at 8000 and loss at
    // 18000.
    const Case cases[] = {
        {"silent from the open",
         {{4999, false, Step::Nothing},
          {5000, false, Step::KeepAlive},
          {5001, false, Step::Nothing},
          {10000, false, Step::KeepAlive},
          {14999, false, Step::Nothing},
          {15000, false, Step::Lost},
          {15001, false, Step::Nothing},
          {30000, false, Step::Nothing}}},
        {"keep-alives answered: never lost",
         {{5000, false, Step::KeepAlive},
          {5200, true, Step::Nothing},
          {10199, false, Step::Nothing},
          {10200, false, Step::KeepAlive},
          {10400, true, Step::Nothing},
          {25399, false, Step::KeepAlive},
          {25400, true, Step::Nothing},
          {40399, false, Step::KeepAlive}}},
        {"traffic alone keeps it open without keep-alives",
         {{4000, true, Step::Nothing},
          {8000, true, Step::Nothing},
          {12000, true, Step::Nothing},
          {16000, true, Step::Nothing},
          {20999, false, Step::Nothing},
          {21000, false, Step::KeepAlive}}},
        {"heard once, then silence",
         {{3000, true, Step::Nothing},
          {8000, false, Step::KeepAlive},
          {12999, false, Step::Nothing},
          {18000, false, Step::Lost}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 0 is the open moment, so silence in the first case counts from 0.
        LinkLiveness link(LinkLiveness::kRelayBounds, 0);
        for (const Event& e : c.events) {
            if (e.heard) {
                link.Heard(e.atMs);
            }
            EXPECT_STREQ(Name(link.Check(e.atMs)), Name(e.expected)) << "at " << e.atMs << " ms";
        }
    }
}

TEST(LinkLiveness, ChecksOftenEnoughForItsShorterBound) {
    // The expected values are a tenth of the shorter bound, at least 1 ms: 5000 gives 500, 200
    // gives 20, and 5 gives 1 rather than 0.
    EXPECT_EQ(LinkLiveness(LinkLiveness::kRelayBounds, 0).checkEveryMs(), 500u);
    EXPECT_EQ(LinkLiveness({300, 200}, 0).checkEveryMs(), 20u);
    EXPECT_EQ(LinkLiveness({5, 8}, 0).checkEveryMs(), 1u);
}

}  // namespace

}  // namespace qx::hub
