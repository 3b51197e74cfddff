// Title formatters: the title of one sniffer line, made from a dictionary
// entry's name and the received message, with the instance information the
// message carries ("dcDC_Voltage [  1:  3]"). They keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "caldrin/dictionary/frame_bytes.h"

namespace qx::caldrin::dict {

using InstanceTitleFormatter = std::string (*)(std::string_view name, const FrameData& record);

#define QX_TITLE_FORMATTERS(X) \
    X(Plain)                   \
    X(Instance)                \
    X(SecondInstance)          \
    X(Destination)             \
    X(Generator)               \
    X(InstancePair)            \
    X(IndexedPair)             \
    X(IndexedPair3)            \
    X(DCSource)                \
    X(Triple)                  \
    X(SlideRoom)               \
    X(Schedule)                \
    X(InputOutput)             \
    X(ACLine)                  \
    X(ACLeg)                   \
    X(ACLegBasic)              \
    X(ACFault)                 \
    X(FrontRear)               \
    X(Hex32)                   \
    X(AddressType)             \
    X(Address)                 \
    X(Instance4)               \
    X(Instance5)               \
    X(NamedInstance)           \
    X(NamedPair)

#define QX_DECLARE_TITLE(Name) \
    std::string FormatTitle##Name(std::string_view name, const FrameData& record);
QX_TITLE_FORMATTERS(QX_DECLARE_TITLE)
#undef QX_DECLARE_TITLE

// The formatters by kind, for row tables.
enum class TitleKind : std::uint8_t {
#define QX_TITLE_KIND(Name) Name,
    QX_TITLE_FORMATTERS(QX_TITLE_KIND)
#undef QX_TITLE_KIND
};

InstanceTitleFormatter TitleFormatterOf(TitleKind kind);

// The device-category tag of an address of 64 and above, "%3d" below.
std::string FormatInstanceNumber(std::uint8_t b);

}  // namespace qx::caldrin::dict
