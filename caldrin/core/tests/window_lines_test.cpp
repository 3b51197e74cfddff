// What the main window says besides the list: the clock line.
#include <gtest/gtest.h>

#include "caldrin/core/clock_line.h"
#include "caldrin/dictionary/clock_formatters.h"

using namespace qx::caldrin;

namespace qx::caldrin {
namespace {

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
