/*
 * Checks that Qt Widgets runs on the offscreen platform and that a shown label renders into a
 * non-null pixmap.
 */
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(Dependencies, QtWidgetsOffscreen) {
    int argc = 1;
    char name[] = "qx_deps";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    EXPECT_EQ(QApplication::platformName(), "offscreen");
    QLabel label("Quexarion");
    label.show();
    EXPECT_FALSE(label.grab().isNull());
}

}  // namespace
