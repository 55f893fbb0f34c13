// The floor that trackmill-render's speed is measured against: the mix of a
// breakpoint file's partials as single-precision complex rotations, 8
// partials to a 256-bit vector, four vectors in flight; per sample
// z <- z r, r <- r d, a <- a + da, and the mix adds a Im z. Every segment
// (between two breakpoints) starts again from its exact double-precision
// phase. It writes nothing: it prints the mix's sum as a checksum.
//
// The partials must share their breakpoint times, as trackmill writes the
// partials of frames that hold every one (the benchmark's render input).
//
// usage: oscillator_floor FILE.kvb [THREADS]
//
// Built for x86-64-v3 (AVX2 and FMA), which it checks before anything else.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "breakpoint_format.h"
#include "breakpoint_reader.h"
#include "whole_file.h"

namespace {

using Floats = float __attribute__((vector_size(32)));
constexpr int kWidth = 8, kInFlight = 4, kGroup = kWidth * kInFlight;
constexpr int kRate = 44100;

struct Tracks {
    std::vector<breakpoint_file::Partial> partials;
    std::vector<std::int64_t> boundaries; // the shared breakpoints, as samples
};

std::int64_t sample_of(int ms) {
    return (std::int64_t{ms} * kRate + 999) / 1000;
}

// A partial's amplitude and angular step over segment s: at its first
// sample, and their change per sample.
struct Segment {
    double a0, da, w0, dw;
};

Segment segment_of(const breakpoint_file::Partial &p, std::size_t s, std::int64_t n0) {
    const auto line = [&](const std::vector<breakpoint_file::Point> &track, double *value,
                          double *slope) {
        const auto &a = track[s], &b = track[s + 1];
        const double perMs = (static_cast<double>(b.value) - a.value) / (b.time - a.time);
        *value = a.value + perMs * (static_cast<double>(n0) * 1000.0 / kRate - a.time);
        *slope = perMs * 1000.0 / kRate;
    };
    Segment g{};
    line(p.amplitude, &g.a0, &g.da);
    line(p.frequency, &g.w0, &g.dw);
    g.a0 /= FULL_SCALE, g.da /= FULL_SCALE;
    g.w0 *= 2 * std::numbers::pi / kRate, g.dw *= 2 * std::numbers::pi / kRate;
    return g;
}

double phase_of(const Segment &g, std::int64_t n) {
    const auto k = static_cast<double>(n);
    return k * g.w0 + g.dw * k * (k - 1) / 2;
}

// The mix of segments [first, last) into mix, from the phases at first.
void render_segments(const Tracks &t, std::size_t first, std::size_t last,
                     std::vector<double> phases, float *mix) {
    const std::size_t partials = t.partials.size();
    for (std::size_t s = first; s < last; s++) {
        const std::int64_t n0 = t.boundaries[s], n = t.boundaries[s + 1] - n0;
        float *out = mix + n0;
        for (std::size_t g0 = 0; g0 < partials; g0 += kGroup) {
            alignas(32) float a[kGroup] = {}, da[kGroup] = {}, zr[kGroup] = {}, zi[kGroup] = {},
                              rr[kGroup] = {}, ri[kGroup] = {}, dr[kGroup] = {}, di[kGroup] = {};
            for (std::size_t l = 0; l < kGroup && g0 + l < partials; l++) {
                const std::size_t p = g0 + l;
                const Segment g = segment_of(t.partials[p], s, n0);
                a[l] = static_cast<float>(g.a0), da[l] = static_cast<float>(g.da);
                zr[l] = static_cast<float>(std::cos(phases[p]));
                zi[l] = static_cast<float>(std::sin(phases[p]));
                rr[l] = static_cast<float>(std::cos(g.w0)), ri[l] = static_cast<float>(std::sin(g.w0));
                dr[l] = static_cast<float>(std::cos(g.dw)), di[l] = static_cast<float>(std::sin(g.dw));
                phases[p] += phase_of(g, n);
            }
            Floats A[kInFlight], DA[kInFlight], ZR[kInFlight], ZI[kInFlight], RR[kInFlight],
                RI[kInFlight], DR[kInFlight], DI[kInFlight];
            for (int v = 0; v < kInFlight; v++) {
                const auto load = [&](const float *x) {
                    Floats f;
                    __builtin_memcpy(&f, x + v * kWidth, sizeof f);
                    return f;
                };
                A[v] = load(a), DA[v] = load(da), ZR[v] = load(zr), ZI[v] = load(zi);
                RR[v] = load(rr), RI[v] = load(ri), DR[v] = load(dr), DI[v] = load(di);
            }
            for (std::int64_t k = 0; k < n; k++) {
                Floats sum = A[0] * ZI[0];
                for (int v = 1; v < kInFlight; v++)
                    sum += A[v] * ZI[v];
                for (int v = 0; v < kInFlight; v++) {
                    const Floats zr2 = ZR[v] * RR[v] - ZI[v] * RI[v];
                    ZI[v] = ZR[v] * RI[v] + ZI[v] * RR[v];
                    ZR[v] = zr2;
                    const Floats rr2 = RR[v] * DR[v] - RI[v] * DI[v];
                    RI[v] = RR[v] * DI[v] + RI[v] * DR[v];
                    RR[v] = rr2;
                    A[v] += DA[v];
                }
                // The eight lanes into one sample.
                const __m256 s8 = reinterpret_cast<__m256 &>(sum);
                __m128 s4 = _mm_add_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
                s4 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
                s4 = _mm_add_ss(s4, _mm_movehdup_ps(s4));
                out[k] += _mm_cvtss_f32(s4);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: oscillator_floor FILE.kvb [THREADS]\n", stderr);
        return 1;
    }
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        std::fputs("oscillator_floor: this processor has no AVX2 and FMA\n", stderr);
        return 1;
    }
    std::string bytes;
    if (!read_whole_file(argv[1], &bytes))
        return 1;
    breakpoint_file::Contents contents = breakpoint_file::parse(bytes);
    if (!contents.error.empty() || contents.partials.empty()) {
        std::fprintf(stderr, "oscillator_floor: %s\n", breakpoint_file::error_text(contents).c_str());
        return 1;
    }
    Tracks t;
    t.partials = std::move(contents.partials);
    for (const breakpoint_file::Point &point : t.partials[0].amplitude)
        t.boundaries.push_back(sample_of(point.time));
    for (const breakpoint_file::Partial &p : t.partials) {
        bool shared = p.amplitude.size() == t.boundaries.size() && p.frequency.size() == p.amplitude.size();
        for (std::size_t i = 0; shared && i < p.amplitude.size(); i++)
            shared = sample_of(p.amplitude[i].time) == t.boundaries[i] &&
                     p.frequency[i].time == p.amplitude[i].time;
        if (!shared) {
            std::fputs("oscillator_floor: the partials must share their breakpoint times\n", stderr);
            return 1;
        }
    }
    const std::size_t segments = t.boundaries.size() - 1;
    std::vector<float> mix(static_cast<std::size_t>(t.boundaries.back()) + 1, 0.0f);
    const unsigned threads = argc == 3 ? static_cast<unsigned>(std::atoi(argv[2]))
                                       : std::max(1u, std::thread::hardware_concurrency());
    // Each thread renders a run of segments, from the phases at its first:
    // each run's phase first (on all threads), then the sums before each.
    const unsigned runs = std::max(1u, threads);
    const auto run_start = [&](unsigned i) { return segments * i / runs; };
    std::vector<std::vector<double>> added(runs, std::vector<double>(t.partials.size(), 0.0));
    const auto on_all = [&](auto work) {
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < runs; i++)
            pool.emplace_back(work, i);
        for (std::thread &thread : pool)
            thread.join();
    };
    on_all([&](unsigned i) {
        for (std::size_t s = run_start(i); s < run_start(i + 1); s++) {
            for (std::size_t p = 0; p < t.partials.size(); p++)
                added[i][p] += phase_of(segment_of(t.partials[p], s, t.boundaries[s]),
                                        t.boundaries[s + 1] - t.boundaries[s]);
        }
    });
    std::vector<std::vector<double>> starts(runs, std::vector<double>(t.partials.size(), 0.0));
    for (unsigned i = 1; i < runs; i++) {
        for (std::size_t p = 0; p < t.partials.size(); p++)
            starts[i][p] = starts[i - 1][p] + added[i - 1][p];
    }
    on_all([&](unsigned i) {
        render_segments(t, run_start(i), run_start(i + 1), starts[i], mix.data());
    });
    double sum = 0;
    for (float x : mix)
        sum += std::fabs(x);
    std::printf("checksum %.6e over %zu samples of %zu partials\n", sum, mix.size(),
                t.partials.size());
    return 0;
}
