// The rows of the RV-C dictionaries held as data: one line a row, in the
// order the rows are added. The entry kinds read them when a dictionary is
// built; nothing here depends on how entries or data items are made.
#pragma once

#include <cstdint>
#include <span>

#include "caldrin/dictionary/title_formatters.h"

namespace qx::caldrin::dict {

// The entry class of a row.
enum class RowKind : std::uint8_t {
    kByte,        // B: one byte
    kWord,        // W: 16 bits, little-endian
    k3Byte,       // 3B: 24 bits
    kUint,        // U: 32 bits
    k5Byte,       // 5B: 40 bits
    kFlag,        // F: a 2-bit field
    kBits,        // a bit field of 1 to 7 bits
    kRawBits,     // a bit field shown whatever its value, never written
    kFullPacket,  // all eight data bytes
    kCritByte,    // a generator auto-start criterion byte
    kCritWord,    // a generator auto-start criterion word
    kCritFlag,    // a generator auto-start criterion 2-bit field
    kProductId,   // the product identification text
};

// How a row's value formatter is found or made.
enum class FormatterKind : std::uint8_t {
    kShared,     // a shared instance, by name (`text`)
    kSelection,  // a new list formatter of the class named `text`
    kFlag,       // a new two-text flag: `text` for 0, `text1` for 1
    kFlexByte,   // a new scaled byte: format `text`, `scale`, `offset`, `bits`
    kFlexWord,   // the same over 16 bits
    kFlexUint,   // the same over 32 bits
};

struct FormatterSpec {
    FormatterKind kind;
    const char* text;
    const char* text1 = nullptr;
    double scale = 1;
    double offset = 0;
    std::int8_t bits = 8;  // field width of a scaled byte
};

struct MainRow {
    const char* name;
    RowKind kind;
    std::int32_t status_dgn;   // 0: listens to nothing
    std::int32_t command_dgn;  // 0: read-only
    std::int8_t byte;
    std::int8_t bit;    // first bit of a bit field or flag
    std::int8_t count;  // width of a bit field; 2 for a flag
    TitleKind title;
    // The criterion selector of a criterion row, or the explicit instance
    // selector of a plain row; -1 when the row gives none.
    std::int16_t selector;
    std::int32_t identifier;  // -1: none
    FormatterSpec formatter;
};

// The main dictionary's 1,367 rows.
std::span<const MainRow> MainDictionaryRows();

// The sixteen settings of the KV2200's own generator auto-start criteria.
std::span<const MainRow> PropAgsRows();

}  // namespace qx::caldrin::dict
