// Items of 16 and 32 bits.
#include "vontar/items/report_item.h"

#include <cmath>

#include "vontar/items/notation.h"

namespace qx::vontar {

template <typename Value>
ReportWide<Value>::ReportWide(VontarContext& context, std::string name, std::string format,
                              std::string commandSpec, std::string monitorSpec, float scale,
                              float offset, int commandLength)
    : ReportItem(context, std::move(name), std::move(format), std::move(commandSpec),
                 std::move(monitorSpec), commandLength) {
    scale_ = scale;
    offset_ = offset;
}

template <typename Value>
std::string ReportWide<Value>::ValueText() const {
    if (currentValue_ == kNoData) {
        return AlignToFormat(format_, "N/A");
    }
    if (currentValue_ == kNoData - 1) {
        return AlignToFormat(format_, "Err");
    }
    float shown = static_cast<float>(currentValue_) * scale_ + offset_;
    return FormatReal(format_, static_cast<double>(shown));
}

template <typename Value>
std::string ReportWide<Value>::RowText() {
    // Recorded here, so that an unchanged value stops counting as changed
    // once shown.
    shownValue_ = currentValue_;
    return MarkedRow(ValueText());
}

template <typename Value>
void ReportWide<Value>::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    Value v = 0;
    for (unsigned i = 0; i < sizeof(Value); ++i) {
        v = static_cast<Value>(v | static_cast<Value>(At(data, monitorByte_ + i)) << (8 * i));
    }
    currentValue_ = v;
    Took(v == kNoData);
}

template <typename Value>
bool ReportWide<Value>::IsChanged() {
    return !(IsAtPending() && shownValue_ == currentValue_);
}

template <typename Value>
std::string ReportWide<Value>::ExactValueText() const {
    return HasValue() && HasNumberFormat() ? ExactText(currentValue_) : ValueText();
}

template <typename Value>
bool ReportWide<Value>::IsAtPending() {
    return PendingRawReached(HasValue(), currentValue_);
}

template <typename Value>
BuildResult ReportWide<Value>::BuildCommand(std::string_view text, CommandFrame& frame) const {
    double raw = 0;
    if (!RawOf(text, raw)) {
        return BuildResult::kOutOfRange;
    }
    CommandFrame built = BaseFrame();
    if (commandByte_ + sizeof(Value) - 1 >= built.data.size()) {
        return BuildResult::kNone;
    }
    auto r = static_cast<Value>(raw);
    for (unsigned i = 0; i < sizeof(Value); ++i) {
        built.data[commandByte_ + i] = static_cast<std::uint8_t>(r >> (8 * i));
    }
    if (commandSpec_.find("AGS") != std::string::npos) {
        built.data[1] &= 0xFC;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

template <typename Value>
void ReportWide<Value>::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    ChangeSettingTexts texts = NumberBoxTexts();
    if (!AskForValue(texts)) {
        return;
    }
    RequestTypedChange(texts.newValue);
}

template class ReportWide<std::uint16_t>;
template class ReportWide<std::uint32_t>;

bool ReportWord::RawOf(std::string_view text, double& raw) const {
    return RoundedRaw(static_cast<float>(ReadLeadingReal(text)), offset_, scale_, 0xFFFD, raw);
}

void ReportWord::StepDownReal(float lowerBound, float step) {
    if (!HasValueToStep()) {
        return;
    }
    float v = static_cast<float>(ReadLeadingReal(ValueText()));
    if (v > lowerBound) {
        StepTo(v - step);
    }
}

void ReportWord::StepUpReal(float upperBound, float step) {
    if (!HasValueToStep()) {
        return;
    }
    float v = static_cast<float>(ReadLeadingReal(ValueText()));
    if (upperBound > v) {
        StepTo(v + step);
    }
}

bool ReportLong::RawOf(std::string_view text, double& raw) const {
    double q = (ReadLeadingReal(text) - offset_) / scale_ + 0.5;
    if (!std::isfinite(q)) {
        return false;
    }
    raw = std::trunc(q);
    return raw >= 0.0 && raw <= 4294967293.0;
}

}  // namespace qx::vontar
