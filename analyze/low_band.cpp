#include "low_band.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace analyze {

namespace {

constexpr double kMainLobe = 16; // Hz: the low band reaches down to half of it
constexpr int kTapsPerStep = 4;   // the filter reaches this many decimated samples each way

// The sum of a[i] b[i]: eight sums side by side, in a fixed order, so
// that the result is the same on every run and the loop runs wide.
float dot(const float *a, const float *b, std::ptrdiff_t n) {
    float sums[8] = {};
    std::ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            sums[k] += a[i + k] * b[i + k];
    for (; i < n; ++i)
        sums[0] += a[i] * b[i];
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) +
           ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

} // namespace

LowBandShape low_band_shape(double rate, double top, int hop) {
    LowBandShape shape;
    if (top < 2 * kMainLobe)
        return shape;
    // The decimated rate: at least four times the band's top.
    int decimation = 1;
    while (rate / (2 * decimation) >= 4 * top)
        decimation *= 2;
    if (decimation < 2)
        return shape;
    shape.decimation = decimation;
    shape.mainLobe = kMainLobe;
    shape.top = top;
    shape.length = window_length(shape.mainLobe, rate / decimation);
    shape.transform = 1;
    while (shape.transform < 2 * shape.length)
        shape.transform *= 2;
    // Eight frames to a window, as in the main band.
    shape.every = std::max(1, static_cast<int>(std::lround(
                                  static_cast<double>(shape.length) * decimation / 8 / hop)));
    return shape;
}

bool make_low_band(const LowBandShape &shape, double rate, double floor, LowBand *band) {
    band->shape = shape;
    const int d = shape.decimation;
    band->reach = kTapsPerStep * d;
    // A windowed sinc cut off at 0.4 of the decimated rate, of gain 1.
    const double cutoff = 0.4 / d; // of the full rate
    band->filter.assign(static_cast<std::size_t>(2 * band->reach + 1), 0);
    double sum = 0;
    for (int t = -band->reach; t <= band->reach; ++t) {
        const double x = 2 * std::numbers::pi * cutoff * t;
        const double sinc = t == 0 ? 1 : std::sin(x) / x;
        const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * t / (band->reach + 1)) +
                         0.08 * std::cos(2 * std::numbers::pi * t / (band->reach + 1));
        band->filter[static_cast<std::size_t>(t + band->reach)] = static_cast<float>(sinc * w);
        sum += sinc * w;
    }
    for (float &tap : band->filter)
        tap = static_cast<float>(tap / sum);
    SpectrumShape spectrum;
    spectrum.rate = rate / d;
    spectrum.length = shape.length;
    spectrum.transform = shape.transform;
    spectrum.lowest = shape.mainLobe / 2;
    spectrum.highest = shape.top;
    spectrum.floor = floor;
    spectrum.timeLimit = shape.length / 8.0;
    return make_spectrum_tools(spectrum, &band->tools);
}

void free_low_band(LowBand *band) {
    free_spectrum_tools(&band->tools);
}

std::ptrdiff_t low_band_span(const LowBand &band) {
    return static_cast<std::ptrdiff_t>(band.shape.length / 2) * band.shape.decimation + band.reach;
}

void low_band_peaks(const LowBand &band, const float *samples, std::ptrdiff_t count,
                    std::ptrdiff_t centre, std::vector<float> *decimated,
                    SpectrumScratch *scratch, std::vector<Peak> *peaks) {
    const int length = band.shape.length;
    const int half = length / 2;
    const int d = band.shape.decimation;
    // The decimated samples, sample half at the centre; float samples for
    // the transform as the main band takes them.
    std::vector<float> &low = *decimated;
    low.resize(static_cast<std::size_t>(length));
    for (int j = 0; j < length; ++j) {
        const std::ptrdiff_t at = centre + static_cast<std::ptrdiff_t>(j - half) * d;
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(at - band.reach, 0);
        const std::ptrdiff_t to = std::min<std::ptrdiff_t>(at + band.reach + 1, count);
        low[static_cast<std::size_t>(j)] =
            dot(band.filter.data() + (from - at + band.reach), samples + from, to - from);
    }
    const std::size_t before = peaks->size();
    frame_peaks(band.tools, low.data(), length, half, scratch, peaks);
    for (std::size_t i = before; i < peaks->size(); ++i)
        (*peaks)[i].band = 1;
}

} // namespace analyze
