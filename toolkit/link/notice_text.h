// Notices that name a bound ("nothing for 10 s") are made from the bound
// itself when the program is compiled, so that the number a technician
// reads is the one the rule waited, and a changed bound changes its
// notices. They stay constants (`const char*`), as the programs' other
// texts are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qx::toolkit {

// A text fixed at compile time, which can be a template argument.
template <std::size_t N>
struct NoticeText {
    char chars[N]{};

    constexpr NoticeText() = default;
    constexpr NoticeText(const char (&text)[N]) { std::copy_n(text, N, chars); }
    static constexpr std::size_t size() { return N - 1; }
};

namespace notice_detail {

constexpr std::size_t DigitCount(std::uint64_t n) {
    std::size_t digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

}  // namespace notice_detail

// A whole number in decimal ("16").
template <std::uint64_t N>
constexpr auto NumberText() {
    constexpr std::size_t digits = notice_detail::DigitCount(N);
    NoticeText<digits + 1> text;
    std::uint64_t n = N;
    for (std::size_t i = digits; i-- > 0; n /= 10) {
        text.chars[i] = static_cast<char>('0' + n % 10);
    }
    return text;
}

// A bound in milliseconds as whole seconds ("10" for 10000). A bound that
// is not whole seconds does not compile: its notice would round it.
template <std::uint64_t Ms>
constexpr auto SecondsText() {
    static_assert(Ms % 1000 == 0, "a notice names a bound of whole seconds");
    return NumberText<Ms / 1000>();
}

// The pieces, one after another.
template <NoticeText... Pieces>
constexpr auto JoinedText() {
    NoticeText<(Pieces.size() + ... + 0) + 1> text;
    std::size_t at = 0;
    ((std::copy_n(Pieces.chars, Pieces.size(), text.chars + at), at += Pieces.size()), ...);
    return text;
}

// The same, kept for the program's life: `kJoinedText<...>.chars` is a
// constant `const char*`.
template <NoticeText... Pieces>
inline constexpr auto kJoinedText = JoinedText<Pieces...>();

}  // namespace qx::toolkit
