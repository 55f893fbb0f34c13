// The wide oscillators (built for x86-64-v3).
//
// Sixteen consecutive samples of a partial are sixteen lanes of two
// vectors: lane j holds z_j = e^(i phase(n + j)) and steps by sixteen
// samples at a time, z_j <- z_j r_j, with r_j = e^(i (phase(n + j + 16) -
// phase(n + j))). For a frequency that changes linearly, r_j turns by
// D = e^(i 256 dw) each step; it is made from its first value times D^t,
// D^t kept in double precision, so that no rounding builds up in it. Each
// run of at most WIDE_RUN samples starts again from the exact phase, its
// lanes set up in double precision. Where the frequency holds over several
// segments (most of a breakpoint file), their runs of at most
// WIDE_STEADY_RUN samples go on across the segments' breakpoints, only the
// lanes' amplitudes made again where a step meets a breakpoint, and two
// steps go side by side, each turned by e^(i 32 w), so that two rotations
// are in flight rather than one.
//
// Nothing here may be shared with code built for other processors: no
// inline function or template of a header is used, only plain arithmetic
// and the C library's sin and cos.
#include "wide_oscillators.h"

#include <math.h>

namespace render {

namespace {

using Floats = float __attribute__((vector_size(32)));

constexpr int kLanes = 16;

struct Complex {
    double re, im;
};

Complex times(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// e^(i x): by its series below 0.1 (exact to double precision; its
// divisions by constants as multiplications), else by sin and cos.
Complex turn(double x) {
    if (x > -0.1 && x < 0.1) {
        const double x2 = x * x;
        return {
            1 - x2 * 0.5 * (1 - x2 * (1.0 / 12) * (1 - x2 * (1.0 / 30) * (1 - x2 * (1.0 / 56)))),
            x * (1 - x2 * (1.0 / 6) *
                         (1 - x2 * (1.0 / 20) * (1 - x2 * (1.0 / 42) * (1 - x2 * (1.0 / 72)))))};
    }
    return {cos(x), sin(x)};
}

// e^(i x) of a phase of any size the renderer meets, to about 1e-16: x
// less the nearest multiple of pi / 2, in three parts each taken off by
// a fused multiply-add, then the series of sine and cosine on
// [-pi / 4, pi / 4] and the quarter turns. Beyond 2^50 radians, sin and cos.
Complex turn_phase(double x) {
    if (!(x > -0x1p50 && x < 0x1p50))
        return {cos(x), sin(x)};
    const double q = __builtin_rint(x * 0.63661977236758134308);
    double r = __builtin_fma(-q, 1.5707963267948966, x);
    r = __builtin_fma(-q, 6.123233995736766e-17, r);
    r = __builtin_fma(-q, -1.4973849048591698e-33, r);
    const double r2 = r * r;
    const double sine =
        r * (1 - r2 * (1.0 / 6) *
                     (1 - r2 * (1.0 / 20) *
                              (1 - r2 * (1.0 / 42) *
                                       (1 - r2 * (1.0 / 72) *
                                                (1 - r2 * (1.0 / 110) *
                                                         (1 - r2 * (1.0 / 156) *
                                                                  (1 - r2 * (1.0 / 210))))))));
    const double cosine =
        1 - r2 * 0.5 *
                (1 - r2 * (1.0 / 12) *
                         (1 - r2 * (1.0 / 30) *
                                  (1 - r2 * (1.0 / 56) *
                                           (1 - r2 * (1.0 / 90) *
                                                    (1 - r2 * (1.0 / 132) *
                                                             (1 - r2 * (1.0 / 182) *
                                                                      (1 - r2 * (1.0 / 240))))))));
    switch (static_cast<long long>(q) & 3) {
    case 0: return {cosine, sine};
    case 1: return {-sine, cosine};
    case 2: return {-cosine, -sine};
    default: return {sine, -cosine};
    }
}

Floats splat(float x) {
    return Floats{x, x, x, x, x, x, x, x};
}

Floats load(const float *from) {
    Floats v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

void store(float *to, Floats v) {
    __builtin_memcpy(to, &v, sizeof v);
}

// The lanes of a run: their oscillators, first turns and amplitudes.
struct Run {
    Floats zr[2], zi[2]; // e^(i phase) of each lane's sample
    Floats rr[2], ri[2]; // its turn by sixteen samples, at the run's start
    Floats a[2];         // its amplitude
};

using Doubles = double __attribute__((vector_size(32)));
using Quarter = float __attribute__((vector_size(16)));

// e^(i x) of four angles below 0.1, by their series.
void small_turns(Doubles x, Doubles *re, Doubles *im) {
    const Doubles x2 = x * x;
    *re = 1 - x2 * 0.5 * (1 - x2 * (1.0 / 12) * (1 - x2 * (1.0 / 30) * (1 - x2 * (1.0 / 56))));
    *im = x * (1 - x2 * (1.0 / 6) *
                       (1 - x2 * (1.0 / 20) * (1 - x2 * (1.0 / 42) * (1 - x2 * (1.0 / 72)))));
}

// Eight lanes from two fours in double precision.
Floats eight(Doubles low, Doubles high) {
    return __builtin_shufflevector(__builtin_convertvector(low, Quarter),
                                   __builtin_convertvector(high, Quarter), 0, 1, 2, 3, 4, 5, 6, 7);
}

// Sets up the lanes of a run from its exact phase, e^(i w) of its angular
// step and its amplitude at its first sample: lane j's oscillator at e^(i
// (phase + j w + j (j - 1) / 2 dw)), its turn e^(i (16 w + (16 j + 120)
// dw)), four lanes at a time in double precision (the powers of e^(i w),
// the bends of dw by their series).
void start_run(double phase, Complex s1, double dw, double a, double da, Run *run) {
    const Complex z = turn_phase(phase);
    const Complex s2 = times(s1, s1), s3 = times(s2, s1), s4 = times(s2, s2);
    const Complex s8 = times(s4, s4), s16 = times(s8, s8);
    Doubles pr = {1, s1.re, s2.re, s3.re}, pi = {0, s1.im, s2.im, s3.im}; // e^(i j w)
    const Doubles lane = {0, 1, 2, 3};
    const bool smallBends = dw > -0.1 / 360 && dw < 0.1 / 360;
    Doubles zr[4], zi[4], rr[4], ri[4], amp[4];
    for (int v = 0; v < kLanes / 4; v++) {
        const Doubles j = lane + 4 * v;
        Doubles qr = {1, 1, 1, 1}, qi{}, er = {1, 1, 1, 1}, ei{};
        if (dw == 0) {
            // A steady frequency: no bends, as most segments of a breakpoint file.
        } else if (smallBends) {
            small_turns(j * (j - 1) * 0.5 * dw, &qr, &qi);
            small_turns((16 * j + 120) * dw, &er, &ei);
        } else {
            for (int l = 0; l < 4; l++) {
                const Complex q = turn(j[l] * (j[l] - 1) / 2 * dw),
                              e = turn((16 * j[l] + 120) * dw);
                qr[l] = q.re, qi[l] = q.im, er[l] = e.re, ei[l] = e.im;
            }
        }
        // z e^(i j w) e^(i j (j - 1) / 2 dw), and e^(i 16 w) e^(i (16 j + 120) dw).
        const Doubles tr = pr * qr - pi * qi, ti = pr * qi + pi * qr;
        zr[v] = z.re * tr - z.im * ti, zi[v] = z.re * ti + z.im * tr;
        rr[v] = s16.re * er - s16.im * ei, ri[v] = s16.re * ei + s16.im * er;
        amp[v] = a + j * da;
        const Doubles next = pr * s4.re - pi * s4.im;
        pi = pr * s4.im + pi * s4.re;
        pr = next;
    }
    for (int v = 0; v < 2; v++) {
        run->zr[v] = eight(zr[2 * v], zr[2 * v + 1]), run->zi[v] = eight(zi[2 * v], zi[2 * v + 1]);
        run->rr[v] = eight(rr[2 * v], rr[2 * v + 1]), run->ri[v] = eight(ri[2 * v], ri[2 * v + 1]);
        run->a[v] = eight(amp[2 * v], amp[2 * v + 1]);
    }
}

// The lanes at or beyond count, silenced.
void silence_from(int count, Floats *a0, Floats *a1) {
    for (int l = 0; l < 8; l++) {
        if (l >= count)
            (*a0)[l] = 0;
        if (8 + l >= count)
            (*a1)[l] = 0;
    }
}

// A step's sixteen lanes: their oscillators, and their turns by sixteen
// samples.
struct Lanes {
    Floats zr0, zi0, zr1, zi1;
    Floats rr0, ri0, rr1, ri1;
};

// Turns the lanes on by their turns.
inline void turn_lanes(Lanes *l) {
    Floats t = l->zr0 * l->rr0 - l->zi0 * l->ri0;
    l->zi0 = l->zr0 * l->ri0 + l->zi0 * l->rr0;
    l->zr0 = t;
    t = l->zr1 * l->rr1 - l->zi1 * l->ri1;
    l->zi1 = l->zr1 * l->ri1 + l->zi1 * l->rr1;
    l->zr1 = t;
}

// Adds the lanes' samples at amplitudes a0 and a1 to at, and turns them on
// by sixteen samples.
inline void add_step(Lanes *l, Floats a0, Floats a1, float *at) {
    store(at, load(at) + a0 * l->zi0);
    store(at + 8, load(at + 8) + a1 * l->zi1);
    turn_lanes(l);
}

// Adds the n samples of a run to out: its full steps, then the lanes of
// its last that remain.
void add_run(const Run &run, std::int64_t n, double da, double dw, float *out) {
    const Floats step = splat(static_cast<float>(kLanes * da));
    Lanes lanes{run.zr[0], run.zi[0], run.zr[1], run.zi[1],
                run.rr[0], run.ri[0], run.rr[1], run.ri[1]};
    Floats a0 = run.a[0], a1 = run.a[1];
    const Complex d = dw == 0 ? Complex{1, 0} : turn(256 * dw);
    Complex dt = {1, 0};
    const auto one_step = [&](float *at) {
        add_step(&lanes, a0, a1, at);
        a0 += step;
        a1 += step;
    };
    const auto bend = [&] {
        dt = times(dt, d);
        const Floats cr = splat(static_cast<float>(dt.re)), ci = splat(static_cast<float>(dt.im));
        lanes.rr0 = run.rr[0] * cr - run.ri[0] * ci, lanes.ri0 = run.rr[0] * ci + run.ri[0] * cr;
        lanes.rr1 = run.rr[1] * cr - run.ri[1] * ci, lanes.ri1 = run.rr[1] * ci + run.ri[1] * cr;
    };
    const std::int64_t full = n / kLanes;
    if (dw == 0) {
        for (std::int64_t t = 0; t < full; t++)
            one_step(out + kLanes * t);
    } else {
        for (std::int64_t t = 0; t < full; t++) {
            one_step(out + kLanes * t);
            bend();
        }
    }
    if (n % kLanes != 0) {
        silence_from(static_cast<int>(n % kLanes), &a0, &a1);
        one_step(out + kLanes * full);
    }
}

// The amplitude law of a stretch's pieces, met in the order of their
// samples.
struct Pieces {
    const WidePiece *pieces;
    std::size_t count, at = 0; // the piece of the last sample asked
    std::int64_t start = 0;    // of that piece in the stretch

    // The amplitude at sample k of the stretch (0 past its end), with the
    // piece that holds it.
    double amplitude(std::int64_t k, std::size_t *piece) {
        while (at < count && k >= start + pieces[at].n)
            start += pieces[at++].n;
        *piece = at;
        return at < count ? pieces[at].a0 + static_cast<double>(k - start) * pieces[at].da : 0.0;
    }
};

// Adds the n samples of a run from sample k of a stretch to out: the
// steps within one piece with their amplitudes stepped on, from the law at
// the first of them, two steps side by side where they can, each turned by
// twice (e^(i 32 w)), so that their rotations go on at once; a step that
// meets a piece's start (or the run's end) with each lane's amplitude by
// the law of its own piece.
void add_steady_run(const Run &run, Complex twice, bool pairs, std::int64_t k, std::int64_t n,
                    Pieces *law, float *out) {
    Lanes lanes{run.zr[0], run.zi[0], run.zr[1], run.zi[1],
                run.rr[0], run.ri[0], run.rr[1], run.ri[1]};
    Floats a0, a1;
    const auto one_step = [&](float *at) { add_step(&lanes, a0, a1, at); };
    // The lanes' amplitudes at the step from sample base, each by the law
    // of its own piece (0 past the run's end), four lanes at a time in
    // double precision where the step meets at most two pieces.
    const auto lanes_of = [&](std::int64_t base, std::int64_t left, std::size_t piece) {
        const WidePiece &p = law->pieces[piece];
        const std::int64_t inThis = law->start + p.n - base; // lanes in this piece
        const bool two = inThis >= kLanes ||
                         (piece + 1 < law->count && law->pieces[piece + 1].n >= kLanes - inThis);
        if (!two) {
            std::size_t at;
            for (int l = 0; l < 8; l++) // in the order of the samples
                a0[l] = l < left ? static_cast<float>(law->amplitude(base + l, &at)) : 0.0f;
            for (int l = 0; l < 8; l++)
                a1[l] = 8 + l < left ? static_cast<float>(law->amplitude(base + 8 + l, &at)) : 0.0f;
            return;
        }
        const double from = p.a0 + static_cast<double>(base - law->start) * p.da;
        const WidePiece &q = inThis < kLanes ? law->pieces[piece + 1] : p;
        const Doubles lane = {0, 1, 2, 3};
        Doubles four[4];
        for (int v = 0; v < 4; v++) {
            const Doubles j = lane + 4 * v;
            const Doubles here = from + j * p.da,
                          next = q.a0 + (j - static_cast<double>(inThis)) * q.da;
            four[v] = j < static_cast<double>(inThis) ? here : next;
            four[v] = j < static_cast<double>(left) ? four[v] : Doubles{};
        }
        a0 = eight(four[0], four[1]);
        a1 = eight(four[2], four[3]);
    };
    for (std::int64_t t = 0; t * kLanes < n;) {
        const std::int64_t base = k + kLanes * t, left = n - kLanes * t;
        std::size_t piece;
        law->amplitude(base, &piece);
        const std::int64_t pieceLeft = law->start + law->pieces[piece].n - base;
        const std::int64_t full = (pieceLeft < left ? pieceLeft : left) / kLanes;
        lanes_of(base, left, piece);
        if (full == 0) { // the step meets another piece or the run's end
            one_step(out + kLanes * t++);
            continue;
        }
        const Floats step = splat(static_cast<float>(kLanes * law->pieces[piece].da));
        const std::int64_t end = t + full;
        if (full >= 2 && pairs) {
            const Floats tr = splat(static_cast<float>(twice.re)),
                         ti = splat(static_cast<float>(twice.im)), steps = step + step;
            Lanes even = lanes, odd = lanes;
            turn_lanes(&odd);
            even.rr0 = even.rr1 = odd.rr0 = odd.rr1 = tr;
            even.ri0 = even.ri1 = odd.ri0 = odd.ri1 = ti;
            for (; t + 1 < end; t += 2) {
                add_step(&even, a0, a1, out + kLanes * t);
                add_step(&odd, a0 + step, a1 + step, out + kLanes * (t + 1));
                a0 += steps, a1 += steps;
            }
            lanes.zr0 = even.zr0, lanes.zi0 = even.zi0, lanes.zr1 = even.zr1, lanes.zi1 = even.zi1;
        }
        for (; t < end; t++) {
            one_step(out + kLanes * t);
            a0 += step;
            a1 += step;
        }
    }
}

} // namespace

void add_wide_stretch(double phase, double w, const WidePiece *pieces, std::size_t count,
                      bool pairs, WideCarry *carry, float *out) {
    std::int64_t total = 0;
    for (std::size_t p = 0; p < count; p++)
        total += pieces[p].n;
    const double off = w - carry->w;
    const Complex step = off > -1e-12 && off < 1e-12 ? Complex{carry->re, carry->im} : turn(w);
    Complex twice = step; // e^(i 32 w)
    for (int k = 0; k < 5; k++)
        twice = times(twice, twice);
    Pieces law{pieces, count};
    for (std::int64_t from = 0; from < total; from += WIDE_STEADY_RUN) {
        const std::int64_t n = total - from < WIDE_STEADY_RUN ? total - from : WIDE_STEADY_RUN;
        Run run;
        start_run(phase + static_cast<double>(from) * w, step, 0, 0, 0, &run);
        add_steady_run(run, twice, pairs, from, n, &law, out + from);
    }
    *carry = {w, step.re, step.im};
}

void add_wide_segment(const WideSegment &s, WideCarry *carry, float *out) {
    for (std::int64_t from = 0; from < s.n; from += WIDE_RUN) {
        const double k = static_cast<double>(from);
        const std::int64_t n = s.n - from < WIDE_RUN ? s.n - from : WIDE_RUN;
        const double w = s.w0 + k * s.dw;
        // The step the last run ended on, where the frequency goes on.
        const double off = w - carry->w;
        const Complex step = off > -1e-12 && off < 1e-12 ? Complex{carry->re, carry->im} : turn(w);
        Run run;
        start_run(s.phase + k * s.w0 + s.dw * k * (k - 1) / 2, step, s.dw, s.a0 + k * s.da, s.da,
                  &run);
        add_run(run, n, s.da, s.dw, out + from);
        const Complex next = s.dw == 0 ? step : times(step, turn(static_cast<double>(n) * s.dw));
        *carry = {w + static_cast<double>(n) * s.dw, next.re, next.im};
    }
}

} // namespace render
