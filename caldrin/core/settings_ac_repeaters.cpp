// "AC Monitor", the dimmer repeaters and the two air compressors.
#include "caldrin/core/settings_list.h"

namespace qx::caldrin {

using qx::toolkit::Datum;

// Builds three top-level sections: the AC monitor rows, the dimmer group and slave repeaters with
// their polling requests, and one section per air compressor with its settings and service
// commands.
void SettingsList::BuildAcMonitorRepeatersCompressors() {
    Datum* ac = Heading("AC Monitor", nullptr);
    for (const char* name : {"ATS Status Report", "Force Charger On", "AC Detect Method"}) {
        Kv(name, ac);
    }

    Datum* group = Heading("Dimmer Group Repeater", nullptr);
    for (int n = 1; n <= 4; ++n) {
        // Each repeater row gets stage 1, and its two children are linked with 255, which is the
        // same key Place uses when the link list is empty.
        Datum* repeater = Kv(Numbered("Dim Grp Repeater %d", n), group, {}, 1);
        Kv(Numbered("Dim Grp Repeater %d Group", n), repeater, {255});
        Kv(Numbered("Dim Grp Repeater %d Instance", n), repeater, {255});
    }
    // The group repeater requests (kind 0) are scheduled as soon as their rows exist, and the
    // slave ones (kind 1) after theirs. With no scheduler, ScheduleRequest drops them.
    for (const PollRequest& r : RepeaterRequests(0)) {
        ScheduleRequest(r);
    }
    Datum* slave = Heading("Dimmer Slave Repeater", nullptr);
    for (int n = 1; n <= 4; ++n) {
        Datum* repeater = Kv(Numbered("Dim Slave Repeater %d", n), slave, {}, 1);
        Kv(Numbered("Dim Repeater %d Master Inst", n), repeater, {255});
        Kv(Numbered("Dim Repeater %d Slave Inst", n), repeater, {255});
    }
    for (const PollRequest& r : RepeaterRequests(1)) {
        ScheduleRequest(r);
    }

    for (int compressor = 1; compressor <= 2; ++compressor) {
        // The prefix for the dictionary names, so the first compressor looks up "Compressor
        // Status" and the second "Compressor 2 Status".
        const std::string word = compressor == 1 ? "Compressor " : "Compressor 2 ";
        Datum* heading = Heading(compressor == 1 ? "Air Compressor" : "Air Compressor 2", nullptr);
        // The operating mode is the only compressor row given a null clone plan.
        Kv(word + "Operating Mode", heading)->SetClonePlan(nullptr);
        for (const char* name :
             {"Status", "Air Pressure", "Run Time", "Start Pressure", "Stop Pressure",
              "Service Interval", "Service Ack Count", "Next Service Time", "Min Batt SoC"}) {
            Kv(word + name, heading);
        }
        // Only the second compressor has this row, and it sits before the heat cut-off rows.
        if (compressor == 2) {
            Kv(word + "Shed Revovery Time", heading);
        }
        Kv(word + "Heat Cut Off Temp", heading);
        Kv(word + "Heat Cut Off Temp Inst", heading);
        // A blank heading separates the settings from the four command rows.
        Heading("        ", heading);
        const struct {
            const char* name;
            int bits;
        } commands[] = {{"Service Acknowledged", 0xFD},
                        {"Request Service", 0xF7},
                        {"Reset Service Data", 0xDF},
                        {"Reset Ack Count", 0x7F}};
        // Each command is a proprietary frame to the target: 0x20, 0x04, the compressor number,
        // then a byte with one bit cleared (0xFD bit 1, 0xF7 bit 3, 0xDF bit 5, 0x7F bit 7). For
        // example, Request Service on compressor 2 sends 20 04 02 F7.
        for (const auto& c : commands) {
            Command(c.name, kTargetProprietary, {0x20, 0x04, compressor, c.bits}, heading);
        }
    }
}

}  // namespace qx::caldrin
