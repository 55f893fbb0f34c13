// Writes the bundled example analysis: a bowed-string-like tone of eight
// harmonics that glides up a whole tone with a gentle vibrato, the upper
// harmonics fading out first, as 1TRC frames at a 10 ms hop.
//
// usage: make_tone OUT.sdif
#include <cmath>
#include <cstdio>
#include <numbers>

#include "sdif_fixture.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_tone OUT.sdif\n", stderr);
        return 1;
    }
    constexpr int kHarmonics = 8;
    constexpr int kFrames = 150;
    constexpr double kHop = 0.01;
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < kFrames; f++) {
        const double t = f * kHop;
        const double glide = std::pow(2.0, (2.0 / 12.0) * (t / (kFrames * kHop)));
        const double vibrato = 1.0 + 0.006 * std::sin(2.0 * std::numbers::pi * 5.5 * t);
        const double attack = std::fmin(1.0, t / 0.08);
        std::vector<fixture::Row> rows;
        for (int k = 1; k <= kHarmonics; k++) {
            const double fadeStart = 1.45 - 0.12 * k;
            if (t > fadeStart + 0.1)
                continue; // this harmonic has died away
            const double fade = t < fadeStart ? 1.0 : (fadeStart + 0.1 - t) / 0.1;
            const double amp = 0.5 / k * attack * fade * std::exp(-0.8 * t);
            const double freq = 220.0 * k * glide * vibrato;
            rows.push_back(
                {static_cast<float>(k), static_cast<float>(freq), static_cast<float>(amp), 0.0f});
        }
        frames.push_back(fixture::track_frame(t, rows));
    }
    return fixture::write_file(argv[1], fixture::sdif_file(frames)) ? 0 : 1;
}
