// "Executive Settings": the information rows, every feature switch and the
// module-wide configuration, then the separator line.
#include "caldrin/core/settings_list.h"
#include "caldrin/kv2200/kv2200_info_rows.h"

namespace qx::caldrin {

using qx::toolkit::Datum;

// Builds Executive Settings. Each feature row is recorded in switches_ under its dictionary name,
// so later builders can fetch it with Switch and place it again as the parent of their own
// section.
void SettingsList::BuildExecutiveSettings() {
    Datum* exec = Heading("Executive Settings", nullptr);
    // info_ owns the info rows. Only their raw pointers join made_, and only the revision row is
    // placed here.
    info_ = BuildKV2200InfoRows(*s_.list, *s_.main, *s_.kv2200, s_.version);
    for (const auto& row : info_.owned) {
        made_.push_back(row.get());
    }
    Place(info_.revision, exec, {});
    // sw makes a Kv row with stage 2 unless told otherwise (0 leaves the dictionary's stage) and
    // records it by name. A repeated name would overwrite the earlier entry.
    auto sw = [&](const char* name, int stage = 2) {
        Datum* item = Kv(name, exec, {}, stage);
        switches_[name] = item;
        return item;
    };
    sw("ATS AC Amperage Monitoring", 0);
    sw("AutoFill");
    sw("Auto GenStart");
    sw("Battery SOC Predictor");
    Datum* bms = sw("Battery BMS Type");
    // These three rows show under the BMS type's link values 3 and 4.
    for (const char* name : {"REC Num Cell Count", "REC Num Temp Sensors", "REC Monitor"}) {
        Kv(name, bms, {3, 4});
    }
    sw("CAN1 Port Speed");
    sw("CAN1 Port Mode");
    sw("Charge Bridge");
    // The key stays the dictionary name even where the title changes, so later code must ask for
    // Switch("Chassis Connection"), not "Chassis".
    sw("Chassis Connection")->SetTitle("Chassis", false);
    sw("Clock", 0);
    sw("Data Log Profile", 0);
    sw("Serial Log Profile", 0);
    sw("DC Disconnect");
    sw("DC Load Power Predictor");
    sw("DC Source Monitoring");
    sw("Floor Heat");
    sw("Generator Type")->SetTitle("Generator", false);
    sw("J1939 Bridge");
    sw("Leveling: Lippert Jacks", 0);
    sw("Load Shedding");
    sw("Number of Chargers", 0);
    sw("Number of Inverters", 0);
    // The resistive and voltage sensor rows are plain staged rows and are not recorded as
    // switches.
    for (int n = 1; n <= 4; ++n) {
        Kv(Numbered("Resistive Sensor %d", n), exec, {}, 2);
        Kv(Numbered("Resistive Sensor %d Instance", n), exec, {}, 2);
    }
    Datum* serial = sw("Serial 1 Configuration");
    // The solar controller row is recorded as a switch even though it hangs under the serial
    // configuration row rather than directly under the heading.
    switches_["Xantrex Solar Controller"] = Kv("Xantrex Solar Controller", serial, {}, 1);
    sw("Surge Guard", 0);
    for (const char* name : {"Tank Fresh", "Tank Black", "Tank Gray", "Tank LPG"}) {
        sw(name, 0);
    }
    sw("Tank Sensor Type");
    sw("USB Task", 0);
    sw("Vehicle Environment");
    sw("Virtual Charger", 0);
    sw("Virtual Inverter", 0);
    for (int n = 1; n <= 3; ++n) {
        Kv(Numbered("Voltage Sensor %d", n), exec, {}, 2);
        Kv(Numbered("Voltage Sensor %d Instance", n), exec, {}, 2);
    }
    sw("Water Pressure", 0);
    sw("Water Pump");
    sw("Xanbus");
    sw("Brenko Hazard Support");
    Datum* discover = sw("Discover Battery Manager");
    for (const char* name : {"Discover First Cutoff", "Discover Second Cutoff",
                             "Discover Final Cutoff", "Discover Time Under", "Discover Deadband"}) {
        Kv(name, discover, {}, 1);
    }
    // A blank heading ends the section, and the dash line at top level separates it from the
    // sections that follow.
    Heading("        ", exec);
    Heading("------------------------------", nullptr);
}

}  // namespace qx::caldrin
