/*
 * Builds the settings tree. Build runs the section builders in a fixed order under the model lock,
 * and the helpers here make each row and place it at top level or under a parent. Every row made
 * is owned in owned_ and listed in made_. Dictionary rows come from the kv2200 dictionary (Kv,
 * KvAt) or the main one (Rvc) and are registered with the parser so that received frames reach
 * them. Command rows get a packet plan resolved against the target record.
 */
#include "caldrin/core/settings_list.h"

#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/model/setter.h"

using namespace qx::toolkit;

namespace qx::caldrin {

SettingsList::SettingsList(Sources sources) : s_(std::move(sources)) {}

SettingsList::~SettingsList() = default;

void SettingsList::Build() {
    // The worker's tick and frame delivery wait while the rows are made and
    // linked: no half-made row is ever reached from the lists they walk.
    auto lock = LockModel();
    // This builder must run first: it fills switches_, which the later builders read through
    // Switch.
    BuildExecutiveSettings();
    BuildAcMonitorRepeatersCompressors();
    BuildAlarmsAutoFillStatus();
    BuildGeneratorAutoStart();
    BuildPredictorBridgeChassis();
    BuildClockCloneSensorsDisconnect();
    BuildLoadSourceFloorHeat();
    BuildGeneratorHousePredictorsInputs();
    BuildInverterKeypadBridge();
    BuildLoadShedding();
    BuildOutputs();
    BuildTanks();
    BuildThermometersEnvironmentPump();
    BuildSolarController();
}

// Returns null for any name BuildExecutiveSettings never recorded.
Datum* SettingsList::Switch(const std::string& name) const {
    auto it = switches_.find(name);
    return it == switches_.end() ? nullptr : it->second;
}

// owned_ keeps the row alive as long as the list, and made_ lists every row made, including the
// info rows owned by info_.
Datum* SettingsList::Keep(std::unique_ptr<Datum> row) {
    Datum* raw = row.get();
    owned_.push_back(std::move(row));
    made_.push_back(raw);
    return raw;
}

// Top-level rows go to s_.add_row when it is set, otherwise straight into the list. A child is
// added once per link value, so links {2, 3} gives two entries; an empty list gives one entry
// under 0xFF.
Datum* SettingsList::Place(Datum* row, Datum* parent, const Links& links) {
    auto lock = LockModel();
    if (parent == nullptr) {
        if (s_.add_row) {
            s_.add_row(row);
        } else {
            s_.list->AddItem(row);
        }
        ++counts_.top_level;
    } else if (links.empty()) {
        parent->AddChild(row, 0xFF);
    } else {
        for (std::uint8_t v : links) {
            parent->AddChild(row, v);
        }
    }
    return row;
}

// Only places a row that already exists. It neither keeps nor counts it, so a row placed twice is
// still owned once.
void SettingsList::Again(Datum* row, Datum* parent, const Links& links) {
    Place(row, parent, links);
}

Datum* SettingsList::Heading(const std::string& text, Datum* parent, const Links& links) {
    ++counts_.headings;
    return Place(Keep(std::make_unique<DatumHeading>(text)), parent, links);
}

Datum* SettingsList::Registered(std::unique_ptr<Datum> item, bool for_parents) {
    ++counts_.items;
    ++(for_parents ? counts_.items_for_parents : counts_.items_plain);
    Datum* raw = Keep(std::move(item));
    s_.parser->AddReceiver(raw);
    return raw;
}

// A stage of 0 leaves the looked-up row's stage as the dictionary set it.
Datum* SettingsList::Kv(const std::string& name, Datum* parent, const Links& links, int stage) {
    Datum* item = Registered(s_.kv2200->LookupForParents(name, {}), true);
    if (stage != 0) {
        item->SetStage(static_cast<std::uint8_t>(stage));
    }
    return Place(item, parent, links);
}

Datum* SettingsList::KvAt(const std::string& name, InstancePattern instance, Datum* parent,
                          const Links& links) {
    return Place(Registered(s_.kv2200->Lookup(name, std::move(instance)), false), parent, links);
}

Datum* SettingsList::Rvc(const std::string& name, InstancePattern instance, Datum* parent,
                         const Links& links) {
    return Place(Registered(s_.main->Lookup(name, std::move(instance)), false), parent, links);
}

// Negative values become null ByteRefs, leaving that byte open. All other values are cast to 8
// bits. The DGN is resolved against the target record.
std::unique_ptr<PacketPlan> SettingsList::Plan(std::uint32_t dgn,
                                               const std::vector<int>& data) const {
    std::vector<ByteRef> bytes;
    for (int b : data) {
        bytes.push_back(b < 0 ? nullptr : Fixed(static_cast<std::uint8_t>(b)));
    }
    return std::make_unique<PacketPlan>(ResolveDgnRef(*s_.target, dgn), std::move(bytes));
}

// The TargetSender refuses to send while no target is selected.
Datum* SettingsList::Command(const std::string& name, std::uint32_t dgn,
                             const std::vector<int>& data, Datum* parent, const Links& links) {
    ++counts_.commands;
    return Place(Keep(std::make_unique<TargetSender>(name, Plan(dgn, data))), parent, links);
}

// Without a scheduler the request is dropped. Otherwise requests_ keeps the returned sender for as
// long as the list lives.
void SettingsList::ScheduleRequest(const PollRequest& request) {
    if (s_.scheduler != nullptr) {
        requests_.push_back(Schedule(*s_.scheduler, *s_.target, request));
    }
}

}  // namespace qx::caldrin
