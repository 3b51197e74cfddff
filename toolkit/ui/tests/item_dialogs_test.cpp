// The item lists' dialogs on a 1366 x 768 laptop: each fits, and each
// starts with the focus where the technician begins; an edit takes the keys
// at once, and what became of a write is said in the group window in front.
#include "toolkit/ui/item_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_prompts.h"
#include "tests/support/ui/fake_window_prompter.h"
#include "tests/support/ui/qt_rig.h"
#include "tests/support/ui/screen_fit.h"
#include "toolkit/model/tests/model_fixture.h"

namespace qx::toolkit {
namespace {

using qx::rig::FindByIdAs;

class ItemDialogsTest : public qx::rig::QtTest {
  protected:
    ModelGlobals g;
    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
};

TEST_F(ItemDialogsTest, EachFitsAndStartsWhereTheTechnicianBegins) {
    const struct {
        const char* what;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* focus;
        const char* selected;  // in the focused edit; nullptr: not an edit dialog
    } dialogs[] = {
        {"String Input",
         [] { return std::make_unique<InputStringDlg>("Low Voltage Start", "11.8 V"); }, "1023",
         "11.8 V"},
        {"List Input",
         [] {
             return std::make_unique<InputListDlg>(
                 "Generator Start Mode", "Auto",
                 std::vector<std::string>{"Off", "Auto", "Manual Override"});
         },
         "1025", "Auto"},
        {"Clone Process Warning", [] { return std::make_unique<CloneHangingDlg>(); }, "1015",
         nullptr},
        {"Child Data",
         [this] { return std::make_unique<ChildDatumReportDlg>(nullptr, prompts, files); }, "1026",
         nullptr},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.what);
        std::unique_ptr<QDialog> dialog = d.make();
        ASSERT_TRUE(qx::rig::ShowActive(*dialog));
        EXPECT_EQ(qx::rig::FitProblems(*dialog), std::vector<std::string>{});
        EXPECT_EQ(qx::rig::FocusedControl(*dialog), d.focus);
        if (d.selected == nullptr) {
            continue;
        }
        // Both values carry their label.
        for (const auto& [id, text] : {std::pair{InputValueDlg::kCurrentLabel, "Current Value"},
                                       std::pair{InputValueDlg::kNewLabel, "&New Value"}}) {
            auto* label = FindByIdAs<QLabel>(*dialog, id);
            ASSERT_NE(label, nullptr) << text;
            EXPECT_EQ(label->text().toStdString(), text);
        }
        // The new value is selected: what is typed replaces it.
        auto* input = static_cast<InputValueDlg*>(dialog.get());
        QWidget* focus = dialog->focusWidget();
        auto* combo = qobject_cast<QComboBox*>(focus);
        auto* edit = combo != nullptr ? combo->lineEdit() : qobject_cast<QLineEdit*>(focus);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->selectedText().toStdString(), d.selected);
        QTest::keyClicks(focus, "12.2");
        EXPECT_EQ(input->Text(), "12.2");
    }
}

// A refusal said while a group's window is open shows in the one in front;
// once it closes, in the one behind; with none open, only in the log.
TEST_F(ItemDialogsTest, AWriteWarningShowsInTheGroupWindowInFront) {
    ChildDatumReportDlg first(nullptr, prompts, files);
    ChildDatumReportDlg second(nullptr, prompts, files);
    first.show();
    second.show();
    const std::string refused =
        "WARNING  Low Voltage Start: the module refused 12.2 (negative acknowledgement, code 1); "
        "not sent again.";
    EXPECT_TRUE(ChildDatumDlg::ShowInFront(refused));
    EXPECT_EQ(second.notice()->text().toStdString(), refused);
    EXPECT_EQ(second.notice()->cursorPosition(), 0) << "the setting's name in view";
    EXPECT_TRUE(first.notice()->text().isEmpty());
    EXPECT_TRUE(qx::rig::FitProblems(second).empty());

    second.hide();
    EXPECT_TRUE(ChildDatumDlg::ShowInFront("second"));
    EXPECT_EQ(first.notice()->text(), QStringLiteral("second"));
    first.hide();
    EXPECT_FALSE(ChildDatumDlg::ShowInFront("third"));
}

}  // namespace
}  // namespace qx::toolkit
