// The identification branch of the KV2200 settings list: the module's
// hardware, firmware and configuration revisions, the clone stamp, and the
// tool's own build. The items come from the dictionaries, which live above
// the framework, so the caller hands in the two lookups.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/model/packet_plan.h"

namespace qx::toolkit {

class Datum;
class DatumSender;
class ItemList;
struct ToolGlobals;

struct InfoRowSources {
    // The main dictionary's lookup by name with instance bytes.
    std::function<std::unique_ptr<Datum>(const std::string& name, std::vector<ByteRef> pattern)>
        main_lookup;
    // The property dictionary's lookup by name without parent items.
    std::function<std::unique_ptr<Datum>(const std::string& name)> property_lookup;
    // The build's version ("1.25.5-42-g4321150"), date ("Feb 27 2026") and time ("08:48:15").
    std::string build_version;
    std::string build_date;
    std::string build_time;
};

// Everything the branch is made of; the caller keeps it for the list's life.
struct InfoRows {
    Datum* revision = nullptr;  // the root, to hang under "Executive Settings"
    DatumSender* request = nullptr;
    std::vector<Datum*> revisions;  // hardware, firmware, configuration; year, month, revision
    std::vector<std::unique_ptr<Datum>> owned;
};

// The request that makes the module report its revisions: the default
// address, then two bytes of ones. Not yet scheduled.
std::unique_ptr<DatumSender> MakeRevisionRequest(ToolGlobals& g);

// Builds the branch, schedules the revision request every 200 ticks, makes
// the twelve value items receivers, and gives the list its clone-stamp
// items.
InfoRows BuildInfoRows(ItemList& list, const InfoRowSources& sources);

}  // namespace qx::toolkit
