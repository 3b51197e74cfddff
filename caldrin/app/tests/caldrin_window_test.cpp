// Caldrin's window offscreen, without a hub: what it opens with, the rows of
// the settings list, and a screenshot. One application per test program: the
// dictionaries' formatters are made once for the process.
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "caldrin/app/caldrin_app.h"
#include "caldrin/app/caldrin_dlg.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/qt/qt_rig.h"
#include "toolkit/link/tests/link_fixture.h"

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
        EXPECT_FALSE(qx::rig::Grab(dialog, "caldrin_main").empty());
        dialog.close();
        app.Finish(dialog);
    }
}

}  // namespace
}  // namespace caldrin
