/*
 * Checks that LogBox keeps the last line of a vector open for more text, and that each append
 * returns the index of the first line it wrote into.
 */
#include "hub/script/log_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::hub {

namespace {

TEST(LogBox, TheLastLineStaysOpen) {
    using Lines = std::vector<std::string>;
    Lines box;
    EXPECT_EQ(LogBox::AppendText(box, "abc"), 0u);
    EXPECT_EQ(box, (Lines{"abc"}));
    EXPECT_EQ(LogBox::AppendText(box, "def\rghi"), 0u);
    EXPECT_EQ(box, (Lines{"abcdef", "ghi"}));
    // Line feeds vanish; each carriage return closes a line.
    EXPECT_EQ(LogBox::AppendText(box, "\r\nx\r\r"), 1u);
    EXPECT_EQ(box, (Lines{"abcdef", "ghi", "x", "", ""}));
    EXPECT_EQ(LogBox::AppendLine(box, "done"), 4u);
    EXPECT_EQ(box, (Lines{"abcdef", "ghi", "x", "", "done", ""}));
    LogBox::AppendText(box, "next");
    EXPECT_EQ(box.back(), "next");
}

}  // namespace

}  // namespace qx::hub
