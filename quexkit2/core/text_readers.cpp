/*
 * Small readers that take words, delimited text and numbers apart from definition and setting
 * lines. NextToken and TakeDelimited consume from the front of the caller's string, so successive
 * calls walk one line from left to right; the other readers only look. Hex and byte words are
 * handed to the rvc number readers, whole numbers and reals are read here, and the position
 * helpers turn a 1-based digit character into an index by subtracting '1'.
 */
#include "quexkit2/core/text_readers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "rvc/module_command_line.h"
#include "rvc/numbers.h"

namespace qx::quexkit2 {

std::string NextToken(std::string& line, std::string_view delimiters) {
    // An empty line or one of delimiters only has no word, so the line is emptied and the word is
    // empty.
    const std::size_t start = line.find_first_not_of(delimiters);
    if (start == std::string::npos) {
        line.clear();
        return {};
    }
    std::size_t end = line.find_first_of(delimiters, start);
    if (end == std::string::npos) {
        end = line.size();
    }
    std::string word = line.substr(start, end - start);
    // Erasing only up to end keeps the delimiter after the word: "8, 0.5" with ", " gives "8" and
    // leaves ", 0.5", and the next call skips that comma and blank.
    line.erase(0, end);
    return word;
}

std::string TakeDelimited(std::string& line, char open, char close) {
    const std::size_t first = line.find(open);
    // With no open, last stays npos, so both misses take the same path; the close is looked for
    // only after the open, so a close before it is ignored.
    const std::size_t last = first == std::string::npos ? first : line.find(close, first + 1);
    if (last == std::string::npos) {
        line.clear();
        return {};
    }
    // Adjacent delimiters, as in "\"\" x", give last - first - 1 = 0 and an empty text while the
    // line still advances past them.
    std::string text = line.substr(first + 1, last - first - 1);
    line.erase(0, last + 1);
    return text;
}

std::string TrimBlanks(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    // Reached only when a non-blank exists, so end is at or after start and the length is at least
    // 1.
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(start, end - start + 1));
}

std::optional<std::uint32_t> ParseDefHex(std::string_view word, std::uint32_t max) {
    return qx::rvc::ReadNumber(word, qx::rvc::Within(qx::rvc::kLeadingHex, max)).value;
}

std::uint8_t ParseDefByte(std::string_view word) {
    return rvc::AddressFromWord(word);
}

std::optional<long> ParseDefWholeNumber(std::string_view word) {
    const std::string trimmed = TrimBlanks(word);
    std::string_view digits = trimmed;
    const bool negative = !digits.empty() && digits.front() == '-';
    // The sign is noted before it is stripped: "-12" reads 12 and returns -12, while a lone "+" or
    // "-" leaves no digits and gives nothing.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    constexpr long kLimit = 1L << 40;
    long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Clamping at 2^40 after every digit stops the multiply from growing on long digit
        // strings; once reached, every further digit keeps it there.
        value = std::min(kLimit, value * 10 + (c - '0'));
    }
    return negative ? -value : value;
}

float ParseDefFloat(std::string_view word) {
    // A definition's scale or offset: the real the word starts with (blanks
    // and a sign before it), read the same in every locale.
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) {
        word.remove_prefix(1);
    }
    const bool negative = !word.empty() && word.front() == '-';
    // std::from_chars reads a leading '-' but not a '+', so either sign is stripped here and the
    // minus applied to the result.
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) {
        word.remove_prefix(1);
    }
    // std::from_chars would read "inf" and "nan"; requiring a digit or '.' first keeps them out,
    // while a word like "." still fails below and gives 0.
    if (word.empty() || !((word.front() >= '0' && word.front() <= '9') || word.front() == '.')) {
        return 0.0f;  // "inf" and "nan" are no scale either
    }
    float value = 0.0f;
    const std::from_chars_result read =
        std::from_chars(word.data(), word.data() + word.size(), value);
    if (read.ec == std::errc::result_out_of_range) {
        // Past a float's range: an infinity (which the definition refuses
        // as no finite number) or, below its smallest, 0.
        const std::string_view number(word.data(),
                                      static_cast<std::size_t>(read.ptr - word.data()));
        const std::size_t e = number.find_first_of("eE");
        // A '-' right after the exponent letter marks an underflow: "1e-60" becomes 0, while
        // "1e60" and "1e+60" become infinity.
        const bool tiny =
            e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    } else if (read.ec != std::errc()) {
        return 0.0f;
    }
    return negative ? -value : value;
}

namespace {

int PositionOf(char c) {
    // The cast through unsigned char makes bytes above 0x7F give large positive indexes instead of
    // negative ones; '1' gives 0 and '8' gives 7.
    return static_cast<unsigned char>(c) - '1';
}

std::string_view InsideBrackets(std::string_view text) {
    // The first '[' and the first ']' after it; when either is missing the view is empty, which
    // the callers treat as too short.
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

int LastDigitIndex(std::string_view text) {
    return text.empty() ? 0 : PositionOf(text.back());
}

int ThirdFromEndDigitIndex(std::string_view text) {
    return text.size() < 3 ? 0 : PositionOf(text[text.size() - 3]);
}

int BracketDigit1(std::string_view text) {
    const std::string_view inside = InsideBrackets(text);
    return inside.size() < 2 ? 0 : PositionOf(inside[1]);
}

int BracketDigit2(std::string_view text) {
    const std::string_view inside = InsideBrackets(text);
    return inside.size() < 3 ? 0 : PositionOf(inside[2]);
}

}  // namespace qx::quexkit2
