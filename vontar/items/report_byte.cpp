// Items of one data byte: the bit fields, the whole byte and the two-bit
// flag.
#include <string>
#include <utility>

#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"

namespace qx::vontar {

ReportBits::ReportBits(VontarContext& context, int width, OtherBits others, std::string name,
                       std::string format, std::string commandSpec, std::string monitorSpec,
                       float scale, float offset, int commandLength)
    : ReportField(context, std::move(name), std::move(format), std::move(commandSpec),
                  std::move(monitorSpec), scale, offset, commandLength, width),
      others_(others) {}

// Widths with no kind of their own, such as 1, 2 or 7, report kByteBase.
ItemKind ReportBits::Kind() const {
    switch (width_) {
        case 3:
            return ItemKind::k3bit;
        case 4:
            return ItemKind::kNibble;
        case 5:
            return ItemKind::k5bit;
        case 6:
            return ItemKind::k6bit;
        case 8:
            return ItemKind::kByte;
        default:
            return ItemKind::kByteBase;
    }
}

std::string ReportBits::ValueText() const {
    // An option list's value text is its number; DisplayText names it.
    if (IsOptionList(format_) && ReportsValue()) {
        return std::to_string(current_);
    }
    return ReportField::ValueText();
}

std::string ReportBits::DisplayText() {
    // shown_ is what IsChanged compares current_ with, so showing the value marks it as seen.
    shown_ = current_;
    if (IsOptionList(format_) && ReportsValue()) {
        // An option value shows its list entry; a value the list lacks shows its number.
        return field_.Text(current_);
    }
    return TrimLeadingSpace(ValueText());
}

std::string ReportBits::RowText() {
    return MarkedRow(DisplayText());
}

BuildResult ReportBits::PlaceRaw(std::uint32_t raw, CommandFrame& frame) const {
    CommandFrame built = BaseFrame();
    // With OtherBits::kSet the whole command byte starts as 0xFF, so the bits outside the field go
    // as all ones; Place then writes the field's own bits.
    if (others_ == OtherBits::kSet && commandByte_ < built.data.size()) {
        built.data[commandByte_] = 0xFF;
    }
    if (!CommandPlace().Place(raw, built.data)) {
        return BuildResult::kNone;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportBits::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    ChangeSettingTexts texts = NumberBoxTexts();
    // For an option list the box shows the current entry's text and is handed the whole list as
    // its new value.
    const bool options = IsOptionList(format_);
    if (options) {
        texts.current = OptionText(format_, current_);
        texts.newValue = format_;
    }
    if (!AskForValue(texts)) {
        return;
    }
    if (!options) {
        RequestTypedChange(texts.newValue);
        return;
    }
    // Only a value the box named goes: an empty choice or one that could
    // be several entries is refused, and said.
    const std::string chosen = TrimBlanks(texts.chosen);
    // OptionValue gives the value's digits, which become the pending text, and Parse gives the raw
    // value for the frame; both must succeed.
    const OptionMatch match = OptionValue(format_, chosen);
    const rvc::FieldParse parsed = Parse(chosen);
    if (!match || !parsed) {
        context_.ChangeSettingBox(match.kind == OptionMatch::Kind::kEmpty
                                      ? "No value was chosen: nothing was sent"
                                      : parsed.refusal);
        return;
    }
    ReportRefusal(RequestValue(match.value, *parsed.raw));
}

void ReportToggleByte::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    // Any nonzero byte is switched to 0, and a zero byte to 200.
    const std::uint32_t raw = current_ == 0 ? 200 : 0;
    // With a number format the text is the raw value as the field writes it exactly, so the
    // pending text is in the item's own form.
    const std::string text =
        HasNumberFormat() ? TrimBlanks(field_.ExactText(raw)) : std::to_string(raw);
    const ChangeResult result = RequestValue(text, raw);
    if (result == ChangeResult::kSent) {
        SendPending();
    }
    ReportRefusal(result);
}

std::string ReportIOPin::RowText() {
    shown_ = current_;
    std::string value;
    // 0xFF shows "N/A" and 0xFE "Err"; raw 0 to 15 show the first prefix with 1 to 16, and raw 16
    // and up show the second prefix with the raw minus 15, so 16 shows 1.
    if (current_ == 0xFF) {
        value = "N/A";
    } else if (current_ == 0xFE) {
        value = "Err";
    } else if (current_ < 16) {
        value = "KV214" + FormatReal(format_, current_ + 1.0);
    } else {
        value = "WB750" + FormatReal(format_, current_ - 15.0);
    }
    return MarkedRow(value);
}

ReportFlag::ReportFlag(VontarContext& context, std::string name, std::string commandSpec,
                       std::string monitorSpec, std::string onText, std::string offText,
                       int commandLength)
    : ReportField(context, std::move(name), "", std::move(commandSpec), std::move(monitorSpec),
                  1.0f, 0.0f, commandLength, 2),
      onText_(onText.empty() ? "On" : std::move(onText)),
      offText_(offText.empty() ? "Off" : std::move(offText)) {
    // Inside ReportField's constructor onText_ and offText_ are not yet set, and a virtual call
    // there reaches only ReportField::Described, so the flag's list is laid down here.
    Described();
}

void ReportFlag::Described() {
    ReportField::Described();
    // Raw 0 reads as the off text and raw 1 as the on text; with width 2, raw 3 is all ones
    // ("N/A") and raw 2 is "Err".
    field_.list = {{0, offText_}, {1, onText_}};
    field_.listNumbers = rvc::Field::ListNumbers::kNone;
}

void ReportFlag::Respecify(std::string commandSpec, std::string monitorSpec, std::string onText,
                           std::string offText, int commandLength) {
    if (onText.empty()) {
        onText = "On";
    }
    if (offText.empty()) {
        offText = "Off";
    }
    // The defaults are applied before comparing, so an empty text and "On" count as equal; nothing
    // is reparsed when every spec is unchanged and no format is set.
    if (commandSpec == commandSpec_ && monitorSpec == monitorSpec_ && onText == onText_ &&
        offText == offText_ && commandLength == commandLength_ && format_.empty()) {
        return;
    }
    onText_ = std::move(onText);
    offText_ = std::move(offText);
    ParseSpecs("", std::move(commandSpec), std::move(monitorSpec), commandLength);
}

std::string ReportFlag::ValueText() const {
    // "N/A" and "Err" as wide as the off text.
    const std::string text = field_.Text(current_);
    // With an off text of "Closed", a missing value shows "   N/A", six characters wide.
    return ReportsValue() ? text : PadToWidth(static_cast<int>(offText_.size()), text);
}

std::string ReportFlag::DisplayText() {
    // Recorded as the other rows record it: a view that shows the flag
    // counts it changed only when its value moves.
    shown_ = current_;
    return ReportItem::DisplayText();
}

std::string ReportFlag::RowText() {
    shown_ = current_;
    return MarkedRow(ValueText());
}

rvc::FieldParse ReportFlag::Parse(std::string_view text) const {
    // A text that meets an entry only in letter case goes to ReportField::Parse, which refuses it
    // and names the entry as the list writes it.
    if (!NearEntry(text).empty()) {
        return ReportField::Parse(text);
    }
    rvc::FieldParse parsed = field_.Parse(text);
    // A flag holds its two texts and nothing else: any other text names no
    // value of it.
    if (parsed.why == rvc::FieldRefusal::kNotListed) {
        parsed.why = rvc::FieldRefusal::kNotOneValue;
    }
    return parsed;
}

BuildResult ReportFlag::PlaceRaw(std::uint32_t raw, CommandFrame& frame) const {
    CommandFrame built = BaseFrame();
    if (commandByte_ >= built.data.size()) {
        return BuildResult::kNone;
    }
    if (commandBit_ % 2 == 0 && commandBit_ <= 6) {
        if (!CommandPlace().Place(raw, built.data)) {
            return BuildResult::kNone;
        }
    } else {
        // An odd bit starts no two-bit field of the byte: the whole byte goes
        // as "no data".
        built.data[commandByte_] = 0xFF;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportFlag::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    // Asks for the other state: any nonzero current_ asks for the off text, and zero asks for the
    // on text.
    ReportRefusal(RequestChange(current_ != 0 ? offText_ : onText_));
}

void ReportFlag::SetPendingText(std::string_view text) {
    // An "N/A" text leaves the pending value as it was; any other text gets the raw value its
    // entry names, or none.
    if (text != "N/A") {
        pendingText_ = std::string(text);
        pendingRaw_ = Parse(text).raw;
    }
}

std::string ReportFlag::CloneFormat() const {
    // The trailing "#default=Error" entry has no digit key, so OptionEntries and OptionValue skip
    // it.
    return "#0=" + offText_ + "#1=" + onText_ + "#default=Error";
}

}  // namespace qx::vontar
