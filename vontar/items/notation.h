// The compact texts that describe a report item: number reading, DGN texts
// with the target address, option lists, alignment and bracket cutting.
// Everything here is pure so that a table test can hold every rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::vontar {

// Integers read as strtol reads them: leading white space, a sign, for
// hexadecimal a "0x" prefix; digits up to the first other character. No
// digits read as 0. A number past 32 bits reads as the largest long of its
// sign, outside every range a caller allows.
long ReadHexNumber(std::string_view text);
long ReadDecimalNumber(std::string_view text);

// A DGN text: three hexadecimal digits followed by "##" stand for those
// digits times 256 plus the target address; anything else is one
// hexadecimal number. A negative number, or one past 32 bits, reads kNoDgn,
// which no frame carries and on which nothing is sent.
inline constexpr std::uint32_t kNoDgn = 0xFFFFFFFF;
std::uint32_t ReadDgnText(std::string_view text, std::uint8_t targetAddress);

// The entry text for a value of an option list ("#0=Off#1=Cool"), else the
// value in decimal.
std::string OptionText(std::string_view options, unsigned value);
// The entries of an option list as a field's list: for each value up to
// `most` that the list names, the text OptionText gives it.
std::vector<std::pair<std::uint32_t, std::string>> OptionEntries(std::string_view options,
                                                                 std::uint32_t most);
// Which value of an option list a text names, as a clone file or the Change
// Setting box gives it: its decimal digits (as the program's own files and
// the pages write it), or an entry's text, or the beginning of one entry's
// text ("Co" for Cool); a whole entry's text wins over a longer entry that
// begins with it. Nothing is guessed: an empty text, a beginning that two
// values' entries share, or a text that meets an entry only in another
// letter case names no value.
struct OptionMatch {
    enum class Kind { kValue, kEmpty, kNoEntry, kOtherCase, kAmbiguous };
    Kind kind = Kind::kNoEntry;
    std::string value;  // kValue: the value's decimal digits
    // kOtherCase: the entries as the list writes them; kAmbiguous: the
    // entries the text could mean, in list order.
    std::vector<std::string> entries;
    explicit operator bool() const { return kind == Kind::kValue; }
    // The entries joined as a sentence names them: "Cool, Comfort or Cold".
    std::string Entries() const;
};
OptionMatch OptionValue(std::string_view options, std::string_view text);
// What a text that could mean several entries is told: "could be more than
// one entry of the list (Cool or Comfort)".
std::string AmbiguousText(const OptionMatch& match);
// The option texts of a list in order, as the Change Setting box offers
// them, and the entry it selects: the last whose text is `current`, else 0.
std::vector<std::string> DialogOptions(std::string_view options);
int SelectedOption(const std::vector<std::string>& options, std::string_view current);

inline bool IsOptionList(std::string_view format) {
    return !format.empty() && format[0] == '#';
}

// A number format applied to one double. A format that is not exactly one
// floating-point conversion (with flags, width and precision) comes back as
// it is, so a bad format can never read a missing argument.
std::string FormatReal(std::string_view format, double value);
// The format with `decimals` digits after the point; unchanged when it is
// not a number format.
std::string WithDecimals(std::string_view format, int decimals);
// The format with the decimals that its field's steps need to show apart
// (one for steps of 0.1 or 0.5, two for 0.05625), never fewer than it has;
// unchanged when it is no fixed-point format ("%f").
std::string FormatToResolution(std::string_view format, double scale);
// The text a number format puts after the number, blanks trimmed and "%%"
// read as "%": "s" for "%3.1f s", empty for "%3.0f".
std::string FormatUnit(std::string_view format);
// The digits after the point the format gives (6 when it names none).
int FormatDecimals(std::string_view format);
// Blanks in front up to the width.
std::string PadToWidth(int width, std::string text);
// The text between the first `open` and the first `close` after it.
std::string BracketText(std::string_view text, char open, char close);

std::string TrimBlanks(std::string_view text);
std::string TrimLeadingSpace(std::string_view text);  // any white space
// The leading run of characters from `allowed`.
std::string_view LeadingRun(std::string_view text, std::string_view allowed);
// The number cleaning shared by typed values and pending comparisons: from a
// text that holds ".", keep the leading run of blanks, digits and points,
// then drop trailing blanks, zeros and points.
std::string CutDecimalTail(std::string_view text);
// The characters of a value text's leading number part.
inline constexpr std::string_view kNumberCharacters = " 0123456789.-+";
// The trimmed leading number part of a value text, as the Change Setting box
// offers it for editing.
std::string EditableNumber(std::string_view valueText);

// The low eight bits of a number read from a spec.
inline std::uint8_t Low8(long value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace qx::vontar
