// Writes the bundled example analysis: a bowed-string-like tone of eight
// harmonics that glides up a whole tone with a gentle vibrato, the upper
// harmonics fading out first, as 1TRC frames at a 10 ms hop.
//
// usage: make_tone OUT.sdif
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "sdif_write.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_tone OUT.sdif\n", stderr);
        return 1;
    }
    constexpr int kHarmonics = 8;
    constexpr int kFrames = 150;
    constexpr double kHop = 0.01;
    SDIF_Bytes bytes;
    SDIF_PutGlobalHeader(bytes);
    for (int f = 0; f < kFrames; f++) {
        const double t = f * kHop;
        const double glide = std::pow(2.0, (2.0 / 12.0) * (t / (kFrames * kHop)));
        const double vibrato = 1.0 + 0.006 * std::sin(2.0 * std::numbers::pi * 5.5 * t);
        const double attack = std::fmin(1.0, t / 0.08);
        std::vector<float> rows; // index, frequency, amplitude, phase
        for (int k = 1; k <= kHarmonics; k++) {
            const double fadeStart = 1.45 - 0.12 * k;
            if (t > fadeStart + 0.1)
                continue; // this harmonic has died away
            const double fade = t < fadeStart ? 1.0 : (fadeStart + 0.1 - t) / 0.1;
            const double amp = 0.5 / k * attack * fade * std::exp(-0.8 * t);
            const double freq = 220.0 * k * glide * vibrato;
            rows.insert(rows.end(), {static_cast<float>(k), static_cast<float>(freq),
                                     static_cast<float>(amp), 0.0f});
        }
        SDIF_PutMatrixFrame(bytes, "1TRC", t, 0, static_cast<std::int32_t>(rows.size() / 4), 4,
                            rows.data());
    }
    std::FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
