// "Inverter/Charger Settings", "Keypad" and "J1939 Bridge".
#include "caldrin/core/settings_list.h"

namespace qx::caldrin {

using qx::toolkit::Datum;

// Builds three sections: the inverter/charger settings under the reused Xanbus and BMS type switch
// rows, sixty keypad actions, and the J1939 bridge addresses.
void SettingsList::BuildInverterKeypadBridge() {
    Datum* settings = Heading("Inverter/Charger Settings", nullptr);
    Datum* xanbus = Switch("Xanbus");
    // Again places the existing Xanbus switch under the new heading without keeping or counting it
    // a second time.
    Again(xanbus, settings);
    for (int n = 1; n <= 2; ++n) {
        const struct {
            const char* format;
            std::vector<int> tail;
        } commands[] = {{"Reboot Inverter %d", {0xFD}},
                        {"Inverter %d Restore Factory Defaults", {0xF7}},
                        {"Inverter %d Clear Faults", {0xDF}},
                        {"Inverter %d Restore OEM Defaults", {0x7F}},
                        {"Inverter %d Clear Warnings", {0xFF, 0xFF, 0xFD}}};
        for (const auto& c : commands) {
            // Each inverter command is 19 04 n followed by its tail. For example, Clear Warnings
            // on inverter 2 sends 19 04 02 FF FF FD.
            std::vector<int> data = {0x19, 0x04, n};
            data.insert(data.end(), c.tail.begin(), c.tail.end());
            Command(Numbered(c.format, n), kTargetProprietary, data, xanbus, {1});
        }
        for (const char* format : {"Inverter %d Device Number", "Inverter %d Operating Mode",
                                   "Inverter %d AC Input Association"}) {
            Kv(Numbered(format, n), xanbus, {1});
        }
    }
    Again(Switch("Battery BMS Type"), settings);
    for (const char* name :
         {"Virtual Charger", "Virtual Inverter", "Number of Chargers", "Number of Inverters"}) {
        Kv(name, settings, {}, 2);
    }
    for (const char* name :
         {"Battery Topoff Enabled", "Auto Battery Topoff", "Topoff Float Time", "Charger Paused"}) {
        Kv(name, settings);
    }

    Datum* keypad = Heading("Keypad", nullptr);
    // Each action's event, ID and parameter rows are added under all twelve link values, so with
    // sixty actions that is 2160 child entries.
    const Links any_input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int n = 1; n <= 60; ++n) {
        Datum* input = Kv(Numbered("Action %02d Input", n), keypad, {}, 2);
        for (const char* format :
             {"Action %02d Event", "Action %02d ID", "Action %02d Parameter"}) {
            Kv(Numbered(format, n), input, any_input);
        }
    }

    Datum* bridge = Place(Switch("J1939 Bridge"), nullptr, {});
    // k runs from 0 to 11, so the names read 1 to 12.
    for (int k = 0; k < 12; ++k) {
        Kv(Numbered("Address to Bridge %d", k + 1), bridge, {1});
    }
    Command("Clear All Addresses", kTargetProprietary, {0x25, 0x07, 0xFF, 0xFF, 0xFD}, bridge, {1});
}

}  // namespace qx::caldrin
