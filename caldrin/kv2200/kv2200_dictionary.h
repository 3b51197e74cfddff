// The KV2200 property dictionary: the module's proprietary properties and
// the standard RV-C items it publishes, bound to the target module. Built
// once; its construction also fills the alarm catalogue.
#pragma once

#include <memory>

#include "caldrin/dictionary/dictionary.h"
#include "caldrin/kv2200/alarm_catalog.h"

namespace qx::caldrin {

class KV2200Dictionary : public Dictionary {
  public:
    // Needs the framework's target record and the dictionary formatters.
    KV2200Dictionary();
};

// The alarm catalogue that the KV2200 dictionary fills; one for the program.
AlarmCatalog& KV2200AlarmCatalog();

// Built and then attached to the hub connection's parsers.
std::unique_ptr<KV2200Dictionary> MakeKV2200Dictionary();

}  // namespace qx::caldrin
