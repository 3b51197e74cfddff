// Numbers under a desktop language whose decimal mark is a comma: the
// dialogs still read and show them with a point.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "brisel/core/clock_vin.h"
#include "brisel/core/text_format.h"
#include "brisel/core/thermo.h"
#include "brisel/core/typed_number.h"
#include "tests/kit/comma_locale.h"

namespace qx::brisel {
namespace {

class CommaLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(comma_.active()) << "no " << qx::kit::CommaLocale::kName << " locale";
    }
    qx::kit::CommaLocale comma_;
};

TEST_F(CommaLocale, NumbersAreReadAndShownWithAPoint) {
    const TypedField size{"Tank Size", 0, 100, false, "gal"};
    EXPECT_EQ(ReadTyped("40.9", size), 40.9);
    EXPECT_EQ(ReadTyped(" 40.9 ", size), 40.9);
    EXPECT_EQ(ReadTyped("40,9", size), std::nullopt);
    EXPECT_EQ(ReadDecimal("1.5"), 1.5);
    EXPECT_EQ(ReadDecimal("1.5e1"), std::nullopt) << "an exponent is no typed value";
    EXPECT_EQ(TypedRefusal({"Level", 0.5, 99.5, false, "%"}),
              "Level: enter a number from 0.5 to 99.5 %.");
    EXPECT_EQ(Formatted("%6.1f MPH", 55.5), "  55.5 MPH");
    EXPECT_EQ(TemperatureText(9376), "  68.0 F");
    EXPECT_EQ(WatchdogText(25), "  2.5 sec");
}

}  // namespace
}  // namespace qx::brisel
