// Caldrin's window offscreen, without a hub: what it opens with, the rows of
// the settings list, and a screenshot. One application per test program: the
// dictionaries' formatters are made once for the process.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "caldrin/app/caldrin_app.h"
#include "caldrin/app/caldrin_dlg.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/qt/qt_rig.h"
#include "toolkit/link/tests/link_fixture.h"
#include "toolkit/ui/item_dialogs.h"

namespace caldrin {
namespace {

LinkMailslotRoot root;  // no hub listens here

class CaldrinWindowTest : public qx::rig::QtTest {
  protected:
    CaldrinWindowTest() { app.UsePrompts(&prompts, &files); }

    qx::rig::FakePrompter prompts;
    qx::rig::FakeFileChooser files;
    CaldrinApp app;
};

TEST_F(CaldrinWindowTest, OpensWithEverySectionAndNoClippedText) {
    app.Start("144 144");
    {
        CaldrinDlg dialog(app);
        dialog.show();
        ASSERT_TRUE(
            qx::rig::WaitFor([&] { return dialog.settingsView()->topLevelItemCount() == 34; }));
        EXPECT_EQ(dialog.windowTitle().toStdString(), "KV2200 Tool v1.25.5");
        EXPECT_EQ(qx::rig::FindByIdAs<QLineEdit>(dialog, CaldrinDlg::kClock)->text().toStdString(),
                  "---");
        EXPECT_FALSE(qx::rig::FindById(dialog, CaldrinDlg::kStopCloning)->isEnabled());
        QTreeWidget* view = dialog.settingsView();
        EXPECT_NE(view->topLevelItem(0)->text(0).toStdString().find("Executive Settings"),
                  std::string::npos);
        for (int r = 0; r < view->topLevelItemCount(); ++r) {
            EXPECT_EQ(view->topLevelItem(r)->text(0).indexOf("NF:"), -1);
        }
        dialog.OnTimer();
        EXPECT_EQ(qx::rig::ClippedTexts(dialog), std::vector<std::string>{});

        // A double-click on a setting with choices asks through "List Input",
        // captioned with the setting: OK leaves the new value waiting to be
        // written, "Abandon Changes" drops it.
        int row = -1;
        for (int r = 0; r < dialog.list().RowCount(); ++r) {
            if (dialog.list().ViewOf(r).description == "AutoFill") {
                row = r;
            }
        }
        ASSERT_GE(row, 0);
        for (auto [result, pending] :
             {std::pair{int{QDialog::Accepted}, true}, std::pair{kAbandonChanges, false}}) {
            std::string title;
            bool list = false;
            prompts.OnModal([&, result = result](QDialog& ask) {
                title = ask.windowTitle().toStdString();
                auto* input = dynamic_cast<InputValueDlg*>(&ask);
                list = input != nullptr && input->IsList();
                if (auto* box = qx::rig::FindByIdAs<QComboBox>(ask, InputValueDlg::kCombo)) {
                    box->setCurrentText("Enabled");
                }
                return result;
            });
            dialog.list().DoubleClickRow(row);
            EXPECT_EQ(title, "AutoFill");
            EXPECT_TRUE(list);
            EXPECT_EQ(dialog.list().ViewOf(row).pending, pending) << result;
        }
        EXPECT_FALSE(qx::rig::Grab(dialog, "caldrin_main").empty());
        dialog.close();
        app.Finish(dialog);
    }
}

}  // namespace
}  // namespace caldrin
