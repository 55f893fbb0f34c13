// Decoding of big-endian items from bytes, for the reader's own files:
// shifts over bytes, whatever the host's byte order, and no pointer casts.
#pragma once

#include <bit>
#include <cstdint>

inline std::uint32_t bytes_to_u32_be(const unsigned char *b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

inline std::uint64_t bytes_to_u64_be(const unsigned char *b) {
    return (std::uint64_t{bytes_to_u32_be(b)} << 32) | bytes_to_u32_be(b + 4);
}

// Two's complement, as C++20 defines the conversion.
inline std::int32_t bytes_to_i32_be(const unsigned char *b) {
    return static_cast<std::int32_t>(bytes_to_u32_be(b));
}

// IEEE 754 single and double precision (the platform check makes sure
// float and double are that).
inline float bytes_to_f32_be(const unsigned char *b) {
    return std::bit_cast<float>(bytes_to_u32_be(b));
}

inline double bytes_to_f64_be(const unsigned char *b) {
    return std::bit_cast<double>(bytes_to_u64_be(b));
}
