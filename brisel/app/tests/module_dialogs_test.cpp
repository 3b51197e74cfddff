// Each feature dialog against the simulated KV214, on the real hub: what
// the module reports shows in the dialog, and one change the dialog sends
// is taken by the module and shows in turn.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <functional>

#include "brisel/app/feature_dialog.h"
#include "brisel/app/tests/module_rig.h"
#include "brisel/core/module_state.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel::test {
namespace {

using namespace std::chrono_literals;
using qx::kit::Patient;
using qx::rig::WaitFor;

struct Step {
    int id;            // a button to press, or the edit to type in
    const char* text;  // null: press
};

struct DialogCase {
    MainButton button;
    int opener;  // a button of that dialog that opens the one to check; 0: none
    int shows;   // an edit, a check box ("[x]", "[ ]", "[-]" for nothing heard)
                 // or a list ("N rows")
    const char* before;
    std::vector<Step> change;
    const char* after;
    // For a dialog that shows the module's answer only once, a few ticks
    // after its opening, a press or a poll: the module's answer, the value
    // shown before the change (false) or after it (true), has arrived. The
    // test then ticks the dialog itself, so that its one refresh does not
    // miss a slow answer.
    std::function<bool(const ModuleState&, bool after)> answered = nullptr;
};

// A list line need only begin with the text (its update count varies).
bool Matches(const std::string& shown, const std::string& expected) {
    return shown == expected || (expected.size() > 30 && shown.rfind(expected, 0) == 0);
}

std::string Shown(QWidget* dialog, int id) {
    if (auto* box = platform::FindControlAs<QCheckBox>(dialog, id)) {
        // Qt counts a half-ticked box as checked: it is not a tick.
        switch (box->checkState()) {
            case Qt::Checked:
                return "[x]";
            case Qt::Unchecked:
                return "[ ]";
            default:
                return "[-]";
        }
    }
    if (auto* list = platform::FindControlAs<QListWidget>(dialog, id)) {
        // The output test's list: its last line, the base instance's load.
        return list->count() == 16 ? platform::FromQString(list->item(15)->text())
                                   : std::to_string(list->count()) + " rows";
    }
    auto* edit = platform::FindControlAs<QLineEdit>(dialog, id);
    return edit != nullptr ? platform::FromQString(edit->text().trimmed()) : "<no control>";
}

const DialogCase kCases[] = {
    {MainButton::Features, 0, 1021, "Off", {{1022, nullptr}}, "On"},
    {MainButton::Clock, 0, 1595, "5.0 sec", {{1596, nullptr}}, "5.1 sec"},
    {MainButton::Vin,
     0,
     1436,
     "1QMKV214SIM000001",
     {{1437, "1FTKV214SXM000777"}, {1438, nullptr}},
     "1FTKV214SXM000777"},
    {MainButton::AnalogTanks, 0, 1165, "30", {{1165, "40.9"}, {1166, nullptr}}, "41"},
    {MainButton::LpgTank, 0, 1153, "20", {{1518, "25"}, {1154, nullptr}}, "25"},
    {MainButton::LpgTank, 0, 1158, "172", {}, "172"},
    {MainButton::TqbTanks,
     0,
     1440,
     "Rev C",
     {{1443, nullptr}},
     "Rev D",
     [](const ModuleState& s, bool after) {
         return s.Flags.TqbBoardRevision.received() &&
                s.Flags.TqbBoardRevision.value == (after ? 3 : 2);
     }},
    {MainButton::TqbTanks,
     0,
     1439,
     "100",
     {{1442, nullptr}},
     "20",
     [](const ModuleState& s, bool after) {
         return s.TankStatus[1].Resolution.received() &&
                s.TankStatus[1].Resolution.value == (after ? 20 : 100);
     }},
    {MainButton::WaterHeater, 0, 1509, "Gas", {{1514, nullptr}}, "Electric"},
    {MainButton::Awning, 0, 1579, "Stopped", {{1576, nullptr}}, "Extending"},
    {MainButton::SlideRooms, 0, 1536, "Stopped", {{1530, nullptr}}, "Extending"},
    {MainButton::SlideRooms, 0, 1526, "Hydraulic", {{1528, nullptr}}, "Electric"},
    {MainButton::EntryDoorLock, 0, 1615, "Locked", {}, "Locked"},
    {MainButton::TempSensors, 0, 1177, "68.0 F", {}, "68.0 F"},
    {MainButton::TempSensors, 0, 1236, "Auto", {{1238, nullptr}}, "Off"},
    {MainButton::DcSource, 0, 1113, "90 %", {{1114, nullptr}}, "92 %"},
    {MainButton::DcDisconnect, 0, 1599, "[x]", {{1044, nullptr}}, "[ ]"},
    {MainButton::ChargeBridge, 0, 1486, "15.00", {{1487, nullptr}}, "15.05"},
    {MainButton::PumpFill, 0, 1587, "90 %", {{1588, nullptr}}, "91 %"},
    // The output test's line for the base instance, load 250: switched on.
    {MainButton::DigitalOutputs,
     1556,
     1557,
     "250  KV214    Pin  0 [00] Status =   0",
     {{1557, "@15"}},
     "250  KV214    Pin  0 [00] Status = 200"},
    {MainButton::DigitalOutputs, 0, 1543, "16", {{1545, nullptr}}, "15"},
    {MainButton::TileHeat, 0, 1233, "60", {{1234, nullptr}}, "65"},
    {MainButton::J1939, 0, 1050, "750 RPM", {}, "750 RPM"},
    {MainButton::J1939,
     0,
     1430,
     "3 rows",
     {{1431, "32"}, {1432, nullptr}, {1434, nullptr}},  // the list shows it after Update's poll
     "4 rows",
     [](const ModuleState& s, bool after) {
         return s.SeenNumbersReceived &&
                std::count(s.SeenNumbers.begin(), s.SeenNumbers.end(), 1) == (after ? 4 : 3);
     }},
    {MainButton::GenStart, 0, 1326, "[ ]", {{1325, nullptr}}, "[x]"},
    {MainButton::GenStart, 1288, 1389, "3 Sec", {{1390, nullptr}}, "4 Sec"},
    {MainButton::GenStart, 1292, 1401, "0.0 Min", {{1402, nullptr}}, "0.1 Min"},
    {MainButton::GenStart, 1307, 1411, "0:00", {{1412, nullptr}}, "0:15"},
    {MainButton::GenStart, 1310, 1602, "0.00 sec", {{1402, nullptr}}, "0.25 sec"},
    {MainButton::GenStart, 0, 1029, "120 Min", {{1030, nullptr}}, "130 Min"},
    {MainButton::GenStart, 0, 1617, "480 Min", {{1618, nullptr}}, "490 Min"},
    {MainButton::GenStart, 0, 1383, "30", {{1384, nullptr}}, "31"},
    {MainButton::Generator, 0, 1026, "1234 h 5 m", {{1033, "10"}, {1032, nullptr}}, "10 h 0 m"},
};

TEST(BriselAgainstTheModule, EachDialogShowsTheModuleAndItTakesAChange) {
    ModuleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start("KV2dlgs"));
    CBriselDlg& window = *rig.window;

    for (const auto& c : kCases) {
        ASSERT_TRUE(qx::rig::Click(window.button(c.button))) << static_cast<int>(c.button);
        QDialog* opened = window.dialog(c.button);
        ASSERT_NE(opened, nullptr);
        QDialog* dialog = opened;
        if (c.opener != 0) {
            ASSERT_TRUE(qx::rig::Click(platform::FindControl(opened, c.opener))) << c.opener;
            dialog = nullptr;
            for (auto* child : opened->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
                dialog = child->isVisible() ? child : dialog;
            }
            ASSERT_NE(dialog, nullptr) << c.opener;
        }
        const std::string name = platform::FromQString(dialog->windowTitle());
        const auto shows = [&](const char* text) { return Matches(Shown(dialog, c.shows), text); };
        auto* ticks = dynamic_cast<FeatureDialog*>(dialog);
        ASSERT_NE(ticks, nullptr) << name;
        // The dialog's one refresh after what asked the module, once its
        // answer is in.
        const auto refreshWhenAnswered = [&](bool after) {
            ticks->TimerTickNow();  // the poll or the countdown of what asked
            EXPECT_TRUE(WaitFor([&] { return c.answered(window.logic().state, after); }, 15s))
                << name << ": the module's answer did not arrive";
            for (int tick = 0; tick < 10 && !shows(after ? c.after : c.before); ++tick) {
                ticks->TimerTickNow();
            }
        };
        if (c.answered) {
            ticks->pollTimer().stop();
            refreshWhenAnswered(false);
        }
        // Bounds on work that must end, wide enough for a loaded machine:
        // each wait ends as soon as the dialog shows what it waits for.
        EXPECT_TRUE(WaitFor([&] { return shows(c.before); }, 15s))
            << name << " shows \"" << Shown(dialog, c.shows) << "\", not \"" << c.before << '"';
        for (const Step& step : c.change) {
            // What the step needs: its control enabled (the module's values
            // current) and, for a press, the value it steps from still shown.
            QWidget* control = platform::FindControl(dialog, step.id);
            ASSERT_NE(control, nullptr) << name << ' ' << step.id;
            const bool first = &step == &c.change.front();
            EXPECT_TRUE(WaitFor(
                [&] {
                    return control->isEnabled() &&
                           (step.text != nullptr || !first || shows(c.before));
                },
                15s))
                << name << ": " << step.id << " not enabled, or it shows \""
                << Shown(dialog, c.shows) << '"';
            if (step.text != nullptr && step.text[0] == '@') {
                auto* list = platform::FindControlAs<QListWidget>(dialog, step.id);
                auto* item = list->item(std::atoi(step.text + 1));
                emit list->itemDoubleClicked(item);
            } else if (step.text != nullptr) {
                platform::FindControlAs<QLineEdit>(dialog, step.id)->setText(step.text);
            } else {
                platform::FindControlAs<QPushButton>(dialog, step.id)->click();
            }
        }
        if (c.answered) {
            refreshWhenAnswered(true);
        }
        EXPECT_TRUE(WaitFor([&] { return shows(c.after); }, 15s))
            << name << " shows \"" << Shown(dialog, c.shows) << "\", not \"" << c.after << '"';
        dialog->accept();
        opened->accept();
    }

    rig.Stop();
}

// The module reboots while a change is on its way: the window says it is not
// answering (title and log) and that the change was not confirmed, then that
// it is back; the module comes back locked.
TEST(BriselAgainstTheModule, SaysWhenTheModuleStopsAnsweringAndWhenItIsBack) {
    ModuleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start("KV2quiet"));
    CBriselDlg& window = *rig.window;
    const auto logged = [&](const char* line) {
        return !window.log()->findItems(line, Qt::MatchExactly).isEmpty();
    };
    const auto title = [&] { return platform::FromQString(window.windowTitle()); };
    ASSERT_TRUE(qx::rig::Click(window.button(MainButton::AnalogTanks)));
    QDialog* tanks = window.dialog(MainButton::AnalogTanks);
    ASSERT_NE(tanks, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Shown(tanks, 1165) == "30"; }, 5s));
    EXPECT_EQ(title(), "Quillmarsh KV-214 Tool v3.32");

    rig.module->Reboot(static_cast<unsigned>(Patient(6s).count()));
    platform::FindControlAs<QLineEdit>(tanks, 1165)->setText("40.9");
    platform::FindControlAs<QPushButton>(tanks, 1166)->click();
    EXPECT_TRUE(WaitFor([&] { return title().ends_with(" - KV-214 not answering"); }, 6s))
        << title();
    EXPECT_TRUE(WaitFor([&] {
        return logged("KV-214 not answering: its values are not shown until it answers again");
    }));
    EXPECT_TRUE(WaitFor([&] { return logged("Change not confirmed: the KV-214 did not answer"); }));
    // Nothing that sends on its values while they are not current; Done is.
    auto* set = platform::FindControlAs<QPushButton>(tanks, 1166);
    EXPECT_TRUE(WaitFor([&] { return !set->isEnabled(); }, Patient(2s)));
    EXPECT_TRUE(platform::FindControlAs<QPushButton>(tanks, 1)->isEnabled());

    EXPECT_TRUE(WaitFor([&] { return logged("KV-214 answering again"); }, 15s));
    EXPECT_TRUE(WaitFor([&] { return title() == "Quillmarsh KV-214 Tool v3.32"; })) << title();
    EXPECT_TRUE(WaitFor([&] { return set->isEnabled(); }, Patient(2s)));
    EXPECT_TRUE(rig.module->locked());
    tanks->accept();
    rig.Stop();
}

}  // namespace
}  // namespace qx::brisel::test
