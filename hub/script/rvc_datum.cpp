#include "hub/script/rvc_datum.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "platform/c_numbers.h"
#include "rvc/j1939.h"
#include "rvc/write_answers.h"

namespace qx::hub {

using script::FormatKind;

namespace {

struct TypeLetter {
    char letter;
    std::uint8_t typeCode;
    bool bitField;
    const char* format;  // null: unchanged
    FormatKind kind;
};

constexpr TypeLetter kTypeLetters[] = {
    {'F', 2, true, "#0=0#1=1#2=Err#3=N/D#", FormatKind::Enumeration},
    {'T', 3, true, "%2.0f", FormatKind::Printf},
    {'N', 4, true, "%2.0f", FormatKind::Printf},
    {'U', 5, true, "%2.0f", FormatKind::Printf},
    {'V', 6, true, "%2.0f", FormatKind::Printf},
    {'B', 8, false, "%3.0f", FormatKind::Printf},
    {'W', 16, false, "%8.3f", FormatKind::Printf},
    {'L', 32, false, "%12.3f", FormatKind::Printf},
    {'P', 64, false, nullptr, FormatKind::Printf},
};

bool IsTimeKind(FormatKind kind) {
    return kind == FormatKind::Seconds || kind == FormatKind::SecondsDecimal ||
           kind == FormatKind::Minutes || kind == FormatKind::MinutesDecimal;
}

// The first word of `text`, upper-cased, and what follows it.
std::string TakeName(std::string_view& rest) {
    return script::ToUpper(script::TakeWord(rest));
}

// A graph's single-precision number: a finite double beyond its range
// becomes the largest float rather than an undefined conversion.
float DatumToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(value > kMax ? kMax : value < -kMax ? -kMax : value);
}

// A number format that somehow fails the check is not handed to printf.
std::string SafeFormat(const std::string& format, double value) {
    if (!script::IsNumberFormat(format)) {
        return "Format Error";
    }
    return script::FormatNumber(format, value);
}

}  // namespace

rvc::Field RVCDatum::Placed() const {
    rvc::Field field;
    field.byte = byteIndex;
    field.bit = bitIndex;
    field.width = typeCode;
    field.scale = multiplier;
    field.offset = offset;
    return field;
}

rvc::Field RVCDatum::ValueField() const {
    rvc::Field field = Placed();
    if (typeCode == 2 || (formatKind == FormatKind::Enumeration && typeCode < 16)) {
        // A two-bit field is always a table, one that names its codes too.
        script::EnumerationTable table = script::ReadEnumerationTable(format, field.AllOnes());
        field.list = std::move(table.entries);
        field.unlisted = std::move(table.others);
        if (field.list.empty()) {
            // A table that names no value shows each as it shows others.
            field.list.emplace_back(0, field.unlisted);
        }
        field.listNamesCodes = typeCode == 2;
    } else if (formatKind == FormatKind::Enumeration) {
        // Too wide for a table: its raw number.
        field.scale = 1.0;
        field.offset = 0.0;
        field.format = "[%6u]";
    } else {
        field.format = format;
    }
    return field;
}

std::string RVCDatum::FormatValue() const {
    if (ageing.stale()) {
        return "N/D";
    }
    if (typeCode == 64) {
        char text[32];
        std::snprintf(text, sizeof text, "%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X", packet[0],
                      packet[1], packet[2], packet[3], packet[4], packet[5], packet[6], packet[7]);
        return text;
    }
    if (typeCode == 255) {
        return title;
    }
    if (typeCode == 0 || typeCode > 32) {
        return "Parsing Error";
    }
    rvc::Field field = ValueField();
    if (rawValue > field.AllOnes()) {
        // A counter counts on past its 16 bits: there its value holds no code.
        field.width = 32;
        field.codes = rvc::FieldCodes::kNone;
    }
    const rvc::FieldReading reading = field.Read(rawValue);
    if (reading.kind != rvc::FieldRaw::kValue || !field.list.empty() ||
        formatKind == FormatKind::Enumeration) {
        return reading.text;
    }
    if (IsTimeKind(formatKind)) {
        return script::FormatTimeValue(formatKind, reading.value);
    }
    // A number format that somehow fails the check is not printed.
    return script::IsNumberFormat(format) ? reading.text : "Format Error";
}

std::string RVCDatum::FormatLine() const {
    return title;
}

float RVCDatum::GetNumber() const {
    return DatumToFloat(Placed().ValueOf(rawValue));
}

void RVCDatum::OnFrame(const rvc::CookedFrameRecord& record) {
    if (static_cast<std::int32_t>(record.dgn) != dgn) {
        return;
    }
    const std::size_t length = record.length;
    const auto& data = record.data;
    if (record.dgn == j1939::kDgnDmRv) {
        if (instance != 0xFF && (length < 2 || data[1] != instance)) {
            return;
        }
    } else {
        if (instance != 0xFF && (length < 1 || data[0] != instance)) {
            return;
        }
        if (secondaryInstance != 0xFF && (length < 2 || data[1] != secondaryInstance)) {
            return;
        }
    }
    if (typeCode == 64) {
        // A short record leaves the bytes it lacks "not available".
        for (std::size_t i = 0; i < packet.size(); ++i) {
            packet[i] = i < length ? data[i] : 0xFF;
        }
        Received(record.source);
        return;
    }
    // The field's place and codes, and no text: nothing here allocates. A
    // bit field reads the bits its byte has from its bit on ([T17] is its
    // byte shifted right by 6); its codes are those of its whole width.
    rvc::Field field = Placed();
    if (typeCode < 8) {
        field.width = std::min<int>(typeCode, 8 - bitIndex);
    }
    const std::optional<std::uint32_t> raw =
        field.RawIn(std::span(data.data(), std::min(length, data.size())));
    field.width = typeCode;
    // A field the record does not reach, or "no data": the last value stands.
    if (!raw || field.KindOf(*raw) == rvc::FieldRaw::kNoData) {
        ageing.unread = {true, record.source, record.length, raw.has_value()};
        return;
    }
    rawValue = *raw;
    Received(record.source);
}

void RVCDatum::Received(std::uint8_t source) {
    updateCount += updateCount < INT32_MAX ? 1 : 0;
    changed = visible;
    ageing.source = source;
    ageing.value.Heard();
    ageing.answer.Reset();
}

bool RVCDatum::SetFormatText(std::string_view text, std::string* problem) {
    if (text.empty()) {
        return true;
    }
    switch (text.front()) {
        case '#':
            format = std::string(text) + "#";
            formatKind = FormatKind::Enumeration;
            return true;
        case '%': {
            std::string number(text);
            std::replace(number.begin(), number.end(), 'F', 'f');
            script::LowerLengthModifier(number);
            if (!script::IsNumberFormat(number)) {
                if (problem != nullptr) {
                    *problem = "ERROR: Format [" + std::string(text) +
                               "] refused: one f, e or g conversion expected";
                }
                return false;
            }
            format = std::move(number);
            formatKind = FormatKind::Printf;
            return true;
        }
        case 'S':
            formatKind = text == "SDEC" ? FormatKind::SecondsDecimal : FormatKind::Seconds;
            return true;
        case 'M':
            formatKind = text == "MDEC" ? FormatKind::MinutesDecimal : FormatKind::Minutes;
            return true;
        default:
            return true;
    }
}

// ---- Monitor ----

namespace {

// "DGN[:INSTANCE[:SECOND]]" in its three texts; an instance not given is FF.
struct AddressText {
    std::string dgn;
    std::string instance = "FF";
    std::string second = "FF";
};

AddressText SplitAddress(std::string token) {
    AddressText text;
    if (const std::size_t colon = token.find(':'); colon != std::string::npos) {
        text.instance = token.substr(colon + 1);
        token.resize(colon);
        if (const std::size_t second = text.instance.find(':'); second != std::string::npos) {
            text.second = text.instance.substr(second + 1);
            text.instance.resize(second);
        }
    }
    text.dgn = std::move(token);
    return text;
}

// The address's numbers; each is nullopt when its field cannot hold it, or
// its word is no number.
struct Address {
    rvc::NumberRead dgn;
    rvc::NumberRead instance;
    rvc::NumberRead second;

    // The log line's head for a part that is refused, or empty.
    std::string refused() const {
        for (const auto& [read, what, range] :
             {std::tuple{&dgn, "DGN", "3FFFF"}, std::tuple{&instance, "Instance", "FF"},
              std::tuple{&second, "Instance", "FF"}}) {
            if (read->value) {
                continue;
            }
            if (read->refusal == rvc::NumberRead::Refusal::AboveMax) {
                return std::string(what) + " out of range (0 to " + range + ")";
            }
            return std::string(what) + " " + read->reason;
        }
        return {};
    }
};

// A number its field cannot hold is refused, not cut: instance 1FF cut to
// FF would match every instance, DGN 1FFFD0 cut would follow another. A word
// is read whole: "1FEDAQ" follows no DGN.
Address ReadAddress(const AddressText& text) {
    return {script::ReadHexWord(text.dgn, mailslot::kMaxTransmitDgn),
            script::ReadHexWord(text.instance, 0xFF), script::ReadHexWord(text.second, 0xFF)};
}

// The data bytes of one CAN frame.
constexpr int kFrameBytes = 8;

// The data bytes a field of `letter` spans.
int FieldBytes(const TypeLetter& letter) {
    return letter.typeCode == 64 ? kFrameBytes : std::max(1, letter.typeCode / 8);
}

// Where the field of "[LETTER BYTE BIT ...]" lies; null `letter` when the
// expression names no field it can read.
struct FieldPlace {
    const TypeLetter* letter = nullptr;
    std::uint8_t byteIndex = 0;
    std::uint8_t bitIndex = 0;
};

FieldPlace ReadFieldPlace(const std::string& expression) {
    const TypeLetter* letter = nullptr;
    if (!expression.empty()) {
        for (const TypeLetter& candidate : kTypeLetters) {
            if (candidate.letter == expression.front()) {
                letter = &candidate;
            }
        }
    }
    if (letter == nullptr || letter->typeCode == 64) {
        return {letter};
    }
    // The byte's character counts from "1" (the first data byte) on: the
    // characters after "9" reach the bytes of long messages. A bit field's
    // bit is 1 to 8; a field that starts high in its byte reads the bits the
    // byte has ([T17] is the byte shifted right by 6).
    const char byteDigit = expression.size() > 1 ? expression[1] : '\0';
    if (byteDigit < '1' || byteDigit > '~') {
        return {};
    }
    FieldPlace place{letter, static_cast<std::uint8_t>(byteDigit - '1')};
    if (letter->bitField) {
        const char bitDigit = expression.size() > 2 ? expression[2] : '\0';
        if (bitDigit < '1' || bitDigit > '8') {
            return {};
        }
        place.bitIndex = static_cast<std::uint8_t>(bitDigit - '1');
    }
    return place;
}

// The scaling of the expression: "*N" multiplies, "+N" or "-N" is added
// (a minus counts over a plus). What is not given keeps its value.
void ReadScaling(std::string_view expression, double& multiplier, double& offset) {
    if (const std::size_t star = expression.find('*'); star != std::string_view::npos) {
        multiplier = script::ReadDecimal(expression.substr(star + 1));
    }
    if (const std::size_t plus = expression.find('+'); plus != std::string_view::npos) {
        offset = script::ReadDecimal(expression.substr(plus + 1));
    }
    if (const std::size_t minus = expression.find('-'); minus != std::string_view::npos) {
        offset = -script::ReadDecimal(expression.substr(minus + 1));
    }
}

// A field that can be read: its width and format, "not available" until
// its first frame, and the ageing that watches its frames from now on.
void Follow(RVCDatum& datum, const TypeLetter& letter) {
    datum.typeCode = letter.typeCode;
    if (letter.format != nullptr) {
        datum.format = letter.format;
        datum.formatKind = letter.kind;
    }
    datum.rawValue = datum.Placed().AllOnes();
    datum.packet.fill(0xFF);
    datum.ageing.follows = true;
}

}  // namespace

RVCDatumMonitor::RVCDatumMonitor(std::string_view text, bool isVisible,
                                 std::vector<std::string>* problems) {
    const auto problem = [&](const std::string& line) {
        if (problems != nullptr) {
            problems->push_back(line);
        }
    };
    std::string_view rest = text;
    name = TakeName(rest);
    const Address address = ReadAddress(SplitAddress(std::string(script::TakeWord(rest))));
    const std::string expression = script::ToUpper(script::ExtractBetween(rest, '[', ']'));
    title = script::ExtractBetween(rest, '"', '"');
    const std::string formatText(script::ExtractBetween(rest, '$', '$'));

    instance = static_cast<std::uint8_t>(address.instance.value.value_or(0xFF));
    secondaryInstance = static_cast<std::uint8_t>(address.second.value.value_or(0xFF));
    FieldPlace place = ReadFieldPlace(expression);
    if (const std::string refused = address.refused(); !refused.empty()) {
        // The variable stays, by its name, but follows nothing.
        dgn = kNoDgn;
        place = {};
        problem("ERROR: " + refused + " in " + std::string(text));
    } else {
        dgn = static_cast<std::int32_t>(*address.dgn.value);
        if (place.letter == nullptr) {
            problem("ERROR: Invalid field [" + expression + "] in " + std::string(text));
        } else if (const int end = place.byteIndex + FieldBytes(*place.letter); end > kFrameBytes) {
            // Most DGNs come in one frame: such a field is mostly a slip of
            // the byte digit, and would read N/D for ever with its node
            // answering. Multi-packet messages (a DM-RV of several faults)
            // do reach it.
            problem("WARNING: Field [" + expression + "] ends at data byte " + std::to_string(end) +
                    ", past the 8 bytes of one frame: it reads only " +
                    "from multi-packet messages, in " + std::string(text));
        }
    }
    byteIndex = place.byteIndex;
    bitIndex = place.bitIndex;
    typeCode = 0;
    if (place.letter != nullptr) {
        Follow(*this, *place.letter);
    }
    ReadScaling(expression, multiplier, offset);

    std::string refusal;
    if (!SetFormatText(formatText, &refusal)) {
        problem(refusal + " in " + std::string(text));
    }
    visible = isVisible;
    changed = isVisible;
}

std::string RVCDatumMonitor::FormatLine() const {
    return title + "\t" + FormatValue() + "\t" + std::to_string(updateCount) +
           (ageing.stale() ? "\t(no frames)" : "");
}

void RVCDatumMonitor::Zero() {
    rawValue = 0;
    ScriptsOwn();
}

void RVCDatumMonitor::Reset() {
    rawValue = Placed().AllOnes();
    ScriptsOwn();
}

void RVCDatumMonitor::ScriptsOwn() {
    // The value is the script's, not the node's, until the node reports it;
    // one whose node went silent still reads N/D.
    if (!ageing.stale()) {
        ageing.value.Lost(toolkit::NotCurrent::kNeverHeard);
    }
    changed = true;
}

// ---- Integer ----

RVCDatumInteger::RVCDatumInteger(std::string_view text) {
    name = TakeName(text);
    typeCode = 16;
    format = "%.0f";
}

std::string RVCDatumInteger::FormatLine() const {
    return name + "\t" + FormatValue();
}

void RVCDatumInteger::Increment() {
    ++rawValue;
    changed = true;
}

void RVCDatumInteger::Zero() {
    rawValue = 0;
    changed = true;
}

void RVCDatumInteger::Reset() {
    rawValue = 0;
    changed = true;
}

// ---- Constant and Button ----

RVCDatumConstant::RVCDatumConstant(std::string_view text) {
    name = TakeName(text);
    title = script::ExtractBetween(text, '"', '"');
    changed = true;
}

std::string RVCDatumConstant::FormatLine() const {
    return name + "\t" + title;
}

RVCDatumButton::RVCDatumButton(std::string_view text) {
    title = script::ExtractBetween(text, '"', '"');
    buttonCommand = script::ExtractBraced(text);
    changed = true;
    visible = true;
}

std::string RVCDatumButton::FormatLine() const {
    return "[ " + title + " ]";
}

// ---- Formula ----

RVCDatumFormula::RVCDatumFormula(std::string_view text) {
    name = TakeName(text);
    expression = script::ExtractBetween(text, '{', '}');
    format = "%12.3f";
    typeCode = 255;
    changed = true;
}

std::string RVCDatumFormula::FormatValue() const {
    if (sampleCount == 0 || !problem.empty()) {
        return "N/D";
    }
    if (formatKind == FormatKind::Enumeration) {
        return platform::StrPrintf("%12.3f", accumulator);
    }
    if (IsTimeKind(formatKind)) {
        return script::FormatTimeValue(formatKind, accumulator);
    }
    return SafeFormat(format, accumulator);
}

float RVCDatumFormula::GetNumber() const {
    return DatumToFloat(accumulator);
}

std::string RVCDatumFormula::FormatLine() const {
    return name + "\t" + FormatValue();
}

RVCDatumFormula::Result RVCDatumFormula::Evaluate(const DatumLookup& vars) const {
    std::array<double, kStackDepth> stack{};
    std::size_t depth = 0;
    std::string_view rest = expression;
    while (!script::TrimLeft(rest).empty()) {
        const std::string token = script::ToUpper(script::TakeWord(rest));
        if (token == "+" || token == "-" || token == "*" || token == "/") {
            if (depth < 2) {
                continue;
            }
            const double b = stack[--depth];
            double& a = stack[depth - 1];
            switch (token.front()) {
                case '+':
                    a = a + b;
                    break;
                case '-':
                    a = a - b;
                    break;
                case '*':
                    a = a * b;
                    break;
                default:
                    if (b == 0.0) {
                        return {std::nullopt, "division by zero"};
                    }
                    a = a / b;
                    break;
            }
            continue;
        }
        double operand = 0.0;
        if (const RVCDatum* datum = vars.FindDatum(token); datum != nullptr) {
            const std::string text = datum->FormatValue();
            std::size_t used = 0;
            operand = script::ReadDecimal(text, &used);
            if (used == 0) {
                return {std::nullopt,
                        token + " reads " + std::string(script::Trim(text)) + ", no number"};
            }
        } else if (!script::ReadsWhollyAsNumber(token, &operand)) {
            return {std::nullopt, token + " is neither a variable nor a number"};
        }
        if (depth < stack.size()) {
            stack[depth++] = operand;
        }
    }
    return {depth == 0 ? 0.0 : stack[depth - 1], {}};
}

std::optional<double> RVCDatumFormula::Sample(const DatumLookup& vars) {
    Result result = Evaluate(vars);
    changed = true;
    if (!result.value) {
        if (result.problem != problem) {
            problemSaid_ = false;
        }
        problem = std::move(result.problem);
        return std::nullopt;
    }
    problem.clear();
    problemSaid_ = false;
    return result.value;
}

std::string RVCDatumFormula::TakeProblemLine() {
    if (problem.empty() || problemSaid_) {
        return {};
    }
    problemSaid_ = true;
    return "ERROR: FORMULA " + name + " gives no number: " + problem + "; it reads N/D";
}

void RVCDatumFormula::Zero() {
    accumulator = 0.0;
    sampleCount = 0;
    problem.clear();
    problemSaid_ = false;
    changed = true;
}

void RVCDatumFormula::Reset() {
    Zero();
}

void RVCDatumFormula::Update(const DatumLookup& vars) {
    if (const std::optional<double> r = Sample(vars)) {
        accumulator = *r;
        sampleCount = 1;
    }
}

void RVCDatumFormula::UpdateMin(const DatumLookup& vars) {
    const std::optional<double> r = Sample(vars);
    if (!r) {
        return;
    }
    accumulator = sampleCount == 0 ? *r : std::min(accumulator, *r);
    sampleCount += 1;
}

void RVCDatumFormula::UpdateMax(const DatumLookup& vars) {
    const std::optional<double> r = Sample(vars);
    if (!r) {
        return;
    }
    accumulator = sampleCount == 0 ? *r : std::max(accumulator, *r);
    sampleCount += 1;
}

void RVCDatumFormula::UpdateMean(const DatumLookup& vars) {
    const std::optional<double> r = Sample(vars);
    if (!r) {
        return;
    }
    accumulator = (sampleCount * accumulator + *r) / (sampleCount + 1.0);
    ++sampleCount;
}

void RVCDatumFormula::UpdateSum(const DatumLookup& vars) {
    const std::optional<double> r = Sample(vars);
    if (!r) {
        return;
    }
    accumulator += *r;
    ++sampleCount;
}

// ---- List ----

RVCDatum* DatumList::Access::FindDatum(std::string_view name) const {
    return FindShared(name).get();
}

std::shared_ptr<RVCDatum> DatumList::Access::FindShared(std::string_view name) const {
    if (name.empty()) {
        return nullptr;
    }
    const auto found = list_.byName_.find(name);
    return found == list_.byName_.end() ? nullptr : list_.items_[found->second];
}

void DatumList::Access::Add(std::shared_ptr<RVCDatum> datum) {
    const auto index = static_cast<std::uint32_t>(list_.items_.size());
    Follow(*datum, index);
    if (datum->name.empty()) {
        list_.nameless_.try_emplace(datum->definition, index);
    } else {
        list_.byName_.try_emplace(datum->name, index);
    }
    list_.items_.push_back(std::move(datum));
}

void DatumList::Access::Follow(const RVCDatum& datum, std::uint32_t index) {
    const auto bit = static_cast<std::uint32_t>(datum.dgn) & kDgnMask;
    list_.dgnBits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    list_.instancesHeard_.try_emplace(datum.dgn);
    std::vector<std::uint32_t>& indexes = list_.byDgn_[datum.dgn];
    indexes.insert(std::upper_bound(indexes.begin(), indexes.end(), index), index);
}

void DatumList::Access::Unfollow(const RVCDatum& datum, std::uint32_t index) {
    const auto found = list_.byDgn_.find(datum.dgn);
    if (found == list_.byDgn_.end()) {
        return;
    }
    std::erase(found->second, index);
    if (found->second.empty()) {
        list_.byDgn_.erase(found);
    }
}

DatumList::Access::Defined DatumList::Access::Define(std::shared_ptr<RVCDatum> datum) {
    const Index& index = datum->name.empty() ? list_.nameless_ : list_.byName_;
    const auto same = index.find(datum->name.empty() ? datum->definition : datum->name);
    if (same == index.end()) {
        Add(std::move(datum));
        return Defined::Added;
    }
    std::shared_ptr<RVCDatum>& item = list_.items_[same->second];
    if (item->definition == datum->definition) {
        return Defined::Kept;
    }
    Unfollow(*item, same->second);
    Follow(*datum, same->second);
    item = std::move(datum);
    return Defined::Replaced;
}

void DatumList::Access::Clear() {
    std::fill(list_.dgnBits_.begin(), list_.dgnBits_.end(), 0);
    list_.byDgn_.clear();
    list_.instancesHeard_.clear();
    list_.byName_.clear();
    list_.nameless_.clear();
    list_.items_.clear();
}

std::array<std::uint8_t, 256> DatumList::Access::TakeAnnouncements() {
    std::array<std::uint8_t, 256> taken = list_.announced_;
    list_.announced_.fill(0);
    return taken;
}

const std::bitset<256>* DatumList::Access::InstancesHeard(std::int32_t dgn) const {
    const auto found = list_.instancesHeard_.find(dgn);
    return found == list_.instancesHeard_.end() ? nullptr : &found->second;
}

std::vector<Refusal> DatumList::Access::TakeRefusals() {
    std::vector<Refusal> taken(
        list_.refusals_.begin(),
        list_.refusals_.begin() + static_cast<std::ptrdiff_t>(list_.refusalCount_));
    list_.refusalCount_ = 0;
    return taken;
}

void DatumList::OnTransmit(const rvc::TransmitRequest& request) {
    if (j1939::AsksForAddressClaim(request.dgn, request.data)) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++claimsAsked_[j1939::DestinationOf(request.dgn)];
    }
}

void DatumList::OnFrame(const rvc::CookedFrameRecord& record) {
    const auto dgn = static_cast<std::int32_t>(record.dgn);
    const std::uint32_t bit = record.dgn & kDgnMask;
    std::lock_guard<std::mutex> lock(mutex_);
    ++heard_[record.source];
    if (j1939::AsksForAddressClaim(record.dgn, record.payload())) {
        ++claimsAsked_[j1939::DestinationOf(record.dgn)];
    }
    if (j1939::IsAddressClaim(record.dgn)) {
        announced_[record.source] |= kAnnouncedClaim;
    } else if (record.dgn == j1939::kDgnProductId) {
        announced_[record.source] |= kAnnouncedProductId;
    } else if (record.dgn == j1939::kDgnDmRv) {
        announced_[record.source] |= kAnnouncedDmRv;
    }
    // A refusal: the writer's address is FF where older modules leave it
    // reserved, and the frame's destination says it then.
    if (refusalCount_ < refusals_.size()) {
        if (const auto ack = rvc::DecodeAcknowledgement(record.dgn, record.payload());
            ack && ack->code != 0) {
            const std::uint8_t writer =
                ack->writer != 0xFF ? ack->writer : j1939::DestinationOf(record.dgn);
            refusals_[refusalCount_++] = {record.source, writer, ack->dgn, ack->code, ack->leading};
        }
    }
    if ((dgnBits_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) {
        return;
    }
    const auto found = byDgn_.find(dgn);
    if (found == byDgn_.end()) {
        return;
    }
    if (record.length > 0) {
        const auto instances = instancesHeard_.find(dgn);
        if (instances != instancesHeard_.end()) {
            instances->second.set(record.data[0]);
        }
    }
    for (const std::uint32_t index : found->second) {
        items_[index]->OnFrame(record);
    }
}

}  // namespace qx::hub
