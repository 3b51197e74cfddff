/*
 * Keeps one process-wide store of value formatters for dictionary rows. StartDictionaryFormatters
 * copies four temperature pointers from a shared set. On its first run only, it also builds one
 * instance of each class listed in QX_DICTIONARY_FORMATTERS, and the store owns these.
 * ReleaseDictionaryFormatters clears the shared pointers, but only for the same set that started
 * them, so a later start can bring another set while the owned formatters stay.
 * FindDictionaryFormatter tries the shared set first and then the listed names. MakeRowFormatter
 * either looks a name up, asks a selection factory, or builds a flag or scaled formatter that
 * KeepFormatter then owns.
 */
#include "caldrin/dictionary/dictionary_formatters.h"

#include <memory>
#include <mutex>
#include <vector>

#include "caldrin/dictionary/main_selections.h"

using namespace qx::values;

namespace qx::caldrin::dict {
namespace {

// Start, release and KeepFormatter take the mutex. `shared` is set from a start until the matching
// release. `owned` holds every formatter made here, so the raw pointers stored in `formatters` or
// handed to rows stay valid.
struct FormatterStore {
    std::mutex mutex;
    std::vector<std::unique_ptr<ValueMaker>> owned;
    const SharedValueMakers* shared = nullptr;
    DictionaryFormatters formatters;
};

// Never destroyed: entries and items keep pointers to these formatters
// until the very end of the process.
FormatterStore& Store() {
    static FormatterStore* store = new FormatterStore;
    return *store;
}

// The raw pointer is read before the unique_ptr moves into `owned`. The pointee itself never
// moves, so the pointer stays valid however often the vector grows. Callers hold the store's
// mutex.
template <typename T>
T* Keep(FormatterStore& store, std::unique_ptr<T> maker) {
    T* raw = maker.get();
    store.owned.push_back(std::move(maker));
    return raw;
}

}  // namespace

void StartDictionaryFormatters(const SharedValueMakers& shared) {
    FormatterStore& store = Store();
    std::lock_guard lock(store.mutex);
    // While one set is active, any further start is ignored, even one with a different set.
    if (store.shared != nullptr) {
        return;
    }
    store.shared = &shared;
    DictionaryFormatters& f = store.formatters;
    f.VmTempFWord = shared.VmTempFWord;
    f.VmTempFByte = shared.VmTempFByte;
    f.VmTempCByte = shared.VmTempCByte;
    f.VmTenthTempCByte = shared.VmTenthTempCByte;
    // Our own formatters hold nothing of the shared set: a start after a
    // release keeps them.
    if (!store.owned.empty()) {
        return;
    }
// Each listed formatter expands to one assignment, e.g. f.VmFlagOff = Keep(store,
// std::make_unique<values::ValueMakerFlexFlag>("On", "Off", 2)); the Args parentheses become the
// constructor call.
#define QX_MAKE_FORMATTER(Class, Name, Args) f.Name = Keep(store, std::make_unique<Class> Args);
    QX_DICTIONARY_FORMATTERS(QX_MAKE_FORMATTER)
#undef QX_MAKE_FORMATTER
}

void ReleaseDictionaryFormatters(const SharedValueMakers& shared) {
    FormatterStore& store = Store();
    std::lock_guard lock(store.mutex);
    // A release by a set that did not start the store, or with no set active, does nothing.
    if (store.shared != &shared) {
        return;
    }
    store.shared = nullptr;
    DictionaryFormatters& f = store.formatters;
    f.VmTempFWord = nullptr;
    f.VmTempFByte = nullptr;
    f.VmTempCByte = nullptr;
    f.VmTenthTempCByte = nullptr;
}

ValueMaker* FindDictionaryFormatter(std::string_view name) {
    FormatterStore& store = Store();
    // Before any start, or after a release, nothing is found, not even the dictionary's own names.
    if (store.shared == nullptr) {
        return nullptr;
    }
    // A shared name takes precedence over a listed name of the same spelling.
    if (ValueMaker* shared = store.shared->Find(name)) {
        return shared;
    }
    const DictionaryFormatters& f = store.formatters;
// Compares the name with each listed member's spelled name, so "VmMinUint" answers f.VmMinUint.
#define QX_FIND_FORMATTER(Class, Name, Args) \
    if (name == #Name) {                     \
        return f.Name;                       \
    }
    QX_DICTIONARY_FORMATTERS(QX_FIND_FORMATTER)
#undef QX_FIND_FORMATTER
    return nullptr;
}

ValueMaker* KeepFormatter(std::unique_ptr<ValueMaker> maker) {
    FormatterStore& store = Store();
    std::lock_guard lock(store.mutex);
    return Keep(store, std::move(maker));
}

ValueMaker* MakeRowFormatter(const FormatterSpec& spec, SelectionFactory selections) {
    switch (spec.kind) {
        case FormatterKind::kShared:
            // Null when no start is active or the name is unknown; AddRow then falls back to the
            // default formatter.
            return FindDictionaryFormatter(spec.text);
        case FormatterKind::kSelection: {
            std::unique_ptr<ValueMaker> maker = selections(spec.text);
            // An unknown class name gives nullptr instead of a kept empty formatter.
            return maker != nullptr ? KeepFormatter(std::move(maker)) : nullptr;
        }
        case FormatterKind::kFlag:
            // `text` is shown for 0 and `text1` for 1, with the same final argument 2 as the
            // listed flag formatters.
            return KeepFormatter(std::make_unique<ValueMakerFlexFlag>(spec.text, spec.text1, 2));
        case FormatterKind::kFlexByte:
            return KeepFormatter(std::make_unique<ValueMakerFlexByte>(spec.text, spec.bits,
                                                                      spec.scale, spec.offset));
        case FormatterKind::kFlexWord:
            return KeepFormatter(
                std::make_unique<ValueMakerFlexWord>(spec.text, spec.scale, spec.offset));
        case FormatterKind::kFlexUint:
            return KeepFormatter(
                std::make_unique<ValueMakerFlexUint>(spec.text, spec.scale, spec.offset));
    }
    // Reached only for a kind value outside the enumerators.
    return nullptr;
}

}  // namespace qx::caldrin::dict
