/*
 * Builds the KV2200 settings tree shown by the settings view and owns every row it makes. Build
 * holds the model lock while its sections run in a fixed order. Rows come from the KV2200
 * dictionary (Kv, KvAt), the main dictionary (Rvc), headings and command senders. Each goes
 * through Keep for ownership and, when it takes frames, to the master parser as a receiver. Place
 * then adds a row at top level in the ItemList or under a parent, once per link value.
 * BuildInfoRows adds the revision, clone-stamp and tool-build rows and schedules the revision
 * request.
 */
#include "caldrin/app/core/settings_list.h"

#include "toolkit/link/tool_globals.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/model/setter.h"

namespace caldrin {

SettingsList::SettingsList(Sources sources) : s_(std::move(sources)) {}

SettingsList::~SettingsList() = default;

void SettingsList::Build() {
    // The worker's tick and frame delivery wait while the rows are made and
    // linked: no half-made row is ever reached from the lists they walk.
    auto lock = LockModel();
    // top_ records top-level rows in the order the sections place them.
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

Datum* SettingsList::Switch(const std::string& name) const {
    auto it = switches_.find(name);
    // Returns nullptr when no switch has that name.
    return it == switches_.end() ? nullptr : it->second;
}

Datum* SettingsList::Keep(std::unique_ptr<Datum> row) {
    // owned_ holds ownership, and made_ lists the same rows as plain pointers in making order.
    Datum* raw = row.get();
    owned_.push_back(std::move(row));
    made_.push_back(raw);
    return raw;
}

Datum* SettingsList::Place(Datum* row, Datum* parent, const Links& links) {
    auto lock = LockModel();
    // Only rows without a parent reach the ItemList directly and count as top-level.
    if (parent == nullptr) {
        s_.list->AddItem(row);
        top_.push_back(row);
        ++counts_.top_level;
    } else if (links.empty()) {
        // With no links, the row is added once with 0xFF, the value BuildInfoRows also uses for
        // its children.
        parent->AddChild(row, 0xFF);
    } else {
        // The row is added once per link value: links {1, 2} put it under the parent twice.
        for (std::uint8_t v : links) {
            parent->AddChild(row, v);
        }
    }
    return row;
}

void SettingsList::Again(Datum* row, Datum* parent, const Links& links) {
    // Places a row already kept, without Keep or a count, so it is owned once however often it
    // appears.
    Place(row, parent, links);
}

Datum* SettingsList::Heading(const std::string& text, Datum* parent, const Links& links) {
    ++counts_.headings;
    return Place(Keep(std::make_unique<DatumHeading>(text)), parent, links);
}

Datum* SettingsList::Registered(std::unique_ptr<Datum> item, bool for_parents) {
    ++counts_.items;
    // Kv counts as for_parents. KvAt and Rvc, which take an instance pattern, count as plain.
    ++(for_parents ? counts_.items_for_parents : counts_.items_plain);
    Datum* raw = Keep(std::move(item));
    s_.parser->AddReceiver(raw);
    return raw;
}

Datum* SettingsList::Kv(const std::string& name, Datum* parent, const Links& links, int stage) {
    Datum* item = Registered(s_.kv2200->LookupForParents(name, {}), true);
    // A stage of 0 leaves the item's own stage.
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

std::unique_ptr<PacketPlan> SettingsList::Plan(std::uint32_t dgn,
                                               const std::vector<int>& data) const {
    std::vector<ByteRef> bytes;
    for (int b : data) {
        // Negative entries become null byte references; the rest are fixed bytes. {0x01, -1} gives
        // a fixed 0x01 and a null second byte.
        bytes.push_back(b < 0 ? nullptr : Fixed(static_cast<std::uint8_t>(b)));
    }
    return std::make_unique<PacketPlan>(ResolveDgnRef(*s_.target, dgn), std::move(bytes));
}

Datum* SettingsList::Command(const std::string& name, std::uint32_t dgn,
                             const std::vector<int>& data, Datum* parent, const Links& links) {
    ++counts_.commands;
    return Place(Keep(std::make_unique<TargetSender>(name, Plan(dgn, data))), parent, links);
}

void SettingsList::ScheduleRequest(const PollRequest& request) {
    // Without a scheduler, nothing is scheduled. Each scheduled sender is kept in requests_.
    if (s_.scheduler != nullptr) {
        requests_.push_back(Schedule(*s_.scheduler, *s_.target, request));
    }
}

Datum* SettingsList::BuildInfoRows() {
    // Falls back to 0xFF when no default address pointer is given.
    const std::uint8_t default_address = s_.default_address != nullptr ? *s_.default_address : 0xFF;
    ScheduleRequest(RevisionRequest(default_address));
    struct Revision {
        const char* kind;
        std::uint8_t kind_byte;
    };
    const Revision kinds[] = {{"Hardware", 0x1F}, {"Firmware", 0x3F}, {"Config", 0x5F}};
    std::vector<Datum*> revisions;
    for (const Revision& r : kinds) {
        for (const char* name : {"gv_year", "gv_month", "gv_version"}) {
            InstancePattern instance = {s_.default_address, Fixed(0xFF), Fixed(r.kind_byte)};
            Datum* item = Keep(s_.main->Lookup(name, std::move(instance)));
            s_.parser->AddReceiver(item);
            // The nine items are stored kind by kind: Firmware's Month is revisions[1 * 3 + 1],
            // index 4.
            revisions.push_back(item);
        }
    }
    // The lock is taken only once the lookups and receivers are done, before the rows are linked
    // together.
    auto lock = LockModel();
    Datum* revision = Keep(std::make_unique<DatumHeading>("Revision"));
    const char* shown[] = {"Year", "Month", "Revision"};
    for (std::size_t k = 0; k < 3; ++k) {
        Datum* kind = Keep(std::make_unique<DatumHeading>(kinds[k].kind));
        for (std::size_t i = 0; i < 3; ++i) {
            Datum* item = revisions[k * 3 + i];
            // No setter, so none of these rows is written. Hardware rows (k == 0) are
            // compare-only, and the others are not editable.
            item->SetSetter(nullptr);
            if (k == 0) {
                item->set_compare_only(true);
            } else {
                item->SetEditable(false);
            }
            item->SetDescription(shown[i]);
            item->SetTitle(std::string(shown[i]) + " [" + kinds[k].kind + "]", true);
            kind->AddChild(item, 0xFF);
        }
        // k == 2 is Config; the three clone stamps follow its revision rows.
        if (k == 2) {
            struct Stamp {
                const char* name;
                const char* title;
            };
            const Stamp stamps[] = {{"Clone File Name", nullptr},
                                    {"Clone Date", "Clone Date  (MM/DD/YY)"},
                                    {"Clone Time", "Clone Time  (HH:MM)"}};
            for (const Stamp& st : stamps) {
                Datum* item = Keep(s_.kv2200->LookupForParents(st.name, {}));
                s_.parser->AddReceiver(item);
                if (st.title != nullptr) {
                    item->SetTitle(st.title, false);
                }
                item->SetEditable(false);
                item->SetActivityExempt(1);
                kind->AddChild(item, 0xFF);
                // The name's seventh character picks the hook: "Clone Date"[6] is 'D' and "Clone
                // Time"[6] is 'T'.
                if (st.title == nullptr) {
                    s_.list->SetCloneNameItem(item);
                } else if (st.name[6] == 'D') {
                    s_.list->SetCloneDateItem(item);
                } else {
                    s_.list->SetCloneTimeItem(item);
                }
            }
        }
        revision->AddChild(kind, 0xFF);
    }
    Datum* tool = Keep(std::make_unique<DatumHeading>("Tool"));
    for (const auto& [title, text] : {std::pair<const char*, std::string>{"Tag", s_.version},
                                      {"Date", s_.build_date},
                                      {"Time", s_.build_time}}) {
        auto item = std::make_unique<DatumString36Char>(title, 2, 0, Globals().default_specifier,
                                                        Globals().default_setter);
        item->SetTitle(title, true);
        // The text's bytes are padded with zeros to 37. A 5-byte tag gets 32 zeros, and a longer
        // text is cut at 37.
        std::vector<std::uint8_t> value(text.begin(), text.end());
        value.resize(37, 0);
        item->SetValueBuffer(value);
        tool->AddChild(Keep(std::move(item)), 0xFF);
    }
    revision->AddChild(tool, 0xFF);
    // The Revision heading is returned unplaced and uncounted; the caller places it.
    return revision;
}

}  // namespace caldrin
