/*
 * Converts field bytes to display text and, for some fields, text back to bytes. The fields are
 * fixed-width characters, an eight-byte packet dump, times and dates, percentages, a byte that
 * counts seconds then minutes, a tank level, IP and MAC addresses and a diagnostic code.
 * Formatters read bytes through ByteAt and turn reserved values into N/D or Err, either by direct
 * checks or through CodeOr on a little-endian read of the whole field. Each parser here checks the
 * span size first and writes only after every part of the text passes, so a refusal leaves the
 * buffer as it was. The percentage and seconds makers hand their arithmetic to rvc::Field
 * descriptions built by the local helpers.
 */
#include "toolkit/values/text_value_makers.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "rvc/numbers.h"
#include "toolkit/values/value_text.h"

namespace qx::values {

namespace {

// The number of a part of a time, a date or an address: digits only and at
// most `max`, so that "1::23" or an empty year is refused instead of read
// as 0, and "1:300" instead of wrapping to a byte.
bool ReadPart(std::string_view part, int& number, std::uint32_t max = 9999) {
    // The cap applies to the whole number before any narrowing, and a failed read leaves `number`
    // untouched. Callers pass 255 for address octets and keep 9999 elsewhere.
    rvc::NumberRules decimal;
    decimal.base = 10;
    decimal.max = max;
    const rvc::NumberRead read = rvc::ReadNumber(part, decimal);
    if (!read) {
        return false;
    }
    number = static_cast<int>(*read.value);
    return true;
}

// The digits and separators of a time or a date as typed: what else it
// holds (blanks, "pm") is dropped, as it always was.
std::string DigitsAnd(std::string text, char separator) {
    // Keeps only digits and the separator, so "07:05 pm" becomes "07:05" and " 1 / 2 / 23" becomes
    // "1/2/23". Other characters are dropped rather than refused, so the shape checks that follow
    // see only digits and separators.
    std::erase_if(text, [separator](char c) { return !(c >= '0' && c <= '9') && c != separator; });
    return text;
}

std::string_view Trimmed(std::string_view text) {
    // Blanks are space plus tab, newline, vertical tab, form feed and carriage return, tested by
    // value so the result does not depend on the locale.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A plain scaled byte with no reserved codes; offset and limits keep the Field defaults.
rvc::Field PercentField(double scale, const char* format) {
    rvc::Field field;
    field.codes = rvc::FieldCodes::kNoReserved;
    field.scale = scale;
    field.format = format;
    return field;
}

// One part of the seconds-then-minutes byte: the raw values `lowest` to
// `highest`, shown in `unit` from `offset`.
rvc::Field SecsPlusPart(const char* format, double offset, std::int64_t lowest,
                        std::int64_t highest) {
    // Used twice by the seconds-then-minutes maker; the lowest and highest limits make each part
    // accept only its own raw range.
    rvc::Field field;
    field.codes = rvc::FieldCodes::kNoReserved;
    field.offset = offset;
    field.format = format;
    field.lowest = lowest;
    field.highest = highest;
    return field;
}

}  // namespace

// Character fields

template <std::size_t Width, bool Terminated>
std::string ValueMakerCharField<Width, Terminated>::Format(
    std::span<const std::uint8_t> value) const {
    // Stops at the first zero byte, at Width or at the end of the span, whichever comes first. A
    // full unterminated field therefore gives Width characters, and a short span is never read
    // past its end.
    const std::size_t limit = std::min(Width, value.size());
    std::size_t length = 0;
    while (length < limit && value[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(value.data()), length);
}

template <std::size_t Width, bool Terminated>
bool ValueMakerCharField<Width, Terminated>::Parse(std::string text,
                                                   std::span<std::uint8_t> value) const {
    // The span must hold all kBytesWritten bytes before anything is copied. For the terminated
    // six-character field that is 7, so a 6-byte buffer is refused untouched.
    if (value.size() < kBytesWritten) {
        return false;
    }
    // Longer text is cut to Width rather than refused, and the rest up to kBytesWritten is
    // zero-filled. Bytes past that, such as the eighth of an 8-byte buffer, are left as they were.
    // Text is copied as is, so "N/D" is stored as three characters.
    const std::size_t length = std::min(Width, text.size());
    std::copy_n(text.begin(), length, value.begin());
    std::fill(value.begin() + length, value.begin() + kBytesWritten, 0);
    return true;
}

// The member definitions live in this file, so each width used elsewhere needs an explicit
// instantiation here; any other width would fail to link.
template class ValueMakerCharField<6, true>;
template class ValueMakerCharField<36, true>;
template class ValueMakerCharField<100, true>;
template class ValueMakerCharField<255, false>;

void ValueMakerString36Char::WriteDefinition(DefinitionStream& out) const {
    // The quexkit2 dialect writes "None" as the type of this field.
    out.Line("VMType", out.quexkit2() ? "None" : "VMString");
}

// Whole packet

std::string ValueMakerFullPacket::Format(std::span<const std::uint8_t> value) const {
    std::string text;
    // Always writes eight pairs of hex digits, even from a short span. Missing bytes come out as
    // ByteAt gives them, which the tests show as FF.
    for (std::size_t i = 0; i < 8; ++i) {
        text += FormatC("%02X", ByteAt(value, i));
    }
    return text;
}

// Times and dates

std::string ValueMakerTimeOfDay::Format(std::span<const std::uint8_t> value) const {
    const std::uint8_t hour = ByteAt(value, 0);
    const std::uint8_t minute = ByteAt(value, 1);
    // An hour of 0xFF marks a reserved value: with a minute of 0xFF it is no data, and with any
    // other minute it is an error.
    if (hour == 0xFF) {
        return minute == 0xFF ? "N/D" : "Err";
    }
    // %2d pads the hour with a blank, so 7:05 shows as " 7:05". An hour of 24 or a minute of 60
    // falls through to Err.
    if (hour <= 23 && minute <= 59) {
        return FormatC("%2d:%02d", hour, minute);
    }
    return "Err";
}

bool ValueMakerTimeOfDay::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (value.size() < 2) {
        return false;
    }
    // After stripping, only "H:MM" or "HH:MM" pass: length 4 or 5 with the colon at 1 or 2. "705"
    // has no colon and "7:5" is only three characters. "1:300" passes the shape and is refused
    // below by the minute check.
    text = DigitsAnd(std::move(text), ':');
    const std::size_t colon = text.find(':');
    if (text.size() < 4 || text.size() > 5 || (colon != 1 && colon != 2)) {
        return false;
    }
    int hour = 0;
    int minute = 0;
    // Compared whole, so that "1:300" is refused instead of wrapping to a byte.
    if (!ReadPart(std::string_view(text).substr(0, colon), hour) ||
        !ReadPart(std::string_view(text).substr(colon + 1), minute) || hour > 23 || minute > 59) {
        return false;
    }
    // Both bytes are written only after every check has passed.
    value[0] = static_cast<std::uint8_t>(hour);
    value[1] = static_cast<std::uint8_t>(minute);
    return true;
}

void ValueMakerTimeOfDay::WriteDefinition(DefinitionStream& out) const {
    out.Line("VMType", out.quexkit2() ? "None" : "TimeOfDay");
}

std::string ValueMakerTimeYMD::Format(std::span<const std::uint8_t> value) const {
    // Bytes are stored year, month, day and shown month/day/year. CodeOr looks at the 24-bit
    // little-endian value of the three bytes: FF FF FF shows N/D and FE FF FF shows Err.
    const std::string text =
        FormatC("%2d/%2d/%02d", ByteAt(value, 1), ByteAt(value, 2), ByteAt(value, 0));
    return CodeOr(text, ReadLittleEndian(value, 3), 24);
}

bool ValueMakerTimeYMD::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (value.size() < 3) {
        return false;
    }
    // Needs six to eight characters with the first slash at 1 or 2, then a second slash one or two
    // characters later. "123/1/23" fails on the position of the first slash.
    text = DigitsAnd(std::move(text), '/');
    const std::size_t first = text.find('/');
    if (text.size() < 6 || text.size() > 8 || (first != 1 && first != 2)) {
        return false;
    }
    const std::string_view rest = std::string_view(text).substr(first + 1);
    const std::size_t second = rest.find('/');
    if (second != 1 && second != 2) {
        return false;
    }
    // The year is bounded only by its two digits, the day only by 1 to 31. "11/22/" leaves an
    // empty year and "1/2//3" a year of "/3", and ReadPart refuses both.
    int month = 0;
    int day = 0;
    int year = 0;
    // The year is at most the two characters after the second slash, so
    // "1/2/2023" keeps 20.
    if (!ReadPart(std::string_view(text).substr(0, first), month) ||
        !ReadPart(rest.substr(0, second), day) || !ReadPart(rest.substr(second + 1, 2), year) ||
        month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    // Written in the byte order Format reads, year first.
    value[0] = static_cast<std::uint8_t>(year);
    value[1] = static_cast<std::uint8_t>(month);
    value[2] = static_cast<std::uint8_t>(day);
    return true;
}

std::string ValueMakerTimeHMS::Format(std::span<const std::uint8_t> value) const {
    // Bytes are hour, minute, second. CodeOr checks the same 24-bit value as the date, so FF FF FF
    // shows N/D.
    const std::string text =
        FormatC("%2d:%02d:%02d", ByteAt(value, 0), ByteAt(value, 1), ByteAt(value, 2));
    return CodeOr(text, ReadLittleEndian(value, 3), 24);
}

std::string ValueMakerGenRunTime::Format(std::span<const std::uint8_t> value) const {
    // Four bytes of minutes are shown as hours:minutes with no day rollover: 125 is 2:05 and
    // 0xFFFFFFFD is 71582788:13. CodeOr then checks the full 32-bit value, which gives Err for
    // 0xFFFFFFFE.
    const std::uint32_t minutes = ReadLittleEndian(value, 4);
    return CodeOr(FormatC("%u:%02u", minutes / 60, minutes % 60), minutes, 32);
}

// Percentages

ValueMakerRVCPct::ValueMakerRVCPct() : ValueMaker(PercentField(0.5, "%5.1f %%"), 1) {}

// Mirrors the constructor's field: half-percent steps from 0 in a one-byte value.
void ValueMakerRVCPct::WriteDefinition(DefinitionStream& out) const {
    out.Line("VMType", "VMFlex");
    out.Line("VMFScale", "0.5");
    out.Line("VMFOffset", "0.0");
    out.Line("VMSize", "1");
}

namespace {

// Tenths from -10.0 %, computed in single precision as they always were.
rvc::Field SignedTenthField() {
    // The shown value is raw × 0.1 − 10 over raw 0 to 200, so 93 is −0.7 and 200 is +10.0. Parsing
    // needs a whole raw step in that range, so "10.05" (raw 200.5), "25.6" (raw 356) and "-10.1"
    // (raw −1) are refused.
    rvc::Field field = PercentField(SinglePrecision(0.1f), "%+0.1f%%");
    field.offset = -10;
    field.singlePrecision = true;
    field.lowest = 0;
    field.highest = 200;
    return field;
}

}  // namespace

ValueMakerSignedTenthPctByte::ValueMakerSignedTenthPctByte() : ValueMaker(SignedTenthField(), 1) {}

// Seconds, then minutes

ValueMakerSecsPlusByte::ValueMakerSecsPlusByte()
    : seconds_(SecsPlusPart("%3d sec", 0, 0, 240)),
      minutes_(SecsPlusPart("%3d min", -236, 241, 253)) {}

// Raw 0 to 240 are seconds as is; 241 to 253 are minutes at raw − 236, so 241 is 5 min and 253 is
// 17 min. Raw 254 and 255 also go to the minutes part, whose text shows them as Err and N/D.
std::string ValueMakerSecsPlusByte::Format(std::span<const std::uint8_t> value) const {
    const std::uint8_t v = ByteAt(value, 0);
    return (v <= 240 ? seconds_ : minutes_).Text(v);
}

bool ValueMakerSecsPlusByte::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (value.empty()) {
        return false;
    }
    // A number of seconds, or one of minutes: each part takes only its own.
    rvc::FieldParse parse = seconds_.Parse(text);
    if (parse.why == rvc::FieldRefusal::kNotOneValue) {
        parse = minutes_.Parse(text);
    }
    if (!parse) {
        return false;
    }
    // Neither part accepts a raw value above 253, so the narrowing keeps it whole.
    value[0] = static_cast<std::uint8_t>(*parse.raw);
    return true;
}

// Tank level

std::string ValueMakerTankLevel::Format(std::span<const std::uint8_t> value) const {
    // A resolution of 0xFF is the reserved marker: with a level of 0xFF it is no data, otherwise
    // an error. Outside that case both bytes must be at most 253, so a level of 0xFE shows Err.
    const std::uint8_t level = ByteAt(value, 0);
    const std::uint8_t resolution = ByteAt(value, 1);
    if (resolution == 0xFF) {
        return level == 0xFF ? "N/D" : "Err";
    }
    if (resolution <= 253 && level <= 253) {
        return FormatC("%3d/%3d", level, resolution);
    }
    return "Err";
}

// Addresses

std::string ValueMakerIPUint::Format(std::span<const std::uint8_t> value) const {
    const std::string text = FormatC("%03d.%03d.%03d.%03d", ByteAt(value, 0), ByteAt(value, 1),
                                     ByteAt(value, 2), ByteAt(value, 3));
    return CodeOr(text, ReadLittleEndian(value, 4), 32);
}

bool ValueMakerIPUint::Parse(std::string text, std::span<std::uint8_t> value) const {
    if (value.size() < 4) {
        return false;
    }
    // Empty tokens are skipped ("10..1" has two) and tokens after the fourth
    // are ignored; the first four must each be a number from 0 to 255.
    std::vector<std::string_view> tokens;
    std::string_view rest = text;
    // Splits on dots until four non-empty tokens are found. "1..2.3.4" gives 1, 2, 3, 4, and
    // "1.2.3.4.5" stops before the 5. "10..1" yields only two tokens and is refused.
    while (!rest.empty() && tokens.size() < 4) {
        const std::size_t dot = rest.find('.');
        const std::string_view token = rest.substr(0, dot);
        if (!token.empty()) {
            tokens.push_back(token);
        }
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    if (tokens.size() < 4) {
        return false;
    }
    // Octets are staged here, so a bad fourth token leaves the span untouched.
    std::uint8_t octets[4];
    for (std::size_t i = 0; i < 4; ++i) {
        int octet = 0;
        // Blanks around each token are trimmed, so " 10 . 0 .0. 1 " reads as 10.0.0.1. The cap of
        // 255 refuses "256" before it could wrap, and "4x" is not a whole number.
        if (!ReadPart(Trimmed(tokens[i]), octet, 255)) {
            return false;
        }
        octets[i] = static_cast<std::uint8_t>(octet);
    }
    std::copy(std::begin(octets), std::end(octets), value.begin());
    return true;
}

std::string ValueMakerMAC::Format(std::span<const std::uint8_t> value) const {
    // N/D needs all six bytes 0xFF, and Err needs 0xFE followed by five 0xFF. Any other pattern,
    // FF FF FF FF FF FE included, is shown as hex.
    bool rest_all_ones = true;
    for (std::size_t i = 1; i < 6; ++i) {
        rest_all_ones = rest_all_ones && ByteAt(value, i) == 0xFF;
    }
    const std::uint8_t first = ByteAt(value, 0);
    if (rest_all_ones && first == 0xFF) {
        return "N/D";
    }
    if (rest_all_ones && first == 0xFE) {
        return "Err";
    }
    return FormatC("%02X:%02X:%02X:%02X:%02X:%02X", first, ByteAt(value, 1), ByteAt(value, 2),
                   ByteAt(value, 3), ByteAt(value, 4), ByteAt(value, 5));
}

// Diagnostic code

std::string ValueMakerDiagFullCode::Format(std::span<const std::uint8_t> value) const {
    const std::uint8_t b0 = ByteAt(value, 0);
    const std::uint8_t b1 = ByteAt(value, 1);
    const std::uint8_t b2 = ByteAt(value, 2);
    // spn_low is b1 × 8 plus the top three bits of b2, and failure_mode is the low five bits of
    // b2. For example, 0x10, 0xA3 gives 128 + 5 = 133 and 3.
    const int spn_low = b1 * 8 + (b2 >> 5);
    const int failure_mode = b2 & 0x1F;
    // A zero first byte shows as [---], and all three bytes 0xFF show No Code. Any other first
    // byte is printed, so FF FF FE becomes [255] 2047:30.
    if (b0 == 0) {
        return FormatC("[---] %4d:%2d", spn_low, failure_mode);
    }
    if (b0 == 0xFF && b1 == 0xFF && b2 == 0xFF) {
        return "No Code";
    }
    return FormatC("[%3d] %4d:%2d", b0, spn_low, failure_mode);
}

}  // namespace qx::values
