// "Outputs": each output's owner with the rows its function uses.
#include "caldrin/core/settings_list.h"

namespace qx::caldrin {

using qx::toolkit::Datum;

void SettingsList::BuildOutputs() {
    Datum* outputs = Heading("Outputs", nullptr);
    // The thermostat link set is the union of the heat {4, 43} and cool {44, 45, 46} sets, so
    // thermostat rows apply wherever either does.
    const Links thermostat = {4, 43, 44, 45, 46};
    const Links heat = {4, 43};
    const Links cool = {44, 45, 46};
    for (int n = 1; n <= 8; ++n) {
        const std::string owner_name = Numbered("Output Owner %02d", n);
        // The owner row is made twice from the same name, both times at stage 1: once as the group
        // under "Outputs" and again as the group's first child.
        Datum* owner = Kv(owner_name, outputs, {}, 1);
        Kv(owner_name, owner, {}, 1);
        Kv(Numbered("Output %02d Status", n), owner);
        // Its value buffer is read by the `follow` rows below, so this row must be made before
        // them.
        Datum* instance = Kv(Numbered("Output %02d Instance", n), owner, {}, 2);
        const std::pair<const char*, Links> conditional[] = {
            {"Output %02d Automation Flags", {38}},
            {"Output %02d Ambient Temperature Instance", thermostat},
            {"Output %02d Configuration", {39}},
            {"Output %02d Command Timeout", {38}},
            {"Output %02d Deadband", thermostat},
            {"Output %02d Max Run Time", {38}},
            {"Output %02d Awning Extend Time", {10}},
            {"Output %02d Awning Safety Lock", {10}},
            {"Output %02d Reversal Dead Time", {10}},
            {"Output %02d Awning Retract Time", {11}},
            {"Output %02d Bay Door Instance", {46}},
            {"Output %02d Bay Door Instance 2", {46}}};
        for (const auto& [format, links] : conditional) {
            Kv(Numbered(format, n), owner, links);
        }
        // These follow whatever instance the module reports for the output.
        auto follow = [&](const std::string& name, const Links& links) {
            // The instance pattern holds a pointer into the instance row's value buffer rather
            // than a fixed byte.
            KvAt(name, {instance->GetValueBuffer().data()}, owner, links);
        };
        follow(Numbered("Output %02d Fan Opmode", n), {53});
        for (const char* format : {"Output %02d Ext Sensor Inst", "Output %02d Level 1 Cool point",
                                   "Output %02d Level 1 PWM", "Output %02d Level 2 Cool point",
                                   "Output %02d Level 2 PWM", "Output %02d Level 3 Cool point",
                                   "Output %02d Level 3 PWM", "Output %02d Level 4 Cool point",
                                   "Output %02d Level 4 PWM"}) {
            Kv(Numbered(format, n), owner, {53});
        }
        follow(Numbered("Output %02d Fan Speed", n), {53});
        // These thermostat rows carry no output number in their names. The same dictionary entry
        // therefore appears under all eight owners, each tied to its own output's instance buffer.
        follow("Thermostat Op Mode", thermostat);
        follow("Thermostat Heat Set Point", heat);
        follow("Thermostat Cool Set Point", cool);
        follow("Heat Level", heat);
        follow("Cool Level", cool);
    }
    Again(hardcoded_io_, outputs, {1});
    // The three headings are one note split across three rows, and their order here is their order
    // in the list.
    Heading("Hardcoded IO forces Output 05", outputs);
    Heading("to Generator Start and Output 06", outputs);
    Heading("to Generator Stop", outputs);
}

}  // namespace qx::caldrin
