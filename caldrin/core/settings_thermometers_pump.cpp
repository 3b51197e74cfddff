// "Thermometers", "Vehicle Environment" and "Water Pump".
#include "caldrin/core/settings_list.h"

namespace qx::caldrin {

using qx::toolkit::Datum;

void SettingsList::BuildThermometersEnvironmentPump() {
    Datum* thermometers = Heading("Thermometers", nullptr);
    // Each thermometer's rows take links 1 to 4 under their type row.
    const Links connected = {1, 2, 3, 4};
    for (int n = 1; n <= 4; ++n) {
        // One type row per thermometer at stage 2, parent of its instance, calibration,
        // temperature and reset rows.
        Datum* type = Kv(Numbered("Thermometer %d", n), thermometers, {}, 2);
        Datum* instance = Kv(Numbered("Thermometer %d Instance", n), type, connected);
        Kv(Numbered("Calibrate Thermometer %d Temp", n), type, connected)->SetClonePlan(nullptr);
        // The temperature row follows the instance row's value buffer. It is made after that row
        // and reads its instance from there rather than from a fixed byte.
        KvAt(Numbered("Thermometer %d Temperature", n), {instance->GetValueBuffer().data()}, type,
             connected);
        // Byte 2 is zero-based: thermometer 1 sends 0x00 and thermometer 4 sends 0x03.
        Command("Reset Calibration", kTargetProprietary, {0x11, 0x05, n - 1, 0xFF, 0xFE}, type,
                connected);
    }

    Datum* environment = Place(Switch("Vehicle Environment"), nullptr, {});
    for (const char* ve :
         {"veVentilated Space", "veHeated Space", "veShore Power Avlbl", "veOpen Space",
          "veWater Hookup", "veSewer Hookup", "veInternet Available", "veTrailer Is Hitched",
          "veTrailer In Tow", "veVehicle Stabilized"}) {
        // The ten environment rows use an empty instance pattern and link {1}.
        Rvc(ve, {}, environment, {1});
    }

    Datum* pump = Place(Switch("Water Pump"), nullptr, {});
    for (const char* name : {"Pump Input Type", "Pump Output Type", "Pump Bypass Detection",
                             "Pump Implementation", "Load/Dimmer Instance"}) {
        Kv(name, pump, {1});
    }
    // Only the status row of this section has its clone plan cleared.
    Rvc("wpPump Op Status", {}, pump, {1})->SetClonePlan(nullptr);
    // Both pump commands use DGN 0x1FFB2 and differ only in their single data byte: 0xFD for on
    // and 0xFC for off.
    Command("Turn On Pump", 0x1FFB2, {0xFD}, pump, {1});
    Command("Turn Off Pump", 0x1FFB2, {0xFC}, pump, {1});
}

void SettingsList::BuildSolarController() {
    // The row returned by Switch is used directly as the parent for every row of this section.
    Datum* solar = Switch("Xantrex Solar Controller");
    // The instance row is kept so the four status rows below can follow its value buffer.
    Datum* instance = Kv("Solar Controller Instance", solar, {1});
    Kv("Solar Controller ID", solar, {1});
    for (const char* name : {"Solar Controller Set Status", "Solar Controller Status",
                             "Solar Array Measured Voltage", "Solar Array Measured Current"}) {
        KvAt(name, {instance->GetValueBuffer().data()}, solar, {1});
    }
    for (const char* name : {"Solar Controller Charging Device", "Output Control Mode",
                             "Manual Control Load", "Default Control Load", "Enable Load Test Mode",
                             "Force Load Test Mode", "Restore System Defaults"}) {
        Kv(name, solar, {1});
    }
    Command("Clear Generating Elec. Statistics", kTargetProprietary, {0x1A, 0x04, 0xFF, 0x7F},
            solar, {1});
    // These 35 rows all take link {1} under the switch.
    for (const char* name : {"Clock Seconds",
                             "Clock Minutes",
                             "Clock Hour",
                             "Clock Day",
                             "Clock Month",
                             "Clock Year",
                             "PV Input Voltage",
                             "Load Voltage",
                             "Load Power(Watt)",
                             "Load Current(A)",
                             "Charging Running Status",
                             "Charging Fault",
                             "Charging Status",
                             "PV input Is Short Circuit",
                             "Disequilibrium In Three Circuit",
                             "Load MOSFET Is Short Circuit",
                             "Load is Short Circuit",
                             "Load is Over Current",
                             "Input is Over Current",
                             "Anti-reverse MOSFET Short Circuit",
                             "Charging or Anti-reverse MOSFET is Open Circuit",
                             "Charging MOSFET is Short Circuit",
                             "Input Voltage Status",
                             "Discharging Running Status",
                             "Discharging Fault",
                             "Output Over Voltage",
                             "Boost Over Voltage",
                             "Short Circuit in High Voltage Size",
                             "Input Over Voltage",
                             "Output Voltage Abnormal",
                             "Unable To Stop Discharging",
                             "Unable To Discharge",
                             "Short Circuit",
                             "Output Power",
                             "Input Voltage"}) {
        Kv(name, solar, {1});
    }
    // The four battery rows are the only ones here made without links, and of them only the
    // battery type has its clone plan cleared.
    Kv("Solar Battery Type", solar)->SetClonePlan(nullptr);
    for (const char* name :
         {"Solar Battery Voltage", "Solar Battery Current", "Solar Battery Temp"}) {
        Kv(name, solar);
    }
}

}  // namespace qx::caldrin
