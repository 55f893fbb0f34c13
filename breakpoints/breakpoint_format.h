// The breakpoint file that the KORVA of the Orvane system reads, and its
// limits. Every value is a signed 16-bit little-endian integer:
//   the number of partials that follow,
//   per partial: AMPLITUDE_TRACK, (time ms, amplitude) pairs, END_OF_TRACK,
//                FREQUENCY_TRACK, (time ms, frequency Hz) pairs, END_OF_TRACK.
// An END_OF_TRACK in a time position ends the track; in a value position it
// is an ordinary value (an amplitude of 1.0).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

inline constexpr std::int16_t AMPLITUDE_TRACK = -1;
inline constexpr std::int16_t FREQUENCY_TRACK = -2;
inline constexpr std::int16_t END_OF_TRACK = INT16_MAX;

// The largest value a breakpoint holds: a time in ms, an amplitude, a
// frequency in Hz.
inline constexpr int BREAKPOINT_MAX = INT16_MAX;

// The most partials the synthesizer plays: track indices 1 to MAX_PARTIALS.
inline constexpr int MAX_PARTIALS = 1024;

// Amplitude 1.0 is written as this value (times any scale factor).
inline constexpr double FULL_SCALE = BREAKPOINT_MAX;

// The KORVA time limit in hundredths of a second, and as trackmill applies
// it: the single-precision number nearest to 32.76 seconds (bit pattern
// 0x42030A3D), compared with frame times at double precision, so that every
// time in milliseconds stays below END_OF_TRACK.
inline constexpr int TIME_LIMIT_CENTISECONDS = 3276;
inline constexpr double TIME_LIMIT = static_cast<double>(TIME_LIMIT_CENTISECONDS / 100.0f);

// A frame's time in whole milliseconds as its breakpoints hold it: its
// time in single precision, times 1000 at double precision, truncated
// (saturated to the 16-bit range by breakpoint_value when written).
constexpr std::int64_t stored_milliseconds(double seconds) {
    return static_cast<std::int64_t>(double{static_cast<float>(seconds)} * 1000.0);
}

// The last millisecond a frame within the time limit gives.
inline constexpr std::int64_t LAST_MILLISECOND = stored_milliseconds(TIME_LIMIT);

// The frame time whose breakpoints hold ms (0 to LAST_MILLISECOND): the
// single-precision number nearest ms / 1000, moved up while its product
// truncates below ms.
inline double frame_time_of(std::int64_t ms) {
    float time = static_cast<float>(static_cast<double>(ms) / 1000.0);
    while (stored_milliseconds(time) < ms)
        time = std::nextafter(time, INFINITY);
    return time;
}

// The value written for a product (time x 1000, amplitude x factor, or
// frequency): truncated toward zero and saturated to the 16-bit range; NaN
// gives 0. Counts in *clipped every value that had to be saturated.
inline std::int16_t breakpoint_value(double product, std::int32_t *clipped) {
    // Inside (-32769, 32768) truncation lands in the 16-bit range.
    if (product > -32769.0 && product < 32768.0)
        return static_cast<std::int16_t>(static_cast<std::int32_t>(product));
    if (std::isnan(product))
        return 0;
    ++*clipped;
    return product > 0 ? INT16_MAX : INT16_MIN;
}

// Stores a value little-endian at out.
inline void store_breakpoint_value(unsigned char *out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bits, 2); // one store instead of two
    } else {
        out[0] = static_cast<unsigned char>(bits & 0xFF);
        out[1] = static_cast<unsigned char>(bits >> 8);
    }
}

// Loads the little-endian value at in.
inline std::int16_t load_breakpoint_value(const unsigned char *in) {
    return static_cast<std::int16_t>(in[0] | (in[1] << 8));
}
