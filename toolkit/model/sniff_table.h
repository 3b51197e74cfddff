// The sniffer's rows without the widgets: one entry per distinct item name
// and line key received from the target, with its latest value and how
// often it came. Names are ordered byte-wise, case-sensitive. No fixed limits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/model/description.h"

namespace qx::toolkit {

// Hands over the pairs waiting since the last call; false when the
// producer's lock was not had in time (the pairs stay for a later call).
using DescriptionSource = std::function<bool(DescriptionPairs&)>;

struct SniffEntry {
    std::string padded_name;   // 24 characters, left-aligned
    std::string padded_value;  // 16 characters, right-aligned
    std::string raw_name;
    std::string raw_value;
    std::int32_t count = 1;
    int row = -1;  // the row that shows the entry
    // No longer what the target says (it went quiet, or the hub went): the
    // value reads "N/D" until the next update.
    bool stale = false;
};

class SniffTable {
  public:
    // Takes each pair in order: a known line (name and key) gets the new
    // value and one more count, a new one a new entry (count 1). `shown` is told of
    // each new entry as it comes (with true), then once of each known line
    // updated, as the batch leaves it.
    void Apply(const DescriptionPairs& pairs,
               const std::function<void(SniffEntry&, bool added)>& shown);
    // Marks every entry that is still current as stale, its value cleared
    // to "N/D" (its count stays); `shown` is told of each.
    void MarkStale(const std::function<void(SniffEntry&)>& shown);
    // Entries in name order (lines of one name in key order).
    std::vector<SniffEntry*> InOrder();
    void Clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    // The first line of that name.
    const SniffEntry* Find(const std::string& name) const;

    // The one-line row text: padded name, "=", padded value, the count in
    // five places, " | ".
    static std::string LineText(const SniffEntry& entry);

  private:
    std::map<std::pair<std::string, std::string>, SniffEntry> entries_;
};

}  // namespace qx::toolkit
