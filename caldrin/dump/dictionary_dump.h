// Definition dumps of whole dictionaries: for every name a dictionary
// carries, in name order, the definition block of the item its lookup makes
// (twins and read-only entries included), after the dump's header lines.
// They show how every row turned out, and change only when a row does.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "caldrin/dictionary/dictionary.h"

namespace qx::caldrin {

enum class DumpLookup {
    // The dictionary's own lookup with the instance bytes 01 02 03.
    kInstances,
    // The plain lookup: no instance bytes for proprietary and explicit-
    // instance entries, the single byte 01 for the others.
    kProperties,
};

void WriteDictionaryDump(Dictionary& dictionary, DumpLookup lookup, std::ostream& out);

// Builds the dictionary `kind` names ("main" with the criterion dictionary
// merged in, "kv2200" on target 0x42, "ags", "clock") without a hub
// connection and writes its dump. False for an unknown kind.
bool DumpDictionary(std::string_view kind, std::ostream& out);

}  // namespace qx::caldrin
