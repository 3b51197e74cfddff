/*
 * Writes a dictionary's definition dump. WriteDictionaryDump looks up every name the dictionary
 * lists and numbers the resulting items in that order. It then writes the header through a
 * DefinitionStream, followed by each item's definition block. DumpDictionary builds the dictionary
 * named by kind under a StandaloneGlobals and picks the lookup mode, which is the property lookup
 * only for kv2200.
 */
#include "caldrin/dump/dictionary_dump.h"

#include <memory>
#include <vector>

#include "caldrin/dictionary/clock_dictionary.h"
#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/special_entries.h"
#include "caldrin/dictionary/standalone_globals.h"
#include "caldrin/kv2200/build_version.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "toolkit/values/definition_stream.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::caldrin {

namespace {

// Entry types that get an empty instance pattern in the kProperties lookup; every other type gets
// the single fixed byte 1.
bool TakesNoInstance(const DictEntry* entry) {
    return dynamic_cast<const DictByteProp*>(entry) != nullptr ||
           dynamic_cast<const DictMultiByteProp*>(entry) != nullptr ||
           dynamic_cast<const DictString36CharProp*>(entry) != nullptr ||
           dynamic_cast<const DictExplicitInstanceBits*>(entry) != nullptr ||
           dynamic_cast<const DictExplicitInstanceWord*>(entry) != nullptr;
}

std::string VersionPrefix() {
    // Keeps the part before the first '-', so "1.25.5-42-g4321150" gives "1.25.5". Without a '-',
    // find returns npos and the whole string is kept.
    const std::string version = caldrin::kBuildVersion;
    return version.substr(0, version.find('-'));
}

}  // namespace

void WriteDictionaryDump(Dictionary& dictionary, DumpLookup lookup, std::ostream& out) {
    const std::uint8_t one = 1, two = 2, three = 3;
    const InstancePattern instances = {&one, &two, &three};
    std::vector<std::unique_ptr<Datum>> items;
    for (const auto& [name, entry] : dictionary.names()) {
        if (lookup == DumpLookup::kInstances) {
            items.push_back(dictionary.Lookup(name, instances));
        } else {
            // The qualified call uses Dictionary's own Lookup, not the override that the
            // kInstances branch reaches through normal dispatch.
            items.push_back(dictionary.Dictionary::Lookup(
                name, TakesNoInstance(entry) ? InstancePattern{} : InstancePattern{Fixed(1)}));
        }
        *items.back()->parameter_cell() = static_cast<std::int32_t>(items.size() - 1);
    }
    // All items are built before the header so that Settings can carry their count.
    DefinitionStream stream(out);
    stream.Line("Tool", "KV2200TOOL");
    stream.Line("Stages", "0");
    stream.Line("Settings", std::to_string(items.size()));
    stream.Line("Version", VersionPrefix());
    stream.Line("RebootEachStage", "1");
    stream.Line("RebootWhenDone", "1");
    stream.Line("");
    for (const auto& item : items) {
        item->WriteDefinition(stream);
    }
}

bool DumpDictionary(std::string_view kind, std::ostream& out) {
    // Kept alive across the whole build and dump.
    StandaloneGlobals globals(0x42);
    if (kind == "main") {
        MainDictionary main;
        PropAGSDictionary ags;
        main.MergeFrom(ags);
        WriteDictionaryDump(main, DumpLookup::kInstances, out);
    } else if (kind == "ags") {
        PropAGSDictionary ags;
        WriteDictionaryDump(ags, DumpLookup::kInstances, out);
    } else if (kind == "clock") {
        ClockDictionary clock;
        WriteDictionaryDump(clock, DumpLookup::kInstances, out);
    } else if (kind == "kv2200") {
        KV2200Dictionary kv2200;
        WriteDictionaryDump(kv2200, DumpLookup::kProperties, out);
    } else {
        return false;
    }
    return true;
}

}  // namespace qx::caldrin
