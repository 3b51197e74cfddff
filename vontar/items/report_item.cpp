#include "vontar/items/report_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "rvc/mailslot_protocol.h"
#include "vontar/items/notation.h"

namespace vontar {

namespace {

constexpr std::string_view kNullItemText = "Attempt to Configure Null Item";
constexpr std::string_view kNumberCharacters = " 0123456789.-+";

// The first `length` characters of a text buffer, or fewer up to a NUL.
std::string TextBeforeNul(std::span<const char> buffer, std::size_t length) {
    const auto text = buffer.first(std::min(length, buffer.size()));
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

bool IsBitLetter(char c) {
    return c == 'F' || c == 'N' || c == 'T' || c == 'V' || c == 'Y';
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::uint8_t Low8(long value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// A value text turned into a whole raw value: ((v - offset) / scale + 0.5)
// truncated toward zero. Values the field cannot carry (below 0, or at its
// error or not-available value and above) are refused.
bool RoundedRaw(float value, float offset, float scale, double highest, double& raw) {
    float q = (value - offset) / scale + 0.5f;
    if (!std::isfinite(q)) {
        return false;
    }
    raw = std::trunc(static_cast<double>(q));
    return raw >= 0.0 && raw <= highest;
}

// The trimmed leading number part of a value text, as the Change Setting box
// offers it for editing.
std::string EditableNumber(const std::string& valueText) {
    return TrimBlanks(LeadingRun(valueText, kNumberCharacters));
}

}  // namespace

// ---------------------------------------------------------------- ReportItem

ReportItem::ReportItem(VontarContext& context, std::string name, std::string format,
                       std::string commandSpec, std::string monitorSpec, int commandLength)
    : context_(context), paddedName_(name + "  "), label_(std::move(name)) {
    ParseSpecs(std::move(format), std::move(commandSpec), std::move(monitorSpec), commandLength);
}

void ReportItem::ParseSpecs(std::string format, std::string commandSpec, std::string monitorSpec,
                            int commandLength) {
    const std::uint32_t oldCommandDgn = commandDgn_;
    const std::uint32_t oldMonitorDgn = monitorDgn_;
    const std::vector<std::uint8_t> oldInstance = instanceBytes_;
    const std::vector<std::uint8_t> oldCommand = commandData_;

    format_ = std::move(format);
    commandSpec_ = std::move(commandSpec);
    monitorSpec_ = std::move(monitorSpec);
    commandLength_ = commandLength;

    monitorBit_ = 0;
    monitorDgn_ = 0xFF;
    commandDgn_ = 0xFFFFFFFF;
    commandByte_ = 0;
    commandBit_ = 0;
    bool bitLetter = false;
    const std::uint8_t target = context_.targetAddress;

    if (!monitorSpec_.empty()) {
        std::string_view spec = monitorSpec_;
        std::string_view head = spec.substr(0, spec.find(' '));
        std::vector<std::string_view> parts = SplitAt(head, ':');
        monitorDgn_ = ReadDgnText(parts[0], target);
        instanceBytes_.clear();
        for (std::size_t i = 1; i < parts.size(); ++i) {
            instanceBytes_.push_back(Low8(ReadHexNumber(parts[i])));
        }
        std::string bracket = BracketText(spec, '[', ']');
        if (!bracket.empty() && IsBitLetter(bracket[0])) {
            bitLetter = true;
            char digit = bracket.back();
            int value = (digit >= '0' && digit <= '9') ? digit - '0' : 0;
            monitorBit_ = static_cast<std::uint8_t>(value - 1);
            bracket.pop_back();
        }
        if (!bracket.empty()) {
            bracket.erase(0, 1);
        }
        monitorByte_ = static_cast<std::uint8_t>(ReadDecimalNumber(bracket) - 1);
    }
    while (instanceBytes_.size() < 3) {
        instanceBytes_.push_back(0xFF);
    }

    if (!commandSpec_.empty()) {
        std::vector<std::string_view> parts = SplitAt(commandSpec_, ' ');
        const long k = static_cast<long>(parts.size());
        commandDgn_ = ReadDgnText(parts[0], target);
        long n = bitLetter ? k - 3 : k - 2;
        commandData_.clear();
        for (long i = 1; i <= n; ++i) {
            commandData_.push_back(Low8(ReadHexNumber(parts[static_cast<std::size_t>(i)])));
        }
        if (bitLetter && k >= 3) {
            commandByte_ = Low8(ReadDecimalNumber(parts[static_cast<std::size_t>(k - 2)]) - 1);
            commandBit_ = Low8(ReadDecimalNumber(parts[static_cast<std::size_t>(k - 1)]) - 1);
        } else if (bitLetter) {
            // A lone DGN under a bit letter names no position.
            commandByte_ = 0xFF;
            commandBit_ = 0xFF;
        } else if (k >= 2) {
            commandByte_ = Low8(ReadDecimalNumber(parts[static_cast<std::size_t>(k - 1)]) - 1);
        } else {
            commandByte_ = 0xFF;
        }
    }
    while (commandData_.size() < static_cast<std::size_t>(std::max(commandLength_, 3))) {
        commandData_.push_back(0xFF);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        instanceFixed_[i] = instanceBytes_[i];
        commandFixed_[i] = commandData_[i];
    }

    // A staged value belongs to the command it was meant for: it survives a
    // re-parse unless the item now commands or listens elsewhere.
    if (commandDgn_ != oldCommandDgn || instanceBytes_ != oldInstance ||
        commandData_ != oldCommand) {
        if (!monitorSpec_.empty()) {
            pendingText_.clear();
        }
    }
    // A value read from another device is no value of this one.
    if (monitorDgn_ != oldMonitorDgn || instanceBytes_ != oldInstance) {
        InvalidateValue();
    }
}

void ReportItem::Respecify(std::string format, std::string commandSpec, std::string monitorSpec,
                           float scale, float offset, int commandLength) {
    if (format == format_ && commandSpec == commandSpec_ && monitorSpec == monitorSpec_ &&
        scale == scale_ && offset == offset_ && commandLength == commandLength_) {
        return;
    }
    ParseSpecs(std::move(format), std::move(commandSpec), std::move(monitorSpec), commandLength);
    scale_ = scale;
    offset_ = offset;
}

void ReportItem::RetargetFixed(std::string commandSpec, std::string monitorSpec,
                               std::uint8_t instance) {
    commandSpec_ = std::move(commandSpec);
    monitorSpec_ = std::move(monitorSpec);
    if (instanceFixed_[0] != instance) {
        // What the old instance reported is not the new one's value.
        InvalidateValue();
    }
    instanceFixed_[0] = instance;
    commandFixed_[0] = instance;
}

void ReportItem::RestoreFixedBytes() {
    for (std::size_t i = 0; i < 3; ++i) {
        instanceBytes_[i] = instanceFixed_[i];
        commandData_[i] = commandFixed_[i];
    }
}

void ReportItem::SetInstanceByte(std::uint8_t position, std::uint8_t value) {
    if (position == 0 || position > instanceBytes_.size()) {
        return;
    }
    instanceBytes_[position - 1u] = value;
    if (position <= 3) {
        instanceFixed_[position - 1u] = value;
    }
}

void ReportItem::SetCommandByte(std::uint8_t position, std::uint8_t value) {
    if (position == 0 || position > commandData_.size()) {
        return;
    }
    commandData_[position - 1u] = value;
    if (position <= 3) {
        commandFixed_[position - 1u] = value;
    }
}

bool ReportItem::MatchesInstance(std::span<const std::uint8_t> data) const {
    // The fixed copies hold the instance a page re-targeted the item to;
    // matching on them keeps a re-targeted item from taking the old one.
    for (std::size_t i = 0; i < instanceBytes_.size(); ++i) {
        std::uint8_t want = i < 3 ? instanceFixed_[i] : instanceBytes_[i];
        if (want != 0xFF && want != At(data, i)) {
            return false;
        }
    }
    return true;
}

std::string ReportItem::LabelText(bool withMarker) {
    if (!withMarker) {
        return label_;
    }
    return (IsAtPending() ? " " : "*") + label_;
}

void ReportItem::AppendNameSuffix(std::string_view suffix) {
    std::size_t width = paddedName_.size();
    while (!paddedName_.empty() && paddedName_.back() == ' ') {
        paddedName_.pop_back();
    }
    paddedName_ += suffix;
    if (paddedName_.size() < width) {
        paddedName_.append(width - paddedName_.size(), ' ');
    }
}

std::string ReportItem::Name() const {
    std::size_t end = paddedName_.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : paddedName_.substr(0, end + 1);
}

std::string ReportItem::DisplayText() {
    return TrimLeadingSpace(ValueText());
}

std::string ReportItem::RowText() {
    return paddedName_;
}

std::string ReportItem::MarkedRow(const std::string& value) {
    return (IsAtPending() ? " " : "*") + paddedName_ + value;
}

std::string ReportItem::NormalizeNumber(std::string_view text) const {
    std::string t = TrimBlanks(text);
    if (t.find('.') == std::string::npos) {
        return t;
    }
    t = CutDecimalTail(t);
    if (!t.empty() && t[0] == '.') {
        t.insert(0, "0");
    }
    return t;
}

BuildResult ReportItem::BuildCommand(std::string_view, CommandFrame&) const {
    context_.Box(kNullItemText);
    return BuildResult::kNone;
}

void ReportItem::Configure() {
    context_.Box(kNoConfigurationText);
}

void ReportItem::SetPendingText(std::string_view text) {
    if (text == "N/A") {
        return;
    }
    // A number is kept in the form the item shows it, with the decimals its
    // raw value needs: "72 F" or "50.5" for a level shown " 50 %" must be
    // recognised when the module reports it, and resent as typed until then.
    double raw = 0;
    if (HasNumberFormat() && RawOf(text, raw)) {
        pendingText_ = NormalizeNumber(LeadingRun(ExactText(raw), kNumberCharacters));
        return;
    }
    pendingText_ = NormalizeNumber(text);
}

bool ReportItem::HasNumberFormat() const {
    return !format_.empty() && !IsOptionList(format_);
}

std::string ReportItem::ExactText(double raw) const {
    const float shown = static_cast<float>(raw) * scale_ + offset_;
    const int own = FormatDecimals(format_);
    for (int decimals = own; decimals <= own + 6; ++decimals) {
        std::string text = FormatReal(WithDecimals(format_, decimals), static_cast<double>(shown));
        double back = 0;
        if (RawOf(text, back) && back == raw) {
            return text;
        }
    }
    return FormatReal(format_, static_cast<double>(shown));
}

bool ReportItem::NamesOneValue(std::string_view text) const {
    if (!HasNumberFormat()) {
        return NamesValue(text);
    }
    const std::string t = TrimBlanks(text);
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            ++digits;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    const std::string rest = TrimBlanks(std::string_view(t).substr(i));
    return rest.empty() || rest == FormatUnit(format_);
}

bool ReportItem::IsListed(std::string_view text) const {
    // A list whose entries are still to be defined ("#0=TBD") names no
    // limit: the module's other values are as real as the one it lists.
    if (!IsOptionList(format_) || format_.find("=TBD") != std::string::npos) {
        return true;
    }
    const std::string t = TrimBlanks(text);
    return !t.empty() &&
           format_.find("#" + std::to_string(ReadDecimalNumber(t)) + "=") != std::string::npos;
}

bool ReportItem::Reports(std::string_view text) {
    if (!HasValue()) {
        return false;
    }
    const std::string saved = pendingText_;
    SetPendingText(text);
    const bool named = !pendingText_.empty();
    const bool reported = named && IsAtPending();
    if (saved.empty()) {
        pendingText_.clear();
    } else {
        SetPendingText(saved);
    }
    return reported;
}

bool ReportItem::NamesNumber(std::string_view text) {
    std::string t = TrimBlanks(text);
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
    }
    return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

std::string ReportItem::RangeText() const {
    const double highest = HighestRaw();
    if (!HasNumberFormat() || highest < 0.0) {
        return {};
    }
    return TrimBlanks(ExactText(0.0)) + " to " + TrimBlanks(ExactText(highest));
}

bool ReportItem::PendingRawReached(bool hasValue, double current) {
    double raw = 0;
    if (pendingText_.empty() || !HasNumberFormat() || !RawOf(pendingText_, raw)) {
        return ReportItem::IsAtPending();
    }
    if (!hasValue || raw != current) {
        return false;
    }
    pendingText_.clear();
    return true;
}

bool ReportItem::IsAtPending() {
    if (pendingText_.empty()) {
        return true;
    }
    std::string value = ValueText();
    if (value.find('.') != std::string::npos) {
        value = CutDecimalTail(value);
    }
    std::string haystack = " " + value + " ";
    if (haystack.find(" " + pendingText_ + " ") == std::string::npos) {
        return false;
    }
    pendingText_.clear();
    return true;
}

void ReportItem::SendPending() {
    if (!context_.HasTarget()) {
        return;
    }
    CommandFrame frame;
    if (BuildCommand(pendingText_, frame) == BuildResult::kBuilt) {
        WriteFrame(frame);
    }
}

bool ReportItem::IsWritable() const {
    return !commandSpec_.empty() && commandDgn_ <= mailslot::kMaxTransmitDgn;
}

ChangeResult ReportItem::RequestChange(std::string_view text) {
    if (!IsWritable()) {
        return ChangeResult::kNotWritable;
    }
    if (text == "N/A") {
        return ChangeResult::kIgnored;
    }
    if (!NamesValue(text)) {
        return ChangeResult::kOutOfRange;
    }
    // The pending form drops a minus sign in front of a decimal point: a text
    // it changes in value would be resent as another value, -1.5 as 0.
    if (HasNumberFormat()) {
        const std::string normal = NormalizeNumber(text);
        if (normal.empty() || ReadLeadingReal(normal) != ReadLeadingReal(text)) {
            return ChangeResult::kOutOfRange;
        }
    }
    // Both the text as given and as it becomes pending must be a value the
    // field carries.
    std::string before = pendingText_;
    CommandFrame probe;
    if (BuildCommand(text, probe) == BuildResult::kOutOfRange) {
        return ChangeResult::kOutOfRange;
    }
    SetPendingText(text);
    if (BuildCommand(pendingText_, probe) == BuildResult::kOutOfRange) {
        pendingText_ = before;
        return ChangeResult::kOutOfRange;
    }
    SendPending();
    return ChangeResult::kSent;
}

CommandFrame ReportItem::FrameFor(std::string_view text) const {
    CommandFrame frame;
    if (BuildCommand(text, frame) != BuildResult::kBuilt) {
        frame = BaseFrame();
    }
    return frame;
}

CommandFrame ReportItem::BaseFrame() const {
    CommandFrame frame;
    frame.dgn = commandDgn_;
    frame.data = commandData_;
    for (std::size_t i = 0; i < 3; ++i) {
        frame.data[i] = commandFixed_[i];
    }
    return frame;
}

std::string ReportItem::RefusalText(ChangeResult result) const {
    if (result == ChangeResult::kOutOfRange) {
        const std::string range = RangeText();
        return range.empty() ? std::string(kOutOfRangeText)
                             : std::string(kOutOfRangeText) + ": " + range;
    }
    if (result == ChangeResult::kNotWritable) {
        return std::string(kNoConfigurationText);
    }
    return {};
}

void ReportItem::ReportRefusal(ChangeResult result) const {
    const std::string text = RefusalText(result);
    if (!text.empty()) {
        context_.Box(text);
    }
}

bool ReportItem::AskForValue(ChangeSettingTexts& texts) {
    if (context_.asker == nullptr) {
        return false;
    }
    return context_.asker->AskChangeSetting(texts);
}

void ReportItem::WriteFrame(const CommandFrame& frame) const {
    // A write is the technician's next action: a held outcome gives way.
    context_.holdStatus = false;
    context_.sentWrites.push_back({frame.dgn, const_cast<ReportItem*>(this), context_.ticks});
    context_.Write(mailslot::EncodeSendFromAddress(context_.toolSourceAddress, frame.dgn,
                                                   frame.priority, frame.data));
}

// ------------------------------------------------------------ byte family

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
    if (currentValue_ == mask_) {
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
    std::uint8_t v = static_cast<std::uint8_t>((At(data, monitorByte_) >> monitorBit_) & mask_);
    if (v != mask_) {
        currentValue_ = v;
    }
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

BuildResult ReportByteBase::BuildCommand(std::string_view text, CommandFrame& frame) const {
    std::uint8_t raw = 0;
    if (RawFieldValue(text, raw) != BuildResult::kBuilt) {
        return BuildResult::kOutOfRange;
    }
    CommandFrame built = BaseFrame();
    if (commandByte_ >= built.data.size() || commandBit_ > 7) {
        return BuildResult::kNone;
    }
    unsigned field = static_cast<unsigned>(mask_) << commandBit_;
    built.data[commandByte_] =
        static_cast<std::uint8_t>(((static_cast<unsigned>(raw) << commandBit_) | ~field) & 0xFF);
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportByteBase::Configure() {
    if (!IsWritable()) {
        context_.Box(kNoConfigurationText);
        return;
    }
    ChangeSettingTexts texts;
    texts.name = paddedName_;
    texts.current = ValueText();
    texts.newValue = EditableNumber(texts.current);
    const bool options = IsOptionList(format_);
    if (options) {
        texts.current = OptionText(format_, currentValue_);
        texts.newValue = format_;
    }
    if (!AskForValue(texts)) {
        return;
    }
    std::string text = options ? OptionValue(format_, texts.chosen) : texts.newValue;
    if (text.empty()) {
        return;
    }
    ReportRefusal(RequestChange(text));
}

void ReportByteBase::Step(float value) {
    ChangeResult result = RequestChange(FormatReal(format_, static_cast<double>(value)));
    if (result == ChangeResult::kOutOfRange) {
        context_.Status(kOutOfRangeText);
    }
}

void ReportByteBase::StepDown(int lowerBound, float step) {
    if (!HasValue()) {
        context_.Status("value not yet read");
        return;
    }
    float v = static_cast<float>(currentValue_) * scale_ + offset_;
    if (v > static_cast<float>(lowerBound)) {
        Step(v - step);
    }
}

void ReportByteBase::StepUp(int upperBound, float step) {
    if (!HasValue()) {
        context_.Status("value not yet read");
        return;
    }
    float v = static_cast<float>(currentValue_) * scale_ + offset_;
    if (static_cast<float>(upperBound) > v) {
        Step(v + step);
    }
}

ReportByte::ReportByte(VontarContext& context, std::string name, std::string format,
                       std::string commandSpec, std::string monitorSpec, float scale, float offset,
                       int commandLength)
    : ReportByteBase(context, std::move(name), std::move(format), std::move(commandSpec),
                     std::move(monitorSpec), scale, offset, commandLength, 0xFF) {}

void ReportByte::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    std::uint8_t v = At(data, monitorByte_);
    if (v != 0xFF) {
        currentValue_ = v;
    }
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
    if (!IsWritable()) {
        context_.Box(kNoConfigurationText);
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
    std::uint8_t raw = 0;
    if (RawFieldValue(text, raw) != BuildResult::kBuilt) {
        return BuildResult::kOutOfRange;
    }
    CommandFrame built = BaseFrame();
    if (commandByte_ >= built.data.size() || commandBit_ > 7) {
        return BuildResult::kNone;
    }
    unsigned field = static_cast<unsigned>(mask_) << commandBit_;
    unsigned kept = built.data[commandByte_] & ~field;
    built.data[commandByte_] =
        static_cast<std::uint8_t>((kept | (static_cast<unsigned>(raw) << commandBit_)) & 0xFF);
    frame = std::move(built);
    return BuildResult::kBuilt;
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

// ------------------------------------------------------------------ flags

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
    std::uint8_t v = static_cast<std::uint8_t>((At(data, monitorByte_) >> monitorBit_) & 3);
    if (v != 3) {
        currentValue_ = v;
    }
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
    if (!IsWritable()) {
        context_.Box(kNoConfigurationText);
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

// ---------------------------------------------------------- 16 and 32 bits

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
    if (v != kNoData) {
        currentValue_ = v;
    }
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
    if (!IsWritable()) {
        context_.Box(kNoConfigurationText);
        return;
    }
    ChangeSettingTexts texts;
    texts.name = paddedName_;
    texts.current = ValueText();
    texts.newValue = EditableNumber(texts.current);
    if (!AskForValue(texts)) {
        return;
    }
    ReportRefusal(RequestChange(texts.newValue));
}

template class ReportWide<std::uint16_t>;
template class ReportWide<std::uint32_t>;

bool ReportWord::RawOf(std::string_view text, double& raw) const {
    return RoundedRaw(static_cast<float>(ReadLeadingReal(text)), offset_, scale_, 0xFFFD, raw);
}

void ReportWord::StepReal(float value) {
    ChangeResult result = RequestChange(FormatReal(format_, static_cast<double>(value)));
    if (result == ChangeResult::kOutOfRange) {
        context_.Status(kOutOfRangeText);
    }
}

void ReportWord::StepDownReal(float lowerBound, float step) {
    if (!HasValue()) {
        context_.Status("value not yet read");
        return;
    }
    float v = static_cast<float>(ReadLeadingReal(ValueText()));
    if (v > lowerBound) {
        StepReal(v - step);
    }
}

void ReportWord::StepUpReal(float upperBound, float step) {
    if (!HasValue()) {
        context_.Status("value not yet read");
        return;
    }
    float v = static_cast<float>(ReadLeadingReal(ValueText()));
    if (upperBound > v) {
        StepReal(v + step);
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

// -------------------------------------------------------------- addresses

namespace {

// Splits "a.b.c.d" into four octets; a part past the last "." is 255.
std::array<std::uint8_t, 4> ReadOctets(std::string_view text) {
    std::string rest = TrimLeadingSpace(std::string(text) + ".");
    std::array<std::uint8_t, 4> octets{};
    for (auto& octet : octets) {
        std::size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            octet = 0xFF;
            continue;
        }
        octet = Low8(ReadDecimalNumber(TrimBlanks(std::string_view(rest).substr(0, dot))));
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
    if (v != 0xFFFFFFFF) {
        currentValue_ = v;
        currentOctets_ = octets;
    }
}

bool ReportIP::IsChanged() {
    return !(IsAtPending() && shownValue_ == currentValue_);
}

BuildResult ReportIP::BuildCommand(std::string_view text, CommandFrame& frame) const {
    CommandFrame built = BaseFrame();
    if (commandByte_ + 3u >= built.data.size()) {
        return BuildResult::kNone;
    }
    std::array<std::uint8_t, 4> octets = ReadOctets(text);
    for (unsigned i = 0; i < 4; ++i) {
        built.data[commandByte_ + i] = octets[i];
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportIP::SetPendingText(std::string_view text) {
    pendingOctets_ = ReadOctets(text);
    pendingText_ = OctetText(pendingOctets_);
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

namespace {

// The text dialog shared by the address and text items.
bool AskForText(ReportItem& item, VontarContext& context, ChangeSettingTexts& texts) {
    texts.name = item.PaddedName();
    texts.current = item.ValueText();
    texts.newValue = texts.current;
    return context.asker != nullptr && context.asker->AskChangeSetting(texts);
}

}  // namespace

void ReportIP::Configure() {
    if (!IsWritable()) {
        context_.Box(kNoConfigurationText);
        return;
    }
    ChangeSettingTexts texts;
    if (AskForText(*this, context_, texts)) {
        ReportRefusal(RequestChange(texts.newValue));
    }
}

// ------------------------------------------------------------------ texts

ReportString::ReportString(VontarContext& context, std::string name, std::string maxLengthText,
                           std::string commandSpec, std::string monitorSpec)
    : ReportItem(context, std::move(name), "", std::move(commandSpec), std::move(monitorSpec), 8) {
    maxLength_ = Low8(ReadDecimalNumber(maxLengthText));
    if (maxLength_ > kBufferSize) {
        context_.Log(Name() + ": text length " + std::to_string(maxLength_) + " cut to 32");
        maxLength_ = kBufferSize;
    }
}

std::string ReportString::ValueText() const {
    return TextBeforeNul(textBuffer_, maxLength_);
}

std::string ReportString::RowText() {
    changedFlag_ = false;
    return MarkedRow(ValueText());
}

void ReportString::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    std::uint8_t header = At(data, 1);
    unsigned start = header & 0x1F;
    unsigned count = header >> 5;
    if (start + count > maxLength_) {
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        char c = static_cast<char>(At(data, 2 + i));
        if (textBuffer_[start + i] != c) {
            changedFlag_ = true;
        }
        textBuffer_[start + i] = c;
    }
}

BuildResult ReportString::BuildCommand(std::string_view, CommandFrame& frame) const {
    frame = CommandFrame{};
    return BuildResult::kBuilt;
}

void ReportString::Configure() {
    if (!IsWritable()) {
        context_.Box(kNoConfigurationText);
        return;
    }
    ChangeSettingTexts texts;
    if (AskForText(*this, context_, texts)) {
        ReportRefusal(RequestChange(texts.newValue));
        changedFlag_ = true;
    }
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
    if (pendingText_.empty()) {
        return true;
    }
    if (pendingText_ != ValueText()) {
        return false;
    }
    pendingText_.clear();
    changedFlag_ = false;
    return true;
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
        context_.Write(mailslot::EncodeSendFromAddress(kToolSourceAddress, frame.dgn,
                                                       frame.priority, frame.data));
        offset += n;
    }
}

ReportPassword::ReportPassword(VontarContext& context, std::string name, std::string commandSpec,
                               std::string monitorSpec)
    : ReportItem(context, std::move(name), "", std::move(commandSpec), std::move(monitorSpec), 8) {}

std::string ReportPassword::ValueText() const {
    return TextBeforeNul(textBuffer_, Length());
}

std::string ReportPassword::RowText() {
    changedFlag_ = false;
    return MarkedRow(ValueText());
}

void ReportPassword::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    for (std::size_t i = 0; i < 7; ++i) {
        char c = static_cast<char>(At(data, 1 + i));
        if (textBuffer_[i] != c) {
            changedFlag_ = true;
        }
        textBuffer_[i] = c;
    }
}

void ReportSixCharString::DecodeFrame(std::span<const std::uint8_t> data) {
    RestoreFixedBytes();
    for (std::size_t i = 0; i < 6; ++i) {
        char c = static_cast<char>(At(data, 2 + i));
        if (textBuffer_[i] != c) {
            changedFlag_ = true;
        }
        textBuffer_[i] = c;
    }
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

void ReportPassword::Configure() {
    if (!IsWritable()) {
        context_.Box(kNoConfigurationText);
        return;
    }
    ChangeSettingTexts texts;
    if (AskForText(*this, context_, texts)) {
        ReportRefusal(RequestChange(texts.newValue));
        changedFlag_ = true;
    }
}

bool ReportPassword::IsAtPending() {
    if (pendingText_.empty()) {
        return true;
    }
    if (pendingText_ != ValueText()) {
        return false;
    }
    pendingText_.clear();
    return true;
}

// ---------------------------------------------------------------- actions

ReportAction::ReportAction(VontarContext& context, std::string name, std::uint32_t commandDgn,
                           std::array<std::uint8_t, 8> data)
    : ReportItem(context, std::move(name), "", "", "00000:00:00 [B1]", 8) {
    commandDgn_ = commandDgn;
    std::copy(data.begin(), data.end(), commandData_.begin());
}

void ReportAction::Configure() {
    if (!context_.HasTarget()) {
        return;
    }
    CommandFrame frame;
    frame.dgn = commandDgn_;
    frame.data.assign(commandData_.begin(), commandData_.begin() + 8);
    WriteFrame(frame);
}

ReportSetClock::ReportSetClock(VontarContext& context, std::string name)
    : ReportItem(context, std::move(name), "", "", "00000:00:00 [B1]", 8) {}

void ReportSetClock::Configure() {
    CommandFrame frame;
    frame.dgn = 0x1FFFE;
    frame.data = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::tm local{};
    bool known = false;
    if (context_.clock != nullptr) {
        std::time_t now = static_cast<std::time_t>(context_.clock->WallSeconds());
        known = localtime_r(&now, &local) != nullptr;
    }
    if (known) {
        frame.data[0] = static_cast<std::uint8_t>(local.tm_year % 100);
        frame.data[1] = static_cast<std::uint8_t>(local.tm_mon + 1);
        frame.data[2] = static_cast<std::uint8_t>(local.tm_mday);
        frame.data[3] = static_cast<std::uint8_t>(local.tm_wday + 1);
        frame.data[4] = static_cast<std::uint8_t>(local.tm_hour);
        frame.data[5] = static_cast<std::uint8_t>(local.tm_min);
        frame.data[6] = static_cast<std::uint8_t>(local.tm_sec);
    }
    WriteFrame(frame);
}

}  // namespace vontar
