/*
 * Turns the space-separated text of a row table's prefix into bytes and reads a row's DGN, both as
 * hexadecimal. ParsePrefix splits the text on single spaces and hands each token to Token, which
 * resolves the placeholders from PrefixValues and reads anything else through Hex.
 */
#include "caldrin/kv2200/prefix.h"

#include <cstdint>

#include "rvc/numbers.h"

namespace qx::caldrin::kv2200 {
namespace {

// The upper bound INT32_MAX keeps the cast to int in range. An unreadable or out-of-range text
// leaves the optional empty.
std::optional<int> Hex(std::string_view text) {
    const std::optional<std::uint32_t> value =
        qx::rvc::ReadNumber(text, qx::rvc::Within({}, INT32_MAX)).value;
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

std::optional<int> Token(std::string_view token, const PrefixValues& values) {
    if (token == "n") {
        return values.n;
    }
    if (token == "n-1") {
        return values.n - 1;
    }
    if (token == "q") {
        return values.q;
    }
    if (token == "code") {
        return values.code;
    }
    if (token == "group") {
        return values.group;
    }
    // Only a two-digit literal is read, so "1" and "001" are refused.
    return token.size() == 2 ? Hex(token) : std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParsePrefix(std::string_view text,
                                                     const PrefixValues& values) {
    std::vector<std::uint8_t> bytes;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view token = text.substr(0, blank);
        const std::optional<int> value = Token(token, values);
        // This check catches "n-1" when n is 0, and any placeholder value above 0xFF.
        if (!value || *value < 0 || *value > 0xFF) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(*value));
        // Two spaces in a row leave an empty token, which Token refuses.
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    return bytes;
}

std::optional<std::int32_t> ParseDgn(std::string_view text) {
    // At most five digits, so "1FFE2X" fails here before Hex sees it.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    return Hex(text);
}

}  // namespace qx::caldrin::kv2200
