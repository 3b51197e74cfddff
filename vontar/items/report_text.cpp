// Items typed as text: the IPv4 address, the chunked string and the
// passwords.
#include "vontar/items/report_item.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "rvc/mailslot_protocol.h"
#include "rvc/numbers.h"
#include "vontar/items/notation.h"

namespace qx::vontar {

namespace {

// The first `length` characters of a text buffer, or fewer up to a NUL.
std::string TextBeforeNul(std::span<const char> buffer, std::size_t length) {
    const auto text = buffer.first(std::min(length, buffer.size()));
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

// Splits "a.b.c.d" into four octets; a part past the last "." is 255.
// Nothing when a part is negative or above 255: it would go out as another
// octet.
std::optional<std::array<std::uint8_t, 4>> ReadOctets(std::string_view text) {
    std::string rest = TrimLeadingSpace(std::string(text) + ".");
    const qx::rvc::NumberRules rules = qx::rvc::Within(qx::rvc::kLeadingDecimal, 0xFF);
    std::array<std::uint8_t, 4> octets{};
    for (auto& octet : octets) {
        std::size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            octet = 0xFF;
            continue;
        }
        const std::optional<std::uint32_t> number =
            qx::rvc::ReadNumber(TrimBlanks(std::string_view(rest).substr(0, dot)), rules).value;
        if (!number) {
            return std::nullopt;
        }
        octet = static_cast<std::uint8_t>(*number);
        rest.erase(0, dot + 1);
    }
    return octets;
}

std::string OctetText(const std::array<std::uint8_t, 4>& o) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%3d.%3d.%3d.%3d", o[0], o[1], o[2], o[3]);
    return buffer;
}

}  // namespace

ReportIP::ReportIP(VontarContext& context, std::string name, std::string commandSpec,
                   std::string monitorSpec)
    : ReportItem(context, std::move(name), "", std::move(commandSpec), std::move(monitorSpec), 8) {}

std::string ReportIP::ValueText() const {
    return currentValue_ == 0xFFFFFFFF ? "N/A" : OctetText(currentOctets_);
}

std::string ReportIP::RowText() {
    shownValue_ = currentValue_;
    return MarkedRow(ValueText());
}

void ReportIP::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    std::uint32_t v = 0;
    std::array<std::uint8_t, 4> octets{};
    for (unsigned i = 0; i < 4; ++i) {
        octets[i] = At(data, monitorByte_ + i);
        v |= static_cast<std::uint32_t>(octets[i]) << (8 * i);
    }
    currentValue_ = v;
    currentOctets_ = octets;
    Took(v == 0xFFFFFFFF);
}

bool ReportIP::IsChanged() {
    return !(IsAtPending() && shownValue_ == currentValue_);
}

BuildResult ReportIP::BuildCommand(std::string_view text, CommandFrame& frame) const {
    CommandFrame built = BaseFrame();
    if (commandByte_ + 3u >= built.data.size()) {
        return BuildResult::kNone;
    }
    const std::optional<std::array<std::uint8_t, 4>> octets = ReadOctets(text);
    if (!octets) {
        return BuildResult::kOutOfRange;
    }
    for (unsigned i = 0; i < 4; ++i) {
        built.data[commandByte_ + i] = (*octets)[i];
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportIP::SetPendingText(std::string_view text) {
    // A text that is no address sets nothing pending.
    const std::optional<std::array<std::uint8_t, 4>> octets = ReadOctets(text);
    pendingOctets_ = octets.value_or(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF});
    pendingText_ = octets ? OctetText(pendingOctets_) : std::string();
}

bool ReportIP::IsAtPending() {
    if (pendingText_.empty()) {
        return true;
    }
    if (currentOctets_ != pendingOctets_) {
        return false;
    }
    pendingText_.clear();
    return true;
}

void ReportIP::Configure() {
    ConfigureAsText();
}

ReportText::ReportText(VontarContext& context, std::string name, std::string commandSpec,
                       std::string monitorSpec)
    : ReportItem(context, std::move(name), "", std::move(commandSpec), std::move(monitorSpec), 8) {}

std::string ReportText::RowText() {
    changedFlag_ = false;
    return MarkedRow(ValueText());
}

void ReportText::Configure() {
    if (ConfigureAsText()) {
        changedFlag_ = true;
    }
}

void ReportText::InvalidateValue(qx::toolkit::NotCurrent why) {
    // Texts arrive in pieces: an emptied buffer shows no old piece beside a
    // new one. Until a piece comes the row reads "N/A", as every item's does.
    if (state_.current()) {
        changedFlag_ = true;
        state_.Lost(why);
    }
    textBuffer_.fill('\0');
}

void ReportText::DecodeText(std::span<const std::uint8_t> data, std::size_t first,
                            std::size_t count, std::size_t at) {
    if (!state_.current()) {
        state_.Heard();
        changedFlag_ = true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        char c = static_cast<char>(At(data, first + i));
        if (textBuffer_[at + i] != c) {
            changedFlag_ = true;
        }
        textBuffer_[at + i] = c;
    }
}

ReportString::ReportString(VontarContext& context, std::string name, std::string maxLengthText,
                           std::string commandSpec, std::string monitorSpec)
    : ReportText(context, std::move(name), std::move(commandSpec), std::move(monitorSpec)) {
    maxLength_ = Low8(ReadDecimalNumber(maxLengthText));
    if (maxLength_ > kBufferSize) {
        context_.Log(Name() + ": text length " + std::to_string(maxLength_) + " cut to 32");
        maxLength_ = kBufferSize;
    }
}

std::string ReportString::ValueText() const {
    return Shown(TextBeforeNul(textBuffer_, maxLength_));
}

void ReportString::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    std::uint8_t header = At(data, 1);
    unsigned start = header & 0x1F;
    unsigned count = header >> 5;
    if (start + count > maxLength_) {
        return;
    }
    DecodeText(data, 2, count, start);
}

BuildResult ReportString::BuildCommand(std::string_view, CommandFrame& frame) const {
    frame = CommandFrame{};
    return BuildResult::kBuilt;
}

void ReportString::SetPendingText(std::string_view text) {
    if (text == "N/A") {
        return;
    }
    pendingText_ = std::string(text);
    if (pendingText_.size() > kBufferSize) {
        context_.Log(Name() + ": text of " + std::to_string(pendingText_.size()) +
                     " characters cut to 32");
        pendingText_.resize(kBufferSize);
    }
    changedFlag_ = true;
}

bool ReportString::IsAtPending() {
    // Reaching the value it waited for also ends the row's change mark.
    const bool waiting = !pendingText_.empty();
    const bool reached = ReportText::IsAtPending();
    if (waiting && reached) {
        changedFlag_ = false;
    }
    return reached;
}

void ReportString::SendPending() {
    if (!context_.HasTarget()) {
        return;
    }
    sendBuffer_.fill('\0');
    std::copy(pendingText_.begin(), pendingText_.end(), sendBuffer_.begin());
    for (unsigned offset = 0; offset < maxLength_;) {
        unsigned n = std::min(maxLength_ - offset, 6u);
        CommandFrame frame;
        frame.dgn = commandDgn_;
        frame.data[0] = commandFixed_[0];
        frame.data[1] = static_cast<std::uint8_t>((n << 5) + offset);
        for (unsigned i = 0; i < n; ++i) {
            frame.data[2 + i] = static_cast<std::uint8_t>(sendBuffer_[offset + i]);
        }
        context_.SendFromTool(frame.dgn, frame.priority, frame.data);
        offset += n;
    }
}

std::string ReportPassword::ValueText() const {
    return Shown(TextBeforeNul(textBuffer_, Length()));
}

void ReportPassword::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    DecodeText(data, 1, 7);
}

void ReportSixCharString::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    DecodeText(data, 2, 6);
}

BuildResult ReportPassword::BuildCommand(std::string_view text, CommandFrame& frame) const {
    CommandFrame built;
    built.dgn = commandDgn_;
    built.data[0] = commandFixed_[0];
    for (std::size_t i = 0; i < 7; ++i) {
        built.data[1 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

BuildResult ReportSixCharString::BuildCommand(std::string_view text, CommandFrame& frame) const {
    CommandFrame built = BaseFrame();
    if (built.data.size() < 8) {
        return BuildResult::kNone;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        built.data[2 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

bool ReportText::IsAtPending() {
    if (pendingText_.empty()) {
        return true;
    }
    if (pendingText_ != ValueText()) {
        return false;
    }
    pendingText_.clear();
    return true;
}

}  // namespace qx::vontar
