/*
 * Gathers what BuildInfoRows needs for the KV2200 identification branch: item lookups in the main
 * and property dictionaries, and the build's own texts.
 */
#include "caldrin/kv2200/kv2200_info_rows.h"

#include "caldrin/dictionary/dictionary.h"
#include "toolkit/model/datum.h"

using namespace qx::toolkit;

namespace qx::caldrin {

InfoRowSources KV2200InfoRowSources(Dictionary& main, Dictionary& properties,
                                    const std::string& build_version) {
    InfoRowSources sources;
    // Both lambdas capture their dictionary by reference, so the dictionaries must outlive the
    // returned sources.
    sources.main_lookup = [&main](const std::string& name, std::vector<ByteRef> pattern) {
        return main.Lookup(name, std::move(pattern));
    };
    sources.property_lookup = [&properties](const std::string& name) {
        return properties.LookupForParents(name, {});
    };
    sources.build_version = build_version;
    // These are fixed when this file is compiled, not when the program runs.
    sources.build_date = __DATE__;
    sources.build_time = __TIME__;
    return sources;
}

InfoRows BuildKV2200InfoRows(ItemList& list, Dictionary& main, Dictionary& properties,
                             const std::string& build_version) {
    return BuildInfoRows(list, KV2200InfoRowSources(main, properties, build_version));
}

}  // namespace qx::caldrin
