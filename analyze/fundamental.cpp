#include "fundamental.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "spectral_peaks.h"

namespace analyze {

namespace {

constexpr double kLowest = 27;       // Hz: the lowest fundamental looked for
constexpr double kHighest = 2500;    // Hz: the highest
constexpr double kKeyMaximum = 0.9;  // of the highest, for the first maximum taken
constexpr double kPeriodic = 0.6;    // the least normalised correlation of a periodic frame
constexpr double kStrongPeak = 1e-3; // power below the frame's strongest: -30 dB
constexpr double kProminent = 100;   // times the mean power of the bins around: 20 dB
constexpr int kNear = 8, kFar = 24;  // bins from a peak that are around it

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value a quarter of the way up.
double quartile(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 4];
}

double energy(const std::vector<float> &frame) {
    double sum = 0;
    for (const float s : frame)
        sum += static_cast<double>(s) * s;
    return sum;
}

struct FrameReading {
    double fundamental = 0;
    double lowestPeak = 0;
    double closest = 0; // Hz between the two closest prominent peaks; 0 for fewer than two
};

// The frame's period and lowest strong peak, from the transform of the
// frame through a Hann window, twice its length.
FrameReading read_frame(const std::vector<float> &frame, const std::vector<float> &hann,
                        double rate, float *in, std::complex<float> *spectrum, fftwf_plan forward,
                        fftwf_plan backward, int size) {
    const auto n = static_cast<int>(frame.size());
    std::fill(in, in + size, 0.0f);
    for (int i = 0; i < n; ++i)
        in[i] = frame[static_cast<std::size_t>(i)] * hann[static_cast<std::size_t>(i)];
    const std::vector<double> windowed(in, in + frame.size());
    fftwf_execute(forward);
    FrameReading reading;
    const int bins = size / 2 + 1;
    std::vector<double> power(static_cast<std::size_t>(bins));
    double strongest = 0;
    for (int k = 0; k < bins; ++k) {
        power[static_cast<std::size_t>(k)] = std::norm(spectrum[k]);
        if (k * rate / size >= kLowest)
            strongest = std::max(strongest, power[static_cast<std::size_t>(k)]);
    }
    // The strong peaks: the lowest, and the least distance between two
    // that stand well above the bins around them (a partial, not a ripple
    // of noise), which tells how close partials lie where they are no
    // harmonics of one fundamental (a bell).
    double previous = -1;
    for (int k = 1; k + 1 < bins && strongest > 0; ++k) {
        const double p = power[static_cast<std::size_t>(k)];
        if (k * rate / size < kLowest || p < strongest * kStrongPeak ||
            p <= power[static_cast<std::size_t>(k - 1)] ||
            p < power[static_cast<std::size_t>(k + 1)])
            continue;
        const double frequency = k * rate / size;
        if (reading.lowestPeak == 0)
            reading.lowestPeak = frequency;
        double around = 0;
        int counted = 0;
        for (int d = kNear; d <= kFar; ++d)
            for (const int n : {k - d, k + d})
                if (n >= 0 && n < bins) {
                    around += power[static_cast<std::size_t>(n)];
                    ++counted;
                }
        if (counted == 0 || p < kProminent * around / counted)
            continue;
        if (previous > 0 && (reading.closest == 0 || frequency - previous < reading.closest))
            reading.closest = frequency - previous;
        previous = frequency;
    }
    // The correlation of the frame with itself, from its power spectrum.
    for (int k = 0; k < bins; ++k)
        spectrum[k] = static_cast<float>(power[static_cast<std::size_t>(k)]);
    fftwf_execute(backward);
    const float *correlation = in; // scaled by size
    // The normalised square difference function, lag by lag.
    const int shortest = static_cast<int>(rate / kHighest);
    const int longest = std::min(n / 2, static_cast<int>(rate / kLowest));
    if (longest <= shortest + 2 || correlation[0] <= 0)
        return reading;
    std::vector<double> nsdf(static_cast<std::size_t>(longest + 2), 0);
    double m = 2 * correlation[0] / size; // sum of squares of both overlaps, at lag 0
    for (int lag = 0; lag <= longest + 1; ++lag) {
        if (lag > 0) {
            const double a = windowed[static_cast<std::size_t>(lag - 1)];
            const double b = windowed[static_cast<std::size_t>(n - lag)];
            m -= a * a + b * b;
        }
        nsdf[static_cast<std::size_t>(lag)] = m > 0 ? 2 * correlation[lag] / size / m : 0;
    }
    // The key maxima: the highest of each run of positive values after
    // the first zero crossing.
    std::vector<int> keys;
    int lag = 1;
    while (lag <= longest && nsdf[static_cast<std::size_t>(lag)] > 0)
        ++lag;
    int best = -1;
    for (; lag <= longest; ++lag) {
        const double v = nsdf[static_cast<std::size_t>(lag)];
        if (v > 0 && (best < 0 || v > nsdf[static_cast<std::size_t>(best)]))
            best = lag;
        if (v <= 0 && best >= 0) {
            keys.push_back(best);
            best = -1;
        }
    }
    if (best >= 0)
        keys.push_back(best);
    double highest = 0;
    for (const int key : keys)
        highest = std::max(highest, nsdf[static_cast<std::size_t>(key)]);
    if (highest < kPeriodic)
        return reading;
    for (const int key : keys) {
        if (key < shortest || nsdf[static_cast<std::size_t>(key)] < kKeyMaximum * highest)
            continue;
        // The maximum between lags, by a parabola through three.
        const double a = nsdf[static_cast<std::size_t>(key - 1)];
        const double b = nsdf[static_cast<std::size_t>(key)];
        const double c = nsdf[static_cast<std::size_t>(key + 1)];
        const double bend = a - 2 * b + c;
        const double offset = bend < 0 ? 0.5 * (a - c) / bend : 0;
        reading.fundamental = rate / (key + offset);
        break;
    }
    return reading;
}

} // namespace

int survey_frame_length(double rate) {
    return static_cast<int>(std::lround(rate * 0.1));
}

FundamentalEstimate estimate_fundamental(const std::vector<std::vector<float>> &frames,
                                         double rate) {
    FundamentalEstimate estimate;
    if (frames.empty())
        return estimate;
    // The frames within 20 dB of the loudest.
    double loudest = 0;
    for (const auto &frame : frames)
        loudest = std::max(loudest, energy(frame));
    if (loudest <= 0)
        return estimate;
    int size = 1;
    while (size < 2 * static_cast<int>(frames.front().size()))
        size *= 2;
    const auto in = real_array(static_cast<std::size_t>(size));
    const auto spectrum = complex_array(static_cast<std::size_t>(size / 2 + 1));
    if (in == nullptr || spectrum == nullptr)
        return estimate;
    // The Hann window of the frames, the same for each.
    std::vector<float> hann(frames.front().size());
    for (std::size_t i = 0; i < hann.size(); ++i)
        hann[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                 static_cast<double>(hann.size())));
    const Plan forward(make_plan(size, false, in.get(), spectrum.get()));
    const Plan backward(make_plan(size, true, in.get(), spectrum.get()));
    if (forward == nullptr || backward == nullptr)
        return estimate;
    std::vector<double> fundamentals, lowestPeaks, closest;
    for (const auto &frame : frames) {
        if (energy(frame) < loudest / 100)
            continue;
        const FrameReading r = read_frame(frame, hann, rate, in.get(), spectrum.get(),
                                          static_cast<fftwf_plan>(forward.get()),
                                          static_cast<fftwf_plan>(backward.get()), size);
        ++estimate.framesUsed;
        if (r.fundamental > 0)
            fundamentals.push_back(r.fundamental);
        if (r.lowestPeak > 0)
            lowestPeaks.push_back(r.lowestPeak);
        if (r.closest > 0)
            closest.push_back(r.closest);
    }
    // Most frames periodic: a pitched sound.
    if (fundamentals.size() * 2 >= static_cast<std::size_t>(estimate.framesUsed))
        estimate.fundamental = median(fundamentals);
    // Their lower quartile: a fundamental that moves (a glide, a run of
    // notes) is bounded by its lower notes, and a low rumble in a frame or
    // two does not count.
    estimate.lowestPeak = quartile(lowestPeaks);
    estimate.closestPeaks = quartile(closest);
    return estimate;
}

} // namespace analyze
