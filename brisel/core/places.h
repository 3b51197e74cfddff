// Tables of where the values of a record lie in the module's frames: each
// row a field's key (proprietary code or DGN), its bits, and the record's
// value it fills. The parser's tables of the module state and the
// generator auto-start criteria's are all of this kind, so that each value
// is decoded by the one rule of its bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "brisel/core/field_rules.h"
#include "rvc/field.h"

namespace qx::brisel {

// Finds a value in a record of type R, given the index of the instance that
// the frame selected (0 where the frame selects none).
template <class R, class T>
using Finder = ModuleValue<T>& (*)(R&, std::size_t);
template <class R>
using Target = std::variant<Finder<R, std::uint8_t>, Finder<R, std::uint16_t>,
                            Finder<R, std::uint32_t>, Finder<R, float>>;

namespace places {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
};
template <auto member>
using ClassOf = typename MemberOf<decltype(member)>::Class;

template <class R>
R& Element(R& record, std::size_t) {
    return record;
}

template <class R, std::size_t N>
R& Element(std::array<R, N>& records, std::size_t index) {
    return records[index];
}

}  // namespace places

// A value of the record itself.
template <auto field>
constexpr auto Own = +[](places::ClassOf<field>& r, std::size_t) -> auto& {
    return r.*field;
};
// `member` of the record's `record`; of an array of records, the one the
// frame selected.
template <auto record, auto member>
constexpr auto In = +[](places::ClassOf<record>& r, std::size_t index) -> auto& {
    return places::Element(r.*record, index).*member;
};
// `member` of element `index` of the record's array `records`, whatever the
// frame; without `member`, the element itself.
template <auto records, std::size_t index, auto member = nullptr>
constexpr auto At = +[](places::ClassOf<records>& r, std::size_t) -> auto& {
    if constexpr (member == nullptr) {
        return (r.*records)[index];
    } else {
        return (r.*records)[index].*member;
    }
};

// One value of a fixed layout.
template <class R>
struct Place {
    std::uint32_t key;
    rvc::Field bits;
    Target<R> target;
};

// The value's type holds every value of its bits, and the bits lie inside
// the 8 data bytes: a byte takes 2 to 8 bits, a word 8 or 16, a double word
// 32, a float is scaled from 8 or 16 bits.
inline bool Fits(const rvc::Field& bits, std::size_t targetType) {
    if (!bits.Problem().empty() || bits.byte * 8 + bits.bit + bits.width > 64) {
        return false;
    }
    switch (targetType) {
        case 0:
            return bits.width >= 2 && bits.width <= 8;
        case 1:
            return bits.width == 8 || bits.width == 16;
        case 2:
            return bits.width == 32;
        default:
            return bits.bit == 0 && (bits.width == 8 || bits.width == 16);
    }
}

// A table of places, each row checked as the table is made.
template <class R>
class Places {
  public:
    Places(std::initializer_list<Place<R>> places) : places_(places) {
        for (const Place<R>& p : places_) {
            if (!Fits(p.bits, p.target.index())) {
                throw std::logic_error("parser: the place of key " + std::to_string(p.key) +
                                       " at byte " + std::to_string(p.bits.byte) +
                                       " does not fit its field");
            }
        }
    }
    auto begin() const { return places_.begin(); }
    auto end() const { return places_.end(); }

    // Decodes every place of `key` into `record` (Decode's rule; `sent` as
    // there).
    void Decode(std::uint32_t key, R& record, std::size_t index, std::span<const std::uint8_t> data,
                std::size_t sent = kSentUnknown) const {
        for (const Place<R>& p : places_) {
            if (p.key == key) {
                std::visit(
                    [&](auto find) { brisel::Decode(find(record, index), p.bits, data, sent); },
                    p.target);
            }
        }
    }

  private:
    std::vector<Place<R>> places_;
};

}  // namespace qx::brisel
