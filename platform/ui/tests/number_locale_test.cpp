// A program's start under a desktop language whose decimal mark is a comma:
// once Qt has taken the desktop's locale, the program keeps the point.
#include "platform/ui/number_locale.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <cstdio>

#include "tests/kit/comma_locale.h"

namespace qx::platform {
namespace {

TEST(KeepDecimalPoint, UndoesTheCommaQtTookFromTheDesktop) {
    const qx::kit::CommaLocale comma;  // as QApplication leaves the process
    ASSERT_TRUE(comma.active()) << "no " << qx::kit::CommaLocale::kName << " locale";
    QLocale::setDefault(QLocale(QLocale::German));
    KeepDecimalPoint();
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace qx::platform
