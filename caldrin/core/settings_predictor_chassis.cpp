// "Battery SOC Predictor", "Charge Bridge", "Chassis Connection" and the
// chassis predictors.
#include "caldrin/core/settings_list.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {
constexpr std::uint32_t kTargetCommand17D = 0x17D00;
}

void SettingsList::BuildPredictorBridgeChassis() {
    Datum* soc = Place(Switch("Battery SOC Predictor"), nullptr, {});
    Kv("Discharge Error", soc, {1});
    Kv("Default Segment Current", soc, {1});
    ++counts_.headings;
    // Made through Keep rather than Heading, with the heading count raised by hand just above. It
    // is placed only after the reset command, so in list order the command comes first.
    Datum* view = Keep(std::make_unique<DatumHeading>("View Daily Segment Currents"));
    // Bytes given as -1 go out as 0xFF, so this frame is 0x85 followed by five open bytes.
    Command("Reset Segment Currents", kTargetCommand17D, {0x85, -1, -1, -1, -1, -1}, soc, {1});
    Place(view, soc, {1});
    // There are 96 quarter-hour segments: i = 5 gives "Segment 5  01:15" and i = 95 gives "Segment
    // 95  23:45".
    for (int i = 0; i < 96; ++i) {
        Kv(Numbered("Segment %d  %02d:%02d", i, i / 4, (i % 4) * 15), view);
    }
    Command("Erase Data Log", kTargetCommand17D, {0x81, 0x02}, soc, {1});

    Datum* bridge = Place(Switch("Charge Bridge"), nullptr, {});
    // Both direction headings are made before the type and status rows, so they come first in the
    // list. Their rows are added below with no links.
    Datum* to_chassis = Heading("House --> Chassis", bridge, {1});
    Datum* to_house = Heading("Chassis --> House", bridge, {1});
    Kv("Charge Bridge Type", bridge, {1});
    Kv("Solenoid Status", bridge, {1});
    for (const char* name : {"Min Charge Voltage", "Max Charge Voltage", "Min Chassis Voltage",
                             "Ignore Charger Status", "Min House SOC", "ChrgBridge Run Time"}) {
        Kv(name, to_chassis);
    }
    for (const char* name : {"Min Engine RPM", "Min Chass Volt @ Start", "Chassis Cutoff Voltage",
                             "House SOC Trigger"}) {
        Kv(name, to_house);
    }

    Datum* chassis = Place(Switch("Chassis Connection"), nullptr, {});
    // The three links, 1 to 3, apply to the chassis status rows and force commands. The three
    // settings at the end take link {1} only.
    const Links linked = {1, 2, 3};
    Rvc("cmPark Brake", {}, chassis, linked)->SetTitle("Park Brake Status", false);
    Command("Force Brake On", kTargetProprietary, {0x0B, 0x01, 0xF1}, chassis, linked);
    Command("Force Brake Off", kTargetProprietary, {0x0B, 0x01, 0xF0}, chassis, linked);
    Rvc("cmIgnition Switch", {}, chassis, linked)->SetTitle("Ignition Status", false);
    Command("Force Ignition On", kTargetProprietary, {0x0B, 0x01, 0x1F}, chassis, linked);
    Command("Force Ignition Off", kTargetProprietary, {0x0B, 0x01, 0x0F}, chassis, linked);
    Rvc("dcDC Voltage", {Fixed(2)}, chassis, linked)->SetTitle("Chassis Battery Voltage", false);
    for (const char* name : {"Use Igntion For OBD", "Park Brake Timeout", "OBD Protocol"}) {
        Kv(name, chassis, {1});
    }

    // Uses the same dictionary name as the "DC Load Power Predictor" switch, made here through Kv
    // as a top-level row, then retitled and with its clone plan cleared.
    Datum* predictors = Kv("DC Load Power Predictor", nullptr);
    predictors->SetTitle("Chassis Predictors", false);
    predictors->SetClonePlan(nullptr);
    Heading("--------Fuel Predictor--------", predictors, {1});
    for (const char* name : {"Tank Size", "Generator Capacity", "Generator No Load Consumption",
                             "Generator Half Load Consumption", "Generator Full Load Consumption",
                             "Fuel Time Remaining"}) {
        Kv(name, predictors, {1});
    }
}

}  // namespace qx::caldrin
