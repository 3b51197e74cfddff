/*
 * Checks the fakes that stand in for message boxes and file dialogs. Scripted answers are used in
 * order, every box or request is recorded in asks(), and a box or dialog the script cannot answer
 * raises a non-fatal gtest failure; the tests match that failure's text.
 */
#include "tests/support/fake_prompts.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace qx::rig {
namespace {

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::FileRequest;

TEST(FakePrompter, AnswersFromTheScriptAndRecordsEveryBox) {
    FakePrompter prompts;
    // The text given with an answer is what the box must say; a box saying something else fails,
    // as the "another text" row shows.
    prompts.Answer(BoxAnswer::Yes, "Overwrite");
    prompts.Answer(BoxAnswer::Cancel);
    // An OK box uses no scripted answer but is still recorded, hence three asks below.
    prompts.ShowMessage({.caption = "Vontar", .text = "Saved."});  // an OK box needs no script
    EXPECT_TRUE(prompts.YesNo("Vontar", "Overwrite the file?"));
    EXPECT_EQ(prompts.YesNoCancel("Vontar", "Save changes?"), BoxAnswer::Cancel);
    ASSERT_EQ(prompts.asks().size(), 3u);
    EXPECT_EQ(prompts.asks()[0].text, "Saved.");
    EXPECT_EQ(prompts.asks()[2].buttons, BoxButtons::YesNoCancel);
    // Both scripted answers were used.
    EXPECT_EQ(prompts.unused(), 0u);
}

TEST(FakePrompter, ABoxOrDialogWithoutAnAnswerFailsTheTest) {
    struct Row {
        const char* what;
        std::function<void(FakePrompter&)> act;
        const char* failure;
    } rows[] = {
        {"unanswered", [](FakePrompter& p) { EXPECT_FALSE(p.OkCancel("C", "Go on?")); },
         "a message box no one answers"},
        {"no such button",
         [](FakePrompter& p) {
             p.Answer(BoxAnswer::Ok);
             EXPECT_FALSE(p.YesNo("C", "Sure?"));
         },
         "has no Ok button"},
        {"another text",
         [](FakePrompter& p) {
             p.Answer(BoxAnswer::Yes, "Delete");
             p.YesNo("C", "Sure?");
         },
         "expected a box saying \"Delete\""},
        {"OK box scripted",
         [](FakePrompter& p) {
             // With this set, even an OK box needs a scripted answer, so this unanswered one
             // fails.
             p.SetScriptOkBoxes(true);
             p.ShowMessage({.caption = "C", .text = "Done."});
         },
         "a message box no one answers"},
    };
    // Each row gets a fresh FakePrompter so no answers carry over. SCOPED_TRACE names the row in
    // any failure, and EXPECT_NONFATAL_FAILURE requires a failure whose message contains
    // row.failure.
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakePrompter prompts;
        EXPECT_NONFATAL_FAILURE(row.act(prompts), row.failure);
    }
}

TEST(FakeFileChooser, AnswersInOrderAndFailsWhenOutOfAnswers) {
    FakeFileChooser files;
    files.Answer("/tmp/a.scp");
    files.Answer(std::nullopt);
    FileRequest save{FileRequest::Mode::Save, "", "Clone Files|*.scp||", "scp", "", false, true};
    EXPECT_EQ(files.Choose(save), "/tmp/a.scp");
    // The scripted nullopt stands for a cancelled dialog. The next call has no answer left: it
    // fails the test yet still returns nullopt.
    EXPECT_EQ(files.Choose({}), std::nullopt);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(files.Choose({}), std::nullopt),
                            "a file dialog no one answers");
    // The unanswered request is recorded too.
    ASSERT_EQ(files.asks().size(), 3u);
    EXPECT_EQ(files.asks()[0].defaultExtension, "scp");
    EXPECT_EQ(files.asks()[0].mode, FileRequest::Mode::Save);
}

}  // namespace
}  // namespace qx::rig
