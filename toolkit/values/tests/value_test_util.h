// Small helpers for the formatter tests: values as byte vectors, parse
// results as the bytes written (or nothing when refused).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/values/value_maker.h"

namespace qx::values::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::nullopt_t kRefused = std::nullopt;

// One row of a formatting table: the value's bytes and the text shown.
struct FormatCase {
    const ValueMaker* maker;
    Bytes value;
    std::string text;
};

// One row of a parsing table: the text, the field's size in bytes, and the
// bytes written (kRefused when the text is refused).
struct ParseCase {
    const ValueMaker* maker;
    std::string text;
    std::size_t size;
    std::optional<Bytes> written;
};

inline std::string FormatOf(const ValueMaker& maker, const Bytes& bytes) {
    return maker.Format(bytes);
}

// Parses into a buffer of `size` bytes preset to 0xAA. Returns the buffer
// when the text was accepted; checks that a refusal wrote nothing.
inline std::optional<Bytes> ParseOf(const ValueMaker& maker, const std::string& text,
                                    std::size_t size) {
    Bytes buffer(size, 0xAA);
    if (maker.Parse(text, buffer)) {
        return buffer;
    }
    if (buffer != Bytes(size, 0xAA)) {
        return Bytes{0xDE, 0xAD};  // a refusal that wrote: never equal to an expectation
    }
    return std::nullopt;
}

inline std::string DefinitionOf(const ValueMaker& maker,
                                DefinitionDialect dialect = DefinitionDialect::kStandard) {
    std::ostringstream out;
    DefinitionStream stream(out, "\n", dialect);
    maker.WriteDefinition(stream);
    return out.str();
}

}  // namespace qx::values::test
