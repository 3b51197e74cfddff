// Each feature dialog against the simulated KV214, on the real hub: what
// the module reports shows in the dialog, and one change the dialog sends
// is taken by the module and shows in turn.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "brisel/app/tests/module_rig.h"
#include "hub/ui/dialog_units.h"
#include "hub/ui/qt_text.h"

namespace brisel::test {
namespace {

using namespace std::chrono_literals;
using qx::rig::Patient;
using qx::rig::WaitFor;

struct Step {
    int id;            // a button to press, or the edit to type in
    const char* text;  // null: press
};

struct DialogCase {
    MainButton button;
    int shows;  // an edit, or a check box ("[x]" / "[ ]")
    const char* before;
    std::vector<Step> change;
    const char* after;
};

std::string Shown(QWidget* dialog, int id) {
    if (auto* box = FindControlAs<QCheckBox>(dialog, id)) {
        return box->isChecked() ? "[x]" : "[ ]";
    }
    auto* edit = FindControlAs<QLineEdit>(dialog, id);
    return edit != nullptr ? FromQString(edit->text().trimmed()) : "<no control>";
}

const DialogCase kCases[] = {
    {MainButton::Features, 1021, "Off", {{1022, nullptr}}, "On"},
    {MainButton::Clock, 1595, "5.0 sec", {{1596, nullptr}}, "5.1 sec"},
    {MainButton::Vin,
     1436,
     "1QMKV214SIM000001",
     {{1437, "1FTKV214SXM000777"}, {1438, nullptr}},
     "1FTKV214SXM000777"},
    {MainButton::AnalogTanks, 1165, "30", {{1165, "40.9"}, {1166, nullptr}}, "41"},
    {MainButton::LpgTank, 1153, "20", {{1518, "25"}, {1154, nullptr}}, "25"},
    {MainButton::LpgTank, 1158, "172", {}, "172"},
    {MainButton::TqbTanks, 1440, "Rev C", {{1443, nullptr}}, "Rev D"},
    {MainButton::TqbTanks, 1439, "100", {{1442, nullptr}}, "20"},
    {MainButton::WaterHeater, 1509, "Gas", {{1514, nullptr}}, "Electric"},
    {MainButton::Awning, 1579, "Stopped", {{1576, nullptr}}, "Extending"},
    {MainButton::SlideRooms, 1536, "Stopped", {{1530, nullptr}}, "Extending"},
    {MainButton::SlideRooms, 1526, "Hydraulic", {{1528, nullptr}}, "Electric"},
    {MainButton::EntryDoorLock, 1615, "Locked", {}, "Locked"},
    {MainButton::TempSensors, 1177, "68.0 F", {}, "68.0 F"},
    {MainButton::TempSensors, 1236, "Auto", {{1238, nullptr}}, "Off"},
    {MainButton::DcSource, 1113, "90 %", {{1114, nullptr}}, "92 %"},
    {MainButton::DcDisconnect, 1599, "[x]", {{1044, nullptr}}, "[ ]"},
    {MainButton::ChargeBridge, 1486, "15.00", {{1487, nullptr}}, "15.05"},
    {MainButton::PumpFill, 1587, "90 %", {{1588, nullptr}}, "91 %"},
    {MainButton::GenStart, 1326, "[ ]", {{1325, nullptr}}, "[x]"},
    {MainButton::GenStart, 1029, "120 Min", {{1030, nullptr}}, "130 Min"},
    {MainButton::GenStart, 1617, "480 Min", {{1618, nullptr}}, "490 Min"},
    {MainButton::GenStart, 1383, "30", {{1384, nullptr}}, "31"},
    {MainButton::Generator, 1026, "1234 h 5 m", {{1033, "10"}, {1032, nullptr}}, "10 h 0 m"},
};

TEST(BriselAgainstTheModule, EachDialogShowsTheModuleAndItTakesAChange) {
    ModuleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start("KV2dlgs"));
    CBriselDlg& window = *rig.window;

    for (const auto& c : kCases) {
        window.button(c.button)->click();
        QDialog* dialog = window.dialog(c.button);
        ASSERT_NE(dialog, nullptr);
        const std::string name = FromQString(dialog->windowTitle());
        EXPECT_TRUE(WaitFor([&] { return Shown(dialog, c.shows) == c.before; }, Patient(5s)))
            << name << " shows \"" << Shown(dialog, c.shows) << "\", not \"" << c.before << '"';
        for (const Step& step : c.change) {
            if (step.text != nullptr) {
                FindControlAs<QLineEdit>(dialog, step.id)->setText(step.text);
            } else {
                FindControlAs<QPushButton>(dialog, step.id)->click();
            }
        }
        EXPECT_TRUE(WaitFor([&] { return Shown(dialog, c.shows) == c.after; }, Patient(5s)))
            << name << " shows \"" << Shown(dialog, c.shows) << "\", not \"" << c.after << '"';
        dialog->accept();
    }

    rig.Stop();
}

}  // namespace
}  // namespace brisel::test
