// The oscillators of processors with 256-bit vectors (AVX2 and FMA): one
// partial at a time, sixteen of its samples at once in single precision,
// each run of at most WIDE_RUN samples started again from its exact phase
// in double precision, so that every sample stays within -100 dB of the
// exact sine. Built for x86-64-v3 in a translation unit of its own, called
// only where the processor has them.
//
// This header holds plain data only: the vector unit shares no inline
// code with the rest of the renderer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace render {

// The most samples a run goes on from its start.
inline constexpr std::int64_t WIDE_RUN = 512;

// The samples the output must hold beyond a segment's last: a run's last
// step writes sixteen (zeros beyond the segment).
inline constexpr std::int64_t WIDE_SLACK = 16;

// A stretch of a partial: n samples from phase, amplitude a0 + k da and
// angular step w0 + k dw at its sample k.
struct WideSegment {
    std::int64_t n;
    double phase, a0, da, w0, dw;
};

// What one segment leaves for the next of its partial: e^(i w) for the
// angular step w at its end, so that a frequency that goes on needs no
// sine and cosine (w is NaN before the first).
struct WideCarry {
    double w = __builtin_nan("");
    double re = 1, im = 0;
};

// Whether this processor runs the wide oscillators.
bool wide_oscillators_available();

// Adds the samples of the segment to out[0, n) (its last sixteen past n
// get zeros added).
void add_wide_segment(const WideSegment &segment, WideCarry *carry, float *out);

// The most samples a run of a steady frequency goes on from its start: its
// turn is exact, so only the rotation's rounding builds up.
inline constexpr std::int64_t WIDE_STEADY_RUN = 1024;

// One of the segments of a stretch of a steady frequency: n samples of
// amplitude a0 + k da at its sample k.
struct WidePiece {
    std::int64_t n;
    double a0, da;
};

// Adds the samples of count pieces, one after the other from phase, at the
// angular step w throughout, to out (past the last, sixteen samples get
// zeros added). Its runs go on across the pieces, two steps side by side
// where pairs is set.
void add_wide_stretch(double phase, double w, const WidePiece *pieces, std::size_t count,
                      bool pairs, WideCarry *carry, float *out);

} // namespace render
