/*
 * Builds the identification branch and returns every item it made. The revision request is
 * scheduled when a message sender exists. Nine revision items from the main lookup are registered
 * as receivers and grouped under Hardware, Firmware and Config headings, all below a "Revision"
 * root. Config also gets the three clone-stamp items, which are handed to the list. A Tool heading
 * with the build texts comes last.
 */
#include "toolkit/clone/info_rows.h"

#include <utility>

#include "toolkit/clone/item_list.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"

namespace qx::toolkit {

namespace {

constexpr std::uint32_t kRevisionRequestDgn = 0x1FD96;

struct Builder {
    InfoRows rows;

    // Every item made here goes through Keep, so the raw pointers wired into the branch stay valid
    // as long as the returned InfoRows keeps `owned`.
    Datum* Keep(std::unique_ptr<Datum> item) {
        rows.owned.push_back(std::move(item));
        return rows.owned.back().get();
    }
    Datum* Heading(const char* title) { return Keep(std::make_unique<DatumHeading>(title)); }
    // Without a master parser the item is still kept and placed, but it is never registered to
    // receive reports.
    static void Receive(Datum* item) {
        if (QXMasterParser* master = Globals().master_parser) {
            master->AddReceiver(item);
        }
    }
    Datum* Text(const char* title, const std::string& value) {
        auto item = std::make_unique<DatumString36Char>(title, 0, 0, nullptr, nullptr);
        item->SetValueFromText(value);
        return Keep(std::move(item));
    }
};

}  // namespace

std::unique_ptr<DatumSender> MakeRevisionRequest(ToolGlobals& g) {
    return std::make_unique<DatumSender>(
        "GENERIC_REVISION_REQUEST",
        std::make_unique<PacketPlan>(
            ResolveDgnRef(*g.broadcast_record, kRevisionRequestDgn),
            std::vector<ByteRef>{&g.default_address, Fixed(0xFF), Fixed(0xFF)}),
        0xFF);
}

InfoRows BuildInfoRows(ItemList& list, const InfoRowSources& sources) {
    ToolGlobals& g = Globals();
    Builder b;

    // 1. The request that makes the module report its revisions.
    const ByteRef default_address = &g.default_address;
    auto request = MakeRevisionRequest(g);
    // The pointer is taken before the move; moving the unique_ptr leaves the object where it is.
    b.rows.request = request.get();
    b.Keep(std::move(request));
    if (g.message_sender != nullptr) {
        g.message_sender->Every200(b.rows.request);
    }

    // 2. Nine revision items: the kind byte is the revision kind in the top
    // three bits over five bits of ones.
    const std::uint8_t kinds[3] = {0x1F, 0x3F, 0x5F};
    const char* names[3] = {"gv_year", "gv_month", "gv_version"};
    // Kinds are the outer loop and names the inner, so index = kind position * 3 + name position.
    // For example, 0x3F with gv_month lands at 4, which the group loop reads as group 1
    // (Firmware), i 1 (Month).
    for (std::uint8_t kind : kinds) {
        for (const char* name : names) {
            Datum* item =
                b.Keep(sources.main_lookup(name, {default_address, Fixed(0xFF), Fixed(kind)}));
            Builder::Receive(item);
            b.rows.revisions.push_back(item);
        }
    }

    // 3 to 5. The three groups, in order.
    Datum* revision = b.Heading("Revision");
    b.rows.revision = revision;
    const char* groups[3] = {"Hardware", "Firmware", "Config"};
    const char* descriptions[3] = {"Year", "Month", "Revision"};
    Datum* config = nullptr;
    for (int group = 0; group < 3; ++group) {
        Datum* heading = b.Heading(groups[group]);
        for (int i = 0; i < 3; ++i) {
            // This index depends on the fill order above.
            Datum* item = b.rows.revisions[static_cast<std::size_t>(group * 3 + i)];
            item->SetSetter(nullptr);  // the default setter: never written
            // Hardware items only take part in compares; firmware and configuration items are
            // shown but not editable.
            if (group == 0) {
                item->set_compare_only(true);
            } else {
                item->SetEditable(false);
            }
            item->SetDescription(descriptions[i]);
            item->SetTitle(std::string(descriptions[i]) + " [" + groups[group] + "]", true);
            heading->AddChildAlways(item);
        }
        // The Config heading is held back until the stamp items are added to it, then it is
        // attached at the end, so the root's order is Hardware, Firmware, Config, Tool.
        if (group == 2) {
            config = heading;
        } else {
            revision->AddChildAlways(heading);
        }
    }

    // 6. The clone stamp, written by a clone though nobody edits it.
    struct Stamp {
        const char* name;
        const char* title;
        void (ItemList::*set)(Datum*);
    };
    // A null title keeps whatever title the property lookup gave the item. The member pointer
    // passes the item to the matching ItemList setter.
    const Stamp stamps[3] = {{"Clone File Name", nullptr, &ItemList::SetCloneNameItem},
                             {"Clone Date", "Clone Date  (MM/DD/YY)", &ItemList::SetCloneDateItem},
                             {"Clone Time", "Clone Time  (HH:MM)", &ItemList::SetCloneTimeItem}};
    for (const Stamp& stamp : stamps) {
        Datum* item = b.Keep(sources.property_lookup(stamp.name));
        if (stamp.title != nullptr) {
            item->SetTitle(stamp.title, true);
        }
        Builder::Receive(item);
        // `config` is set by the loop's third pass, so it is never null here.
        config->AddChildAlways(item);
        (list.*stamp.set)(item);
        item->SetEditable(false);
        item->SetActivityExempt(1);
    }
    revision->AddChildAlways(config);

    // 7. The tool's own build.
    Datum* tool = b.Heading("Tool");
    tool->AddChildAlways(b.Text("Tag", sources.build_version));
    tool->AddChildAlways(b.Text("Date", sources.build_date));
    tool->AddChildAlways(b.Text("Time", sources.build_time));
    revision->AddChildAlways(tool);
    return std::move(b.rows);
}

}  // namespace qx::toolkit
