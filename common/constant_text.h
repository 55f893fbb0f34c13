// Texts made at compile time, so that a fixed message carries the numbers
// of the constants that define them instead of their digits written again:
//   constexpr auto kLine = text_concat(text("at most "), decimal<MAX_PARTIALS>(), text("\n"));
//   kLine.chars is then "at most 1024\n", in read-only memory.
#pragma once

#include <cstddef>

template <std::size_t N> struct ConstantText {
    char chars[N]; // terminated
};

// A literal as a ConstantText.
template <std::size_t N> constexpr ConstantText<N> text(const char (&literal)[N]) {
    ConstantText<N> t{};
    for (std::size_t i = 0; i < N; i++)
        t.chars[i] = literal[i];
    return t;
}

// The number of characters of V in decimal, its sign included.
constexpr std::size_t decimal_length(long long v) {
    std::size_t n = v < 0 ? 2 : 1;
    for (unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                      : static_cast<unsigned long long>(v);
         u >= 10; u /= 10)
        n++;
    return n;
}

// V in decimal.
template <long long V> constexpr ConstantText<decimal_length(V) + 1> decimal() {
    ConstantText<decimal_length(V) + 1> t{};
    unsigned long long u =
        V < 0 ? 0ULL - static_cast<unsigned long long>(V) : static_cast<unsigned long long>(V);
    std::size_t at = decimal_length(V);
    t.chars[at] = '\0';
    do {
        t.chars[--at] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u > 0);
    if (V < 0)
        t.chars[0] = '-';
    return t;
}

// V / 10^Places with Places decimals: fixed<3276, 2>() is "32.76". V >= 0.
template <long long V, int Places>
constexpr ConstantText<decimal_length(V) +
                       (decimal_length(V) <= Places ? Places + 1 - decimal_length(V) : 0) + 2>
fixed() {
    constexpr std::size_t digits =
        decimal_length(V) + (decimal_length(V) <= Places ? Places + 1 - decimal_length(V) : 0);
    ConstantText<digits + 2> t{};
    unsigned long long u = static_cast<unsigned long long>(V);
    std::size_t at = digits + 1;
    t.chars[at] = '\0';
    for (int place = 0; place < Places; place++) {
        t.chars[--at] = static_cast<char>('0' + u % 10);
        u /= 10;
    }
    t.chars[--at] = '.';
    do {
        t.chars[--at] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (at > 0);
    return t;
}

// The texts one after the other.
template <std::size_t... N>
constexpr ConstantText<(N + ...) - sizeof...(N) + 1> text_concat(const ConstantText<N> &...parts) {
    ConstantText<(N + ...) - sizeof...(N) + 1> t{};
    std::size_t at = 0;
    (
        [&] {
            for (std::size_t i = 0; i + 1 < N; i++)
                t.chars[at++] = parts.chars[i];
        }(),
        ...);
    t.chars[at] = '\0';
    return t;
}
