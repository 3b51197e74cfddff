// The KV2200 property dictionary's registrations: the 420 rows with their
// loops and conditions expanded into one specification per entry, in the
// order the entries are registered (1,454 in all). The dictionary turns each
// specification into its entry; nothing here depends on entry classes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "caldrin/dictionary/row_tables.h"
#include "caldrin/dictionary/title_formatters.h"
#include "caldrin/kv2200/alarm_catalog.h"
#include "caldrin/kv2200/kv2200_rows.h"

namespace qx::caldrin::kv2200 {

struct EntrySpec {
    const PropRow* row = nullptr;
    std::string name;
    PropKind kind = PropKind::kByteProp;
    // Prop kinds: the prefixes (an empty command prefix: read-only).
    std::vector<std::uint8_t> answer;
    std::vector<std::uint8_t> command;
    // Plain kinds: the DGNs (0: none) and the title formatter.
    std::int32_t status_dgn = 0;
    std::int32_t command_dgn = 0;
    dict::TitleKind title = dict::TitleKind::Instance;
    // The explicit instance bytes of an alarm's state entries.
    std::vector<std::uint8_t> instance_bytes;
    std::uint8_t criterion = 0;  // the criterion selector of a criterion row
    int byte = 0;
    int bit = 0;
    int count = 0;
    dict::FormatterSpec formatter{dict::FormatterKind::kShared, nullptr};
};

// Calls `add` for every entry in registration order. The alarm catalogue is
// filled (29 definitions) between rows 149 and 150, as the alarm rows need it.
void ExpandKV2200Rows(AlarmCatalog& catalog, const std::function<void(const EntrySpec&)>& add);

}  // namespace qx::caldrin::kv2200
