// "DC Load Power Predictor", "DC Source Monitoring" and "Floor Heat".
#include "caldrin/core/settings_list.h"
#include "toolkit/model/setter.h"

using namespace qx::toolkit;

namespace qx::caldrin {

void SettingsList::BuildLoadSourceFloorHeat() {
    // Placed top-level first so the rows below have a parent in the list.
    Datum* loads = Place(Switch("DC Load Power Predictor"), nullptr, {});
    Heading("------DC Load MGR Config------", loads, {1});
    for (const char* name :
         {"All Loads Manager Instance", "Inverter Manager Instance", "DC Dimmer Manager Instance",
          "Furnace Manager Instance", "Background Manager Instance"}) {
        // The five manager-instance rows are the only ones in this section made with stage 1.
        Kv(name, loads, {1}, 1);
    }
    Kv("Inverter Desired Amperage", loads, {1});
    Kv("Background Loads Desired Amperage", loads, {1});
    Heading("----Furnace Device Config-----", loads, {1});
    for (const char* name :
         {"Target Furnace Instance", "Desired Furnace Amperage", "Max Furnace Setpoint Spread"}) {
        Kv(name, loads, {1});
    }
    // Forty dimmer groups, numbered 01 to 40 by the %02d format. Each heading and both of its rows
    // carry link {1}.
    for (int n = 1; n <= 40; ++n) {
        Datum* dimmer = Heading(Numbered("DC Dimmer %02d", n), loads, {1});
        Kv(Numbered("DC Dimmer %02d Instance", n), dimmer, {1});
        Kv(Numbered("DC Dimmer %02d Amperage", n), dimmer, {1});
    }

    Datum* source = Place(Switch("DC Source Monitoring"), nullptr, {});
    // Stays null until the loop reaches "DC Source Type". If that name left the list, the tracking
    // rows below would get a null parent and, by the row makers' rule, become top-level rows.
    Datum* type = nullptr;
    for (const char* name :
         {"DC Source Instance", "Broadcast Estimated SOC", "Broadcast Time To Empty",
          "Broadcast Time To Full", "DC Source Type", "Inverter Model", "Inverter Count",
          "Battery Pack Count", "Battery Priority", "Battery Temp Instance", "Battery Bank Size",
          "Active Consumption", "Baseline Consumption", "Battery Instance", "Send DC Source Status",
          "Send Battery Status"}) {
        const bool is_type = std::string(name) == "DC Source Type";
        // Only the type row is made with stage 2, and it also becomes the parent of the
        // charge/discharge tracking rows.
        Datum* item = Kv(name, source, {1}, is_type ? 2 : 0);
        if (is_type) {
            type = item;
        }
    }
    Heading("----Charge/Discharge Tracking-----", type, {1});
    for (const char* name :
         {"Def Absorption Voltage", "Def Pred Absorption Time", "Def Max Absorption Time",
          "Def Pred Bulk Time", "Usable Battery Capacity", "Avg Current Duration"}) {
        Kv(name, type, {1});
    }

    Datum* floor = Place(Switch("Floor Heat"), nullptr, {});
    for (int n = 1; n <= 4; ++n) {
        Datum* zone = Heading(Numbered("Floor Zone %d Settings", n), floor, {1});
        // The zone number, 1 to 4, is the instance byte for the six RV-C rows of that zone.
        const InstancePattern instance = {Fixed(static_cast<std::uint8_t>(n))};
        for (const char* name : {"fhFHeat OpMode", "fhFHeat OpSts", "fhElement Sts", "fhSched Sts",
                                 "fhFloor Temp", "fhSet Point"}) {
            Datum* item = Rvc(name, instance, zone, {1});
            const std::string fh = name;
            // Written through the zone command with the zone in byte 0.
            if (fh == "fhSched Sts") {
                // Own keeps the setter alive for the run. Plan is built per zone, so each zone's
                // two writable rows send through a plan of their own.
                item->SetSetter(Own<SetFlag>(1, 4, Plan(0x1FEFB, {n})));
            } else if (fh == "fhSet Point") {
                item->SetSetter(Own<SetWord>(2, Plan(0x1FEFB, {n})));
            }
        }
    }
    // The schedule and sensor-instance rows are shared by all zones and hang directly under the
    // Floor Heat switch.
    for (const char* name : {"FHeat Sched 1 Begin", "FHeat Sched 2 Begin", "FHeat Sched 1 SetPt",
                             "FHeat Sched 2 SetPt", "FHeat Primary Dwell", "FHeat Sched 3 Begin",
                             "FHeat Sched 4 Begin", "FHeat Sched 3 SetPt", "FHeat Sched 4 SetPt",
                             "Temperature Sensor 1 Instance", "Temperature Sensor 2 Instance",
                             "Temperature Sensor 3 Instance", "Temperature Sensor 4 Instance"}) {
        Kv(name, floor, {1});
    }
}

}  // namespace qx::caldrin
