// The paced resend, each program's rule at once, against a fake clock: when
// a write the module never takes goes out, when it is named, and whether it
// is then kept or dropped.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "toolkit/link/paced_resend.h"

namespace qx::toolkit {

namespace {

// What one write the module never takes goes through, stepped every
// `step_ms` for `horizon_ms` on a fake clock.
struct Trace {
    std::vector<std::uint64_t> sends;
    std::optional<std::uint64_t> named_at;
    int named_sends = 0;
    std::optional<std::uint64_t> dropped_at;
};

Trace Drive(const ResendRule& rule, std::uint64_t step_ms, std::uint64_t horizon_ms) {
    qx::platform::FakeClock clock(0, 0);
    PacedResend resend(rule);
    const int key = 0;
    Trace run;
    for (;;) {
        const std::uint64_t now = clock.MonotonicMs();
        const PacedResend::Due due = resend.Next(&key, "1", now);
        if (due.name) {
            EXPECT_FALSE(run.named_at) << "named twice";
            run.named_at = now;
            run.named_sends = due.sends;
        }
        if (due.drop) {
            run.dropped_at = now;
            break;
        }
        if (due.send) {
            resend.Sent(&key, "1", now);
            run.sends.push_back(now);
        }
        if (now + step_ms > horizon_ms) {
            break;
        }
        clock.AdvanceMs(step_ms);
    }
    return run;
}

std::vector<std::uint64_t> Every(std::uint64_t period, int count) {
    std::vector<std::uint64_t> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(period * static_cast<std::uint64_t>(i));
    }
    return times;
}

TEST(PacedResend, EachProgramsRuleAgainstAModuleThatNeverTakesTheWrite) {
    const struct Case {
        const char* what;
        ResendRule rule;
        std::uint64_t step_ms;  // how often the program asks
        std::vector<std::uint64_t> sends;
        std::optional<std::uint64_t> named_at;
        std::optional<std::uint64_t> dropped_at;
    } cases[] = {
        {"item list: a second apart, named after 8, dropped", kItemListResend, 50, Every(1000, 8),
         8000, 8000},
        {"item list in a clone: named, kept", kItemListCloneResend, 50, Every(1000, 13), 8000,
         std::nullopt},
        {"Vontar: every 1.25 s pass, named after 8, kept", kVontarResend, 250, Every(1250, 10),
         10000, std::nullopt},
        {"Brisel Features: once more, then named and dropped", kFeaturesResend, 100, Every(1500, 2),
         3000, 3000},
        {"never named: each second, kept", ResendRule{1000, kNeverNamed, AfterNaming::kKeep}, 100,
         Every(1000, 13), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Trace run = Drive(c.rule, c.step_ms, 12000);
        EXPECT_EQ(run.sends, c.sends) << c.what;
        EXPECT_EQ(run.named_at, c.named_at) << c.what;
        EXPECT_EQ(run.dropped_at, c.dropped_at) << c.what;
        if (c.named_at) {
            EXPECT_EQ(run.named_sends, c.rule.name_after) << c.what;
        }
    }
}

// A late caller does not send twice to catch up, and a write asked anew (a
// new value) starts its count and its pace afresh.
TEST(PacedResend, ANewValueStartsAfreshAndALateCallSendsOnce) {
    PacedResend resend(kItemListResend);
    const int key = 0;
    resend.Sent(&key, "1", 0);
    EXPECT_FALSE(resend.Next(&key, "1", 999).send);
    EXPECT_TRUE(resend.Next(&key, "1", 5000).send);
    resend.Sent(&key, "1", 5000);
    EXPECT_FALSE(resend.Next(&key, "1", 5001).send);
    for (int i = 0; i < 6; ++i) {
        resend.Sent(&key, "1", 6000 + 1000 * static_cast<std::uint64_t>(i));
    }
    const PacedResend::Due fresh = resend.Next(&key, "2", 11001);
    EXPECT_TRUE(fresh.send);
    EXPECT_FALSE(fresh.name);
    EXPECT_EQ(fresh.sends, 0);
}

// A program that sends a change the moment it is asked counts that send,
// and its next send is due at once.
TEST(PacedResend, ASendMadeWhenAskedCounts) {
    PacedResend resend(kVontarResend);
    const int key = 0;
    EXPECT_FALSE(resend.Follows(&key, "7"));
    resend.SentWhenAsked(&key, "7");
    EXPECT_TRUE(resend.Follows(&key, "7"));
    const PacedResend::Due due = resend.Next(&key, "7", 0);
    EXPECT_TRUE(due.send);
    EXPECT_EQ(due.sends, 1);
}

// A write named while it was kept (a clone) and then asked under a rule
// that drops is dropped without being named again.
TEST(PacedResend, ANamedWriteIsNamedOnceWhateverTheRuleAfter) {
    PacedResend resend(kItemListResend);
    const int key = 0;
    for (int i = 0; i < 8; ++i) {
        resend.Sent(&key, "1", 1000 * static_cast<std::uint64_t>(i));
    }
    const PacedResend::Due kept = resend.Next(&key, "1", 8000, kItemListCloneResend);
    EXPECT_TRUE(kept.name);
    EXPECT_TRUE(kept.send);
    resend.Sent(&key, "1", 8000);
    const PacedResend::Due dropped = resend.Next(&key, "1", 9000, kItemListResend);
    EXPECT_FALSE(dropped.name);
    EXPECT_TRUE(dropped.drop);
    EXPECT_FALSE(dropped.send);
}

TEST(PacedResend, TheOneWarningText) {
    EXPECT_EQ(NotTakenWarning("Fan mode", "High", 8, "Low", AfterNaming::kDrop),
              "WARNING  Fan mode: the module did not take High (sent 8 times); it reports Low. "
              "No longer sent.");
    EXPECT_EQ(NotTakenWarning("unit_id", "7", 8, "5", AfterNaming::kKeep),
              "WARNING  unit_id: the module did not take 7 (sent 8 times); it reports 5.");
}

}  // namespace

}  // namespace qx::toolkit
