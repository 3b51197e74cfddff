// Items of one data byte: the whole byte, the narrower bit fields and the
// two-bit flag.
#include "vontar/items/report_item.h"

#include <cmath>

#include "vontar/items/notation.h"

namespace qx::vontar {

ReportByteBase::ReportByteBase(VontarContext& context, std::string name, std::string format,
                               std::string commandSpec, std::string monitorSpec, float scale,
                               float offset, int commandLength, std::uint8_t mask)
    : ReportItem(context, std::move(name), std::move(format), std::move(commandSpec),
                 std::move(monitorSpec), commandLength),
      mask_(mask) {
    scale_ = scale;
    offset_ = offset;
}

std::string ReportByteBase::ValueText() const {
    // Not reported yet, forgotten, or reported as "no data".
    if (currentValue_ == mask_ || currentValue_ == 0xFF) {
        return AlignToFormat(format_, "N/A");
    }
    if (currentValue_ == (mask_ & 0xFE)) {
        return AlignToFormat(format_, "Err");
    }
    if (IsOptionList(format_)) {
        return std::to_string(currentValue_);
    }
    if (format_.empty()) {
        return {};
    }
    float shown = static_cast<float>(currentValue_) * scale_ + offset_;
    return FormatReal(format_, static_cast<double>(shown));
}

std::string ReportByteBase::DisplayText() {
    shownValue_ = currentValue_;
    std::string text = TrimLeadingSpace(ValueText());
    if (IsOptionList(format_) && currentValue_ < (mask_ & 0xFE)) {
        text = OptionText(format_, currentValue_);
    }
    return text;
}

std::string ReportByteBase::RowText() {
    return MarkedRow(DisplayText());
}

void ReportByteBase::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    if (monitorBit_ > 7) {
        return;
    }
    // "No data" (every bit set) is taken too: the old value is not current.
    currentValue_ = static_cast<std::uint8_t>((At(data, monitorByte_) >> monitorBit_) & mask_);
    Took(currentValue_ == mask_);
}

bool ReportByteBase::IsChanged() {
    return !(IsAtPending() && shownValue_ == currentValue_);
}

bool ReportByteBase::RawOf(std::string_view text, double& raw) const {
    std::uint8_t value = 0;
    if (RawFieldValue(text, value) != BuildResult::kBuilt) {
        return false;
    }
    raw = value;
    return true;
}

std::string ReportByteBase::ExactValueText() const {
    if (!HasNumberFormat() || currentValue_ >= (mask_ & 0xFE)) {
        return ValueText();
    }
    return ExactText(currentValue_);
}

bool ReportByteBase::NamesValue(std::string_view text) const {
    if (!IsOptionList(format_)) {
        return NamesNumber(text);
    }
    const std::string t = TrimBlanks(text);
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
}

bool ReportByteBase::IsAtPending() {
    return PendingRawReached(currentValue_ < (mask_ & 0xFE), currentValue_);
}

BuildResult ReportByteBase::RawFieldValue(std::string_view text, std::uint8_t& raw) const {
    long n = ReadDecimalNumber(text);
    float r = (static_cast<float>(n) - offset_) / scale_;
    if (!std::isfinite(r)) {
        return BuildResult::kOutOfRange;
    }
    double t = std::trunc(static_cast<double>(r));
    if (t < 0.0 || t > mask_ - 2) {
        return BuildResult::kOutOfRange;
    }
    raw = static_cast<std::uint8_t>(t);
    return BuildResult::kBuilt;
}

BuildResult ReportByteBase::BuildField(std::string_view text, CommandFrame& frame,
                                       bool keepOtherBits) const {
    std::uint8_t raw = 0;
    if (RawFieldValue(text, raw) != BuildResult::kBuilt) {
        return BuildResult::kOutOfRange;
    }
    CommandFrame built = BaseFrame();
    if (commandByte_ >= built.data.size() || commandBit_ > 7) {
        return BuildResult::kNone;
    }
    unsigned field = static_cast<unsigned>(mask_) << commandBit_;
    unsigned others = keepOtherBits ? built.data[commandByte_] & ~field : ~field;
    built.data[commandByte_] =
        static_cast<std::uint8_t>(((static_cast<unsigned>(raw) << commandBit_) | others) & 0xFF);
    frame = std::move(built);
    return BuildResult::kBuilt;
}

BuildResult ReportByteBase::BuildCommand(std::string_view text, CommandFrame& frame) const {
    return BuildField(text, frame, false);
}

void ReportByteBase::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    ChangeSettingTexts texts = NumberBoxTexts();
    const bool options = IsOptionList(format_);
    if (options) {
        texts.current = OptionText(format_, currentValue_);
        texts.newValue = format_;
    }
    if (!AskForValue(texts)) {
        return;
    }
    if (!options) {
        RequestTypedChange(texts.newValue);
        return;
    }
    std::string text = OptionValue(format_, texts.chosen);
    if (text.empty()) {
        return;
    }
    ReportRefusal(RequestChange(text));
}

void ReportByteBase::StepDown(int lowerBound, float step) {
    if (!HasValueToStep()) {
        return;
    }
    float v = static_cast<float>(currentValue_) * scale_ + offset_;
    if (v > static_cast<float>(lowerBound)) {
        StepTo(v - step);
    }
}

void ReportByteBase::StepUp(int upperBound, float step) {
    if (!HasValueToStep()) {
        return;
    }
    float v = static_cast<float>(currentValue_) * scale_ + offset_;
    if (static_cast<float>(upperBound) > v) {
        StepTo(v + step);
    }
}

ReportByte::ReportByte(VontarContext& context, std::string name, std::string format,
                       std::string commandSpec, std::string monitorSpec, float scale, float offset,
                       int commandLength)
    : ReportByteBase(context, std::move(name), std::move(format), std::move(commandSpec),
                     std::move(monitorSpec), scale, offset, commandLength, 0xFF) {}

void ReportByte::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    currentValue_ = At(data, monitorByte_);
    Took(currentValue_ == 0xFF);
}

bool ReportByte::RawOf(std::string_view text, double& raw) const {
    return RoundedRaw(static_cast<float>(ReadLeadingReal(text)), offset_, scale_, 0xFD, raw);
}

BuildResult ReportByte::BuildCommand(std::string_view text, CommandFrame& frame) const {
    double raw = 0;
    if (!RawOf(text, raw)) {
        return BuildResult::kOutOfRange;
    }
    CommandFrame built = BaseFrame();
    if (commandByte_ >= built.data.size()) {
        return BuildResult::kNone;
    }
    built.data[commandByte_] = static_cast<std::uint8_t>(raw);
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportToggleByte::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    float shown = currentValue_ == 0 ? 200.0f * scale_ + offset_ : offset_;
    std::string text = TrimBlanks(FormatReal(format_, static_cast<double>(shown)));
    ChangeResult result = RequestChange(text);
    if (result == ChangeResult::kSent) {
        SendPending();
    }
    ReportRefusal(result);
}

std::string ReportIOPin::RowText() {
    shownValue_ = currentValue_;
    std::string value;
    if (currentValue_ == 0xFF) {
        value = "N/A";
    } else if (currentValue_ == 0xFE) {
        value = "Err";
    } else if (currentValue_ < 16) {
        value = "KV214" + FormatReal(format_, currentValue_ + 1.0);
    } else {
        value = "WB750" + FormatReal(format_, currentValue_ - 15.0);
    }
    return MarkedRow(value);
}

Report3bit::Report3bit(VontarContext& context, std::string name, std::string format,
                       std::string commandSpec, std::string monitorSpec, float scale, float offset,
                       int commandLength)
    : ReportByteBase(context, std::move(name), std::move(format), std::move(commandSpec),
                     std::move(monitorSpec), scale, offset, commandLength, 0x07) {}

BuildResult Report3bit::BuildCommand(std::string_view text, CommandFrame& frame) const {
    return BuildField(text, frame, true);
}

Report5bit::Report5bit(VontarContext& context, std::string name, std::string format,
                       std::string commandSpec, std::string monitorSpec, float scale, float offset,
                       int commandLength)
    : ReportByteBase(context, std::move(name), std::move(format), std::move(commandSpec),
                     std::move(monitorSpec), scale, offset, commandLength, 0x1F) {}

Report6bit::Report6bit(VontarContext& context, std::string name, std::string format,
                       std::string commandSpec, std::string monitorSpec, float scale, float offset,
                       int commandLength)
    : ReportByteBase(context, std::move(name), std::move(format), std::move(commandSpec),
                     std::move(monitorSpec), scale, offset, commandLength, 0x3F) {}

ReportNibble::ReportNibble(VontarContext& context, std::string name, std::string format,
                           std::string commandSpec, std::string monitorSpec, float scale,
                           float offset, int commandLength)
    : ReportByteBase(context, std::move(name), std::move(format), std::move(commandSpec),
                     std::move(monitorSpec), scale, offset, commandLength, 0x0F) {}

ReportFlag::ReportFlag(VontarContext& context, std::string name, std::string commandSpec,
                       std::string monitorSpec, std::string onText, std::string offText,
                       int commandLength)
    : ReportItem(context, std::move(name), "", std::move(commandSpec), std::move(monitorSpec),
                 commandLength),
      onText_(onText.empty() ? "On" : std::move(onText)),
      offText_(offText.empty() ? "Off" : std::move(offText)) {}

void ReportFlag::Respecify(std::string commandSpec, std::string monitorSpec, std::string onText,
                           std::string offText, int commandLength) {
    if (onText.empty()) {
        onText = "On";
    }
    if (offText.empty()) {
        offText = "Off";
    }
    if (commandSpec == commandSpec_ && monitorSpec == monitorSpec_ && onText == onText_ &&
        offText == offText_ && commandLength == commandLength_ && format_.empty()) {
        return;
    }
    ParseSpecs("", std::move(commandSpec), std::move(monitorSpec), commandLength);
    onText_ = std::move(onText);
    offText_ = std::move(offText);
}

std::string ReportFlag::ValueText() const {
    const int width = static_cast<int>(offText_.size());
    switch (currentValue_) {
        case 0xFF:
            return PadToWidth(width, "N/A");
        case 0:
            return offText_;
        case 1:
            return onText_;
        default:
            return PadToWidth(width, "Err");
    }
}

std::string ReportFlag::DisplayText() {
    // Recorded as the other rows record it: a view that shows the flag
    // counts it changed only when its value moves.
    shownValue_ = currentValue_;
    return ReportItem::DisplayText();
}

std::string ReportFlag::RowText() {
    shownValue_ = currentValue_;
    return MarkedRow(ValueText());
}

void ReportFlag::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    if (monitorBit_ > 7) {
        return;
    }
    const std::uint8_t v = static_cast<std::uint8_t>((At(data, monitorByte_) >> monitorBit_) & 3);
    currentValue_ = v == 3 ? 0xFF : v;
    Took(v == 3);
}

bool ReportFlag::NamesValue(std::string_view text) const {
    const std::string t = TrimBlanks(text);
    return t == TrimBlanks(onText_) || t == TrimBlanks(offText_);
}

bool ReportFlag::IsChanged() {
    return !(IsAtPending() && shownValue_ == currentValue_);
}

BuildResult ReportFlag::BuildCommand(std::string_view text, CommandFrame& frame) const {
    CommandFrame built = BaseFrame();
    if (commandByte_ >= built.data.size()) {
        return BuildResult::kNone;
    }
    const bool on = TrimBlanks(text) == TrimBlanks(onText_);
    std::uint8_t& byte = built.data[commandByte_];
    if (commandBit_ == 0 || commandBit_ == 2 || commandBit_ == 4 || commandBit_ == 6) {
        unsigned cleared = byte & ~(3u << commandBit_);
        byte = static_cast<std::uint8_t>(cleared | (on ? 1u << commandBit_ : 0u));
    } else {
        byte = 0xFF;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportFlag::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    ReportRefusal(RequestChange(currentValue_ != 0 ? offText_ : onText_));
}

void ReportFlag::SetPendingText(std::string_view text) {
    if (text != "N/A") {
        pendingText_ = std::string(text);
    }
}

std::string ReportFlag::CloneFormat() const {
    return "#0=" + offText_ + "#1=" + onText_ + "#default=Error";
}

}  // namespace qx::vontar
