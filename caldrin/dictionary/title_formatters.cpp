/*
 * Builds a sniffer title from an entry name and a received frame. Each formatter reads a few data
 * bytes or the identifier's low byte, decodes fields from them and appends a bracketed suffix to
 * the name through Titled. Bytes are read through D, and a byte past the end of a short frame
 * comes back as 0xFF, which the tests rely on. Several formatters treat 0xFE and above, or a
 * nibble out of range, as an absent field and fall back to a shorter suffix. TitleFormatterOf maps
 * each TitleKind to its formatter through the same X-macro list the header declares them with.
 */
#include "caldrin/dictionary/title_formatters.h"

#include "rvc/naming.h"
#include "toolkit/values/value_text.h"

namespace qx::caldrin {

using qx::values::FormatC;

}  // namespace qx::caldrin

namespace qx::caldrin::dict {
namespace {

// The name is joined, never passed through a format, so a '%' in it stays
// text.
template <typename... Args>
std::string Titled(std::string_view name, const char* suffix_format, Args... args) {
    std::string title(name);
    if constexpr (sizeof...(Args) == 0) {
        title += suffix_format;  // no field: the suffix is plain text
    } else {
        title += FormatC(suffix_format, args...);
    }
    return title;
}

// Reads data byte `index` widened to unsigned, so it can go straight into the %d and %X fields of
// the formats.
unsigned D(const FrameData& record, std::size_t index) {
    return record.Data(index);
}

// Shared by IndexedPair and IndexedPair3, which differ only in the byte that holds the index. A
// low nibble of 0..13 selects "index:byte 1", and anything above falls back to the byte-0
// instance. Example: 0x2D gives 13, so "[13:009]"; 0x0E gives 14, so "[  7]"; a missing index byte
// reads 0xFF, nibble 15, which also falls back.
std::string IndexedPair(std::string_view name, const FrameData& record, std::size_t index_byte) {
    const unsigned n = D(record, index_byte) & 0x0F;
    if (n > 13) {
        return Titled(name, " [%3d]", D(record, 0));
    }
    return Titled(name, " [%02d:%03d]", n, D(record, 1));
}

// Byte 0 holds the leg in its high nibble and the number in its low nibble. With split_phase, 0x11
// and 0x21 both become "SP:L1" before the switch, so 0x21 never shows L2 there. Example: 0x12
// gives " 2:L1", 0x35 gives " 5: 3".
std::string ACLeg(std::string_view name, const FrameData& record, bool split_phase) {
    const unsigned b = D(record, 0);
    if (split_phase && (b == 0x11 || b == 0x21)) {
        return Titled(name, " [SP:L1]");
    }
    switch (b >> 4) {
        case 1:
            return Titled(name, " [%2d:L1]", b & 0x0F);
        case 2:
            return Titled(name, " [%2d:L2]", b & 0x0F);
        default:
            return Titled(name, " [%2d:%2d]", b & 0x0F, b >> 4);
    }
}

}  // namespace

// Called with data byte 1 by FormatTitleNamedInstance and with the identifier's low byte by
// FormatTitleNamedPair.
std::string FormatInstanceNumber(std::uint8_t b) {
    return b >= 64 ? rvc::ToolDeviceCategoryTag(b) : FormatC("%3d", b);
}

std::string FormatTitlePlain(std::string_view name, const FrameData&) {
    return std::string(name);
}

std::string FormatTitleInstance(std::string_view name, const FrameData& record) {
    return Titled(name, " [%3d]", D(record, 0));
}

std::string FormatTitleSecondInstance(std::string_view name, const FrameData& record) {
    return Titled(name, " [%3d]", D(record, 1));
}

std::string FormatTitleDestination(std::string_view name, const FrameData& record) {
    // Only the identifier's low byte is shown: 0x0EA42 gives 66.
    return Titled(name, " [%3d]", record.dgn() & 0xFF);
}

std::string FormatTitleGenerator(std::string_view name, const FrameData& record) {
    // A byte 1 of 0x80 or more, including the 0xFF of a missing byte, means there is no generator
    // number, so byte 0 is shown as the instance. Otherwise byte 1 is shown as two hex digits,
    // e.g. 0x05 as "G05".
    if (D(record, 1) >= 0x80) {
        return Titled(name, " [%3d]", D(record, 0));
    }
    return Titled(name, " [G%02X]", D(record, 1));
}

std::string FormatTitleInstancePair(std::string_view name, const FrameData& record) {
    return Titled(name, " [%3d:%3d]", D(record, 0), D(record, 1));
}

std::string FormatTitleIndexedPair(std::string_view name, const FrameData& record) {
    return IndexedPair(name, record, 4);
}

std::string FormatTitleIndexedPair3(std::string_view name, const FrameData& record) {
    return IndexedPair(name, record, 3);
}

std::string FormatTitleDCSource(std::string_view name, const FrameData& record) {
    // Byte 2 indexes these seven tags and byte 1 is not read; kind 5 gives " QT", and kinds 7 and
    // above print as a number.
    static constexpr const char* kKinds[] = {"Vdc", "SoC", "Adc", "Tmp", "Vac", " QT", "Sch"};
    const unsigned kind = D(record, 2);
    if (kind < std::size(kKinds)) {
        return Titled(name, " [%3d:%s]", D(record, 0), kKinds[kind]);
    }
    return Titled(name, " [%3d:%3d]", D(record, 0), kind);
}

std::string FormatTitleTriple(std::string_view name, const FrameData& record) {
    // A byte 2 of 0xFE or 0xFF, including a missing byte, drops the third field.
    if (D(record, 2) < 0xFE) {
        return Titled(name, " [%3d:%3d:%3d]", D(record, 0), D(record, 1), D(record, 2));
    }
    return Titled(name, " [%3d:%3d]", D(record, 0), D(record, 1));
}

std::string FormatTitleSlideRoom(std::string_view name, const FrameData& record) {
    static constexpr const char* kRooms[] = {"SR1", "SR2", "SR3", "SR4", "GEN", "STP", "CVR"};
    const unsigned room = D(record, 0);
    // Rooms 1..7 map to kRooms[room - 1]; room 0 and rooms 8 and above print as a number.
    if (room >= 1 && room <= 7) {
        return Titled(name, " [%s]", kRooms[room - 1]);
    }
    return Titled(name, " [%3d]", room);
}

std::string FormatTitleSchedule(std::string_view name, const FrameData& record) {
    const unsigned mode = D(record, 1);
    const char* tag = nullptr;
    // Modes 0..3 and 250 have tags; any other mode, e.g. 249, prints as a number.
    switch (mode) {
        case 0:
            tag = "Slp";
            break;
        case 1:
            tag = "Wak";
            break;
        case 2:
            tag = "Awy";
            break;
        case 3:
            tag = "Ret";
            break;
        case 250:
            tag = "Sto";
            break;
        default:
            return Titled(name, " [%3d:%3d]", D(record, 0), mode);
    }
    return Titled(name, " [%3d:%s]", D(record, 0), tag);
}

std::string FormatTitleInputOutput(std::string_view name, const FrameData& record) {
    const unsigned b = D(record, 0);
    const unsigned n = b & 0x0F;
    // Any bit of 4-5 set picks port 2, and any bit of 6-7 set marks an output. Example: 0x73 gives
    // number 3, port 2 and output, so " 3:O2".
    const unsigned k = (b & 0x30) != 0 ? 2 : 1;
    return Titled(name, (b & 0xC0) != 0 ? " [%2d:O%d]" : " [%2d:I%d]", n, k);
}

std::string FormatTitleACLine(std::string_view name, const FrameData& record) {
    const unsigned b = D(record, 0);
    // Bits 0-2 give the number, nonzero bits 4-6 mean secondary and bit 3 means input. Bit 7 is
    // not read, and the leg is always L2. Example: 0x19 gives 1, Sec, Inp.
    return Titled(name, " [%1d:%s:%s:%s]", b & 7, (b & 0x70) == 0 ? "Pri" : "Sec",
                  (b & 8) == 0 ? "Out" : "Inp", "L2");
}

std::string FormatTitleACLeg(std::string_view name, const FrameData& record) {
    return ACLeg(name, record, true);
}

std::string FormatTitleACLegBasic(std::string_view name, const FrameData& record) {
    return ACLeg(name, record, false);
}

std::string FormatTitleACFault(std::string_view name, const FrameData& record) {
    static constexpr const char* kTypes[] = {"CM", "HS", "IF", "OF"};
    const unsigned n = D(record, 0);
    // The low nibble of byte 1 is the fault type and the high nibble is s. Type 0 shows "all" when
    // s is 0 and "**" otherwise. Types 1..4 index kTypes, so 0x14 gives "OF: 1", and types 5 and
    // above print as numbers.
    const unsigned t = D(record, 1) & 0x0F;
    const unsigned s = D(record, 1) >> 4;
    if (t == 0) {
        return s == 0 ? Titled(name, " [%2d: all ]", n) : Titled(name, " [%2d:**:%2d]", n, s);
    }
    if (t <= 4) {
        return Titled(name, " [%2d:%s:%2d]", n, kTypes[t - 1], s);
    }
    return Titled(name, " [%2d:%2d:%2d]", n, t, s);
}

std::string FormatTitleFrontRear(std::string_view name, const FrameData& record) {
    // The top two bits choose rear (0) or front (1); values 2 and 3 print as a number, e.g. 0xC3
    // gives " 3: 3".
    const unsigned p = D(record, 0) >> 6;
    const unsigned n = D(record, 0) & 0x3F;
    if (p == 0) {
        return Titled(name, " [%2d:Re]", n);
    }
    if (p == 1) {
        return Titled(name, " [%2d:Fr]", n);
    }
    return Titled(name, " [%2d:%2d]", n, p);
}

std::string FormatTitleHex32(std::string_view name, const FrameData& record) {
    // Reads bytes 0..3 little-endian; a short frame fills the high bytes with 0xFF, so {0x78,
    // 0x56} gives FFFF5678.
    return Titled(name, " [%08X]", static_cast<unsigned>(record.DataLe(0, 4)));
}

std::string FormatTitleAddressType(std::string_view name, const FrameData& record) {
    // Each nibble prints as a single hex digit after its letter, A or T: 0xA5 gives "AA:T5".
    return Titled(name, " [A%1X:T%1X]", D(record, 0) >> 4, D(record, 0) & 0x0F);
}

std::string FormatTitleAddress(std::string_view name, const FrameData& record) {
    return Titled(name, " [A%1X]", D(record, 0) >> 4);
}

std::string FormatTitleInstance4(std::string_view name, const FrameData& record) {
    // Only the low three bits of byte 1 count: {0x02, 0xF9} gives 2 + 256 * 1 = 258.
    return Titled(name, " [%4d]", D(record, 0) + 256 * (D(record, 1) & 7));
}

std::string FormatTitleInstance5(std::string_view name, const FrameData& record) {
    // Byte 1 is taken whole as the high byte: {1, 1, 7} gives 257 and 7.
    return Titled(name, " [%5d:%3d]", D(record, 0) + 256 * D(record, 1), D(record, 2));
}

std::string FormatTitleNamedInstance(std::string_view name, const FrameData& record) {
    // Byte 1 becomes a category tag from 64 up, and a byte 5 below 0xFE is added after a colon.
    // Example: {3, 0x40, 0, 0, 0, 9} gives "GEN:  9   3".
    const std::string tag = FormatInstanceNumber(record.Data(1));
    if (D(record, 5) < 0xFE) {
        return Titled(name, " [%s:%3d %3d]", tag.c_str(), D(record, 5), D(record, 0));
    }
    return Titled(name, " [%s %3d]", tag.c_str(), D(record, 0));
}

std::string FormatTitleNamedPair(std::string_view name, const FrameData& record) {
    // The tag comes from the identifier's low byte, not from the data: 0x1FE41 gives 0x41.
    const std::string tag = FormatInstanceNumber(static_cast<std::uint8_t>(record.dgn() & 0xFF));
    return Titled(name, " [%s %3d:%3d]", tag.c_str(), D(record, 0), D(record, 1));
}

InstanceTitleFormatter TitleFormatterOf(TitleKind kind) {
    // The X-macro expands one case per TitleKind, so adding a name to QX_TITLE_FORMATTERS adds its
    // declaration, its enumerator and its case together.
    switch (kind) {
#define QX_TITLE_CASE(Name) \
    case TitleKind::Name:   \
        return &FormatTitle##Name;
        QX_TITLE_FORMATTERS(QX_TITLE_CASE)
#undef QX_TITLE_CASE
    }
    // Reached only for a value outside the enumerators.
    return &FormatTitlePlain;
}

}  // namespace qx::caldrin::dict
