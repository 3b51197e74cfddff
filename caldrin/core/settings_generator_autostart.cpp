// The generator auto-start criteria under "Auto GenStart": one group per
// criterion with its armed flag, then the general settings.
#include "caldrin/core/settings_list.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/values/shared_value_makers.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::caldrin {
namespace {

// The status frame is read by each armed flag, and the command frame is the one the flag writes.
constexpr std::uint32_t kCriterionStatus = 0x1FEFE;
constexpr std::uint32_t kCriterionCommand = 0x1FEFD;

// One auto-start criterion. Its type byte is the third data byte of both criterion frames. Several
// criteria share a type (1 and 2, 7 and 8, 11 to 13), so the first byte, the criterion number,
// tells them apart.
struct Criterion {
    const char* heading;
    std::uint8_t type;
    const char* flag_title;
    const char* flag_description;  // null: none
};

// Indexed by criterion number - 1.
const Criterion kCriteria[13] = {
    {"AutoCharger - Voltage", 0x00, "Enabled [001]", "AGS Vdc Armed [001]"},
    {"AutoCharger #2 / Chassis", 0x00, "Enabled [002]", "AGS Vdc Armed [002]"},
    {"AutoTemp", 0x03, "Enabled [003]", nullptr},
    {"AC AutoBackup", 0x04, "Enabled [004]", "AGS ACBckup Armed [004]"},
    {"Voltage Topoff", 0xFA, "Enabled [005]", "AGS VTopoff Armed [005]"},
    {"Scheduled Exercise", 0xF9, "Enabled [006]", "AGS Scheduled Armed [006]"},
    {"Gen Switch Input", 0xF8, "Enabled [007]", "AGS GenSw Armed [007]"},
    {"Gen Demand Input", 0xF8, "Enabled [008]", "AGS GenDmnd Armed [008]"},
    {"AutoCharger - SoC", 0x01, "Enabled [009]", "AGS Soc Armed [009]"},
    {"SoC TopOff", 0xF7, "Enabled [010]", "AGS SoCTopoff Armed [010]"},
    {"Quiet Time (Primary)", 0x05, "AGS QT1 Armed [011]", nullptr},
    {"Quiet Time #2", 0x05, "AGS QT2 Armed [012]", nullptr},
    {"Quiet Time #3", 0x05, "AGS QT3 Armed [013]", nullptr},
};

// The groups' order in the list.
constexpr int kListOrder[13] = {1, 5, 9, 10, 2, 6, 3, 4, 7, 8, 11, 12, 13};

// One dictionary row of a group: kind 'T' is a time-under row (linked with
// 1, counted in 5 s steps); 'K' comes from the KV2200 dictionary; 'D' sets a
// description and 'S' a title.
struct GroupRow {
    const char* name;
    // Kind 0 is a plain main-dictionary row with no text of its own.
    char kind;
    // For 'D' this is the description; for every other kind it is the title. Null keeps the
    // dictionary's own text.
    const char* text;
};

// Returns group n's rows: the demand and type rows first, then the criterion's own rows. Criterion
// 8 and any n outside 1 to 13 fall to the default case and get only the leading rows.
std::vector<GroupRow> RowsOf(int n) {
    const std::vector<GroupRow> demand_and_type = {{"gcAGSCrit Dmnd", 0, nullptr},
                                                   {"gcAGSCrit Type", 0, nullptr}};
    // The second and third quiet-time groups (n 12 and 13) start with the type row alone, with no
    // demand row.
    std::vector<GroupRow> rows =
        n >= 12 ? std::vector<GroupRow>{{"gcAGSCrit Type", 0, nullptr}} : demand_and_type;
    auto add = [&](std::initializer_list<GroupRow> more) {
        rows.insert(rows.end(), more.begin(), more.end());
    };
    switch (n) {
        case 1:
            add({{"gcVdcAGS DC Inst", 'S', "gcVdcAGS DC Inst [001]"},
                 {"gcVdcAGS Trigger", 'S', "gcVdcAGS Trigger [001]"},
                 {"gcVdcAGS TimeUnder", 'T', "gcVdcAGS TimeUnder [001]"},
                 {"gcVdcAGS Timer", 0, nullptr}});
            break;
        case 2:
            add({{"gcVdcAGS DC Inst", 'S', "gcVdcAGS DC Inst [002]"},
                 {"gcVdcAGS Trigger", 'S', "gcVdcAGS Trigger [002]"},
                 {"gcVdcAGS TimeUnder", 'T', "gcVdcAGS TimeUnder [002]"},
                 {"gcVdcAGS Timer", 0, nullptr}});
            break;
        case 3:
            add({{"gcTmpAGS Temp Inst", 0, nullptr},
                 {"gcTmpAGS Trigger", 0, nullptr},
                 {"gcTmpAGS TimeUnder", 'T', nullptr},
                 {"gcTmpAGS Deadband", 'K', nullptr},
                 {"gcTmpAGS Timer", 0, nullptr}});
            break;
        case 4:
            add({{"gcVacAGS ATS Inst", 0, nullptr},
                 {"gcVacAGS Trigger", 0, nullptr},
                 {"gcVacAGS TimeUnder", 'T', nullptr},
                 {"gcVacAGS Timer", 0, nullptr}});
            break;
        case 5:
            add({{"gcTopOff DC Inst", 0, nullptr},
                 {"gcTopOff Trigger", 0, nullptr},
                 {"gcTopOff RunTime", 0, nullptr}});
            break;
        case 6:
            add({{"gcExercise Sun", 0, nullptr},
                 {"gcExercise Mon", 0, nullptr},
                 {"gcExercise Tue", 0, nullptr},
                 {"gcExercise Wed", 0, nullptr},
                 {"gcExercise Thu", 0, nullptr},
                 {"gcExercise Fri", 0, nullptr},
                 {"gcExercise Sat", 0, nullptr},
                 {"gcExercs Start", 0, nullptr},
                 {"gcExercs RunTime", 0, nullptr}});
            break;
        case 7:
            add({{"gcExInAGS Delay", 0, nullptr}});
            break;
        case 9:
            add({{"gcSoCAGS DC Inst", 0, nullptr},
                 {"gcSoCAGS Start Soc", 0, nullptr},
                 {"gcSoCAGS End SoC", 0, nullptr},
                 {"gcSocAGS TimeUnder", 'T', nullptr},
                 {"gcSoCAGS Timer", 0, nullptr}});
            break;
        case 10:
            add({{"gcSoC TO DC Inst", 0, nullptr},
                 {"gcSoC TO Trigger", 0, nullptr},
                 {"gcSoC TO RunTime", 0, nullptr}});
            break;
        case 11:
            // All three quiet-time groups look up the same gcQT rows. The first sets descriptions
            // and the other two set titles, each naming its own number.
            add({{"gcQT Begin", 'D', "gcQT1 Begin"}, {"gcQT End", 'D', "gcQT1 End"}});
            break;
        case 12:
            add({{"gcQT Begin", 'S', "gcQT2 Begin"}, {"gcQT End", 'S', "gcQT2 End"}});
            break;
        case 13:
            add({{"gcQT Begin", 'S', "gcQT3 Begin"}, {"gcQT End", 'S', "gcQT3 End"}});
            break;
        default:
            break;
    }
    return rows;
}

}  // namespace

// Makes one heading per criterion under the Auto GenStart switch, then fills each group with its
// armed flag and rows in criterion-number order, then adds the general settings.
void SettingsList::BuildGeneratorAutoStart() {
    Datum* ags = Switch("Auto GenStart");
    // groups is indexed by criterion number, so slot 0 stays empty. The headings are created in
    // kListOrder (1, 5, 9, 10, 2, ...), while the loop below fills them by number, 1 to 13.
    Datum* groups[14] = {};
    for (int n : kListOrder) {
        groups[n] = Heading(kCriteria[n - 1].heading, ags, {1});
    }
    const SharedValueMakers& vm = *Globals().value_makers;
    for (int n = 1; n <= 13; ++n) {
        const Criterion& c = kCriteria[n - 1];
        const auto number = static_cast<std::uint8_t>(n);
        Datum* group = groups[n];
        // The group's first child repeats the heading text.
        Heading(c.heading, group);

        // The armed flag: byte 1 bits 2-3 of the criterion frames of n and
        // this type, written with bits 0-1 clear.
        auto* spec = Own<SpecByPlan>(s_.target, Plan(kCriterionStatus, {number, -1, c.type}));
        auto* set = Own<SetFlag>(1, 2, Plan(kCriterionCommand, {number, 0xFC, c.type}));
        auto flag = std::make_unique<DatumFlag>(c.flag_title, 1, 2, spec, set, vm.VmFlagEnabled);
        flag->SetTitle(c.flag_title, true);
        if (c.flag_description != nullptr) {
            flag->SetDescription(c.flag_description);
        }
        // Flag rows bypass Registered, so they are counted apart here and registered with the
        // parser by hand. Without that registration, received status frames would not reach them.
        ++counts_.criterion_flags;
        Datum* flag_row = Keep(std::move(flag));
        s_.parser->AddReceiver(flag_row);
        Place(flag_row, group, {});

        for (const GroupRow& row : RowsOf(n)) {
            // Every row of the group matches only instance n.
            const InstancePattern instance = {Fixed(number)};
            // 'K' rows are looked up in the kv2200 dictionary with the same instance pattern.
            // Every other kind comes from the main dictionary.
            Datum* item = row.kind == 'K' ? KvAt(row.name, instance, group)
                                          : Rvc(row.name, instance, group,
                                                row.kind == 'T' ? Links{1} : Links{});
            if (row.kind == 'T') {
                item->SetValueMaker(vm.VmSec5Byte);
            }
            if (row.text != nullptr) {
                if (row.kind == 'D') {
                    item->SetDescription(row.text);
                } else {
                    // These entries match by plan and carry no instance text.
                    item->SetTitle(row.text, true);
                }
            }
        }
    }

    Datum* more = Heading("More AGS Settings", ags, {1});
    // Resetting the defaults sends proprietary bytes 08 04 to the target.
    Command("Reset AGS Defaults", kTargetProprietary, {0x08, 0x04}, more);
    for (const char* name : {"AGS Max Run Time", "AGS Stop Criterion", "Disable on Movement",
                             "Disable on Ignition", "AGS Plus Time"}) {
        Kv(name, more);
    }
    // The minimum cycle time is the one main-dictionary row among these kv2200 rows.
    Rvc("gdMin Cycle Time", {}, more);
    Kv("AGS Max Run Time Limit", more);
    Kv("AGS Fuel Cutoff", more);
}

}  // namespace qx::caldrin
