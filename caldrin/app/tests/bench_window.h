// Caldrin's window in the test process, on its real mailslots against the
// real hub, on the simulated bus with one simulated KV2200. One per test
// program: the dictionaries' formatters are made once for the process.
#pragma once

#include <QLineEdit>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "caldrin/app/caldrin_app.h"
#include "caldrin/app/caldrin_dlg.h"
#include "sim/devices/kv2200.h"
#include "tests/support/rig.h"
#include "tests/support/ui/fake_window_prompter.h"
#include "tests/support/ui/qt_rig.h"
#include "toolkit/ui/datum_box.h"

namespace qx::caldrin::test {

class BenchWindowTest : public qx::rig::QtTest {
  protected:
    BenchWindowTest() { app.UsePrompts(&prompts, &files); }

    // The hub lists the module; then the framework starts with
    // `commandLine` (target and default address) and the window opens.
    void Open(const std::string& commandLine) {
        ASSERT_TRUE(bench.ok()) << bench.why();
        ASSERT_TRUE(hub.Start()) << hub.why();
        hubStarted_ = true;
        ASSERT_TRUE(
            hub.WaitForDevices({module.kAddress}, qx::kit::Patient(std::chrono::seconds(60))))
            << hub.lastReport();
        app.Start(commandLine);
        dialog = std::make_unique<CaldrinDlg>(app);
        dialog->show();
        ASSERT_TRUE(qx::rig::WaitFor([&] {
            return qx::rig::FindByIdAs<QTreeWidget>(*dialog, CaldrinDlg::kSettings)
                       ->topLevelItemCount() == 34;
        }));
    }

    void TearDown() override {
        if (dialog != nullptr) {
            dialog->close();
            app.Shutdown();
            dialog.reset();
        }
        if (hubStarted_) {
            EXPECT_EQ(hub.Stop(), 0) << hub.output();
        }
    }

    std::string Edit(int id) const {
        return qx::rig::FindByIdAs<QLineEdit>(*dialog, id)->text().toStdString();
    }

    qx::rig::Bench bench;
    qx::sim::Kv2200Device& module = bench.Add(std::make_unique<qx::sim::Kv2200Device>());
    qx::rig::Hub hub{bench};
    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
    CaldrinApp app;
    std::unique_ptr<CaldrinDlg> dialog;

  private:
    bool hubStarted_ = false;
};

}  // namespace qx::caldrin::test
