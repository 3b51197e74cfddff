#include "toolkit/model/datum.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/numbers.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/values/value_text.h"

using namespace qx::values;

namespace qx::toolkit {

using qx::platform::StrPrintf;

namespace {

const ValueMaker* DefaultMaker(const ValueMaker* maker) {
    if (maker != nullptr) {
        return maker;
    }
    static const ValueMaker plain;
    const ValueMaker* fallback = Globals().default_value_maker;
    return fallback != nullptr ? fallback : &plain;
}

Specifier* DefaultSpecifier(Specifier* specifier) {
    if (specifier != nullptr) {
        return specifier;
    }
    if (Globals().default_specifier != nullptr) {
        return Globals().default_specifier;
    }
    static Specifier any(nullptr);
    return &any;
}

Setter* DefaultSetter(Setter* setter) {
    if (setter != nullptr) {
        return setter;
    }
    if (Globals().default_setter != nullptr) {
        return Globals().default_setter;
    }
    static Setter none;
    return &none;
}

}  // namespace

Datum::Datum(std::string title) : Datum(std::move(title), nullptr, nullptr, nullptr) {}

Datum::Datum(std::string title, Specifier* specifier, const ValueMaker* value_maker)
    : Datum(std::move(title), specifier, nullptr, value_maker) {}

Datum::Datum(std::string title, Specifier* specifier, Setter* setter, const ValueMaker* value_maker)
    : title_(std::move(title)),
      value_maker_(DefaultMaker(value_maker)),
      specifier_(DefaultSpecifier(specifier)),
      setter_(DefaultSetter(setter)) {
    editable_ = setter != nullptr && setter->IsWriter() != 0;
}

void Datum::SetTitle(const std::string& text, bool fixed) {
    title_fixed_ = fixed;
    title_ = fixed ? text : text + specifier_->InstanceSuffix();
}

std::string Datum::GetTitle() {
    if (title_fixed_) {
        return title_;
    }
    if (specifier_->GetInstance() == 255) {
        return title_;
    }
    const std::string suffix = specifier_->InstanceSuffix();
    const std::size_t open = title_.find('[');
    if (open == std::string::npos) {
        // A title that never carried the suffix keeps its text and gains it.
        if (!suffix.empty()) {
            title_ += suffix;
        }
        return title_;
    }
    const std::size_t close = title_.find(']');
    const long left = static_cast<long>(open) - 1;
    const long right = close == std::string::npos ? -2 : static_cast<long>(close) - 1;
    if (left != 0 && right != 0) {
        // The suffix is everything from the blank before "[": replaced by the
        // current one, so a changed instance (0 included) never leaves a
        // stale number behind.
        const std::string kept = title_.substr(0, left < 0 ? 0 : static_cast<std::size_t>(left));
        title_ = kept + suffix;
        return title_;
    }
    if (!suffix.empty() && !title_.ends_with(suffix)) {
        title_ += suffix;
    }
    return title_;
}

std::string Datum::GetDescription() {
    return description_.empty() ? GetTitle() : description_;
}

std::string Datum::FormatValue() const {
    return value_maker_->Format(value_);
}

std::string Datum::GetRowText() {
    return GetTitle() + " = " + FormatValue();
}

void Datum::SetSetter(Setter* setter) {
    setter_ = DefaultSetter(setter);
    editable_ = setter_->IsWriter() != 0;
    cloned_ = true;
}

void Datum::SetValueBuffer(std::span<const std::uint8_t> bytes) {
    value_.assign(bytes.begin(), bytes.end());
    state_.Heard();
}

void Datum::AddBytePointer(ByteRef ref, bool replace_first) {
    setter_->AddBytePointer(ref, replace_first);
    specifier_->AddBytePointer(ref, replace_first);
}

void Datum::AddParentLink(std::shared_ptr<DatumLink> link) {
    parent_links_.push_back(std::move(link));
}

std::vector<Datum*> Datum::GetParents() {
    std::vector<Datum*> parents;
    for (const auto& link : parent_links_) {
        parents.push_back(link->parent);
    }
    return parents;
}

std::vector<Datum*> Datum::GetChildren() {
    std::vector<Datum*> children;
    for (const auto& link : child_links_) {
        children.push_back(link->child);
    }
    return children;
}

std::vector<Datum*> Datum::GetSelectedChildren() {
    return GetChildrenFor(0xFF);
}

std::vector<Datum*> Datum::GetChildrenFor(std::uint8_t /*key*/) {
    return GetChildren();
}

namespace {
std::atomic<std::uint64_t> links_made{0};
}  // namespace

std::uint64_t Datum::LinksMade() {
    return links_made.load();
}

void Datum::AddChild(Datum* child, std::uint8_t key) {
    auto link = std::make_shared<DatumLink>(DatumLink{this, child, key});
    child_links_.push_back(link);
    links_made.fetch_add(1);
    child->AddParentLink(std::move(link));
}

bool Datum::ParentsAllow() {
    if (parent_links_.empty()) {
        return true;
    }
    return std::any_of(parent_links_.begin(), parent_links_.end(),
                       [](const auto& link) { return link->parent->IsSelectedBy(link->key); });
}

Datum::~Datum() {
    if (QXMasterParser* master = Globals().master_parser) {
        master->Forget(this);
    }
}

void Datum::Stamp() {
    const std::int32_t now = Globals().heartbeat.load();
    if (time_stamp_ != 0 && now > time_stamp_) {
        // The longest recent gap, slowly forgotten: a burst of frames does
        // not shorten the age of an item that comes every few seconds.
        learned_gap_ = std::max(now - time_stamp_, learned_gap_ - learned_gap_ / 4);
    }
    time_stamp_ = now;
}

void Datum::Forget(NotCurrent why) {
    Invalidate();
    state_.Lost(why);
}

bool Datum::ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const {
    return value_maker_->Parse(text, buffer);
}

void Datum::LogInvalidSetting(const std::string& text) {
    std::string line = "Error: [" + text + "] is not a valid setting for " + GetTitle() + ".";
    if (const std::string range = UsableRangeText(); !range.empty()) {
        line += " Usable range: " + range + ".";
    }
    Globals().Log(line);
}

bool Datum::WritesSameField(const Datum& other) const {
    if (&other == this) {
        return false;
    }
    const std::string key = setter_->FieldKey();
    return !key.empty() && key == other.setter_->FieldKey();
}

std::vector<std::uint8_t> Datum::ParsedValue(const std::string& text) const {
    std::vector<std::uint8_t> raw(std::max<std::size_t>(setter_->value().size(), 8), 0);
    if (!ParseInto(text, raw)) {
        raw.clear();
    }
    return raw;
}

bool Datum::SetFromText(const std::string& text) {
    if (RefuseSettingWrite(Globals(), GetTitle())) {
        return false;
    }
    // Two titles of one field written at once would take turns in the
    // module for ever: the second waits until the first is through.
    if (const QXMasterParser* master = Globals().master_parser) {
        for (Datum* other : master->receivers()) {
            if (other->setter_->pending() && WritesSameField(*other)) {
                Globals().Log("Not set: " + GetTitle() + " = " + text + ": " + other->GetTitle() +
                              " writes the same setting of the module and is not through yet.");
                return false;
            }
        }
    }
    const std::span<std::uint8_t> buffer = setter_->value();
    if (!ParseInto(text, buffer)) {
        LogInvalidSetting(text);
        return false;
    }
    // Bytes the text does not reach (a percent shown from a word's low
    // byte) are not the technician's to change: parsed over zeros and over
    // ones, they keep what each held.
    std::vector<std::uint8_t> zeros(buffer.size(), 0x00);
    std::vector<std::uint8_t> ones(buffer.size(), 0xFF);
    ParseInto(text, zeros);
    ParseInto(text, ones);
    std::vector<bool> unshown(buffer.size(), false);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (zeros[i] == 0x00 && ones[i] == 0xFF) {
            unshown[i] = true;
            buffer[i] = 0xFF;
        }
    }
    setter_->SetUnshown(std::move(unshown));
    setter_->SetPending(true);
    return true;
}

bool Datum::IsValidText(const std::string& text) const {
    std::array<std::uint8_t, 256> scratch{};
    if (ParseInto(text, scratch)) {
        return true;
    }
    // A number the item's field refuses for its form (no one number, one it
    // would round) is still a value of this item: the typed value check
    // names why it sends nothing. A code's text, a number past the field's
    // ends or a word no list holds is none.
    const std::optional<rvc::Field> field = value_maker_->FieldOfWidth(FieldBits());
    if (!field || !field->list.empty()) {
        return false;
    }
    for (const char* code : {"N/D", "Err", "Invalid"}) {
        if (values::EqualsIgnoringCase(rvc::TrimmedBlanks(text), code)) {
            return false;
        }
    }
    const rvc::FieldRefusal why = field->Parse(text).why;
    return why == rvc::FieldRefusal::kEmpty || why == rvc::FieldRefusal::kNotOneValue ||
           why == rvc::FieldRefusal::kNotHeld;
}

std::optional<bool> Datum::SameNumber(const std::string& text) const {
    const std::size_t start = text.find_first_not_of(' ');
    if (value_maker_->IsSelection() || value_maker_->IsText() || start == std::string::npos ||
        std::string_view("0123456789+-.").find(text[start]) == std::string_view::npos) {
        return std::nullopt;
    }
    const rvc::ValueRules rules = OneValueRules();
    const rvc::OneValue file = rvc::ReadOneValue(text, rules);
    if (!file) {
        return std::nullopt;
    }
    // A text that parses to the same raw value is the same number.
    std::vector<std::uint8_t> raw(std::max<std::size_t>(value_.size(), 8), 0xFF);
    std::copy(value_.begin(), value_.end(), raw.begin());
    if (!ParseInto(text, raw) && !ParseInto(NearestHeld(text), raw)) {
        return std::nullopt;
    }
    if (std::equal(value_.begin(), value_.end(), raw.begin())) {
        return true;
    }
    // A hexadecimal number is whole: parsed to another raw value, it is
    // another number.
    if (rules.hex) {
        return false;
    }
    // A shown number is rounded: the text loads back as a neighbouring raw
    // value. What the module holds, shown at the text's precision, must
    // read as the text.
    // Plain decimal numbers only: not a time or a date, nor "N/D".
    const rvc::OneValue device = rvc::ReadOneValue(FormatValue(), rules);
    if (file.parts.size() != 1 || device.parts.size() != 1 || device.decimals < file.decimals) {
        return false;
    }
    const double scale = std::pow(10.0, file.decimals);
    return std::llround(file.parts.front() * scale) == std::llround(device.parts.front() * scale);
}

std::string Datum::NearestHeld(const std::string& text) const {
    const std::optional<rvc::Field> field = value_maker_->FieldOfWidth(FieldBits());
    if (!field || !field->list.empty() || field->Parse(text).why != rvc::FieldRefusal::kNotHeld) {
        return {};
    }
    const rvc::OneValue number = rvc::ReadOneValue(text, field->Rules());
    if (!number || number.parts.size() != 1) {
        return {};
    }
    // Rounded half up, as a value written between two was always loaded.
    const double steps = std::floor((number.parts.front() - field->offset) / field->scale + 0.5);
    if (!(steps >= 0.0 && steps <= field->HighestPattern())) {
        return {};
    }
    return field->ExactText(static_cast<std::uint32_t>(steps));
}

rvc::ValueRules Datum::OneValueRules() const {
    if (const rvc::Field* field = value_maker_->field(); field != nullptr && field->list.empty()) {
        return field->Rules();
    }
    rvc::ValueRules rules;
    // What the item itself shows, over every value of its first bytes: the
    // separators inside its numbers, the most points one holds, its units.
    std::vector<std::uint8_t> sample(std::max<std::size_t>(value_.size(), 1), 0);
    for (int high = 0; high < 3; ++high) {
        for (int low = 0; low < 256; ++low) {
            sample[0] = static_cast<std::uint8_t>(low);
            if (sample.size() > 1) {
                sample[1] = static_cast<std::uint8_t>(high == 2 ? 0x7F : high);
            }
            const std::string shown = value_maker_->Format(sample);
            for (char c : std::string_view(":/")) {
                if (shown.find(c) != std::string::npos &&
                    rules.separators.find(c) == std::string::npos) {
                    rules.separators += c;
                }
            }
            const rvc::ValueText number = rvc::SplitValueText(shown, rules);
            if (number.digits == 0) {
                continue;  // "N/D", "Err"
            }
            rules.points = std::max(rules.points, number.points);
            if (!number.rest.empty() && std::find(rules.units.begin(), rules.units.end(),
                                                  number.rest) == rules.units.end()) {
                rules.units.emplace_back(number.rest);
            }
        }
        if (sample.size() == 1) {
            break;
        }
    }
    return rules;
}

bool Datum::NamesOneValue(const std::string& text) const {
    if (value_maker_->IsSelection() || value_maker_->IsText()) {
        return true;  // a list takes only its entries whole; a text field any text
    }
    if (const std::optional<rvc::Field> field = value_maker_->FieldOfWidth(FieldBits())) {
        // One number with at most the unit, whether or not the field holds it.
        const rvc::FieldRefusal why = field->Parse(text).why;
        return why != rvc::FieldRefusal::kEmpty && why != rvc::FieldRefusal::kNotOneValue;
    }
    return static_cast<bool>(rvc::ReadOneValue(text, OneValueRules()));
}

namespace {

// The framework's words for a typed value past an end of its item's field:
// below it "out of range", above it (where the codes begin) "not a valid
// setting".
std::string PastEnd(std::string_view typed, bool below, const std::string& title,
                    const std::string& range) {
    return "\"" + std::string(rvc::TrimmedBlanks(typed)) +
           (below ? "\" is out of range for " : "\" is not a valid setting for ") + title + range +
           ": nothing was sent";
}

}  // namespace

std::string Datum::RangeNote() const {
    const std::string usable = UsableRangeText();
    return usable.empty() ? usable : " (usable range: " + usable + ")";
}

std::optional<rvc::Field> Datum::TypedField() {
    std::optional<rvc::Field> field = value_maker_->FieldOfWidth(FieldBits());
    if (field) {
        field->rangeWords = [title = GetTitle(), range = RangeNote()](std::string_view typed,
                                                                      rvc::FieldRefusal end) {
            return PastEnd(typed, end == rvc::FieldRefusal::kBelow, title, range);
        };
    }
    return field;
}

std::string Datum::TypedRefusal(const std::string& text) {
    if (const std::optional<rvc::Field> field = TypedField()) {
        return field->Parse(text).refusal;
    }
    // A kind of several numbers (a time, a date), a text, or a list that
    // takes nothing: the one value check over the kind's own parse.
    rvc::ValueField field;
    if (value_maker_->IsText()) {
        field.listed = [](std::string_view) { return true; };
    } else if (value_maker_->IsSelection()) {
        field.listed = [this](std::string_view typed) { return IsValidText(std::string(typed)); };
    } else {
        field.rules = OneValueRules();
    }
    // Parsed as a write would be: into a copy of the value (a bit field
    // keeps the byte's other bits); the neighbours change only the value's
    // own bytes.
    std::vector<std::uint8_t> parsed(std::max<std::size_t>(value_.size(), 8), 0xFF);
    const std::size_t width = std::min<std::size_t>(value_.size(), 4);
    field.rawOf = [&](std::string_view typed) -> std::optional<std::int64_t> {
        std::fill(parsed.begin(), parsed.end(), 0xFF);
        std::copy(value_.begin(), value_.end(), parsed.begin());
        if (!ParseInto(std::string(typed), parsed)) {
            return std::nullopt;
        }
        std::int64_t raw = 0;
        for (std::size_t i = 0; i < width; ++i) {
            raw |= static_cast<std::int64_t>(parsed[i]) << (8 * i);
        }
        return raw;
    };
    field.textOf = [&](std::int64_t raw) {
        std::vector<std::uint8_t> near = parsed;
        for (std::size_t i = 0; i < width; ++i) {
            near[i] = static_cast<std::uint8_t>(raw >> (8 * i));
        }
        return value_maker_->Format(near);
    };
    field.highest = (std::int64_t{1} << (8 * width)) - 1;
    field.notCarried = PastEnd(text, false, GetTitle(), RangeNote());
    field.outOfRange = PastEnd(text, true, GetTitle(), RangeNote());
    return rvc::TypedRefusal(text, field);
}

std::string Datum::FormatPendingValue() const {
    return value_maker_->Format(setter_->value());
}

bool Datum::SetValueFromText(const std::string& text) {
    const bool ok = ParseInto(text, value_);
    if (!ok) {
        LogInvalidSetting(text);
        return false;
    }
    state_.Heard();
    return true;
}

void Datum::Send() {
    // Never built on a forgotten value (it would go out as 0xFF).
    if (setter_->ForgottenSource()) {
        return;
    }
    if (HubConnection* hub = Globals().hub) {
        // The module reports a setting back once it takes it: the write asks
        // it as a request would.
        const HeldFrame frame = setter_->BuildFrame();
        if (ReportedBack()) {
            hub->SendAsk(frame.View());
        } else {
            hub->Send(frame.View());
        }
    }
}

bool Datum::ReportedBack() const {
    // Only the target's own reports answer: a value heard from any node, or
    // from another, says nothing of whether the target is there.
    const TargetRecord* target = Globals().target_record;
    const TargetRecord* from = specifier_ != nullptr ? specifier_->device() : nullptr;
    return target != nullptr && from != nullptr && from->address == target->address &&
           from->address != 0xFF && specifier_->GetDGN() != 0;
}

void Datum::Retarget(const TargetRecord& record) {
    setter_->GetPlan()->Retarget(record);
    specifier_->SetDevice(&record);
    if (QXMasterParser* master = Globals().master_parser) {
        master->ItemsChanged();
    }
}

void Datum::MarkChanged() {
    changed_ = true;
    if (edit_.expired()) {
        return;
    }
    Globals().Post([edit = edit_, text = FormatValue()] {
        if (auto view = edit.lock()) {
            view->SetText(text);
        }
    });
}

bool Datum::TakeChanged() {
    if (!changed_) {
        return false;
    }
    changed_ = false;
    return true;
}

void Datum::WriteDefinition(DefinitionStream& out) {
    out.Line("DType", GetClassName());
    out.Line("DTitle", GetTitle());
    if (identifier_ != -1) {
        out.Line("DIdentifier", identifier_text_.empty()
                                    ? StrPrintf("%02x", identifier_)
                                    : StrPrintf("%02x:%s", identifier_, identifier_text_.c_str()));
    }
    WriteLocation(out);
    if (compare_only_) {
        out.Line("CompareOnly", "1");
    } else {
        out.Line("DStage", std::to_string(stage_));
    }
    specifier_->WriteDefinition(out);
    if (!compare_only_) {
        setter_->WriteDefinition(out);
    }
    value_maker_->WriteDefinition(out);
    out.Line("");
}

void Datum::CheckValueMakerWidth(int bits) {
    const int count = value_maker_->BitCount();
    if (count != 0 && count != bits) {
        Globals().Log("Error: ValueMaker is not valid for " + GetTitle() + ".");
    }
}

void Datum::Accept(std::span<const std::uint8_t> value, bool setting_like) {
    ++update_count_;
    Stamp();
    const bool changed =
        value.size() != value_.size() || !std::equal(value.begin(), value.end(), value_.begin());
    if (changed) {
        value_.assign(value.begin(), value.end());
        MarkChanged();
    }
    if (ReadsNoData()) {
        state_.Lost(NotCurrent::kNoData);
    } else {
        state_.Heard();
    }
    CountActivity(changed, setting_like);
}

bool Datum::ReadsNoData() {
    // A value maker's text follows the bytes it is given: the answer for
    // the bytes of the last frame holds for the same bytes again, which is
    // what most frames bring.
    const bool same =
        no_data_known_ && no_data_maker_ == value_maker_ &&
        std::equal(value_.begin(), value_.end(), no_data_bytes_.begin(), no_data_bytes_.end());
    if (!same) {
        no_data_ = FormatValue() == "N/D";
        no_data_known_ = true;
        no_data_maker_ = value_maker_;
        no_data_bytes_.assign(value_.begin(), value_.end());
    }
    return no_data_;
}

void Datum::CountActivity(bool changed, bool setting_like) {
    QXMasterParser* master = Globals().master_parser;
    if (master == nullptr || IsActivityExempt()) {
        return;
    }
    if (!changed) {
        master->CountUpdate();
        return;
    }
    if (IsSetting() || setting_like) {
        master->CountSettingChange();
    }
    if (!IsSetting()) {
        master->CountUpdate();
    }
}

}  // namespace qx::toolkit
