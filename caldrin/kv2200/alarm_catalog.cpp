/*
 * Fills the KV2200 alarm catalogue from a fixed table of 29 alarms, each a text with its group and
 * code bytes. The table's order becomes the catalogue's numbering. The expansion's alarm rows and
 * their special cases by index depend on that numbering.
 */
#include "caldrin/kv2200/alarm_catalog.h"

namespace qx::caldrin::kv2200 {

void FillAlarmCatalog(AlarmCatalog& catalog) {
    struct Alarm {
        const char* text;
        int group;
        int code;
    };
    // Rows are in catalogue order; Expander::Alarms singles out indices 21 and 28 by position.
    static constexpr Alarm kAlarms[] = {
        {"Fresh Water Level Low", 0x48, 0xFA},
        {"Black Water Level High", 0x48, 0xF9},
        {"Gray Water Level High", 0x48, 0xF8},
        {"LPG Level Low", 0x48, 0xF7},
        {"Fresh #2 Water Level Low", 0x48, 0xF6},
        {"Black #2 Water Level High", 0x48, 0xF5},
        {"Gray #2 Water Level High", 0x48, 0xF4},
        {"Holding Tank Temp Freezing", 0x58, 0xFA},
        {"Storage Bay Temp Freezing", 0x58, 0xF9},
        {"Holding Tank Temp Low", 0x58, 0xF8},
        {"Storage Bay Temp Low", 0x58, 0xF7},
        {"Interior Temp Low", 0x58, 0xF6},
        {"Interior Temp High", 0x58, 0xF5},
        {"House Battery Voltage Low", 0x45, 0xFA},
        {"House Battery Voltage Very Low", 0x45, 0xF9},
        {"House Battery SOC % Low", 0x45, 0xF8},
        {"House Battery SOC % Very Low", 0x45, 0xF7},
        {"House Batt Volts High", 0x45, 0xF6},
        {"Chassis Battery Voltage Low", 0x47, 0xFA},
        {"Chassis Battery Voltage Very Low", 0x47, 0xF9},
        {"Chassis Battery Voltage High", 0x47, 0xF8},
        {"Shoreline Connected", 0x4F, 0xFA},
        {"Fuel Level Low", 0xFC, 0xFA},
        {"Fridge Temp High", 0x58, 0xF4},
        {"Freezer Temp High", 0x58, 0xF3},
        {"OBDII Port Disconnected", 0xFC, 0xF9},
        {"Chassis Error Codes", 0xFC, 0xF8},
        {"Battery Disconnected", 0x4A, 0x7C},
        {"Power On Out Of Storage", 0xFC, 0xF7},
    };
    for (const Alarm& alarm : kAlarms) {
        // AlarmDefinition takes the code before the group, the reverse of the field order here.
        catalog.Append(AlarmDefinition(alarm.code, alarm.group, alarm.text));
    }
}

}  // namespace qx::caldrin::kv2200
