/*
 * Checks a holder that keeps the log lines written before any log window is attached and replays
 * them to each window attached later. Lines written while a window is attached go to it, and the
 * held set is bounded by a character cap that drops the oldest lines first.
 */
#include <gtest/gtest.h>

#include "quexkit2/core/log_holder.h"
#include "toolkit/framework/tests/link_fixture.h"

using namespace qx::toolkit;

namespace qx::quexkit2 {
namespace {

using Texts = std::vector<std::string>;

// The start-up lines (what the definition file did) show in every log
// window, not only the first: closing the log window must not lose them.
TEST(LogHolderTest, StartUpLinesShowInEveryLogWindow) {
    LogHolder log;
    RecordingLog first;
    RecordingLog second;
    log.AppendLogLine("Definition line 4 refused: x.");
    log.AppendLogLine("Definition: frames go out from address F9 to target 11.");
    EXPECT_EQ(log.held().size(), 2u);

    // Attaching replays the two held lines first, ahead of anything new.
    log.Attach(&first);
    log.AppendLogLine("Match: Fan mode");
    EXPECT_EQ(first.lines, (Texts{"Definition line 4 refused: x.",
                                  "Definition: frames go out from address F9 to target 11.",
                                  "Match: Fan mode"}));
    log.Detach();
    // Written after a window was attached and detached, so it is neither held nor shown to the
    // second window.
    log.AppendLogLine("dropped while no log window is open");
    log.Attach(&second);
    log.AppendLogLine("shown");
    EXPECT_EQ(second.lines,
              (Texts{"Definition line 4 refused: x.",
                     "Definition: frames go out from address F9 to target 11.", "shown"}));
    EXPECT_EQ(log.held().size(), 2u) << "only start-up lines are kept";
}

TEST(LogHolderTest, HeldLinesKeepTheNewestWithinTheCap) {
    LogHolder log;
    const std::string block(LogHolder::kHeldCharacters / 4, 'x');
    for (int i = 0; i < 6; ++i) {
        log.AppendLogLine(std::to_string(i) + block);
    }
    const Texts held = log.held();
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held.front()[0], '3');
    EXPECT_EQ(held.back()[0], '5');
}

}  // namespace
}  // namespace qx::quexkit2
