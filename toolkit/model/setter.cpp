/*
 * Builds a setter's write frame in three layers (a 0xFF preset, then the plan's DGN and fixed
 * bytes, then the class's value bytes) and decides whether a pending write has come back.
 * SetIndexed and its width subclasses copy value_ to a byte index, SetBits places masked bits
 * through an rvc::Field, and SetString36Char compares text. Placement is checked once, at
 * construction, into fits_; a setter that fails it still builds frames but writes no value.
 */
#include "toolkit/model/setter.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "toolkit/framework/tool_globals.h"

using namespace qx::values;

namespace qx::toolkit {

using qx::platform::StrPrintf;

Setter::Setter(std::unique_ptr<PacketPlan> plan) : Setter(std::move(plan), 0) {}

// value_ starts as value_size zero bytes, and length_ is taken from the plan once, here, so later
// AddBytePointer calls leave the frame length as set now.
Setter::Setter(std::unique_ptr<PacketPlan> plan, std::size_t value_size)
    : value_(value_size, 0),
      plan_(plan != nullptr ? std::move(plan) : std::make_unique<PacketPlan>()) {
    length_ = plan_->PacketLength();
}

HeldFrame Setter::BuildFrame() const {
    const auto length = static_cast<std::size_t>(std::max(length_, 0));
    // The DGN and the bytes the plan names come from the plan.
    HeldFrame frame{.dgn = 0,
                    .priority = kSendPriority,
                    .data = std::vector<std::uint8_t>(length, 0),
                    .source = Globals().own_address};
    // Only bytes 0-7 are preset; the value is written last, so it overrides a fixed plan byte at
    // the same place.
    std::fill_n(frame.data.begin(), std::min<std::size_t>(8, length), 0xFF);
    plan_->CopyToFrame(frame);
    WriteValue(frame.data);
    return frame;
}

// A plain Setter adds nothing, so its frame is the preset and the plan alone.
void Setter::WriteValue(std::span<std::uint8_t> /*data*/) const {}

bool Setter::CheckPending(std::span<const std::uint8_t> /*received*/) {
    return false;
}

bool Setter::SetPending(bool flag) {
    const bool was = pending_;
    pending_ = flag;
    return !flag && was;
}

std::string NotSentLine(const std::string& what, const std::string& forgotten) {
    return "WARNING  " + what + " is not sent: the module has not reported " + forgotten +
           " since it was forgotten; it goes once the module reports it.";
}

void Setter::TakeByteFrom(const ValueState* state, std::string name) {
    sources_.push_back({state, std::move(name)});
}

std::optional<std::string> Setter::ForgottenSource() const {
    // Sources are checked in the order they were added, and the first forgotten one is named.
    for (const Source& source : sources_) {
        if (!source.state->current()) {
            return source.name;
        }
    }
    return std::nullopt;
}

void Setter::AddBytePointer(ByteRef ref, bool replace_first) {
    plan_->AddBytePointer(ref, replace_first);
}

void Setter::WritePrepLines(DefinitionStream& out, const char* type) const {
    out.Line("SetType", type);
    out.Line("SetPrep", plan_->PlanText());
}

void Setter::WriteDefinition(DefinitionStream& out) const {
    WritePrepLines(out, "Setter");
    // A plain setter has no value position, so its location is written as 0.
    out.Line("SetLocation", "0");
}

bool Setter::CheckPlacement(const char* kind, int index, int width) {
    // E.g. index 6 and width 4 in an 8-byte frame give 10 > 8, so the placement is logged and
    // rejected.
    if (index >= 0 && index + width <= length_) {
        return true;
    }
    Globals().Log(
        StrPrintf("Error: %s at byte %d, %d bytes wide, does not fit a frame of %d bytes.", kind,
                  index, width, length_));
    return false;
}

SetIndexed::SetIndexed(const char* name, int index, int width, std::size_t buffer,
                       std::unique_ptr<PacketPlan> plan)
    : Setter(std::move(plan), buffer), name_(name), index_(index), width_(width) {
    fits_ = CheckPlacement(name_, index_, width_);
}

void SetIndexed::WriteValue(std::span<std::uint8_t> data) const {
    if (!fits_ || static_cast<std::size_t>(index_ + width_) > data.size()) {
        return;  // logged when the setter was made
    }
    std::memcpy(&data[static_cast<std::size_t>(index_)], value_.data(),
                static_cast<std::size_t>(width_));
}

bool SetIndexed::CheckPending(std::span<const std::uint8_t> received) {
    if (!pending_) {
        return false;
    }
    // A byte the write leaves alone holds whatever the module has.
    std::vector<std::uint8_t> sent = value_;
    for (std::size_t i = 0; i < sent.size() && i < unshown_.size(); ++i) {
        if (unshown_[i]) {
            sent[i] = i < received.size() ? received[i] : 0;
        }
    }
    bool differs = false;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // A received frame shorter than the value counts its missing bytes as 0.
        const std::uint8_t r = i < received.size() ? received[i] : 0;
        differs = differs || r != sent[i];
    }
    if (!differs) {
        pending_ = false;
    }
    // True means the module still shows another value, and the write stays pending.
    return differs;
}

std::string SetIndexed::FieldKey() const {
    // Empty when the placement failed or the plan has no DGN, so such setters never count as
    // writing the same field.
    if (!fits_ || plan_->GetDGN() == 0) {
        return {};
    }
    std::string key = std::to_string(plan_->GetDGN());
    const auto& bytes = plan_->bytes();
    const auto& params = plan_->params();
    // Values are read at call time, so a retargeted plan gives a new key; e.g. DGN 130560 with
    // bytes Fixed(1) and none, at index 2 and width 2, gives 130560:1:-@2+2.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i < params.size() && params[i] != nullptr) {
            key += ":" + std::to_string(*params[i]);
        } else {
            key += bytes[i] != nullptr ? ":" + std::to_string(*bytes[i]) : std::string(":-");
        }
    }
    return key + "@" + std::to_string(index_) + "+" + std::to_string(width_);
}

void SetIndexed::WriteDefinition(DefinitionStream& out) const {
    WritePrepLines(out, name_);
    out.Line("SetLocation", std::to_string(index_));
}

SetByte::SetByte(int index, std::unique_ptr<PacketPlan> plan)
    : SetIndexed("SetByte", index, 1, 1, std::move(plan)) {}

SetBits::SetBits(int index, int position, int count, std::unique_ptr<PacketPlan> plan)
    : SetByte(index, std::move(plan)), position_(position), count_(count) {
    name_ = "SetBits";
    // A field may run past its byte (the module's 3-bit shedding type starts
    // at bit 6): only the bits that lie in the byte are written.
    place_.byte = index;
    place_.bit = position;
    // E.g. position 6 and count 3 give width 2.
    place_.width = std::min(count, 8 - position);
    place_.codes = rvc::FieldCodes::kNone;
    // SetIndexed has already checked the byte; this rejects a bit position outside 0-7 or a count
    // outside 1-8.
    if (position < 0 || position > 7 || count < 1 || count > 8) {
        Globals().Log(StrPrintf("Error: bit field at bit %d, %d bits wide, does not fit its byte.",
                                position, count));
        fits_ = false;
    }
}

std::string SetBits::FieldKey() const {
    const std::string key = SetIndexed::FieldKey();
    // E.g. a key ending @2+1 becomes @2+1.6+3 for 3 bits from bit 6.
    return key.empty() ? key : key + "." + std::to_string(position_) + "+" + std::to_string(count_);
}

void SetBits::WriteValue(std::span<std::uint8_t> data) const {
    if (!fits_) {
        return;
    }
    // Masked to the field, so a wide value never reaches the neighbouring
    // bits; the frame's other bits stay as they are.
    place_.Place(value_[0] & place_.AllOnes(), data);
}

void SetBits::WriteDefinition(DefinitionStream& out) const {
    WritePrepLines(out, "SetBits");
    out.Line("SetLocation", StrPrintf("%d,%d,%d", index_, position_, count_));
}

SetWord::SetWord(int index, std::unique_ptr<PacketPlan> plan)
    : SetIndexed("SetWord", index, 2, 2, std::move(plan)) {}

Set3Byte::Set3Byte(int index, std::unique_ptr<PacketPlan> plan)
    : SetIndexed("Set3Byte", index, 3, 4, std::move(plan)) {}

SetUint::SetUint(int index, std::unique_ptr<PacketPlan> plan)
    : SetIndexed("SetUint", index, 4, 4, std::move(plan)) {}

Set6Byte::Set6Byte(int index, std::unique_ptr<PacketPlan> plan)
    // Its items hold 40-bit values: the five bytes of the value are written,
    // so a value at byte 3 still fits an 8-byte frame and no byte past the
    // field is overwritten with the buffer's padding.
    : SetIndexed("Set6Byte", index, 5, 8, std::move(plan)) {}

// 37 value bytes, of which the comparison reads at most 36.
SetString36Char::SetString36Char(std::unique_ptr<PacketPlan> plan) : Setter(std::move(plan), 37) {}

bool SetString36Char::CheckPending(std::span<const std::uint8_t> received) {
    if (!pending_) {
        return false;
    }
    // Text ends at the first zero byte or after 36 bytes, so whatever follows a zero is not
    // compared.
    const auto text = [](std::span<const std::uint8_t> bytes) {
        std::string s;
        for (std::size_t i = 0; i < 36 && i < bytes.size() && bytes[i] != 0; ++i) {
            s.push_back(static_cast<char>(bytes[i]));
        }
        return s;
    };
    if (text(received) != text(value_)) {
        return true;
    }
    pending_ = false;
    return false;
}

void SetString36Char::WriteDefinition(DefinitionStream& out) const {
    // No SetLocation line is written for a text setter.
    WritePrepLines(out, "SetString36Char");
}

}  // namespace qx::toolkit
