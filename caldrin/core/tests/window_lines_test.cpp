// What the main window says besides the list: the log lines about a write
// the module does not take, and the clock line.
#include <gtest/gtest.h>

#include "caldrin/core/clock_line.h"
#include "caldrin/core/write_watch.h"
#include "caldrin/dictionary/clock_formatters.h"
#include "toolkit/clone/tests/clone_fixture.h"

using namespace qx::caldrin;

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

// One setting written at 0 ms; the module takes it at `taken` ms, the
// technician abandons it at `abandoned` ms, or neither (-1); the watch
// looks every 500 ms up to 12 s.
TEST(WriteWatchTest, SaysOnceWhatTheModuleHasNotTakenAndWhenItDoes) {
    const std::string waiting =
        "The module has not taken \"Fill Timeout\" = 30 after 5 s: still sending it.";
    struct Case {
        const char* what;
        int taken;
        int abandoned;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"taken at once: nothing to say", 1000, -1, {}},
        {"never taken: said once", -1, -1, {waiting}},
        {"taken late", 8000, -1, {waiting, "The module has taken \"Fill Timeout\" = 30."}},
        {"abandoned late", -1, 7000, {waiting, "No longer writing \"Fill Timeout\": it reads 12."}},
    };
    for (const Case& c : cases) {
        ModelGlobals g;
        Setting item(g.target_record, 1, "Fill Timeout", g.makers->VmDecByte, nullptr);
        item.SetValueBuffer(std::vector<std::uint8_t>{12});
        ASSERT_TRUE(item.SetFromText("30"));
        WriteWatch watch;
        for (int ms = 0; ms <= 12000; ms += 500) {
            if (ms == c.taken) {
                item.SetValueBuffer(std::vector<std::uint8_t>{30});
            }
            if (ms == c.abandoned) {
                item.ClearPending();
            }
            watch.Check({&item}, 100000 + static_cast<std::uint64_t>(ms));
        }
        EXPECT_EQ(g.Logged(), c.lines) << c.what;
    }
}

TEST(WriteWatchTest, ANewValueStartsItsOwnWait) {
    ModelGlobals g;
    Setting item(g.target_record, 1, "Fill Timeout", g.makers->VmDecByte, nullptr);
    WriteWatch watch;
    ASSERT_TRUE(item.SetFromText("30"));
    watch.Check({&item}, 0);
    ASSERT_TRUE(item.SetFromText("40"));
    watch.Check({&item}, 4000);
    watch.Check({&item}, 8000);
    EXPECT_TRUE(g.Logged().empty());
    watch.Check({&item}, 9000);
    EXPECT_EQ(g.Logged().size(), 1u);
}

// The zone byte is shown only when the module sends one.
TEST(ClockLineTest, LeavesOutAZoneThatIsNotAvailable) {
    const ValueMakerClockAll all;
    const ClockLineFormatter line(all);
    const std::vector<std::uint8_t> zoned = {0x24, 0x03, 0x0F, 0x05, 0x0D, 0x1E, 0x2D, 0xFC};
    std::vector<std::uint8_t> none = zoned;
    none[7] = 0xFF;
    EXPECT_EQ(line.Format(zoned), all.Format(zoned));
    EXPECT_EQ(line.Format(none), "Thu Mar 15, 2036  1:30:45 PM");
    EXPECT_EQ(all.Format(none), "Thu Mar 15, 2036  1:30:45 PM [255]");
    std::vector<std::uint8_t> unset(8, 0xFF);
    EXPECT_EQ(line.Format(unset), "---");
}

}  // namespace
}  // namespace qx::caldrin
