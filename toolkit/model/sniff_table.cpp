/*
 * Keeps the sniffer's rows in a std::map keyed by item name and line key, so iterating it gives
 * name order, with each name's lines in key order. Apply folds a batch of received pairs into the
 * map and reports rows through a callback: new rows as they appear, updated rows once at the end.
 * MarkStale replaces every current value with N/D. InOrder, Find and LineText read the rows back
 * for display. Values are padded when written, so LineText only joins strings.
 */
#include "toolkit/model/sniff_table.h"

#include <algorithm>
#include <vector>

#include "toolkit/values/value_text.h"

namespace qx::toolkit {

namespace {

// Takes the text by value so that PadText pads a copy, which is then returned.
std::string Padded(std::string text, int width, bool right) {
    qx::values::PadText(text, width, right);
    return text;
}

}  // namespace

void SniffTable::Apply(const DescriptionPairs& pairs,
                       const std::function<void(SniffEntry&, bool added)>& shown) {
    // A line updated several times in one batch is shown once, as it ends:
    // the views draw only what a person can see change.
    std::vector<SniffEntry*> updated;
    for (const Description& pair : pairs) {
        const std::string& name = pair.first;
        const std::string& value = pair.second;
        // The key is the (name, key) pair, so the same name with another key is a separate row.
        auto found = entries_.find({name, pair.key});
        if (found != entries_.end()) {
            SniffEntry& entry = found->second;
            entry.raw_value = value;
            entry.padded_value = Padded(value, 16, true);
            // Any update clears stale, so a row showing N/D shows its value again.
            entry.stale = false;
            ++entry.count;
            // The linear search keeps each entry in the list at most once. A line updated three
            // times in a batch is reported once, with its last value and its count raised by
            // three.
            if (std::find(updated.begin(), updated.end(), &entry) == updated.end()) {
                // Pointers into the std::map stay valid while later pairs insert new entries,
                // because map insertion never moves existing nodes.
                updated.push_back(&entry);
            }
            continue;
        }
        // A new line keeps the SniffEntry defaults: count 1, row -1, not stale.
        SniffEntry& entry = entries_[{name, pair.key}];
        entry.raw_name = name;
        entry.padded_name = Padded(name, 24, false);
        entry.raw_value = value;
        entry.padded_value = Padded(value, 16, true);
        // A line first seen here is reported as added. If it comes again in the same batch, that
        // pair takes the update branch, so the line is also reported with added false at the end.
        shown(entry, true);
    }
    for (SniffEntry* entry : updated) {
        shown(*entry, false);
    }
}

void SniffTable::MarkStale(const std::function<void(SniffEntry&)>& shown) {
    static constexpr const char* kNoData = "N/D";
    for (auto& [line, entry] : entries_) {
        // Rows that are already stale are skipped, so a second call reports nothing and leaves
        // counts alone.
        if (entry.stale) {
            continue;
        }
        entry.stale = true;
        entry.raw_value = kNoData;
        entry.padded_value = Padded(kNoData, 16, true);
        shown(entry);
    }
}

std::vector<SniffEntry*> SniffTable::InOrder() {
    std::vector<SniffEntry*> order;
    order.reserve(entries_.size());
    for (auto& [line, entry] : entries_) {
        order.push_back(&entry);
    }
    return order;
}

const SniffEntry* SniffTable::Find(const std::string& name) const {
    // An empty key sorts before every other key, so lower_bound lands on the first line of that
    // name. The name check rejects the case where it lands on the next name instead.
    const auto found = entries_.lower_bound({name, std::string()});
    return found == entries_.end() || found->first.first != name ? nullptr : &found->second;
}

std::string SniffTable::LineText(const SniffEntry& entry) {
    // %5d pads the count to five places. A count with more digits widens the line.
    return entry.padded_name + "=" + entry.padded_value + qx::values::FormatC("%5d", entry.count) +
           " | ";
}

}  // namespace qx::toolkit
