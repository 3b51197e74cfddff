/*
 * Tests the fake prompter. A scripted handler answers a modal dialog and is then counted and used
 * up. A dialog with no handler raises a nonfatal test failure and returns 0, while scripted
 * message box answers still work.
 */
#include "tests/support/ui/fake_window_prompter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace qx::rig {
namespace {

TEST(FakeWindowPrompter, AModalDialogRunsItsHandler) {
    FakeWindowPrompter prompts;
    QDialog* seen = nullptr;
    prompts.OnModal([&](QDialog& dialog) {
        seen = &dialog;
        return 1;
    });
    // One handler is queued and not yet used.
    EXPECT_EQ(prompts.unused(), 1u);
    // The fake only passes the reference on to the handler and never dereferences it, so comparing
    // addresses is enough.
    QDialog* const dialog = reinterpret_cast<QDialog*>(&prompts);  // never touched
    EXPECT_EQ(prompts.RunModal(*dialog), 1);
    EXPECT_EQ(seen, dialog);
    EXPECT_EQ(prompts.modals(), 1);
    EXPECT_EQ(prompts.unused(), 0u);
}

TEST(FakeWindowPrompter, ADialogWithoutAHandlerFailsTheTest) {
    FakeWindowPrompter prompts;
    // Never touched: the fake only hands it on.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(prompts.RunModal(*reinterpret_cast<QDialog*>(&prompts)), 0),
                            "a modal dialog no one answers");
    // Its boxes are the scripted ones.
    prompts.Answer(platform::BoxAnswer::Yes);
    // The scripted Yes answer makes YesNo return true.
    EXPECT_TRUE(prompts.YesNo("C", "Sure?"));
}

}  // namespace
}  // namespace qx::rig
