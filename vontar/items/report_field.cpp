// Items whose value is one field of the module's frames: the field decodes
// it, shows it, checks a value text and places the raw value in a command.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/text.h"
#include "rvc/numbers.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"

namespace qx::vontar {

namespace {

// A list whose entries are still to be defined ("#0=TBD").
bool ListStillToDefine(std::string_view format) {
    return format.find("=TBD") != std::string_view::npos;
}

}  // namespace

ReportField::ReportField(VontarContext& context, std::string name, std::string format,
                         std::string commandSpec, std::string monitorSpec, float scale,
                         float offset, int commandLength, int width)
    : ReportItem(context, std::move(name), std::move(format), std::move(commandSpec),
                 std::move(monitorSpec), commandLength),
      width_(width) {
    scale_ = scale;
    offset_ = offset;
    Described();
    current_ = Forgotten();
}

void ReportField::Described() {
    rvc::Field field;
    // A field narrower than a byte starts at the monitor's bit; a wider one at
    // its byte's first bit, whatever the monitor's letter says.
    const bool inByte = width_ < 8;
    monitorPlaced_ = !inByte || monitorBit_ <= 7;
    field.byte = monitorByte_;
    field.bit = inByte && monitorPlaced_ ? monitorBit_ : 0;
    field.width = width_;
    // All ones is "no data", all ones minus one "error"; the values below
    // them are shown and taken, the reserved ones of RV-C included.
    field.codes = rvc::FieldCodes::kNoReserved;
    field.scale = scale_;
    field.offset = offset_;
    field.singlePrecision = true;
    field.format = format_;
    if (IsOptionList(format_)) {
        field.list = OptionEntries(format_, field.AllOnes());
        field.unlisted.clear();  // a value the list lacks shows its number
        // An option is taken by its text or its number, but only one the
        // list holds: a channel type of 99 is no type the module knows. A
        // list still to be defined ("#0=TBD") names no limit, and takes any
        // number the field carries.
        field.listNumbers = ListStillToDefine(format_) ? rvc::Field::ListNumbers::kAny
                                                       : rvc::Field::ListNumbers::kListed;
    }
    field.noDataText = "N/A";
    field.errorText = "Err";
    field.reservedText = "Err";
    field.alignCodeTexts = true;
    field.rangeWords = [this](std::string_view, rvc::FieldRefusal) {
        return BoxRefusalText(ChangeResult::kOutOfRange);
    };
    field_ = std::move(field);
    display_ = field_;
    display_.format = FormatToResolution(format_, scale_);
}

std::string ReportField::ValueText() const {
    return display_.Text(current_);
}

void ReportField::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    if (!monitorPlaced_) {
        return;
    }
    // The raw bits and their kind only: nothing here builds a text. A field
    // the frame does not reach is "no data" as all ones is, and the old
    // value is not current.
    const std::optional<std::uint32_t> raw = field_.RawIn(data);
    const bool noData = !raw || field_.KindOf(*raw) == rvc::FieldRaw::kNoData;
    current_ = noData ? Forgotten() : *raw;
    Took(noData);
}

std::string ReportField::ExactValueText() const {
    return HasNumberFormat() ? field_.ExactText(current_) : ValueText();
}

std::string ReportField::RangeText() const {
    return HasNumberFormat() ? field_.RangeText() : std::string();
}

bool ReportField::IsChanged() {
    return !(IsAtPending() && shown_ == current_);
}

std::string ReportField::NearEntry(std::string_view text) const {
    const std::string typed = TrimBlanks(text);
    if (IsOptionList(format_)) {
        const OptionMatch match = OptionValue(format_, typed);
        return match.kind == OptionMatch::Kind::kOtherCase ? match.Entries() : std::string();
    }
    const std::string folded = qx::platform::ToUpperAscii(typed);
    std::string near;
    for (const auto& entry : field_.list) {
        if (entry.second == typed) {
            return {};
        }
        if (near.empty() && qx::platform::ToUpperAscii(entry.second) == folded) {
            near = entry.second;
        }
    }
    return near;
}

rvc::FieldParse ReportField::Parse(std::string_view text) const {
    if (const std::string near = NearEntry(text); !near.empty()) {
        rvc::FieldParse refused;
        refused.why = rvc::FieldRefusal::kNotListed;
        refused.refusal = "\"" + TrimBlanks(text) + "\" is not one of the list's entries (" + near +
                          " is written so): nothing was sent";
        return refused;
    }
    if (IsOptionList(format_)) {
        // An option is named by its number (the pages send it so, and the
        // program's own files carry it so) or by its entry.
        const std::string typed = TrimBlanks(text);
        const OptionMatch match = OptionValue(format_, typed);
        if (match) {
            rvc::FieldParse parsed = field_.Parse(match.value);
            if (parsed.why == rvc::FieldRefusal::kNotListed && ListFollowsType()) {
                // A list a type's profile gives names meanings, not the
                // module's range: any number the field carries is taken.
                rvc::Field any = field_;
                any.listNumbers = rvc::Field::ListNumbers::kAny;
                return any.Parse(match.value);
            }
            if (parsed.why == rvc::FieldRefusal::kNotListed) {
                parsed.refusal = "\"" + typed + "\" is not one of the list's entries (" +
                                 ListedEntries() + "): nothing was sent";
            }
            return parsed;
        }
        if (match.kind != OptionMatch::Kind::kEmpty) {
            rvc::FieldParse refused;
            refused.why = rvc::FieldRefusal::kNotOneValue;
            refused.refusal =
                match.kind == OptionMatch::Kind::kAmbiguous
                    ? "\"" + typed + "\" " + AmbiguousText(match) + ": nothing was sent"
                    : "\"" + typed +
                          "\" is no entry of the list and no number: " + "nothing was sent";
            return refused;
        }
    }
    return field_.Parse(text);
}

std::optional<std::uint32_t> ReportField::Nearest(std::string_view text) const {
    if (!HasNumberFormat()) {
        return Parse(text).raw;
    }
    // One number; after it the format's unit, or a word of letters set off
    // by a blank ("72 F" for a set point shown without one). "1e3" and
    // "12abc" are no number.
    rvc::ValueRules rules;
    if (std::string unit = FormatUnit(format_); !unit.empty()) {
        rules.units.push_back(std::move(unit));
    }
    const rvc::ValueText split = rvc::SplitValueText(text, rules);
    const std::string_view trimmed = rvc::TrimmedBlanks(text);
    const bool word = !split.rest.empty() && split.number.size() < trimmed.size() &&
                      trimmed[split.number.size()] == ' ' &&
                      std::all_of(split.rest.begin(), split.rest.end(), [](char c) {
                          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '%';
                      });
    if (word) {
        rules.units.emplace_back(split.rest);
    }
    const rvc::OneValue read = rvc::ReadOneValue(text, rules);
    if (!read || read.parts.size() != 1) {
        return std::nullopt;
    }
    // ((value - offset) / scale + 0.5) truncated toward zero, in single
    // precision as the module computes it: -1 is raw 0 for a field of whole units, -1.6 is refused.
    const double q =
        static_cast<double>((static_cast<float>(read.parts.front()) - offset_) / scale_ + 0.5f);
    if (!std::isfinite(q)) {
        return std::nullopt;
    }
    const double raw = std::trunc(q);
    if (raw < 0.0 || raw > static_cast<double>(field_.HighestPattern())) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(raw);
}

bool ReportField::Lists(std::uint32_t raw) const {
    // A list whose entries are still to be defined names no limit: the
    // module's other values are as real as the one it lists.
    if (!IsOptionList(format_) || ListStillToDefine(format_)) {
        return true;
    }
    return std::any_of(field_.list.begin(), field_.list.end(),
                       [raw](const auto& entry) { return entry.first == raw; });
}

rvc::Field ReportField::CommandPlace() const {
    rvc::Field place;
    place.byte = commandByte_;
    place.bit = width_ < 8 ? commandBit_ : 0;
    place.width = width_;
    return place;
}

BuildResult ReportField::PlaceRaw(std::uint32_t raw, CommandFrame& frame) const {
    CommandFrame built = BaseFrame();
    if (!CommandPlace().Place(raw, built.data)) {
        return BuildResult::kNone;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

BuildResult ReportField::BuildCommand(std::string_view text, CommandFrame& frame) const {
    const std::optional<std::uint32_t> raw = Nearest(text);
    if (!raw) {
        return BuildResult::kOutOfRange;
    }
    return PlaceRaw(*raw, frame);
}

void ReportField::SetPending(std::string_view text, std::optional<std::uint32_t> raw) {
    pendingRaw_ = raw;
    if (raw && HasNumberFormat()) {
        // A number is kept in the form the item shows it, with the decimals
        // its raw value needs: "50.5" for a level shown " 50 %" must be
        // recognised when the module reports it.
        pendingText_ = NormalizeNumber(LeadingRun(field_.ExactText(*raw), kNumberCharacters));
    } else {
        pendingText_ = NormalizeNumber(text);
    }
    if (pendingText_.empty()) {
        pendingRaw_.reset();
    }
}

void ReportField::SetPendingText(std::string_view text) {
    if (text == "N/A") {
        return;
    }
    SetPending(text, Nearest(text));
}

bool ReportField::IsAtPending() {
    if (pendingText_.empty()) {
        return true;
    }
    if (!pendingRaw_) {
        return ReportItem::IsAtPending();  // a text that names no value: as shown
    }
    // Any form of the same value counts: the raw values are compared.
    if (!HasValue() || *pendingRaw_ != current_) {
        return false;
    }
    CancelPending();
    return true;
}

void ReportField::SendPending() {
    if (!context_.HasTarget() || !InstanceCurrent() || !pendingRaw_ || !SettingMayGo()) {
        return;
    }
    CommandFrame frame;
    if (PlaceRaw(*pendingRaw_, frame) == BuildResult::kBuilt) {
        WriteFrame(frame);
    }
}

ChangeResult ReportField::RequestValue(std::string_view text, std::uint32_t raw) {
    if (!IsWritable()) {
        return ChangeResult::kNotWritable;
    }
    // The pending form drops a minus sign in front of a decimal point: a
    // value whose pending form names none would be taken as reached at once.
    const std::string beforeText = pendingText_;
    const std::optional<std::uint32_t> beforeRaw = pendingRaw_;
    SetPending(text, raw);
    if (!pendingRaw_) {
        pendingText_ = beforeText;
        pendingRaw_ = beforeRaw;
        return ChangeResult::kOutOfRange;
    }
    SendPending();
    return ChangeResult::kSent;
}

ChangeResult ReportField::RequestText(std::string_view text) {
    const std::optional<std::uint32_t> raw = Nearest(text);
    if (!raw) {
        return ChangeResult::kOutOfRange;
    }
    return RequestValue(text, *raw);
}

bool ReportField::ListFollowsType() const {
    const auto basis = context_.basis.find(this);
    return basis != context_.basis.end() && basis->second.profile != nullptr;
}

std::string ReportField::ListedEntries() const {
    std::string entries;
    for (const auto& [value, text] : field_.list) {
        entries += (entries.empty() ? "" : ", ") + std::to_string(value) + " " + text;
    }
    return entries;
}

ChangeResult ReportField::RequestTypedChange(std::string_view text) {
    if (!HasNumberFormat() && !IsOptionList(format_)) {
        return ReportItem::RequestTypedChange(text);
    }
    const rvc::FieldParse parsed = Parse(text);
    if (!parsed) {
        context_.ChangeSettingBox(parsed.refusal);
        return ChangeResult::kOutOfRange;
    }
    const ChangeResult result = RequestValue(text, *parsed.raw);
    ReportRefusal(result);
    return result;
}

}  // namespace qx::vontar
