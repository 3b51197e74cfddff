/*
 * Implements the definition-only data kinds. SameText6 compares up to six bytes, reading missing
 * bytes as zero and stopping at the first zero byte both share. The setter uses it to end a
 * pending write, and the datum uses it to detect a changed text. The text lives in data bytes at
 * offsets 2 to 7. DatumBit holds 0xFF until a frame brings a bit, and the bit selection formats
 * and parses only raw 0 and 1.
 */
#include "quexkit2/core/definition_items.h"

#include <algorithm>

#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/values/value_text.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::quexkit2 {

namespace {

constexpr std::size_t kTextBytes = 6;
constexpr std::size_t kTextAt = 2;  // data byte 3

// A device no frame comes from, so even the base rule would refuse.
const TargetRecord* NoDevice() {
    // One static record with argument 0 is shared by every SpecNever.
    static const TargetRecord none(0);
    return &none;
}

std::uint8_t At(std::span<const std::uint8_t> bytes, std::size_t i) {
    // Out-of-range reads give 0, so a short span compares as if zero-padded: the 2-byte span "AB"
    // equals "AB" followed by zeros.
    return i < bytes.size() ? bytes[i] : 0;
}

}  // namespace

bool SameText6(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    for (std::size_t i = 0; i < kTextBytes; ++i) {
        if (At(a, i) != At(b, i)) {
            return false;
        }
        // A zero reached with both texts still equal ends the text; bytes after it are ignored, so
        // "AB\0X" and "AB\0Y" are the same.
        if (At(a, i) == 0) {
            return true;
        }
    }
    return true;
}

// ---- SpecNever ----

SpecNever::SpecNever() : Specifier(NoDevice()) {}

void SpecNever::WriteDefinition(DefinitionStream& out) const {
    out.Line("SpecMask", "00.00000:00.00.00.00.00.00.00.00");
    out.Line("SpecMatch", "FF.FFFFF:FF.FF.FF.FF.FF.FF.FF.FF");
}

// ---- SetString6Char ----

SetString6Char::SetString6Char(std::unique_ptr<PacketPlan> plan) : Setter(std::move(plan), 8) {}

bool SetString6Char::CheckPending(std::span<const std::uint8_t> received) {
    // While pending, the write stays pending until a received text matches the written one; then
    // the flag clears and false is returned.
    if (!pending_) {
        return false;
    }
    if (!SameText6(received, value_)) {
        return true;
    }
    pending_ = false;
    return false;
}

void SetString6Char::WriteValue(std::span<std::uint8_t> data) const {
    // Copies value_[0..5] into data[2..7] and stops at the data's end: 8 data bytes take all six
    // characters, 5 bytes take only three.
    for (std::size_t i = 0; i < kTextBytes && kTextAt + i < data.size(); ++i) {
        data[kTextAt + i] = value_[i];
    }
}

// ---- DatumString6Char ----

DatumString6Char::DatumString6Char(std::string title, Specifier* specifier, Setter* setter,
                                   const ValueMaker* maker)
    : Datum(std::move(title), specifier, setter, maker) {
    // Eight zero bytes: the text starts empty, with room beyond the six compared characters.
    value_.assign(8, 0);
}

void DatumString6Char::OnFrame(const FrameRecord& record) {
    // Frames shorter than 8 bytes (offset 2 plus 6) are ignored.
    if (!specifier_->Matches(record) || !record.IsFrame() ||
        record.length() < kTextAt + kTextBytes) {
        return;
    }
    // Counting, the stamp and Heard happen on every matching frame; only a different text is
    // copied and marked changed.
    ++update_count_;
    Stamp();
    state_.Heard();
    std::uint8_t received[kTextBytes];
    for (std::size_t i = 0; i < kTextBytes; ++i) {
        received[i] = record.Data(kTextAt + i);
    }
    const bool changed = !SameText6(received, value_);
    if (changed) {
        std::copy(std::begin(received), std::end(received), value_.begin());
        MarkChanged();
    }
    CountActivity(changed, false);
}

bool DatumString6Char::ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const {
    // A text of more than six bytes is refused before the base parser sees it.
    if (text.size() > kTextBytes) {
        return false;
    }
    return Datum::ParseInto(text, buffer);
}

void DatumString6Char::Invalidate() {
    // A zero count makes HoldsValue false, so the datum shows "N/D" until the next frame.
    update_count_ = 0;
    value_[0] = 0;
    MarkChanged();
}

DatumBit::DatumBit(std::string title, int index, int position, Specifier* specifier, Setter* setter,
                   const ValueMaker* maker)
    : DatumBits(std::move(title), index, position, 1, specifier, setter, maker) {
    value_[0] = kNoValue;
}

void DatumBit::OnFrame(const FrameRecord& record) {
    // A frame too short to hold the bit brings no value.
    if (!specifier_->Matches(record) || !record.IsFrame() || index_ >= record.length()) {
        return;
    }
    const std::uint8_t value[] = {Field(record)};
    Accept(value, HasKeyedChildren());
}

void DatumBit::Invalidate() {
    value_[0] = kNoValue;
    MarkChanged();
}

std::string ValueMakerBitSelection::Format(std::span<const std::uint8_t> value) const {
    // Anything above 1, including kNoValue 0xFF, shows "N/D"; a 0 or 1 without a choice shows
    // "Invalid".
    if (value.empty() || value[0] > 1) {
        return "N/D";
    }
    const auto choice = choices().find(value[0]);
    return choice != choices().end() ? choice->second : "Invalid";
}

bool ValueMakerBitSelection::Parse(std::string text, std::span<std::uint8_t> value) const {
    for (const auto& [raw, choice] : choices()) {
        // Compared ignoring case, and only against choices for raw 0 or 1; the first match in the
        // choices' order wins.
        if (!value.empty() && raw <= 1 && qx::values::EqualsIgnoringCase(choice, text)) {
            value[0] = raw;
            return true;
        }
    }
    return false;
}

bool HasConversion(const std::string& format) {
    // "%%" is skipped as a literal percent, so "50%%" has no conversion while "%.1f V" has one. A
    // lone trailing '%' ("abc%") counts as a conversion, because no second '%' follows it.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            if (i + 1 < format.size() && format[i + 1] == '%') {
                ++i;
                continue;
            }
            return true;
        }
    }
    return false;
}

}  // namespace qx::quexkit2
