/*
 * Builds dictionaries from row tables. AddRow turns one row into an entry. It first finds or makes
 * the row's formatter, falling back to the framework default, and then picks the entry class from
 * the row kind. NamedLookupDictionary lets callers write blanks where the stored names have
 * underscores. MainDictionary and PropAGSDictionary fill themselves from their tables in their
 * constructors, so the dictionary formatters must be started before either is built.
 * InstallMainDictionary therefore starts them first, then builds and attaches the main dictionary.
 */
#include "caldrin/dictionary/main_dictionary.h"

#include <algorithm>

#include "caldrin/dictionary/dictionary_formatters.h"
#include "caldrin/dictionary/special_entries.h"
#include "toolkit/framework/tool_globals.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::caldrin {

namespace {

using dict::RowKind;

// Chooses the entry class and constructor from row.kind. Byte, word and bit-field rows pass
// row.selector only when it is non-negative, and otherwise use the constructor without it.
// Criterion rows narrow the selector to one byte as their criterion number and take no title. The
// result is the NewEntry result, or nullptr for a kind outside the enumerators.
DictEntry* MakeEntry(const TargetRecord* device, const dict::MainRow& row,
                     const ValueMaker* maker) {
    const dict::InstanceTitleFormatter title = dict::TitleFormatterOf(row.title);
    const bool explicit_selector = row.selector >= 0;
    switch (row.kind) {
        case RowKind::kByte:
            return explicit_selector
                       ? NewEntry<DictByte>(row.name, device, row.status_dgn, row.command_dgn,
                                            maker, row.selector, row.byte, title)
                       : NewEntry<DictByte>(row.name, device, row.status_dgn, row.command_dgn,
                                            maker, row.byte, title);
        case RowKind::kWord:
            return explicit_selector
                       ? NewEntry<DictWord>(row.name, device, row.status_dgn, row.command_dgn,
                                            maker, row.selector, row.byte, title)
                       : NewEntry<DictWord>(row.name, device, row.status_dgn, row.command_dgn,
                                            maker, row.byte, title);
        case RowKind::k3Byte:
            return NewEntry<Dict3Byte>(row.name, device, row.status_dgn, row.command_dgn, maker,
                                       row.byte, title);
        case RowKind::kUint:
            return NewEntry<DictUint>(row.name, device, row.status_dgn, row.command_dgn, maker,
                                      row.byte, title);
        case RowKind::k5Byte:
            return NewEntry<Dict5Byte>(row.name, device, row.status_dgn, row.command_dgn, maker,
                                       row.byte, title);
        case RowKind::kFlag:
            return NewEntry<DictFlag>(row.name, device, row.status_dgn, row.command_dgn, maker,
                                      row.byte, row.bit, title);
        case RowKind::kBits:
            return explicit_selector
                       ? NewEntry<DictBits>(row.name, device, row.status_dgn, row.command_dgn,
                                            maker, row.selector, row.byte, row.bit, row.count,
                                            title)
                       : NewEntry<DictBits>(row.name, device, row.status_dgn, row.command_dgn,
                                            maker, row.byte, row.bit, row.count, title);
        case RowKind::kRawBits:
            return NewEntry<DictRawBits>(row.name, device, row.status_dgn, row.command_dgn, maker,
                                         row.byte, row.bit, row.count, title);
        case RowKind::kFullPacket:
            return NewEntry<DictFullPacket>(row.name, device, row.status_dgn, row.command_dgn,
                                            maker, title);
        // The criterion kinds pass the selector before the formatter, unlike the plain kinds.
        case RowKind::kCritByte:
            return NewEntry<DictByte_AGSCritSetting>(
                row.name, device, row.status_dgn, row.command_dgn,
                static_cast<std::uint8_t>(row.selector), maker, row.byte);
        case RowKind::kCritWord:
            return NewEntry<DictWord_AGSCritSetting>(
                row.name, device, row.status_dgn, row.command_dgn,
                static_cast<std::uint8_t>(row.selector), maker, row.byte);
        case RowKind::kCritFlag:
            return NewEntry<DictFlag_AGSCritSetting>(
                row.name, device, row.status_dgn, row.command_dgn,
                static_cast<std::uint8_t>(row.selector), maker, row.byte, row.bit);
        case RowKind::kProductId:
            // Product rows use only the name and status DGN; their formatter, byte, command and
            // title are not passed.
            return NewEntry<DictProductID>(row.name, device, row.status_dgn);
    }
    return nullptr;
}

}  // namespace

void AddRow(Dictionary& dictionary, const dict::MainRow& row) {
    // A null formatter means the spec named nothing that is known or could be made. The default
    // keeps every entry supplied with a formatter.
    const ValueMaker* maker = dict::MakeRowFormatter(row.formatter);
    if (maker == nullptr) {
        maker = Globals().default_value_maker;
    }
    DictEntry* entry = MakeEntry(dictionary.device(), row, maker);
    // A non-negative identifier registers the entry with that identifier and an empty string; -1
    // adds it plainly.
    if (row.identifier >= 0) {
        dictionary.AddEntryWithIdentifier(entry, row.identifier, "");
    } else {
        dictionary.AddEntry(entry);
    }
}

std::unique_ptr<Datum> NamedLookupDictionary::Lookup(const std::string& name,
                                                     InstancePattern pattern) {
    // For example, "Tank Level" is searched as "Tank_Level" and then titled "Tank Level".
    std::string key = name;
    std::replace(key.begin(), key.end(), ' ', '_');
    std::unique_ptr<Datum> item = Dictionary::Lookup(key, std::move(pattern));
    // The title is the caller's spelling with blanks kept; the underscored key served only the
    // search.
    item->SetTitle(name, false);
    return item;
}

MainDictionary::MainDictionary() {
    // Only the main dictionary is marked writable here; the criterion dictionary keeps the base
    // setting.
    set_writable(true);
    // Rows are added in table order, one entry per row.
    for (const dict::MainRow& row : dict::MainDictionaryRows()) {
        AddRow(*this, row);
    }
}

PropAGSDictionary::PropAGSDictionary() {
    for (const dict::MainRow& row : dict::PropAgsRows()) {
        AddRow(*this, row);
    }
}

std::unique_ptr<PropAGSDictionary> MakePropAGSDictionary() {
    auto dictionary = std::make_unique<PropAGSDictionary>();
    // Attached without a hub argument, unlike the main dictionary in InstallMainDictionary.
    dictionary->Attach();
    return dictionary;
}

std::unique_ptr<MainDictionary> InstallMainDictionary(ToolGlobals& globals) {
    // With no shared formatters no start happens. Unless an earlier start is still active, rows
    // that name a shared formatter then fall back to the default one.
    if (globals.value_makers != nullptr) {
        dict::StartDictionaryFormatters(*globals.value_makers);
    }
    auto dictionary = std::make_unique<MainDictionary>();
    // Rows are already added when the dictionary is attached, since the constructor fills it.
    dictionary->Attach(globals.hub);
    return dictionary;
}

}  // namespace qx::caldrin
