/*
 * Gives each report item its base behaviour: it parses the monitor and command spec texts into
 * DGNs, instance bytes, a byte and bit position and default command bytes, and it keeps the value
 * text waiting to be set (the pending text). A change request runs through BuildCommand probes,
 * then SetPendingText, then SendPending, and last WriteFrame, which obeys the hub holds and the
 * write-answer gate. The pending text is compared with the reported value text and cleared once
 * the module reports it. The fixed three-byte copies carry an instance re-target that
 * RestoreFixedBytes, MatchesInstance and BaseFrame use in place of the parsed first bytes.
 */
#include "vontar/items/report_item.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/numbers.h"
#include "vontar/items/notation.h"

namespace qx::vontar {

namespace {

// Shown when a command is built by an item that does not override BuildCommand.
constexpr std::string_view kNullItemText = "Attempt to Configure Null Item";

// A bracket in the monitor spec that opens with one of these letters names a bit, and the command
// spec then ends with both a byte number and a bit number.
bool IsBitLetter(char c) {
    return c == 'F' || c == 'N' || c == 'T' || c == 'V' || c == 'Y';
}

// Keeps empty pieces and always returns at least one, so parts[0] exists even for empty text:
// "A:01:" gives "A", "01" and "".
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

}  // namespace

// The row name carries two trailing spaces, and Name() strips them again.
ReportItem::ReportItem(VontarContext& context, std::string name, std::string format,
                       std::string commandSpec, std::string monitorSpec, int commandLength)
    : context_(context), paddedName_(name + "  "), label_(std::move(name)) {
    ParseSpecs(std::move(format), std::move(commandSpec), std::move(monitorSpec), commandLength);
}

void ReportItem::ParseSpecs(std::string format, std::string commandSpec, std::string monitorSpec,
                            int commandLength) {
    // These snapshots let the end of the parse decide whether the pending text and the known value
    // survive.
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
        // Only the text before the first space is split on ':', while the bracket is searched in
        // the whole spec.
        std::string_view head = spec.substr(0, spec.find(' '));
        std::vector<std::string_view> parts = SplitAt(head, ':');
        monitorDgn_ = ReadDgnText(parts[0], target);
        instanceBytes_.clear();
        for (std::size_t i = 1; i < parts.size(); ++i) {
            instanceBytes_.push_back(Low8(ReadHexNumber(parts[i])));
        }
        std::string bracket = BracketText(spec, '[', ']');
        // Worked case: bracket "T43" ends in digit 3, so the bit is 2; the bracket becomes "T4",
        // drops its first character to "4", and the byte is 3. A last character that is not a
        // digit gives value 0, and the bit wraps to 0xFF.
        if (!bracket.empty() && IsBitLetter(bracket[0])) {
            bitLetter = true;
            char digit = bracket.back();
            int value = (digit >= '0' && digit <= '9') ? digit - '0' : 0;
            monitorBit_ = static_cast<std::uint8_t>(value - 1);
            bracket.pop_back();
        }
        if (!bracket.empty()) {
            // The first character is dropped whether or not it was a bit letter, so the bracket is
            // read as one character followed by the one-based byte number.
            bracket.erase(0, 1);
        }
        monitorByte_ = static_cast<std::uint8_t>(ReadDecimalNumber(bracket) - 1);
    }
    // Padding with 0xFF ("any instance" to MatchesInstance) guarantees the three bytes that the
    // fixed-copy loop reads.
    while (instanceBytes_.size() < 3) {
        instanceBytes_.push_back(0xFF);
    }

    if (!commandSpec_.empty()) {
        std::vector<std::string_view> parts = SplitAt(commandSpec_, ' ');
        const long k = static_cast<long>(parts.size());
        commandDgn_ = ReadDgnText(parts[0], target);
        // Command words are the DGN, then hex data bytes, then one position, or two under a bit
        // letter. Example "D 01 02 4" with no bit letter: k=4 and n=2, so the data is {01,02} and
        // the byte is 3. With a bit letter, "D 01 4 3" gives data {01}, byte 3 and bit 2. A short
        // spec makes n zero or less, and no data is read.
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
    // Pads to the larger of commandLength and 3, so the fixed copies and BaseFrame can index bytes
    // 0 to 2.
    while (commandData_.size() < static_cast<std::size_t>(std::max(commandLength_, 3))) {
        commandData_.push_back(0xFF);
    }
    // Every parse resets the fixed copies from the parsed bytes, which undoes any earlier
    // RetargetFixed.
    for (std::size_t i = 0; i < 3; ++i) {
        instanceFixed_[i] = instanceBytes_[i];
        commandFixed_[i] = commandData_[i];
    }

    // A staged value belongs to the command it was meant for: it survives a
    // re-parse unless the item now commands or listens elsewhere.
    if (commandDgn_ != oldCommandDgn || instanceBytes_ != oldInstance ||
        commandData_ != oldCommand) {
        // Only an item with a monitor spec drops its staged value. The padded command bytes count
        // in this comparison, so a changed commandLength also counts as a move.
        if (!monitorSpec_.empty()) {
            pendingText_.clear();
        }
    }
    // A value read from another device is no value of this one.
    if (monitorDgn_ != oldMonitorDgn || instanceBytes_ != oldInstance) {
        // This runs for each parse that moves the monitor DGN or the instance, even when the
        // pending text was kept.
        InvalidateValue(qx::toolkit::NotCurrent::kNeverHeard);
    }
    // Lets a subclass rebuild its field description from the specs, scale and offset just set.
    Described();
}

void ReportItem::Respecify(std::string format, std::string commandSpec, std::string monitorSpec,
                           float scale, float offset, int commandLength) {
    // When every argument is equal, the method returns before ParseSpecs, so both the pending text
    // and the value stay.
    if (format == format_ && commandSpec == commandSpec_ && monitorSpec == monitorSpec_ &&
        scale == scale_ && offset == offset_ && commandLength == commandLength_) {
        return;
    }
    scale_ = scale;
    offset_ = offset;
    ParseSpecs(std::move(format), std::move(commandSpec), std::move(monitorSpec), commandLength);
}

// Leaves the DGNs, positions and parsed vectors from the last parse, and only byte 0 of both fixed
// copies takes the instance.
void ReportItem::RetargetFixed(std::string commandSpec, std::string monitorSpec,
                               std::uint8_t instance) {
    commandSpec_ = std::move(commandSpec);
    monitorSpec_ = std::move(monitorSpec);
    if (instanceFixed_[0] != instance) {
        // What the old instance reported is not the new one's value.
        InvalidateValue(qx::toolkit::NotCurrent::kNeverHeard);
    }
    instanceFixed_[0] = instance;
    commandFixed_[0] = instance;
}

// Relies on both vectors holding at least three bytes, which ParseSpecs guarantees.
void ReportItem::RestoreFixedBytes() {
    for (std::size_t i = 0; i < 3; ++i) {
        instanceBytes_[i] = instanceFixed_[i];
        commandData_[i] = commandFixed_[i];
    }
}

bool ReportItem::MatchesInstance(std::span<const std::uint8_t> data) const {
    // The fixed copies hold the instance a page re-targeted the item to;
    // matching on them keeps a re-targeted item from taking the old one.
    for (std::size_t i = 0; i < instanceBytes_.size(); ++i) {
        // Example: with fixed bytes {03,FF,FF}, data {03,...} matches, data {04,...} does not, and
        // empty data fails because At reads 0xFF there.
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
    // IsAtPending may clear the pending text as a side effect, which is why this method is not
    // const.
    return (IsAtPending() ? " " : "*") + label_;
}

std::string ReportItem::Name() const {
    // An all-space name gives an empty text.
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
    // Texts without a point come back only trimmed. A cut result that starts with '.' gets a
    // leading "0".
    t = CutDecimalTail(t);
    // A new string rather than an insert in place, which GCC 12 at -O2
    // takes for an overlapping copy and warns of.
    return !t.empty() && t[0] == '.' ? "0" + t : t;
}

BuildResult ReportItem::BuildCommand(std::string_view, CommandFrame&) const {
    // kNone rather than kOutOfRange, so RequestText does not refuse, and SendPending writes
    // nothing because only kBuilt is written.
    context_.ChangeSettingBox(kNullItemText);
    return BuildResult::kNone;
}

void ReportItem::Configure() {
    context_.ChangeSettingBox(kNoConfigurationText);
}

void ReportItem::SetPendingText(std::string_view text) {
    // "N/A" leaves the earlier pending text in place.
    if (text == "N/A") {
        return;
    }
    pendingText_ = NormalizeNumber(text);
    pendingRaw_.reset();
}

bool ReportItem::HasNumberFormat() const {
    return !format_.empty() && !IsOptionList(format_);
}

bool ReportItem::Reports(std::string_view text) {
    if (!HasValue()) {
        return false;
    }
    // Both pending fields are saved because SetPendingText, which may be a subclass's, and
    // IsAtPending, which clears on a match, both overwrite them.
    const std::string savedText = pendingText_;
    const std::optional<std::uint32_t> savedRaw = pendingRaw_;
    SetPendingText(text);
    const bool named = !pendingText_.empty();
    const bool reported = named && IsAtPending();
    pendingText_ = savedText;
    pendingRaw_ = savedRaw;
    return reported;
}

// An empty pending text counts as reached.
bool ReportItem::IsAtPending() {
    if (pendingText_.empty()) {
        return true;
    }
    std::string value = ValueText();
    if (value.find('.') != std::string::npos) {
        value = CutDecimalTail(value);
    }
    // Matches whole words only: value "45 Volts" gives " 45 Volts ", so "45" matches and "4" does
    // not. A match clears the pending text, so it is reached just once.
    std::string haystack = " " + value + " ";
    if (haystack.find(" " + pendingText_ + " ") == std::string::npos) {
        return false;
    }
    pendingText_.clear();
    return true;
}

bool ReportItem::SettingMayGo() const {
    // The item's own address serves as its id, so each item is gated separately on its command
    // DGN.
    return context_.writeAnswers.MayGo(reinterpret_cast<qx::rvc::WriteAnswers::Id>(this),
                                       commandDgn_, context_.NowMs());
}

void ReportItem::SendPending() {
    // With no target, an unknown followed instance or a write held back by the gate, the pending
    // text stays for a later SendPending.
    if (!context_.HasTarget() || !InstanceCurrent() || !SettingMayGo()) {
        return;
    }
    CommandFrame frame;
    if (BuildCommand(pendingText_, frame) == BuildResult::kBuilt) {
        WriteFrame(frame);
    }
}

bool ReportItem::IsWritable() const {
    // RetargetFixed changes the spec text without reparsing, so the DGN tested here is still the
    // last one parsed.
    return !commandSpec_.empty() && commandDgn_ <= mailslot::kMaxTransmitDgn;
}

ChangeResult ReportItem::RequestChange(std::string_view text) {
    if (!IsWritable()) {
        return ChangeResult::kNotWritable;
    }
    if (text == "N/A") {
        return ChangeResult::kIgnored;
    }
    return RequestText(text);
}

ChangeResult ReportItem::RequestText(std::string_view text) {
    // Both the text as given and as it becomes pending must be a value the
    // command carries.
    const std::string before = pendingText_;
    CommandFrame probe;
    // The first probe fails without touching the pending text, and the second restores the old
    // text. Only kOutOfRange refuses.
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

ChangeResult ReportItem::RequestTypedChange(std::string_view text) {
    // A text is taken as it is typed, but never an empty one.
    if (rvc::TrimmedBlanks(text).empty()) {
        context_.ChangeSettingBox("No value was typed: nothing was sent");
        return ChangeResult::kOutOfRange;
    }
    const ChangeResult result = RequestChange(text);
    ReportRefusal(result);
    return result;
}

CommandFrame ReportItem::FrameFor(std::string_view text) const {
    CommandFrame frame;
    // Any result other than kBuilt, kOutOfRange or kNone alike, falls back to the command's own
    // bytes.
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
        // The fixed bytes override the parsed first three, so a re-targeted instance goes out.
        frame.data[i] = commandFixed_[i];
    }
    return frame;
}

std::string ReportItem::RefusalText(ChangeResult result) const {
    if (result == ChangeResult::kOutOfRange) {
        // Gives "Value out of range", plus ": " and the range when RangeText gives one.
        const std::string range = RangeText();
        return range.empty() ? std::string(kOutOfRangeText)
                             : std::string(kOutOfRangeText) + ": " + range;
    }
    if (result == ChangeResult::kNotWritable) {
        return std::string(kNoConfigurationText);
    }
    return {};
}

std::string ReportItem::BoxRefusalText(ChangeResult result) const {
    std::string text = RefusalText(result);
    if (result == ChangeResult::kOutOfRange) {
        text += "; nothing was sent";  // as every other refusal of a value says
    }
    return text;
}

void ReportItem::ReportRefusal(ChangeResult result) const {
    const std::string text = BoxRefusalText(result);
    if (!text.empty()) {
        context_.ChangeSettingBox(text);
    }
}

bool ReportItem::AskForValue(ChangeSettingTexts& texts) {
    if (context_.asker == nullptr) {
        return false;
    }
    // The asker edits texts in place, so the opened copy is the only record of what the box first
    // offered.
    const ChangeSettingTexts opened = texts;
    if (!context_.asker->AskChangeSetting(texts)) {
        return false;
    }
    if (!texts.unheld.empty()) {
        context_.ChangeSettingBox(qx::platform::UnheldRefusal(texts.unheld));
        return false;
    }
    if (!HasValue()) {
        return true;  // nothing offered: what the box holds is the technician's
    }
    // An option box offers the module's entry (its current text); a value
    // box, the module's value for editing.
    const bool untouched = IsOptionList(opened.newValue)
                               ? TrimBlanks(texts.chosen) == TrimBlanks(opened.current)
                               : TrimBlanks(texts.newValue) == TrimBlanks(opened.newValue);
    // OK on an unchanged box over a reported value sends nothing.
    return !untouched;
}

bool ReportItem::ConfigureAllowed() const {
    if (!IsWritable()) {
        context_.ChangeSettingBox(kNoConfigurationText);
        return false;
    }
    return true;
}

ChangeSettingTexts ReportItem::NumberBoxTexts() const {
    ChangeSettingTexts texts;
    texts.name = paddedName_;
    texts.title = label_;
    texts.current = ValueText();
    // The box shows the full current text but offers only the EditableNumber form of it for
    // editing.
    texts.newValue = EditableNumber(texts.current);
    return texts;
}

bool ReportItem::ConfigureAsText() {
    if (!ConfigureAllowed()) {
        return false;
    }
    ChangeSettingTexts texts;
    texts.name = paddedName_;
    texts.title = label_;
    texts.current = ValueText();
    texts.newValue = texts.current;
    if (!AskForValue(texts)) {
        return false;
    }
    // Returns true even when the typed change is refused, since RequestTypedChange has already
    // shown the reason.
    RequestTypedChange(texts.newValue);
    return true;
}

void ReportItem::WriteFrame(const CommandFrame& frame) const {
    // Nothing is recorded or sent while the hub holds, so SettingMayGo is not engaged by this
    // write.
    if (!context_.hubHolds.empty()) {
        // The hub would drop it unsaid: a setting stays pending for the
        // session to name as not sent; anything else is named here.
        if (pendingText_.empty()) {
            // A non-empty pending text stays so that the session can report it as not sent, and
            // only a write with no pending text is logged here.
            context_.Log("WARNING  " + Name() + " was not sent: " + context_.hubHolds + ".");
        }
        return;
    }
    // A write is the technician's next action: a held outcome gives way.
    context_.holdStatus = false;
    // The write is recorded with its time before it is sent, so the gate already sees it as open.
    context_.writeAnswers.Sent(reinterpret_cast<qx::rvc::WriteAnswers::Id>(this), frame.dgn,
                               frame.data, context_.NowMs());
    context_.SendFromTool(frame.dgn, frame.priority, frame.data);
}

}  // namespace qx::vontar
