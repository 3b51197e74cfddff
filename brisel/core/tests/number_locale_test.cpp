// Numbers under a desktop language whose decimal mark is a comma: the
// dialogs still read and show them with a point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "brisel/core/clock_vin.h"
#include "brisel/core/text_format.h"
#include "brisel/core/thermo.h"
#include "brisel/core/typed_number.h"
#include "tests/kit/env.h"

namespace qx::brisel {
namespace {

// Switches LC_NUMERIC to German for the test's length, building the locale
// into a scratch folder when the system has none installed.
class CommaLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
            const auto dir = std::filesystem::temp_directory_path() / "brisel_comma_locale";
            std::filesystem::create_directories(dir);
            const std::string build =
                "localedef -i de_DE -f UTF-8 '" + dir.string() + "/de_DE.UTF-8' >/dev/null 2>&1";
            if (!std::filesystem::exists(dir / "de_DE.UTF-8") && std::system(build.c_str()) != 0) {
                GTEST_SKIP() << "no German locale to test with";
            }
            locales_.emplace("LOCPATH", dir.string());
            if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
                GTEST_SKIP() << "no German locale to test with";
            }
        }
    }
    void TearDown() override {
        std::setlocale(LC_NUMERIC, "C");
        locales_.reset();
    }
    // The folder with the built locale, kept between runs: building it
    // takes seconds.
    std::optional<qx::kit::ScopedEnv> locales_;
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
