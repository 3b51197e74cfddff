#include "toolkit/model/datum_kinds.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "platform/text.h"
#include "rvc/date_time_frame.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/model/setter.h"

using namespace qx::values;

namespace qx::toolkit {

using qx::platform::StrPrintf;

namespace {

bool IndexInFrame(int index, const FrameRecord& record) {
    return index >= 0 && index < record.length();
}

void SendToHub(const HubFrame& frame, bool asks = false) {
    if (HubConnection* hub = Globals().hub) {
        if (asks) {
            hub->SendAsk(frame);
        } else {
            hub->Send(frame);
        }
    }
}

// A value of `width` bits with the framework's codes: all ones "no data",
// one less "error".
rvc::Field ValueField(int width) {
    rvc::Field field;
    field.width = width;
    field.codes = rvc::FieldCodes::kNoReserved;
    return field;
}

// The raw bits of `field` (placed from data byte 0) in the record's data
// from byte `index` on; nothing when the frame ends before the field does.
std::optional<std::uint32_t> FieldAt(const rvc::Field& field, int index,
                                     const FrameRecord& record) {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t count = 0;
    for (; index >= 0 && count < bytes.size() &&
           static_cast<std::size_t>(index) + count < record.length();
         ++count) {
        bytes[count] = record.Data(static_cast<std::size_t>(index) + count);
    }
    return field.RawIn(std::span(bytes).first(count));
}

}  // namespace

// ---- DatumByte ----

DatumByte::DatumByte(std::string title, int index, Specifier* specifier, const ValueMaker* maker)
    : Datum(std::move(title), specifier, maker), index_(index), field_(ValueField(8)) {
    value_.assign(1, 0xFF);
}

DatumByte::DatumByte(std::string title, int index, Specifier* specifier, Setter* setter,
                     const ValueMaker* maker)
    : Datum(std::move(title), specifier, setter, maker), index_(index), field_(ValueField(8)) {
    value_.assign(1, 0xFF);
}

void DatumByte::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record) || !record.IsFrame()) {
        return;
    }
    const std::optional<std::uint32_t> raw = FieldAt(field_, index_, record);
    if (!raw) {
        return;  // the frame ends first
    }
    // "No data" is taken too: the value it replaces is no longer current.
    const std::uint8_t value[] = {static_cast<std::uint8_t>(*raw)};
    Accept(value, HasKeyedChildren());
}

bool DatumByte::HoldsValue() const {
    return field_.KindOf(value_[0]) == rvc::FieldRaw::kValue;
}

void DatumByte::Invalidate() {
    value_[0] = 0xFF;
    MarkChanged();
}

void DatumByte::WriteLocation(DefinitionStream& out) const {
    out.Line("DLocation", std::to_string(index_));
}

std::vector<Datum*> DatumByte::GetChildrenFor(std::uint8_t key) {
    std::vector<Datum*> children;
    for (const auto& link : child_links_) {
        if (link->key == key || link->key == 0xFF) {
            children.push_back(link->child);
        }
    }
    return children;
}

bool DatumByte::HasSelectedChildren() {
    return std::any_of(child_links_.begin(), child_links_.end(), [&](const auto& link) {
        return link->key == value_[0] || link->key == 0xFF;
    });
}

bool DatumByte::HasKeyedChildren() const {
    return std::any_of(child_links_.begin(), child_links_.end(),
                       [](const auto& link) { return link->key != 0xFF; });
}

bool DatumByte::IsSelectedBy(std::uint8_t key) {
    return ParentsAllow() && (key == 0xFF || key == value_[0]);
}

// ---- DatumBits ----

namespace {

// The bits of a field in its byte: those past the byte's end (a field at bit
// 6 three bits wide) are not read, nor written.
rvc::Field PlaceInByte(int position, int count) {
    rvc::Field place;
    place.bit = position;
    place.width = std::min(count, 8 - position);
    place.codes = rvc::FieldCodes::kNone;
    return place;
}

}  // namespace

DatumBits::DatumBits(std::string title, int index, int position, int count, Specifier* specifier,
                     const ValueMaker* maker)
    : DatumByte(std::move(title), index, specifier, maker),
      position_(position),
      mask_(static_cast<std::uint8_t>((1u << count) - 1u)),
      count_(count),
      place_(PlaceInByte(position, count)) {
    field_.width = count;
    value_[0] = mask_;
}

DatumBits::DatumBits(std::string title, int index, int position, int count, Specifier* specifier,
                     Setter* setter, const ValueMaker* maker)
    : DatumByte(std::move(title), index, specifier, setter, maker),
      position_(position),
      mask_(static_cast<std::uint8_t>((1u << count) - 1u)),
      count_(count),
      place_(PlaceInByte(position, count)) {
    field_.width = count;
    value_[0] = mask_;
}

std::uint8_t DatumBits::Field(const FrameRecord& record) const {
    const std::uint8_t byte[] = {IndexInFrame(index_, record)
                                     ? record.Data(static_cast<std::size_t>(index_))
                                     : std::uint8_t{0xFF}};
    return static_cast<std::uint8_t>(place_.RawIn(byte).value_or(mask_));
}

void DatumBits::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record) || !record.IsFrame()) {
        return;
    }
    // "No data" (every bit set) is taken too: the old value is not current.
    const std::uint8_t value[] = {Field(record)};
    Accept(value, HasKeyedChildren());
}

void DatumBits::Invalidate() {
    value_[0] = mask_;
    MarkChanged();
}

void DatumBits::WriteLocation(DefinitionStream& out) const {
    out.Line("DLocation", StrPrintf("%d,%d,%d", index_, position_, count_));
}

bool DatumBits::ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const {
    return value_maker_->ParseField(text, buffer, count_);
}

std::string DatumBits::UsableRangeText() const {
    return count_ < 8 ? value_maker_->FieldRangeText(count_) : std::string{};
}

void DatumRawBits::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record) || !record.IsFrame()) {
        return;
    }
    const std::uint8_t value[] = {Field(record)};
    Accept(value, HasKeyedChildren());
}

// ---- Multi-byte values ----

DatumMultiByte::DatumMultiByte(std::string title, int index, int width, std::size_t buffer,
                               Specifier* specifier, Setter* setter, const ValueMaker* maker)
    : Datum(std::move(title), specifier, setter, maker),
      index_(index),
      width_(width),
      field_(ValueField(8 * width)) {
    value_.assign(buffer, 0);
    Invalidate();
    changed_ = false;
}

std::uint32_t DatumMultiByte::Value() const {
    std::uint32_t v = 0;
    for (int i = 0; i < width_; ++i) {
        v |= static_cast<std::uint32_t>(value_[static_cast<std::size_t>(i)]) << (8 * i);
    }
    return v;
}

void DatumMultiByte::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record) || !record.IsFrame()) {
        return;
    }
    // A frame that ends inside the value brings none: the item keeps what
    // it holds rather than take the missing bytes as no data.
    const std::optional<std::uint32_t> v = FieldAt(field_, index_, record);
    if (!v) {
        return;
    }
    // "No data" is taken too: the value it replaces is no longer current.
    std::vector<std::uint8_t> bytes(value_.size(), 0);  // a 24-bit value's top byte stays 0
    for (int i = 0; i < width_; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*v >> (8 * i));
    }
    Accept(bytes);
}

bool DatumMultiByte::HoldsValue() const {
    return field_.KindOf(Value()) == rvc::FieldRaw::kValue;
}

void DatumMultiByte::Invalidate() {
    std::fill(value_.begin(), value_.end(), 0);
    for (int i = 0; i < width_; ++i) {
        value_[static_cast<std::size_t>(i)] = 0xFF;
    }
    MarkChanged();
}

void DatumMultiByte::WriteLocation(DefinitionStream& out) const {
    out.Line("DLocation", std::to_string(index_));
}

std::vector<Datum*> DatumWord::GetChildrenFor(std::uint8_t key) {
    std::vector<Datum*> children;
    for (const auto& link : child_links_) {
        if (link->key == key) {
            children.push_back(link->child);
        }
    }
    return children;
}

std::vector<Datum*> DatumWord::GetSelectedChildren() {
    return GetChildrenFor(static_cast<std::uint8_t>(Value() & 0xFF));
}

bool DatumWord::HasSelectedChildren() {
    const std::uint32_t v = Value();
    return std::any_of(child_links_.begin(), child_links_.end(),
                       [&](const auto& link) { return link->key == v; });
}

bool DatumWord::IsSelectedBy(std::uint8_t key) {
    return ParentsAllow() && key == Value();
}

// ---- Datum5Byte ----

Datum5Byte::Datum5Byte(std::string title, int index, Specifier* specifier, Setter* setter,
                       const ValueMaker* maker)
    : Datum(std::move(title), specifier, setter, maker), index_(index) {
    value_.assign(8, 0);
    Invalidate();
    changed_ = false;
}

void Datum5Byte::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record) || !record.IsFrame() || !IndexInFrame(index_, record)) {
        return;
    }
    // "No data" (all five bytes FF) is taken too: the old value is not current.
    std::vector<std::uint8_t> bytes(8, 0);
    for (int i = 0; i < 5; ++i) {
        bytes[static_cast<std::size_t>(i)] = record.Data(static_cast<std::size_t>(index_ + i));
    }
    Accept(bytes);
}

bool Datum5Byte::HoldsValue() const {
    return !std::all_of(value_.begin(), value_.begin() + 5,
                        [](std::uint8_t b) { return b == 0xFF; });
}

void Datum5Byte::Invalidate() {
    std::fill(value_.begin(), value_.end(), 0);
    std::fill(value_.begin(), value_.begin() + 5, 0xFF);
    MarkChanged();
}

void Datum5Byte::WriteLocation(DefinitionStream& out) const {
    out.Line("DLocation", std::to_string(index_));
}

// ---- DatumFullPacket ----

DatumFullPacket::DatumFullPacket(std::string title, Specifier* specifier, Setter* setter,
                                 const ValueMaker* maker)
    : Datum(std::move(title), specifier, setter, maker) {
    value_.assign(8, 0xFF);
}

void DatumFullPacket::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record) || !record.IsFrame()) {
        return;
    }
    std::array<std::uint8_t, 8> bytes;
    const std::size_t length = record.length();
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = i < length ? record.Data(i) : 0xFF;
    }
    Accept(bytes);
}

bool DatumFullPacket::HoldsValue() const {
    return !std::all_of(value_.begin(), value_.end(), [](std::uint8_t b) { return b == 0xFF; });
}

void DatumFullPacket::Invalidate() {
    std::fill(value_.begin(), value_.end(), 0xFF);
    MarkChanged();
}

// ---- DatumString36Char ----

DatumString36Char::DatumString36Char(std::string title, std::uint8_t byte, int layout)
    : Datum(std::move(title)),
      byte_(byte),
      text_position_(layout == 1 ? 3 : 2),
      chars_per_packet_(layout == 1 ? 5 : 6) {
    value_.assign(37, 0);
}

DatumString36Char::DatumString36Char(std::string title, std::uint8_t byte, int layout,
                                     Specifier* specifier, Setter* setter)
    : Datum(std::move(title), specifier, setter, Globals().text_value_maker),
      byte_(byte),
      text_position_(layout == 1 ? 3 : 2),
      chars_per_packet_(layout == 1 ? 5 : 6) {
    value_.assign(37, 0);
}

void DatumString36Char::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record) || !record.IsFrame() || record.length() != 8) {
        return;
    }
    const std::uint8_t header = record.Data(static_cast<std::size_t>(text_position_ - 1));
    const int count = header >> 5;
    const int offset = header & 0x1F;
    if (count > chars_per_packet_ || offset + count > 36) {
        return;
    }
    ++update_count_;
    Stamp();
    state_.Heard();
    // A text is held only once every frame of it, from the first to the one
    // that ends it, has come since it was last forgotten: a compare or a save
    // between its frames would otherwise take its first characters for all
    // of it.
    if (offset == 0 || (heard_to_ >= 0 && offset <= heard_to_)) {
        heard_to_ = std::max(heard_to_, offset + count);
        // A frame ends the text when it is short, or when no later frame's
        // offset could fit its five bits.
        whole_ = whole_ || count < chars_per_packet_ || offset + count > 31;
    }
    bool changed = false;
    int place = offset;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t c = record.Data(static_cast<std::size_t>(text_position_ + i));
        if (c == 0xFF) {
            continue;  // skipped, and takes no place in the text
        }
        auto& stored = value_[static_cast<std::size_t>(place++)];
        changed = changed || stored != c;
        stored = c;
    }
    if (count < chars_per_packet_) {
        // Every frame of a text but its last is full: a shorter one ends the
        // text, and what a longer text left behind it is gone. Otherwise a
        // text that got shorter would read as the new one with the old one's
        // tail, and a write of it would never be confirmed.
        for (auto it = value_.begin() + place; it != value_.end(); ++it) {
            changed = changed || *it != 0;
            *it = 0;
        }
    }
    if (changed) {
        MarkChanged();
    }
    CountActivity(changed, false);
}

void DatumString36Char::Invalidate() {
    std::fill(value_.begin(), value_.end(), 0);
    update_count_ = 0;
    heard_to_ = -1;
    whole_ = false;
    MarkChanged();
}

void DatumString36Char::WriteLocation(DefinitionStream& out) const {
    out.Line("DLocation", std::to_string(text_position_));
    out.Line("DCharsPerPacket", std::to_string(chars_per_packet_));
}

std::size_t DatumString36Char::Capacity() const {
    // The frame that carries the last character starts at a multiple of the
    // characters per frame, and its offset must fit five bits (up to 31).
    const std::size_t per = static_cast<std::size_t>(chars_per_packet_);
    std::size_t capacity = 36;
    while (capacity > 0 && (capacity - 1) / per * per > 31) {
        --capacity;
    }
    return capacity;
}

bool DatumString36Char::ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const {
    if (text.size() > Capacity()) {
        return false;  // refused whole rather than cut
    }
    return Datum::ParseInto(text, buffer);
}

std::vector<HeldFrame> DatumString36Char::BuildPackets() const {
    HeldFrame frame{.dgn = 0,
                    .priority = kSendPriority,
                    .data = std::vector<std::uint8_t>(8, 0),
                    .source = Globals().own_address};
    setter_->GetPlan()->CopyToFrame(frame);
    auto& data = frame.data;

    std::string text;
    const auto buffer = setter_->value();
    for (std::size_t i = 0; i < buffer.size() && i < 36 && buffer[i] != 0; ++i) {
        text.push_back(static_cast<char>(buffer[i]));
    }
    std::vector<HeldFrame> packets;
    const std::size_t header_at = static_cast<std::size_t>(text_position_ - 1);
    int offset = 0;
    int count = 0;
    int place = text_position_;
    for (char c : text) {
        data[static_cast<std::size_t>(place)] = static_cast<std::uint8_t>(c);
        ++count;
        ++place;
        if (place == 8) {
            data[header_at] = static_cast<std::uint8_t>((count << 5) + offset);
            packets.push_back(frame);
            offset += count;
            count = 0;
            place = text_position_;
            for (int i = 0; i < chars_per_packet_ && text_position_ + i < 8; ++i) {
                data[static_cast<std::size_t>(text_position_ + i)] = 0;
            }
        }
    }
    if (offset < 31) {
        data[header_at] =
            static_cast<std::uint8_t>(count != 0 ? (count << 5) + offset : (1 << 5) + offset);
        packets.push_back(frame);
    }
    return packets;
}

void DatumString36Char::Send() {
    if (setter_->ForgottenSource()) {
        return;  // never built on a forgotten value
    }
    std::size_t length = 0;
    const auto buffer = setter_->value();
    while (length < buffer.size() && length < 37 && buffer[length] != 0) {
        ++length;
    }
    if (length > Capacity()) {
        Globals().Log(
            StrPrintf("Error: the text for %s is longer than %zu characters and was not sent.",
                      GetTitle().c_str(), Capacity()));
        return;
    }
    if (HubConnection* hub = Globals().hub) {
        hub->SendPaced(BuildPackets(), std::chrono::milliseconds(10), this, ReportedBack());
    }
}

void DatumString36Char::WithdrawPackets() {
    if (HubConnection* hub = Globals().hub) {
        hub->WithdrawPaced(this);
    }
}

bool DatumString36Char::IsWritePending() {
    const bool pending = Datum::IsWritePending();
    if (!pending) {
        WithdrawPackets();
    }
    return pending;
}

bool DatumString36Char::ClearPending() {
    WithdrawPackets();
    return Datum::ClearPending();
}

DatumString36Char::~DatumString36Char() {
    WithdrawPackets();
}

// ---- Command items ----

DatumSender::DatumSender(std::string title, std::unique_ptr<PacketPlan> plan, std::uint8_t source)
    : DatumHeading(std::move(title)),
      source_(source),
      own_setter_(std::make_unique<Setter>(std::move(plan))) {
    setter_ = own_setter_.get();
}

HeldFrame DatumSender::BuildFrame() const {
    HeldFrame frame = setter_->BuildFrame();
    frame.source = source_ == 0xFF ? Globals().own_address : source_;
    return frame;
}

void DatumSender::Send() {
    if (setter_->ForgottenSource()) {
        return;  // never built on a forgotten value
    }
    SendToHub(BuildFrame().View(), asks_);
}

bool DatumSender::Trigger() {
    if (const auto forgotten = setter_->ForgottenSource()) {
        Globals().Log(NotSentLine(GetTitle(), *forgotten));
        return true;
    }
    // A hub that holds the program's frames back (muted, not connected, its
    // adapter lost) would drop it unsaid: a press is named at once.
    if (const HubConnection* hub = Globals().hub) {
        if (const std::string why = HubHoldsFrames(hub->hub_state()); !why.empty()) {
            Globals().Log("WARNING  " + GetTitle() + " was not sent: " + why + ".");
            return true;
        }
    }
    Send();
    return true;
}

void DatumSender::WriteDefinition(DefinitionStream& out) {
    out.Line("DType", GetClassName());
    out.Line("DTitle", GetTitle());
    setter_->WriteDefinition(out);
    out.Line("");
}

void DatumSenderSynchronizeClock::Send() {
    const auto frame = rvc::DateTimeFrame::AtWallSecond(Globals().clock->WallSeconds());
    SendToHub({.dgn = rvc::DateTimeFrame::kDgn,
               .priority = kSendPriority,
               .data = frame.data,
               .source = Globals().own_address});
}

}  // namespace qx::toolkit
