/*
 * Keeps dictionary entries, and the specifiers and setters their items use, in one process-wide
 * store, and builds items from entries. An entry's MakeDatum first chooses a specifier: nowhere
 * when both the status DGN and the selector are 0, by DGN when the selector is 0, and by instance
 * otherwise. When OffersWrites holds, it also builds a setter over a command packet plan.
 * FinishItem then gives the item the entry's identifier. DescribeFrame adds a title and a
 * formatted value for one frame. AddCommandTwin registers a copy that listens on the command DGN.
 */
#include "caldrin/dictionary/dict_entry.h"

#include <algorithm>
#include <mutex>

#include "caldrin/dictionary/dictionary.h"
#include "platform/text.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/values/value_text.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::caldrin {

namespace {

// One mutex guards all three vectors. Each object sits behind a unique_ptr, so the raw pointers
// handed out stay valid when a vector grows.
struct Store {
    std::mutex mutex;
    std::vector<std::unique_ptr<DictEntry>> entries;
    std::vector<std::unique_ptr<Specifier>> specifiers;
    std::vector<std::unique_ptr<Setter>> setters;
};

// Never destroyed: items and dictionaries point into it until the end.
Store& TheStore() {
    // Allocated once and never deleted, so no static destructor runs while items still hold
    // pointers into it.
    static Store* store = new Store;
    return *store;
}

// Listens to nothing: the item of an entry whose status DGN is 0 takes no
// frame (a DGN of 0 is a real J1939 DGN, not "none").
class SpecNothing : public SpecByDGN {
  public:
    using SpecByDGN::SpecByDGN;
    bool Matches(const FrameRecord&) const override { return false; }
};

// The same for an item with an instance: it keeps its instance bytes, so its
// title suffix and definition lines still show them.
class SpecNothingByInstance : public SpecByInstance {
  public:
    using SpecByInstance::SpecByInstance;
    bool Matches(const FrameRecord&) const override { return false; }
};

}  // namespace

// Returns a pointer that lives until the process ends. The lock lets several threads keep objects
// at the same time.
DictEntry* KeepEntryBase(std::unique_ptr<DictEntry> entry) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.entries.push_back(std::move(entry));
    return store.entries.back().get();
}

Specifier* KeepModelObject(std::unique_ptr<Specifier> specifier) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.specifiers.push_back(std::move(specifier));
    return store.specifiers.back().get();
}

Setter* KeepModelObject(std::unique_ptr<Setter> setter) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.setters.push_back(std::move(setter));
    return store.setters.back().get();
}

// Pads only beyond the eight bytes of a single frame. Example: byte index 7 with width 4 gives
// last_byte 11, so bytes grows to 11 with null references. A last_byte of 8 or less leaves bytes
// unchanged.
std::unique_ptr<PacketPlan> PlanReaching(DgnRef dgn, std::vector<ByteRef> bytes,
                                         std::vector<ParamRef> params, int last_byte) {
    if (last_byte > 8 && bytes.size() < static_cast<std::size_t>(last_byte)) {
        bytes.resize(static_cast<std::size_t>(last_byte), nullptr);
    }
    return std::make_unique<PacketPlan>(dgn, std::move(bytes), std::move(params));
}

// DictEntry

DictEntry::DictEntry(std::string name, const TargetRecord* device, std::int32_t status_dgn,
                     std::int32_t command_dgn, const ValueMaker* maker, int selector,
                     dict::InstanceTitleFormatter title)
    : status_dgn_(status_dgn),
      command_dgn_(command_dgn),
      device_(device),
      maker_(maker),
      name_(std::move(name)),
      title_(title != nullptr ? title : &dict::FormatTitlePlain),
      selector_(selector) {}

// Upper-cases at most the first two characters: "gcTopOff_Trigger" becomes "GCTopOff_Trigger", and
// a one-character name changes only that character.
std::string DictEntry::TwinName(const std::string& name) {
    std::string twin = name;
    for (std::size_t i = 0; i < twin.size() && i < 2; ++i) {
        twin[i] = qx::platform::ToUpperAscii(twin[i]);
    }
    return twin;
}

// Gives selector 1 for any title formatter other than the plain one, and 0 otherwise.
int DictEntry::DerivedSelector(dict::InstanceTitleFormatter title) {
    return title != nullptr && title != &dict::FormatTitlePlain ? 1 : 0;
}

// A write needs a command DGN, a formatter and a formatter that accepts text; twins, whose command
// DGN is 0, never offer one.
bool DictEntry::OffersWrites() const {
    return command_dgn_ != 0 && maker_ != nullptr && maker_->TakesText();
}

void DictEntry::FinishItem(Datum& item) const {
    item.SetIdentifier(identifier_, identifier_text_);
}

Specifier* DictEntry::ListenNowhere() const {
    return KeepModelObject(std::make_unique<SpecNothing>(device_, ResolveDgnRef(*device_, 0)));
}

// The base entry ignores the pattern and makes a plain item that listens to nothing.
std::unique_ptr<Datum> DictEntry::MakeDatum(InstancePattern) {
    auto item = std::make_unique<Datum>(name_);
    FinishItem(*item);
    return item;
}

// Each parent gives a pointer into its value buffer (null when the buffer is empty) and its
// parameter cell. parent_refs_ must be set before MakeDatum runs, because MakeSpecifier and
// CommandPlan read it when with_parents is true.
std::unique_ptr<Datum> DictEntry::MakeDatumFromParents(const std::vector<Datum*>& parents) {
    InstancePattern pattern;
    std::vector<ParamRef> refs;
    for (Datum* parent : parents) {
        const std::span<std::uint8_t> buffer = parent->GetValueBuffer();
        pattern.push_back(buffer.empty() ? nullptr : buffer.data());
        refs.push_back(parent->parameter_cell());
    }
    parent_refs_ = refs;
    std::unique_ptr<Datum> item = MakeDatum(std::move(pattern));
    item->parent_parameters() = std::vector<const std::int32_t*>(refs.begin(), refs.end());
    FinishItem(*item);
    return item;
}

void DictEntry::DescribeFrame(DescriptionList&, const dict::FrameData&) {}

void DictEntry::Register(Dictionary& dictionary) {
    dictionary.RegisterEntry(this);
}

// Without a command DGN there is nothing to mirror. The twin's command DGN is 0, so the twin makes
// no twin of its own.
void DictEntry::AddCommandTwin(Dictionary& dictionary) {
    if (command_dgn_ == 0) {
        return;
    }
    if (DictEntry* twin = MakeTwin()) {
        twin->Register(dictionary);
    }
}

// DictByte

DictByte::DictByte(std::string name, const TargetRecord* device, std::int32_t status_dgn,
                   std::int32_t command_dgn, const ValueMaker* maker, int byte_index,
                   dict::InstanceTitleFormatter title)
    : DictByte(std::move(name), device, status_dgn, command_dgn, maker, DerivedSelector(title),
               byte_index, title) {}

DictByte::DictByte(std::string name, const TargetRecord* device, std::int32_t status_dgn,
                   std::int32_t command_dgn, const ValueMaker* maker, int selector, int byte_index,
                   dict::InstanceTitleFormatter title)
    : DictEntry(std::move(name), device, status_dgn, command_dgn, maker, selector, title),
      byte_index_(byte_index) {}

// With status DGN 0 but a selector, the item still listens nowhere, yet it keeps its instance
// pattern so its title suffix shows the instance.
Specifier* DictByte::MakeSpecifier(const InstancePattern& pattern, int instance_index,
                                   bool with_parents) const {
    if (status_dgn_ == 0 && selector_ == 0) {
        return ListenNowhere();
    }
    const DgnRef dgn = ResolveDgnRef(*device_, static_cast<std::uint32_t>(status_dgn_));
    if (selector_ == 0) {
        return KeepModelObject(std::make_unique<SpecByDGN>(device_, dgn));
    }
    std::vector<ParamRef> params = with_parents ? parent_refs_ : std::vector<ParamRef>{};
    if (status_dgn_ == 0) {
        return KeepModelObject(std::make_unique<SpecNothingByInstance>(
            device_, dgn, pattern, std::move(params), instance_index));
    }
    return KeepModelObject(
        std::make_unique<SpecByInstance>(device_, dgn, pattern, std::move(params), instance_index));
}

std::string DictByte::ItemTitle(const Specifier& specifier) const {
    return selector_ == 0 ? name_ : name_ + specifier.InstanceSuffix();
}

// Instance bytes go into the command only when the entry has a selector. last_byte is byte_index_
// + width, so PlanReaching pads the plan to cover the written field.
std::unique_ptr<PacketPlan> DictByte::CommandPlan(const InstancePattern& pattern, bool with_parents,
                                                  int width) const {
    std::vector<ByteRef> bytes = selector_ != 0 ? pattern : InstancePattern{};
    std::vector<ParamRef> params =
        selector_ != 0 && with_parents ? parent_refs_ : std::vector<ParamRef>{};
    return PlanReaching(ResolveDgnRef(*device_, static_cast<std::uint32_t>(command_dgn_)),
                        std::move(bytes), std::move(params), byte_index_ + width);
}

std::unique_ptr<Datum> DictByte::MakeDatum(InstancePattern pattern) {
    // The instance index is the selector minus one, floored at 0: selector 0 or 1 gives 0, and
    // selector 3 gives 2. The write plan here leaves out the parent references.
    Specifier* specifier = MakeSpecifier(pattern, std::max(selector_ - 1, 0), true);
    Setter* setter = nullptr;
    if (OffersWrites()) {
        setter =
            KeepModelObject(std::make_unique<SetByte>(byte_index_, CommandPlan(pattern, false, 1)));
    }
    auto item =
        std::make_unique<DatumByte>(ItemTitle(*specifier), byte_index_, specifier, setter, maker_);
    FinishItem(*item);
    return item;
}

void DictByte::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    const std::uint8_t value = frame.Data(static_cast<std::size_t>(byte_index_));
    // A byte of 0xFF is treated as no value and adds no line.
    if (value == 0xFF) {
        return;
    }
    const std::uint8_t bytes[] = {value};
    list.emplace_back(title_(name_, frame), maker_->Format(bytes));
}

DictEntry* DictByte::MakeTwin() const {
    return NewEntry<DictByte>(TwinName(name_), device_, command_dgn_, 0, maker_, byte_index_,
                              title_);
}

// DictBits

DictBits::DictBits(std::string name, const TargetRecord* device, std::int32_t status_dgn,
                   std::int32_t command_dgn, const ValueMaker* maker, int byte_index, int bit,
                   int count, dict::InstanceTitleFormatter title)
    : DictBits(std::move(name), device, status_dgn, command_dgn, maker, DerivedSelector(title),
               byte_index, bit, count, title) {}

// mask_ has count low bits set: count 2 gives 0x03, and count 8 gives 0xFF.
DictBits::DictBits(std::string name, const TargetRecord* device, std::int32_t status_dgn,
                   std::int32_t command_dgn, const ValueMaker* maker, int selector, int byte_index,
                   int bit, int count, dict::InstanceTitleFormatter title)
    : DictByte(std::move(name), device, status_dgn, command_dgn, maker, selector, byte_index,
               title),
      bit_(bit),
      count_(count),
      mask_(static_cast<std::uint8_t>((1u << count) - 1)) {}

// Example: byte 0x0C, bit 2, count 2 gives (0x0C >> 2) & 0x03 = 3.
std::uint8_t DictBits::Field(const dict::FrameData& frame) const {
    return static_cast<std::uint8_t>((frame.Data(static_cast<std::size_t>(byte_index_)) >> bit_) &
                                     mask_);
}

// Unlike DictByte, the instance index is always 0 and the write plan carries the parent
// references.
std::unique_ptr<Datum> DictBits::MakeDatum(InstancePattern pattern) {
    Specifier* specifier = MakeSpecifier(pattern, 0, true);
    Setter* setter = nullptr;
    if (OffersWrites()) {
        setter = KeepModelObject(
            std::make_unique<SetBits>(byte_index_, bit_, count_, CommandPlan(pattern, true, 1)));
    }
    auto item = std::make_unique<DatumBits>(ItemTitle(*specifier), byte_index_, bit_, count_,
                                            specifier, setter, maker_);
    FinishItem(*item);
    return item;
}

void DictBits::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    const std::uint8_t field = Field(frame);
    // A field whose bits are all ones, such as 3 for a two-bit field, is treated as no value and
    // skipped.
    if (field == mask_) {
        return;
    }
    const std::uint8_t bytes[] = {field};
    list.emplace_back(title_(name_, frame), maker_->Format(bytes));
}

DictEntry* DictBits::MakeTwin() const {
    return NewEntry<DictBits>(TwinName(name_), device_, command_dgn_, 0, maker_, byte_index_, bit_,
                              count_, title_);
}

DictEntry* DictFlag::MakeTwin() const {
    return NewEntry<DictFlag>(TwinName(name_), device_, command_dgn_, 0, maker_, byte_index_, bit_,
                              title_);
}

// DictRawBits

std::unique_ptr<Datum> DictRawBits::MakeDatum(InstancePattern pattern) {
    // Raw bit items never get a setter. Status DGN 0 listens nowhere even with a selector, and the
    // title shows only the first instance byte, or 255 when the pattern gives none.
    Specifier* specifier = nullptr;
    std::string title = name_;
    if (status_dgn_ == 0) {
        specifier = ListenNowhere();
    } else if (selector_ == 0) {
        specifier = KeepModelObject(std::make_unique<SpecByDGN>(
            device_, ResolveDgnRef(*device_, static_cast<std::uint32_t>(status_dgn_))));
    } else {
        specifier = KeepModelObject(std::make_unique<SpecByInstance>(
            device_, ResolveDgnRef(*device_, static_cast<std::uint32_t>(status_dgn_)), pattern,
            std::vector<ParamRef>{}, 0));
        const std::uint8_t instance =
            !pattern.empty() && pattern[0] != nullptr ? *pattern[0] : std::uint8_t{0xFF};
        title = name_ + FormatC(" [%3d]", instance);
    }
    auto item = std::make_unique<DatumRawBits>(title, byte_index_, bit_, count_, specifier, maker_);
    FinishItem(*item);
    return item;
}

// Every field is listed, even one that is all ones.
void DictRawBits::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    const std::uint8_t bytes[] = {Field(frame)};
    list.emplace_back(title_(name_, frame), maker_->Format(bytes));
}

DictEntry* DictRawBits::MakeTwin() const {
    return NewEntry<DictRawBits>(TwinName(name_), device_, command_dgn_, 0, maker_, byte_index_,
                                 bit_, count_, title_);
}

// DictMultiByte

DictMultiByte::DictMultiByte(std::string name, const TargetRecord* device, std::int32_t status_dgn,
                             std::int32_t command_dgn, const ValueMaker* maker, int selector,
                             int byte_index, dict::InstanceTitleFormatter title, int width)
    : DictByte(std::move(name), device, status_dgn, command_dgn, maker, selector, byte_index,
               title),
      width_(width) {}

// Widths 2, 3 and 4 have their own setters; any other width takes the default.
std::unique_ptr<Setter> DictMultiByte::MakeSetter(std::unique_ptr<PacketPlan> plan) const {
    switch (width_) {
        case 2:
            return std::make_unique<SetWord>(byte_index_, std::move(plan));
        case 3:
            return std::make_unique<Set3Byte>(byte_index_, std::move(plan));
        case 4:
            return std::make_unique<SetUint>(byte_index_, std::move(plan));
        default:
            return std::make_unique<Set6Byte>(byte_index_, std::move(plan));
    }
}

std::unique_ptr<Datum> DictMultiByte::MakeItem(std::string title, Specifier* specifier,
                                               Setter* setter) const {
    switch (width_) {
        case 2:
            return std::make_unique<DatumWord>(std::move(title), byte_index_, specifier, setter,
                                               maker_);
        case 3:
            return std::make_unique<Datum3Byte>(std::move(title), byte_index_, specifier, setter,
                                                maker_);
        case 4:
            return std::make_unique<DatumUint>(std::move(title), byte_index_, specifier, setter,
                                               maker_);
        default:
            return std::make_unique<Datum5Byte>(std::move(title), byte_index_, specifier, setter,
                                                maker_);
    }
}

std::unique_ptr<Datum> DictMultiByte::MakeDatum(InstancePattern pattern) {
    Specifier* specifier = MakeSpecifier(pattern, 0, true);
    Setter* setter = nullptr;
    if (OffersWrites()) {
        setter = KeepModelObject(MakeSetter(CommandPlan(pattern, false, width_)));
    }
    std::unique_ptr<Datum> item = MakeItem(ItemTitle(*specifier), specifier, setter);
    FinishItem(*item);
    return item;
}

// The field is skipped only when every one of its width_ bytes is 0xFF.
void DictMultiByte::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    std::uint8_t bytes[5];
    bool all_ones = true;
    for (int i = 0; i < width_; ++i) {
        bytes[i] = frame.Data(static_cast<std::size_t>(byte_index_ + i));
        all_ones = all_ones && bytes[i] == 0xFF;
    }
    if (all_ones) {
        return;
    }
    list.emplace_back(title_(name_, frame),
                      maker_->Format(std::span<const std::uint8_t>(bytes, width_)));
}

// The selector is derived again from the title formatter rather than copied from selector_.
DictEntry* DictMultiByte::MakeTwin() const {
    return NewEntry<DictMultiByte>(TwinName(name_), device_, command_dgn_, 0, maker_,
                                   DerivedSelector(title_), byte_index_, title_, width_);
}

}  // namespace qx::caldrin
