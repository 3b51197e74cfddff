/*
 * Builds the KV2200 property dictionary from the expanded row specifications. The constructor
 * hands a callback to ExpandKV2200Rows, which calls it once per specification in registration
 * order. For each specification, the callback picks a value maker: a KV2200 list formatter, a
 * shared formatter or the framework default. MakeEntry then turns the specification into the entry
 * class its kind names, bound to the dictionary's device record. The alarm catalogue is one object
 * for the whole program, and the constructor resets it before the rows refill it.
 */
#include "caldrin/kv2200/kv2200_dictionary.h"

#include "caldrin/dictionary/dictionary_formatters.h"
#include "caldrin/dictionary/special_entries.h"
#include "caldrin/kv2200/expansion.h"
#include "caldrin/kv2200/kv2200_selections.h"
#include "toolkit/framework/tool_globals.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::caldrin {

namespace {

using kv2200::EntrySpec;
using kv2200::PropKind;

// Wraps each byte as a fixed cell, keeping order; an empty vector, such as the command prefix of a
// read-only row, yields no cells.
std::vector<ByteRef> Cells(const std::vector<std::uint8_t>& bytes) {
    std::vector<ByteRef> cells;
    cells.reserve(bytes.size());
    for (std::uint8_t byte : bytes) {
        cells.push_back(Fixed(byte));
    }
    return cells;
}

// Prop kinds pass the answer and command prefixes with the byte position; plain kinds pass the
// status and command DGNs and the title formatter; the explicit kinds add their instance bytes,
// and the criterion kind its selector, with no title.
DictEntry* MakeEntry(const TargetRecord* device, const EntrySpec& spec, const ValueMaker* maker) {
    const std::string& name = spec.name;
    // Resolved for every kind, though only the plain and explicit kinds pass it on.
    const dict::InstanceTitleFormatter title = dict::TitleFormatterOf(spec.title);
    switch (spec.kind) {
        case PropKind::kByteProp:
            return NewEntry<DictByteProp>(name, device, maker, Cells(spec.answer),
                                          Cells(spec.command), spec.byte);
        case PropKind::kFlagProp:
            return NewEntry<DictFlagProp>(name, device, maker, Cells(spec.answer),
                                          Cells(spec.command), spec.byte, spec.bit);
        case PropKind::kBitsProp:
            return NewEntry<DictBitsProp>(name, device, maker, Cells(spec.answer),
                                          Cells(spec.command), spec.byte, spec.bit, spec.count);
        case PropKind::kWordProp:
            return NewEntry<DictWordProp>(name, device, maker, Cells(spec.answer),
                                          Cells(spec.command), spec.byte);
        case PropKind::k3ByteProp:
            return NewEntry<Dict3ByteProp>(name, device, maker, Cells(spec.answer),
                                           Cells(spec.command), spec.byte);
        case PropKind::kUintProp:
            return NewEntry<DictUintProp>(name, device, maker, Cells(spec.answer),
                                          Cells(spec.command), spec.byte);
        case PropKind::kString36CharProp:
            return NewEntry<DictString36CharProp>(name, device, maker, Cells(spec.answer),
                                                  Cells(spec.command), spec.byte);
        case PropKind::kByte:
            return NewEntry<DictByte>(name, device, spec.status_dgn, spec.command_dgn, maker,
                                      spec.byte, title);
        case PropKind::kWord:
            return NewEntry<DictWord>(name, device, spec.status_dgn, spec.command_dgn, maker,
                                      spec.byte, title);
        case PropKind::kFlag:
            return NewEntry<DictFlag>(name, device, spec.status_dgn, spec.command_dgn, maker,
                                      spec.byte, spec.bit, title);
        case PropKind::kBits:
            return NewEntry<DictBits>(name, device, spec.status_dgn, spec.command_dgn, maker,
                                      spec.byte, spec.bit, spec.count, title);
        case PropKind::kExplicitFlag:
            return NewEntry<DictExplicitInstanceFlag>(name, device, spec.status_dgn,
                                                      spec.command_dgn, Cells(spec.instance_bytes),
                                                      maker, spec.byte, spec.bit, title);
        case PropKind::kExplicitWord:
            return NewEntry<DictExplicitInstanceWord>(name, device, spec.status_dgn,
                                                      spec.command_dgn, Cells(spec.instance_bytes),
                                                      maker, spec.byte, title);
        case PropKind::kCritByte:
            return NewEntry<DictByte_AGSCritSetting>(
                name, device, spec.status_dgn, spec.command_dgn, spec.criterion, maker, spec.byte);
    }
    // Reached only for a kind value outside the listed enumerators.
    return nullptr;
}

}  // namespace

AlarmCatalog& KV2200AlarmCatalog() {
    // Created on the first call and never deleted, so the returned reference stays valid for the
    // rest of the program.
    static AlarmCatalog* catalog = new AlarmCatalog;
    return *catalog;
}

KV2200Dictionary::KV2200Dictionary() {
    // Set before expansion, since every entry is made with device().
    set_device_record(Globals().target_record);
    AlarmCatalog& catalog = KV2200AlarmCatalog();
    // Replaces whatever an earlier construction put in, so the expansion starts from a
    // default-constructed catalogue.
    catalog = AlarmCatalog();
    kv2200::ExpandKV2200Rows(catalog, [this](const EntrySpec& spec) {
        // A row that names a KV2200 list class gets a new instance from MakeKV2200Selection; a
        // null result falls back to the framework's default value maker.
        const ValueMaker* maker = dict::MakeRowFormatter(spec.formatter, &MakeKV2200Selection);
        if (maker == nullptr) {
            maker = Globals().default_value_maker;
        }
        AddEntry(MakeEntry(device(), spec, maker));
    });
}

std::unique_ptr<KV2200Dictionary> MakeKV2200Dictionary() {
    auto dictionary = std::make_unique<KV2200Dictionary>();
    // Attached only after construction, once every entry has been added.
    dictionary->Attach();
    return dictionary;
}

}  // namespace qx::caldrin
