// Every window of Brisel with the simulated KV214's values, in this process
// on its real mailslots against the real hub: saved as artefacts and checked
// for texts wider than their room.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <cctype>

#include "brisel/app/autofill_dlg.h"
#include "brisel/app/chassis_dlg.h"
#include "brisel/app/genstart_dlg.h"
#include "brisel/app/outputs_dlg.h"
#include "brisel/app/tests/module_rig.h"
#include "platform/ui/dialog_units.h"
#include "tests/support/ui/screen_fit.h"

// Floor heat and DC.
#include "brisel/app/dc_dlg.h"
#include "brisel/app/floor_heat_dlg.h"

namespace qx::brisel::test {
namespace {

using namespace std::chrono_literals;
using qx::kit::Patient;
using qx::rig::ClippedTexts;
using qx::rig::Grab;
using qx::rig::WaitFor;

// Waits (bounded) until every read-only box of the dialog shows something,
// so that the check sees the module's values; some boxes stay empty where the
// module reports nothing.
void WaitForValues(QWidget& dialog) {
    WaitFor(
        [&] {
            for (auto* edit : dialog.findChildren<QLineEdit*>()) {
                if (edit->isReadOnly() && edit->isVisible() && edit->text().isEmpty()) {
                    return false;
                }
            }
            return true;
        },
        2s);
}

// The chassis and autofill dialogs show zeros and empty lists from their
// opening: wait (bounded) for the module's first answers.
void WaitForModuleValues(QWidget& dialog) {
    auto shows = [&](int id, const char* text) {
        auto* edit = platform::FindControlAs<QLineEdit>(&dialog, id);
        return edit != nullptr && edit->text() == text;
    };
    if (dynamic_cast<ChargeBridgeDlg*>(&dialog) != nullptr) {
        WaitFor([&] { return shows(1486, "15.00"); }, 3s);
    } else if (auto* chassis = dynamic_cast<ChassisDlg*>(&dialog)) {
        WaitFor([&] { return chassis->devices()->count() > 0 && shows(1050, "   750 RPM"); }, 3s);
    } else if (dynamic_cast<AutofillDlg*>(&dialog) != nullptr) {
        // The settings on the fourth tick, the status after the sixth.
        WaitFor([&] { return shows(1058, "95") && shows(1054, "Off"); }, 4s);
    }
}

// Controls that reach past the window's edge: a row cut off at the bottom
// is clipped as surely as a text too wide for its box.
std::vector<std::string> CutByTheWindow(const QWidget& window) {
    std::vector<std::string> cut;
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        if (child->isWindow() || !child->isVisibleTo(&window) || child->parentWidget() != &window) {
            continue;
        }
        if (!window.rect().contains(child->geometry())) {
            cut.push_back(child->metaObject()->className() + std::string(" at y ") +
                          std::to_string(child->geometry().bottom()) + " of " +
                          std::to_string(window.height()));
        }
    }
    return cut;
}

void Check(QWidget& window, const std::string& name) {
    WaitForValues(window);
    EXPECT_FALSE(Grab(window, name).empty()) << name;
    EXPECT_EQ(ClippedTexts(window), std::vector<std::string>{}) << name;
    EXPECT_EQ(CutByTheWindow(window), std::vector<std::string>{}) << name;
    // On a 1366 x 768 laptop: within the screen, every control apart and in
    // sight.
    EXPECT_EQ(qx::rig::FitProblems(window), std::vector<std::string>{}) << name;
}

// Floor heat and DC: boxes that show the module's answers to the opening
// queries and its next status broadcasts.
void WaitForFloorAndDcValues(QWidget* dialog) {
    struct Awaited {
        bool mine;
        int id;
        const char* before;
    } const awaited[] = {{dynamic_cast<FloorHeatDlg*>(dialog) != nullptr, 1233, "0"},
                         {dynamic_cast<DCSourceDlg*>(dialog) != nullptr, 1119, "0"},
                         {dynamic_cast<DCSourceDlg*>(dialog) != nullptr, 1040, "0.00 V"}};
    for (const auto& a : awaited) {
        if (a.mine) {
            EXPECT_TRUE(WaitFor(
                [&] {
                    return platform::FindControlAs<QLineEdit>(dialog, a.id)->text() != a.before;
                },
                5s));
        }
    }
    if (dynamic_cast<DisconnectDlg*>(dialog) != nullptr) {
        EXPECT_TRUE(WaitFor(
            [&] {
                return platform::FindControlAs<QCheckBox>(dialog, 1599)->checkState() ==
                       Qt::Checked;
            },
            5s));
    }
}

TEST(BriselScreens, EveryWindowWithTheModulesValues) {
    ModuleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start("KV2shot"));
    CBriselDlg& window = *rig.window;
    Check(window, "brisel_main");

    for (const auto& info : MainButtons()) {
        ASSERT_TRUE(qx::rig::Click(window.button(info.button))) << info.text;
        QDialog* dialog = window.dialog(info.button);
        if (dialog == nullptr) {
            continue;  // not yet a dialog of its own
        }
        ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); })) << info.text;
        WaitForFloorAndDcValues(dialog);
        std::string name = std::string("brisel_") + info.text;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? std::tolower(c) : '_';
        }
        WaitForModuleValues(*dialog);
        Check(*dialog, name);
        if (auto* genStart = dynamic_cast<GenStartDlg*>(dialog)) {
            // The criteria's settings and the cranking settings open over it.
            for (const auto& row : CriterionRows()) {
                if (row.settings == 0) {
                    continue;
                }
                ASSERT_TRUE(qx::rig::Click(platform::FindControl(genStart, row.settings)))
                    << row.settings;
                QDialog* settings = genStart->settingsDialog(row.settings);
                ASSERT_NE(settings, nullptr);
                ASSERT_TRUE(WaitFor([&] { return settings->isVisible(); }));
                Check(*settings, name + "_" + std::to_string(row.settings));
                settings->accept();
            }
        }
        if (auto* outputs = dynamic_cast<DigitalOutputDlg*>(dialog)) {
            // The module offers 16 pins.
            ASSERT_TRUE(qx::rig::Click(platform::FindControl(outputs, 1556)));
            ASSERT_NE(outputs->test(), nullptr);
            ASSERT_TRUE(WaitFor([&] { return outputs->test()->list()->count() == 16; }, 5s));
            Check(*outputs->test(), "brisel_output_test");
            outputs->test()->accept();
        }
        dialog->accept();
    }

    rig.Stop();
}

}  // namespace
}  // namespace qx::brisel::test
