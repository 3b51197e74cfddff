/*
 * Implements dictionary entries whose data items need more than a DGN and a byte position. The
 * Prop entries share a PropPlans: it builds an answer plan on the proprietary answer DGN that
 * matches leading data bytes and, when the command prefix is usable, a command plan on the
 * device's dgn_0ef. Their DescribeFrame describes a frame only when its leading bytes match.
 * Criterion settings build a match on instance and criterion bytes at each lookup.
 * Explicit-instance entries lay the lookup's bytes over the ones they keep. The product,
 * full-packet and 36-character entries read text or raw bytes straight from frames. Model objects
 * made for items go through KeepModelObject.
 */
#include "caldrin/dictionary/special_entries.h"

#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::caldrin {

namespace {

// These DGNs decide where DescribeFrame finds the criterion byte: at index 2 for the first and
// index 1 for the second.
constexpr std::int32_t kCritStatusDgn = 0x1FEFE;
constexpr std::int32_t kCritTimerDgn = 0x1FED2;
// A criterion entry with this command DGN gets the three-cell command layout and a setter in
// MakeDatum.
constexpr std::int32_t kCritCommandDgn = 0x1FEFD;

// A prefix feeds the plans only with one to four cells. An empty or longer prefix gives an answer
// plan with no leading cells and no command plan.
bool UsablePrefix(const std::vector<ByteRef>& prefix) {
    return !prefix.empty() && prefix.size() <= 4;
}

// True when every set cell equals the frame's byte at its position.
bool LeadingBytesMatch(const std::vector<ByteRef>& cells, const dict::FrameData& frame) {
    // Null cells are wildcards. Cells past the frame's length compare with 0xFF from Data, so a
    // short frame matches only a wildcard or an 0xFF cell there. An empty list always matches.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] != nullptr && *cells[i] != frame.Data(i)) {
            return false;
        }
    }
    return true;
}

// Example: byte 0xB4, bit 2, mask 3 gives (0xB4 >> 2) & 3 = 0x2D & 3 = 1.
std::uint8_t FieldOf(const dict::FrameData& frame, int byte_index, int bit, std::uint8_t mask) {
    return static_cast<std::uint8_t>((frame.Data(static_cast<std::size_t>(byte_index)) >> bit) &
                                     mask);
}

// Example: count 3 gives 0b111 = 7; count 8 gives 255.
std::uint8_t MaskOf(int count) {
    return static_cast<std::uint8_t>((1u << count) - 1);
}

}  // namespace

// PropPlans

void PropPlans::Build(const TargetRecord& device, std::int32_t status_dgn,
                      std::int32_t& command_dgn) {
    // The answer plan always exists after Build; MakeSpecifier copies it for each item.
    answer_plan_ = std::make_shared<const PacketPlan>(
        ResolveDgnRef(device, static_cast<std::uint32_t>(status_dgn)),
        UsablePrefix(answer_prefix_) ? answer_prefix_ : std::vector<ByteRef>{});
    // Without a usable command prefix, command_dgn is set to 0, which the row rules treat as
    // read-only. command_plan_ then stays empty, so CommandPlan is meant only for entries that
    // still have a command DGN.
    if (UsablePrefix(command_prefix_)) {
        command_plan_ = std::make_shared<const PacketPlan>(
            ResolveDgnRef(device, static_cast<std::uint32_t>(command_dgn)), command_prefix_);
    } else {
        command_dgn = 0;
    }
}

// Checks the raw answer prefix, not the plan, against the frame's first bytes.
bool PropPlans::Answers(const dict::FrameData& frame) const {
    return LeadingBytesMatch(answer_prefix_, frame);
}

Specifier* PropPlans::MakeSpecifier(const TargetRecord* device) const {
    // Each item gets its own copy of the shared answer plan, so a specifier never alters the
    // entry's plan.
    return KeepModelObject(
        std::make_unique<SpecByPlan>(device, std::make_unique<PacketPlan>(*answer_plan_)));
}

std::unique_ptr<PacketPlan> PropPlans::CommandPlan(int last_byte) const {
    // The command plan's DGN, bytes and params are reused, and the plan is extended to reach
    // last_byte.
    return PlanReaching(command_plan_->dgn_ref(), command_plan_->bytes(), command_plan_->params(),
                        last_byte);
}

// DictByteProp

DictByteProp::DictByteProp(std::string name, const TargetRecord* device, const ValueMaker* maker,
                           std::vector<ByteRef> answer_prefix, std::vector<ByteRef> command_prefix,
                           int byte_index)
    : DictByte(std::move(name), device, kProprietaryAnswerDgn,
               static_cast<std::int32_t>(device->dgn_0ef), maker, 0, byte_index,
               &dict::FormatTitlePlain),
      plans_(answer_prefix, command_prefix) {
    // Build runs in the body, after the base constructor has stored status_dgn_ and command_dgn_,
    // and it may set command_dgn_ to 0.
    plans_.Build(*device_, status_dgn_, command_dgn_);
}

std::unique_ptr<Datum> DictByteProp::MakeDatum(InstancePattern) {
    Specifier* specifier = plans_.MakeSpecifier(device_);
    Setter* setter = nullptr;
    // The setter's plan reaches the end of the field byte: byte_index_ + 1, e.g. byte 3 gives 4.
    if (OffersWrites()) {
        setter = KeepModelObject(
            std::make_unique<SetByte>(byte_index_, plans_.CommandPlan(byte_index_ + 1)));
    }
    auto item = std::make_unique<DatumByte>(name_, byte_index_, specifier, setter, maker_);
    FinishItem(*item);
    return item;
}

void DictByteProp::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    if (plans_.Answers(frame)) {
        // Frames from other proprietary messages on the same DGN are skipped here, before the
        // plain byte description.
        DictByte::DescribeFrame(list, frame);
    }
}

// The twin listens on the command DGN and has no command of its own. If Build cleared
// command_dgn_, the twin's status DGN is 0.
DictEntry* DictByteProp::MakeTwin() const {
    return NewEntry<DictByte>(TwinName(name_), device_, command_dgn_, 0, maker_, byte_index_,
                              &dict::FormatTitlePlain);
}

// DictBitsProp

DictBitsProp::DictBitsProp(std::string name, const TargetRecord* device, const ValueMaker* maker,
                           std::vector<ByteRef> answer_prefix, std::vector<ByteRef> command_prefix,
                           int byte_index, int bit, int count)
    : DictByteProp(std::move(name), device, maker, std::move(answer_prefix),
                   std::move(command_prefix), byte_index),
      bit_(bit),
      count_(count),
      mask_(MaskOf(count)) {}

// The same plans as DictByteProp, with a bit-field setter and item on the same byte.
std::unique_ptr<Datum> DictBitsProp::MakeDatum(InstancePattern) {
    Specifier* specifier = plans_.MakeSpecifier(device_);
    Setter* setter = nullptr;
    if (OffersWrites()) {
        setter = KeepModelObject(std::make_unique<SetBits>(byte_index_, bit_, count_,
                                                           plans_.CommandPlan(byte_index_ + 1)));
    }
    auto item =
        std::make_unique<DatumBits>(name_, byte_index_, bit_, count_, specifier, setter, maker_);
    FinishItem(*item);
    return item;
}

void DictBitsProp::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    if (!plans_.Answers(frame)) {
        return;
    }
    const std::uint8_t field = FieldOf(frame, byte_index_, bit_, mask_);
    // An all-ones field, e.g. 3 for a 2-bit field, is treated as no data and left out.
    if (field == mask_) {
        return;
    }
    // The formatter gets the field shifted to bit 0, not the whole byte.
    const std::uint8_t bytes[] = {field};
    list.emplace_back(title_(name_, frame), maker_->Format(bytes));
}

// DictMultiByteProp

DictMultiByteProp::DictMultiByteProp(std::string name, const TargetRecord* device,
                                     const ValueMaker* maker, std::vector<ByteRef> answer_prefix,
                                     std::vector<ByteRef> command_prefix, int byte_index, int width)
    : DictMultiByte(std::move(name), device, kProprietaryAnswerDgn,
                    static_cast<std::int32_t>(device->dgn_0ef), maker, 0, byte_index,
                    &dict::FormatTitlePlain, width),
      plans_(answer_prefix, command_prefix) {
    plans_.Build(*device_, status_dgn_, command_dgn_);
}

std::unique_ptr<Datum> DictMultiByteProp::MakeDatum(InstancePattern) {
    Specifier* specifier = plans_.MakeSpecifier(device_);
    Setter* setter = nullptr;
    if (OffersWrites()) {
        // The plan reaches the last byte of the field: byte_index_ + width_, e.g. bytes 2 and 3
        // give 4. MakeSetter and MakeItem pick the classes that fit width_.
        setter = KeepModelObject(MakeSetter(plans_.CommandPlan(byte_index_ + width_)));
    }
    std::unique_ptr<Datum> item = MakeItem(name_, specifier, setter);
    FinishItem(*item);
    return item;
}

void DictMultiByteProp::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    // Skips frames whose leading bytes differ from the answer prefix, as DictByteProp does.
    if (plans_.Answers(frame)) {
        DictMultiByte::DescribeFrame(list, frame);
    }
}

// DictCritSetting

DictCritSetting::DictCritSetting(std::string name, const TargetRecord* device,
                                 std::int32_t status_dgn, std::int32_t command_dgn,
                                 std::uint8_t criterion, const ValueMaker* maker, int byte_index,
                                 int width, int bit, int count)
    : DictMultiByte(std::move(name), device, status_dgn, command_dgn, maker, 1, byte_index,
                    &dict::FormatTitleInstance, width),
      criterion_(criterion),
      bit_(bit),
      count_(count) {}

// The setter and item classes follow the same order: width 2 means a word, a non-zero count means
// a bit field, and anything else is a byte.
std::unique_ptr<Datum> DictCritSetting::MakeDatum(InstancePattern pattern) {
    // The criterion number is the first instance byte; without one there is
    // no criterion to match, so the item is the one of an unknown name.
    if (pattern.empty() || pattern[0] == nullptr) {
        auto item = std::make_unique<Datum>("NF:" + name_);
        return item;
    }
    // The lookup's first instance byte and this entry's criterion become fixed cells of both
    // plans.
    const ByteRef instance = Fixed(*pattern[0]);
    const ByteRef criterion = Fixed(criterion_);
    Setter* setter = nullptr;
    std::unique_ptr<PacketPlan> match;
    const DgnRef status = ResolveDgnRef(*device_, static_cast<std::uint32_t>(status_dgn_));
    // The command and the matched status frames carry the instance at byte 0 and the criterion at
    // byte 2. Byte 1 is fixed in the command and left as a wildcard when matching.
    if (command_dgn_ == kCritCommandDgn) {
        auto plan = PlanReaching(ResolveDgnRef(*device_, static_cast<std::uint32_t>(command_dgn_)),
                                 {instance, Fixed(0xFC), criterion}, {}, byte_index_ + width_);
        // The plan is built even without writes and is then simply dropped at the end of the
        // scope.
        if (!OffersWrites()) {
            // no setter: the formatter takes no typed value
        } else if (width_ == 2) {
            setter = KeepModelObject(std::make_unique<SetWord>(byte_index_, std::move(plan)));
        } else if (count_ != 0) {
            setter = KeepModelObject(
                std::make_unique<SetBits>(byte_index_, bit_, count_, std::move(plan)));
        } else {
            setter = KeepModelObject(std::make_unique<SetByte>(byte_index_, std::move(plan)));
        }
        match = std::make_unique<PacketPlan>(status,
                                             std::vector<ByteRef>{instance, nullptr, criterion});
    } else {
        // Other command DGNs give no setter, and the match expects the criterion right after the
        // instance, at byte 1.
        match = std::make_unique<PacketPlan>(status, std::vector<ByteRef>{instance, criterion});
    }
    Specifier* specifier = KeepModelObject(std::make_unique<SpecByPlan>(device_, std::move(match)));
    std::unique_ptr<Datum> item;
    if (width_ == 2) {
        item = std::make_unique<DatumWord>(name_, byte_index_, specifier, setter, maker_);
    } else if (count_ != 0) {
        item = std::make_unique<DatumBits>(name_, byte_index_, bit_, count_, specifier, setter,
                                           maker_);
    } else {
        item = std::make_unique<DatumByte>(name_, byte_index_, specifier, setter, maker_);
    }
    FinishItem(*item);
    return item;
}

void DictCritSetting::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    // The criterion's position depends on the status DGN. Any status DGN other than these two
    // describes nothing.
    if (status_dgn_ == kCritStatusDgn) {
        if (frame.Data(2) != criterion_) {
            return;
        }
    } else if (status_dgn_ == kCritTimerDgn) {
        if (frame.Data(1) != criterion_) {
            return;
        }
    } else {
        return;
    }
    // Bit-field settings are masked out of their byte; an all-ones field is no data and adds
    // nothing.
    if (count_ != 0) {
        const std::uint8_t mask = MaskOf(count_);
        const std::uint8_t field = FieldOf(frame, byte_index_, bit_, mask);
        if (field != mask) {
            const std::uint8_t bytes[] = {field};
            list.emplace_back(title_(name_, frame), maker_->Format(bytes));
        }
        return;
    }
    // Byte and word settings use the plain multi-byte description once the criterion matches.
    DictMultiByte::DescribeFrame(list, frame);
}

// A word setting gets a word twin. Every other setting, bit fields included, gets a whole-byte
// twin on the same byte.
DictEntry* DictCritSetting::MakeTwin() const {
    if (width_ == 2) {
        return NewEntry<DictWord>(TwinName(name_), device_, command_dgn_, 0, maker_, byte_index_,
                                  title_);
    }
    return NewEntry<DictByte>(TwinName(name_), device_, command_dgn_, 0, maker_, byte_index_,
                              title_);
}

// Explicit instance bytes

namespace {

// A lookup's cells overlay the kept ones from data byte 0; a longer list
// replaces them. The entry keeps the result for later items.
void Overlay(std::vector<ByteRef>& kept, const InstancePattern& pattern) {
    // An empty pattern leaves the kept cells as they are. For example, kept {A,B,C} with pattern
    // {X} becomes {X,B,C}, and a pattern {X,Y,Z,W} replaces all of them.
    if (pattern.empty()) {
        return;
    }
    if (kept.size() >= pattern.size()) {
        std::copy(pattern.begin(), pattern.end(), kept.begin());
    } else {
        kept = pattern;
    }
}

// The plan specifier on the status DGN and, with a command DGN, the command
// plan, both with the explicit instance bytes from data byte 0.
struct ExplicitPlans {
    // The specifier's plan holds a copy of the cells as they are now, so later overlays do not
    // change items made earlier.
    ExplicitPlans(const DictEntry& entry, const std::vector<ByteRef>& cells, int last_byte) {
        const TargetRecord& device = *entry.device();
        specifier = KeepModelObject(std::make_unique<SpecByPlan>(
            &device,
            std::make_unique<PacketPlan>(
                ResolveDgnRef(device, static_cast<std::uint32_t>(entry.status_dgn())), cells)));
        // Without writes, `command` stays null and the callers make no setter.
        if (entry.OffersWrites()) {
            command =
                PlanReaching(ResolveDgnRef(device, static_cast<std::uint32_t>(entry.command_dgn())),
                             cells, {}, last_byte);
        }
    }
    Specifier* specifier;
    // Mutable so that callers holding a const ExplicitPlans can move the plan into their setter.
    mutable std::unique_ptr<PacketPlan> command;
};

}  // namespace

DictExplicitInstanceBits::DictExplicitInstanceBits(std::string name, const TargetRecord* device,
                                                   std::int32_t status_dgn,
                                                   std::int32_t command_dgn,
                                                   std::vector<ByteRef> instance_bytes,
                                                   const ValueMaker* maker, int byte_index, int bit,
                                                   int count, dict::InstanceTitleFormatter title)
    : DictBits(std::move(name), device, status_dgn, command_dgn, maker, byte_index, bit, count,
               title),
      instance_bytes_(std::move(instance_bytes)) {}

std::unique_ptr<Datum> DictExplicitInstanceBits::MakeDatum(InstancePattern pattern) {
    // The overlay changes the entry itself, so cells given by an earlier lookup stay in place
    // beyond the end of a shorter later pattern.
    Overlay(instance_bytes_, pattern);
    // The plans reach one byte past the field byte, which holds the bits.
    const ExplicitPlans plans(*this, instance_bytes_, byte_index_ + 1);
    Setter* setter = plans.command ? KeepModelObject(std::make_unique<SetBits>(
                                         byte_index_, bit_, count_, std::move(plans.command)))
                                   : nullptr;
    auto item = std::make_unique<DatumBits>(name_, byte_index_, bit_, count_, plans.specifier,
                                            setter, maker_);
    FinishItem(*item);
    return item;
}

// Same steps as the bits entry, with a flag setter and item that take no count.
std::unique_ptr<Datum> DictExplicitInstanceFlag::MakeDatum(InstancePattern pattern) {
    Overlay(instance_bytes_, pattern);
    const ExplicitPlans plans(*this, instance_bytes_, byte_index_ + 1);
    Setter* setter = plans.command ? KeepModelObject(std::make_unique<SetFlag>(
                                         byte_index_, bit_, std::move(plans.command)))
                                   : nullptr;
    auto item =
        std::make_unique<DatumFlag>(name_, byte_index_, bit_, plans.specifier, setter, maker_);
    FinishItem(*item);
    return item;
}

void DictExplicitInstanceBits::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    const std::uint8_t field = Field(frame);
    // The kept instance cells must match the frame's first bytes, with null cells matching
    // anything.
    if (field == mask_ || !LeadingBytesMatch(instance_bytes_, frame)) {
        return;
    }
    const std::uint8_t bytes[] = {field};
    list.emplace_back(title_(name_, frame), maker_->Format(bytes));
}

DictExplicitInstanceWord::DictExplicitInstanceWord(std::string name, const TargetRecord* device,
                                                   std::int32_t status_dgn,
                                                   std::int32_t command_dgn,
                                                   std::vector<ByteRef> instance_bytes,
                                                   const ValueMaker* maker, int byte_index,
                                                   dict::InstanceTitleFormatter title)
    : DictWord(std::move(name), device, status_dgn, command_dgn, maker, byte_index, title),
      instance_bytes_(std::move(instance_bytes)) {}

// Overlays and builds the plans as the bits entry does, with the plan reaching two bytes past
// byte_index_ for the word.
std::unique_ptr<Datum> DictExplicitInstanceWord::MakeDatum(InstancePattern pattern) {
    Overlay(instance_bytes_, pattern);
    const ExplicitPlans plans(*this, instance_bytes_, byte_index_ + 2);
    Setter* setter =
        plans.command
            ? KeepModelObject(std::make_unique<SetWord>(byte_index_, std::move(plans.command)))
            : nullptr;
    auto item = std::make_unique<DatumWord>(name_, byte_index_, plans.specifier, setter, maker_);
    FinishItem(*item);
    return item;
}

void DictExplicitInstanceWord::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    // The two bytes go to the formatter in frame order, low byte first.
    const std::uint8_t bytes[] = {frame.Data(static_cast<std::size_t>(byte_index_)),
                                  frame.Data(static_cast<std::size_t>(byte_index_) + 1)};
    // 0xFFFF is the no-data word; missing bytes past the frame also read as 0xFF.
    if ((bytes[0] == 0xFF && bytes[1] == 0xFF) || !LeadingBytesMatch(instance_bytes_, frame)) {
        return;
    }
    list.emplace_back(title_(name_, frame), maker_->Format(bytes));
}

// DictProductID

DictProductID::DictProductID(std::string name, const TargetRecord* device, std::int32_t status_dgn)
    : DictEntry(std::move(name), device, status_dgn, 0, Globals().default_value_maker, 0,
                &dict::FormatTitlePlain) {}

// Splits the frame at each '*' into up to four texts, each listed under the entry name joined with
// the key. For example, "AB*C1*77" gives Manufacturer "AB", Model "C1" and SerialNumber "77", and
// no AuxSerNumber line.
void DictProductID::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    static constexpr const char* kKeys[] = {"Manufacturer", "Model", "SerialNumber",
                                            "AuxSerNumber"};
    std::size_t key = 0;
    std::string text;
    // The loop stops at the frame's length, so no 0xFF filler is read, and it stops after the
    // fourth '*'.
    for (std::size_t i = 0; i < frame.length() && key < std::size(kKeys); ++i) {
        const char c = static_cast<char>(frame.Data(i));
        if (c == '*') {
            list.emplace_back(name_ + kKeys[key], text);
            ++key;
            text.clear();
        } else {
            text.push_back(c);
        }
    }
    // The text after the last '*' is listed under the next key. If no keys are left, the remaining
    // bytes are dropped. An empty frame still gives one empty Manufacturer line.
    if (key < std::size(kKeys)) {
        list.emplace_back(name_ + kKeys[key], text);
    }
}

// DictFullPacket

DictFullPacket::DictFullPacket(std::string name, const TargetRecord* device,
                               std::int32_t status_dgn, std::int32_t command_dgn,
                               const ValueMaker* maker, dict::InstanceTitleFormatter title)
    : DictEntry(std::move(name), device, status_dgn, command_dgn, maker, DerivedSelector(title),
                title) {}

// An entry with no status DGN listens nowhere.
std::unique_ptr<Datum> DictFullPacket::MakeDatum(InstancePattern) {
    Specifier* specifier =
        status_dgn_ == 0
            ? ListenNowhere()
            : KeepModelObject(std::make_unique<SpecByDGN>(
                  device_, ResolveDgnRef(*device_, static_cast<std::uint32_t>(status_dgn_))));
    // The item never gets a setter, even when the entry has a command DGN.
    auto item = std::make_unique<DatumFullPacket>(name_, specifier, nullptr, maker_);
    FinishItem(*item);
    return item;
}

void DictFullPacket::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    // Always eight bytes; bytes past a short frame read as 0xFF.
    std::uint8_t bytes[8];
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = frame.Data(i);
    }
    list.emplace_back(title_(name_, frame), maker_->Format(bytes));
}

DictEntry* DictFullPacket::MakeTwin() const {
    // The twin listens on the command DGN, with no command and the same title.
    return NewEntry<DictFullPacket>(TwinName(name_), device_, command_dgn_, 0, maker_, title_);
}

// DictString36Char

DictString36Char::DictString36Char(std::string name, const TargetRecord* device,
                                   std::int32_t status_dgn, std::int32_t command_dgn,
                                   const ValueMaker* maker, int text_start,
                                   dict::InstanceTitleFormatter title)
    : DictEntry(std::move(name), device, status_dgn, command_dgn, maker, DerivedSelector(title),
                title),
      text_start_(text_start) {}

std::unique_ptr<Datum> DictString36Char::MakeDatum(InstancePattern) {
    Specifier* specifier =
        status_dgn_ == 0
            ? ListenNowhere()
            : KeepModelObject(std::make_unique<SpecByDGN>(
                  device_, ResolveDgnRef(*device_, static_cast<std::uint32_t>(status_dgn_))));
    Setter* setter = nullptr;
    // The command plan has no leading cells, so the setter supplies the whole message.
    if (command_dgn_ != 0) {
        setter = KeepModelObject(std::make_unique<SetString36Char>(std::make_unique<PacketPlan>(
            ResolveDgnRef(*device_, static_cast<std::uint32_t>(command_dgn_)),
            std::vector<ByteRef>{})));
    }
    auto item = std::make_unique<DatumString36Char>(name_, 36, layout(), specifier, setter);
    FinishItem(*item);
    return item;
}

void DictString36Char::Assemble(DescriptionList& list, const dict::FrameData& frame) {
    // The header byte sits just before the text. Its top three bits give the character count and
    // its low five bits the start position. For example, 0x45 gives count 2 and position 5, so the
    // next two bytes fill assembly_[5] and assembly_[6].
    const std::uint8_t header = frame.Data(static_cast<std::size_t>(text_start_ - 1));
    const unsigned count = header >> 5;
    const unsigned position = header & 0x1F;
    // Writes past index 35 are dropped, which keeps the text within 36 characters.
    for (unsigned k = 0; k < count && position + k < 36; ++k) {
        assembly_[position + k] = frame.Data(static_cast<std::size_t>(text_start_) + k);
    }
    // assembly_ keeps its contents between frames, so the text builds up over several frames.
    // Index 36 always ends it.
    assembly_[36] = 0;
    list.emplace_back(title_(name_, frame), maker_->Format(assembly_));
}

void DictString36Char::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    Assemble(list, frame);
}

DictEntry* DictString36Char::MakeTwin() const {
    return NewEntry<DictString36Char>(TwinName(name_), device_, command_dgn_, 0, maker_,
                                      text_start_, title_);
}

DictString36CharProp::DictString36CharProp(std::string name, const TargetRecord* device,
                                           const ValueMaker* maker,
                                           std::vector<ByteRef> answer_prefix,
                                           std::vector<ByteRef> command_prefix, int text_start)
    : DictString36Char(std::move(name), device, kProprietaryAnswerDgn,
                       static_cast<std::int32_t>(device->dgn_0ef), maker, text_start,
                       &dict::FormatTitlePlain),
      plans_(answer_prefix, command_prefix) {
    // The base constructor has already stored the proprietary DGNs; Build may set command_dgn_ to
    // 0.
    plans_.Build(*device_, status_dgn_, command_dgn_);
}

std::unique_ptr<Datum> DictString36CharProp::MakeDatum(InstancePattern) {
    Specifier* specifier = plans_.MakeSpecifier(device_);
    Setter* setter = nullptr;
    if (command_dgn_ != 0) {
        // The plan reaches byte 0, so it holds just the command prefix.
        setter = KeepModelObject(std::make_unique<SetString36Char>(plans_.CommandPlan(0)));
    }
    auto item = std::make_unique<DatumString36Char>(name_, 36, layout(), specifier, setter);
    FinishItem(*item);
    return item;
}

void DictString36CharProp::DescribeFrame(DescriptionList& list, const dict::FrameData& frame) {
    // Only matching answers feed assembly_, so other proprietary frames do not mix into the text.
    if (plans_.Answers(frame)) {
        Assemble(list, frame);
    }
}

}  // namespace qx::caldrin
