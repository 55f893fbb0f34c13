// A binary search whose steps hold no branch the processor must guess: a
// conditional move each, so that a search costs its few steps alone. The
// frames' peaks and the window's tables are searched thousands of times a
// frame, in orders no predictor learns.
#pragma once

#include <cstddef>

namespace analyze {

// The first of count items, whose keys rise, with a key not below value;
// count where none is.
template <typename Key>
std::size_t first_not_below(std::size_t count, double value, const Key &key) {
    if (count == 0)
        return 0;
    std::size_t base = 0;
    for (std::size_t n = count; n > 1;) {
        const std::size_t half = n / 2;
        base = key(base + half) < value ? base + half : base;
        n -= half;
    }
    return base + (key(base) < value ? 1 : 0);
}

} // namespace analyze
