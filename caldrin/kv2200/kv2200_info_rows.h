// The KV2200 program's identification branch: the revision items from the
// main dictionary and the clone stamp from the KV2200 property dictionary.
#pragma once

#include <string>

#include "toolkit/clone/info_rows.h"

namespace qx::caldrin {

class Dictionary;

}  // namespace qx::caldrin
namespace qx::toolkit {
class ItemList;
}  // namespace qx::toolkit

namespace qx::caldrin {

qx::toolkit::InfoRowSources KV2200InfoRowSources(Dictionary& main, Dictionary& properties,
                                                 const std::string& build_version);

// The build's own texts: the version given, and the compiler's date and time.
qx::toolkit::InfoRows BuildKV2200InfoRows(qx::toolkit::ItemList& list, Dictionary& main,
                                          Dictionary& properties, const std::string& build_version);

}  // namespace qx::caldrin
