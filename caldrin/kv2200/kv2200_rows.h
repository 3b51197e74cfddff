// The KV2200 property dictionary's rows as data, one line a row, by row
// number (the order of registration). A numbered row's name is a format
// for its loop counter; prefixes are written as in the module's messages:
// hexadecimal bytes, with "n" (the loop counter), "n-1", "q" (a segment's
// message number) and "code"/"group" (an alarm's bytes) filled in by the
// loop that registers the row. Plain rows give their DGNs instead.
#pragma once

#include <cstdint>
#include <span>

#include "caldrin/dictionary/row_tables.h"

namespace qx::caldrin::kv2200 {

enum class PropKind : std::uint8_t {
    kByteProp,
    kFlagProp,
    kWordProp,
    kBitsProp,
    kUintProp,
    k3ByteProp,
    kString36CharProp,
    kByte,
    kWord,
    kFlag,
    kBits,
    kExplicitFlag,
    kExplicitWord,
    kCritByte,
};

// Whether rows of the kind travel in the KV2200's own messages, by prefix,
// rather than in standard RV-C messages.
constexpr bool IsProp(PropKind kind) {
    switch (kind) {
        case PropKind::kByteProp:
        case PropKind::kFlagProp:
        case PropKind::kWordProp:
        case PropKind::kBitsProp:
        case PropKind::kUintProp:
        case PropKind::k3ByteProp:
        case PropKind::kString36CharProp:
            return true;
        default:
            return false;
    }
}

struct PropRow {
    std::int16_t row;
    const char* name;
    PropKind kind;
    const char* answer;   // Prop rows: the answer prefix; plain rows: the receive DGN
    const char* command;  // the command prefix or transmit DGN; empty: read-only
    std::int8_t byte;     // 0 where the loop computes it
    std::int8_t bit;
    std::int8_t count;              // 2 for a flag, 0 for whole bytes
    dict::FormatterSpec formatter;  // a null shared name: chosen by the loop
};

// Rows 1 to 420.
std::span<const PropRow> KV2200Rows();

}  // namespace qx::caldrin::kv2200
