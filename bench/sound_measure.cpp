/*
 * Scores how closely an analysis reproduces a sound. The rows of an SDIF file are gathered by
 * partial index, summed as cosines into a signal of the length asked for, and that signal is set
 * against another through the magnitude spectra of both. The steps share no state: the caller
 * hands the partials and signals from one to the next.
 */
#include "sound_measure.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "sdif_read.h"
#include "sdif_walk.h"

namespace measure {

bool read_partials(const char *path, Partials *partials) {
    SDIF_Input input;
    if (SDIF_OpenFile(path, &input) != SDIF_Ok)
        return false;
    SDIF_Walk walk;
    if (SDIF_WalkStart(&walk, &input) != SDIF_Ok)
        return false;
    std::vector<double> values;
    while (SDIF_WalkFrame(&walk)) {
        const bool tracks = std::memcmp(walk.frame.frameType, "1TRC", 4) == 0;
        while (SDIF_WalkMatrix(&walk)) {
            // The first four columns are read below as index, frequency, amplitude and phase, so a
            // narrower matrix is passed over.
            if (!tracks || walk.matrix.columnCount < 4 ||
                std::memcmp(walk.matrix.matrixType, "1TRC", 4) != 0)
                continue;
            if (!SDIF_WalkReadData(&walk, &values))
                return false;
            const auto columns = static_cast<std::size_t>(walk.matrix.columnCount);
            // Stepping by the matrix's own column count skips any columns after the fourth.
            for (std::size_t r = 0; r + columns <= values.size(); r += columns)
                (*partials)[static_cast<long>(values[r])].push_back(
                    {walk.frame.time, values[r + 1], values[r + 2], values[r + 3]});
        }
    }
    SDIF_CloseInput(&input);
    // Rows gathered before the damage stay in *partials even when this gives false.
    return walk.damage.empty();
}

std::vector<double> resynthesis(const Partials &partials, int rate, std::size_t length) {
    std::vector<double> out(length, 0);
    for (const auto &[index, rows] : partials) {
        double phase = rows.front().phase;
        // The first sample at or after the first row: at 44100 Hz a time of 0.0101 s is 445.41
        // samples, so n starts at 446.
        auto n = static_cast<long long>(std::ceil(rows.front().time * rate));
        // A partial with a single row has no span to fill and adds nothing.
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            const Row &a = rows[i], &b = rows[i + 1];
            const double span = b.time - a.time;
            // The row's phase holds at its own time, so it is moved on to sample n, up to one
            // sample later.
            if (i == 0)
                phase += 2 * std::numbers::pi * a.frequency * (n / double(rate) - a.time);
            // n carries over between spans and b.time is excluded, so a sample on a row's time is
            // written once, by the span that starts there.
            for (; n < static_cast<long long>(length) && n / double(rate) < b.time; ++n) {
                const double x = span > 0 ? (n / double(rate) - a.time) / span : 0;
                const double f = a.frequency + x * (b.frequency - a.frequency);
                // Samples before 0 are not written, but their phase still advances.
                if (n >= 0)
                    out[static_cast<std::size_t>(n)] +=
                        (a.amplitude + x * (b.amplitude - a.amplitude)) * std::cos(phase);
                phase += 2 * std::numbers::pi * f / rate;
            }
        }
    }
    return out;
}

namespace {

// The magnitude spectra of a signal, frame by frame, its frames centred on
// every 512th sample from 0.
std::vector<std::vector<double>> magnitudes(const std::vector<double> &x) {
    const int size = 2048, hop = 512;
    std::vector<double> in(size);
    std::vector<std::complex<double>> out(size / 2 + 1);
    // The plan is tied to these two buffers, so each frame is written into the same storage and
    // neither vector may be resized.
    fftw_plan plan = fftw_plan_dft_r2c_1d(
        size, in.data(), reinterpret_cast<fftw_complex *>(out.data()), FFTW_ESTIMATE);
    std::vector<std::vector<double>> frames;
    for (long long centre = 0; centre < static_cast<long long>(x.size()); centre += hop) {
        for (int i = 0; i < size; ++i) {
            // Places outside the signal count as zero: the first frame starts at sample -1024.
            const long long s = centre - size / 2 + i;
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size);
            in[static_cast<std::size_t>(i)] = s >= 0 && s < static_cast<long long>(x.size())
                                                  ? w * x[static_cast<std::size_t>(s)]
                                                  : 0;
        }
        fftw_execute(plan);
        std::vector<double> m(out.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            m[k] = std::abs(out[k]);
        frames.push_back(std::move(m));
    }
    fftw_destroy_plan(plan);
    return frames;
}

} // namespace

// Phase differences do not count, as only magnitudes are compared. y needs at least as many frames
// as x, since b is indexed by a's frames; equal spectra leave noise at 0.
double snr(const std::vector<double> &x, const std::vector<double> &y, bool detail) {
    const auto a = magnitudes(x), b = magnitudes(y);
    double signal = 0, noise = 0;
    std::vector<double> byTime(10, 0), byBand(11, 0);
    for (std::size_t f = 0; f < a.size(); ++f)
        for (std::size_t k = 0; k < a[f].size(); ++k) {
            signal += a[f][k] * a[f][k];
            const double d = a[f][k] - b[f][k];
            noise += d * d;
            byTime[f * 10 / a.size()] += d * d;
            // Integer division gives the kHz band at a rate of 44100: bin 46 (990 Hz) falls in
            // band 0, bin 47 (1012 Hz) in band 1, and everything from 10 kHz up in band 10.
            byBand[std::min<std::size_t>(k * 44100 / 2048 / 1000, 10)] += d * d;
        }
    if (detail) {
        for (const double e : byTime)
            std::fprintf(stderr, "%4.1f ", 100 * e / noise);
        std::fprintf(stderr, " %% of the difference by tenth of the time\n");
        for (const double e : byBand)
            std::fprintf(stderr, "%4.1f ", 100 * e / noise);
        std::fprintf(stderr, " %% by kHz\n");
    }
    return 10 * std::log10(signal / noise);
}

} // namespace measure
