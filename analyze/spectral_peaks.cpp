#include "spectral_peaks.h"

#include <fftw3.h>

#include "fftw_wisdom.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <new>
#include <numbers>

namespace analyze {

namespace {

// The four-term Blackman-Harris window: sidelobes 92 dB down, a main lobe
// eight bins wide.
constexpr double kTerms[4] = {0.35875, 0.48829, 0.14128, 0.01168};
constexpr double kLobeBins = 8;

// The Dirichlet kernel of n points centred on 0: the sum of cos(w m).
double dirichlet(double w, int n) {
    const double s = std::sin(w / 2);
    if (std::fabs(s) < 1e-12)
        return n;
    return std::sin(n * w / 2) / s;
}

// The transform of the window at w radians per sample from a sinusoid's
// frequency: real, as the window is even.
double window_transform(double w, int length) {
    const double step = 2 * std::numbers::pi / (length - 1);
    double sum = kTerms[0] * dirichlet(w, length);
    for (int k = 1; k < 4; ++k)
        sum += kTerms[k] / 2 * (dirichlet(w + k * step, length) + dirichlet(w - k * step, length));
    return sum;
}

} // namespace

int window_length(double mainLobe, double rate) {
    int length = static_cast<int>(std::lround(kLobeBins * rate / mainLobe));
    length = std::max(length, 15);
    return length | 1;
}

namespace {

std::mutex &planner_lock() {
    static std::mutex lock;
    return lock;
}

} // namespace

void *make_plan(int size, bool inverse, float *in, std::complex<float> *out) {
    const std::lock_guard<std::mutex> planning(planner_lock());
    // A direct call of the allocation function, which no compiler leaves out.
    const std::size_t bytes =
        std::max<std::size_t>(std::size_t{4} << 20, 128 * static_cast<std::size_t>(size));
    ::operator delete(::operator new(bytes));
    // Each size's wisdom once: FFTW keeps what it has taken in.
    static bool imported[std::size(STORED_WISDOM)] = {};
    for (std::size_t i = 0; i < std::size(STORED_WISDOM); ++i)
        if (STORED_WISDOM[i].size == size && STORED_WISDOM[i].inverse == inverse && !imported[i])
            imported[i] = fftwf_import_wisdom_from_string(STORED_WISDOM[i].text) != 0;
    // FFTW_ESTIMATE: the plan depends on the size alone, never on timings,
    // so that the bytes written never depend on the run.
    auto *complex = reinterpret_cast<fftwf_complex *>(out);
    return inverse ? fftwf_plan_dft_c2r_1d(size, complex, in, FFTW_ESTIMATE)
                   : fftwf_plan_dft_r2c_1d(size, in, complex, FFTW_ESTIMATE);
}

void destroy_plan(void *plan) {
    if (plan == nullptr)
        return;
    const std::lock_guard<std::mutex> planning(planner_lock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
}

void FftwFree::operator()(void *memory) const {
    fftwf_free(memory);
}

FftwArray<float> real_array(std::size_t count) {
    return FftwArray<float>(fftwf_alloc_real(count));
}

FftwArray<std::complex<float>> complex_array(std::size_t count) {
    return FftwArray<std::complex<float>>(
        reinterpret_cast<std::complex<float> *>(fftwf_alloc_complex(count)));
}

bool make_spectrum_tools(const SpectrumShape &shape, SpectrumTools *tools) {
    tools->shape = shape;
    const int n = shape.length;
    const int half = n / 2;
    const double step = 2 * std::numbers::pi / (n - 1);
    tools->window.assign(static_cast<std::size_t>(n), 0);
    tools->timeWindow.assign(static_cast<std::size_t>(n), 0);
    tools->derivativeWindow.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const double m = i - half; // samples from the centre
        const double theta = step * m;
        double w = 0, dw = 0;
        for (int k = 0; k < 4; ++k) {
            w += kTerms[k] * std::cos(k * theta);
            dw -= kTerms[k] * k * step * std::sin(k * theta);
        }
        tools->window[static_cast<std::size_t>(i)] = static_cast<float>(w);
        tools->timeWindow[static_cast<std::size_t>(i)] = static_cast<float>(m * w);
        tools->derivativeWindow[static_cast<std::size_t>(i)] = static_cast<float>(dw);
    }
    // What a sinusoid that begins within the window leaves of it.
    tools->onsetCentre.assign(static_cast<std::size_t>(n), 0);
    tools->onsetGain.assign(static_cast<std::size_t>(n), 1);
    {
        double weight = 0, moment = 0, total = 0;
        for (int i = 0; i < n; ++i)
            total += tools->window[static_cast<std::size_t>(i)];
        for (int i = n - 1; i >= 0; --i) {
            weight += tools->window[static_cast<std::size_t>(i)];
            moment += (i - half) * static_cast<double>(tools->window[static_cast<std::size_t>(i)]);
            tools->onsetCentre[static_cast<std::size_t>(i)] = weight > 0 ? moment / weight : half;
            tools->onsetGain[static_cast<std::size_t>(i)] = weight > 0 ? total / weight : 0;
        }
    }
    make_steps(
        tools->onsetCentre.size(), tools->onsetCentre.size(),
        [&](std::size_t i) { return tools->onsetCentre[i]; }, &tools->onsetSteps);
    // The lobe to half its width (the farthest a peak is reassigned), where
    // amplitudes are corrected.
    const std::size_t samples = 512;
    tools->lobeStep = kLobeBins / 4 * 2 * std::numbers::pi / n / (samples - 1);
    tools->lobe.resize(samples);
    for (std::size_t i = 0; i < samples; ++i)
        tools->lobe[i] = window_transform(static_cast<double>(i) * tools->lobeStep, n);
    const auto in = real_array(static_cast<std::size_t>(shape.transform));
    const auto out = complex_array(static_cast<std::size_t>(shape.transform / 2 + 1));
    if (in == nullptr || out == nullptr)
        return false;
    tools->plan = make_plan(shape.transform, false, in.get(), out.get());
    return tools->plan != nullptr;
}

void free_spectrum_tools(SpectrumTools *tools) {
    destroy_plan(tools->plan);
    tools->plan = nullptr;
}

bool make_scratch(const SpectrumTools &tools, SpectrumScratch *scratch) {
    const auto bins = static_cast<std::size_t>(tools.shape.transform / 2 + 1);
    scratch->in = fftwf_alloc_real(static_cast<std::size_t>(tools.shape.transform));
    bool made = scratch->in != nullptr;
    if (made)
        std::fill(scratch->in, scratch->in + tools.shape.transform, 0.0f);
    for (auto &out : scratch->out) {
        out = reinterpret_cast<std::complex<float> *>(fftwf_alloc_complex(bins));
        made = made && out != nullptr;
    }
    return made;
}

void free_scratch(SpectrumScratch *scratch) {
    fftwf_free(scratch->in);
    scratch->in = nullptr;
    for (auto &out : scratch->out) {
        fftwf_free(out);
        out = nullptr;
    }
}

namespace {

// The window's transform at w radians per sample from a sinusoid, within
// half its main lobe, from the table.
double lobe_at(const SpectrumTools &tools, double w) {
    const double x = std::fabs(w) / tools.lobeStep;
    const auto i = std::min(static_cast<std::size_t>(x), tools.lobe.size() - 2);
    const double f = x - static_cast<double>(i);
    return tools.lobe[i] + f * (tools.lobe[i + 1] - tools.lobe[i]);
}

// The transform of the frame through one of the windows, centred on
// sample 0 of the transform (so that phases are those at the centre).
void transform(const SpectrumTools &tools, const std::vector<float> &window, const float *samples,
               std::ptrdiff_t count, std::ptrdiff_t centre, SpectrumScratch *scratch, int which) {
    const int size = tools.shape.transform;
    const int half = tools.shape.length / 2;
    float *in = scratch->in;
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(centre - half, 0);
    const std::ptrdiff_t to = std::min<std::ptrdiff_t>(centre + half + 1, count);
    // Between the window's two ends, which wrap around, the transform's
    // samples stay 0 from the start (the transform keeps its input); a
    // window the sound's ends cut short leaves 0 where they cut it.
    if (from != centre - half || to != centre + half + 1) {
        std::fill(in, in + half + 1, 0.0f);
        std::fill(in + size - half, in + size, 0.0f);
    }
    // The samples before the centre at the transform's end, the others from
    // its start.
    const float *w = window.data();
    for (std::ptrdiff_t s = from; s < std::min(centre, to); ++s)
        in[s - centre + size] = w[s - centre + half] * samples[s];
    for (std::ptrdiff_t s = std::max(centre, from); s < to; ++s)
        in[s - centre] = w[s - centre + half] * samples[s];
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(tools.plan), in,
                          reinterpret_cast<fftwf_complex *>(scratch->out[which]));
}

} // namespace

void frame_peaks(const SpectrumTools &tools, const float *samples, std::ptrdiff_t count,
                 std::ptrdiff_t centre, SpectrumScratch *scratch, std::vector<Peak> *peaks) {
    const SpectrumShape &shape = tools.shape;
    const int half = shape.length / 2;
    if (centre + half < 0 || centre - half >= count)
        return;
    transform(tools, tools.window, samples, count, centre, scratch, 0);
    const std::complex<float> *x = scratch->out[0];
    const int size = shape.transform;
    const double binHz = shape.rate / size;
    const int first = std::max(1, static_cast<int>(std::ceil(shape.lowest / binHz)));
    const int last = std::min(size / 2 - 1, static_cast<int>(std::floor(shape.highest / binHz)));
    const double gain = tools.lobe[0] / 2; // |X| of amplitude 1
    // Scalloping between bins of a transform twice the window's length
    // loses less than half the amplitude.
    const double least = shape.floor * gain * 0.5;
    const double leastPower = least * least;
    // The power of each bin once, then the maxima among them.
    std::vector<float> &power = scratch->power;
    power.resize(static_cast<std::size_t>(size / 2 + 1));
    for (int k = first - 1; k <= last + 1; ++k)
        power[static_cast<std::size_t>(k)] = std::norm(x[k]);
    // Each bin is written and kept where it is a maximum: no branch to
    // guess for the third of the bins that are.
    std::vector<int> &maxima = scratch->maxima;
    maxima.resize(static_cast<std::size_t>(std::max(last - first + 1, 0)));
    std::size_t found = 0;
    const auto leastFloat = static_cast<float>(leastPower);
    for (int k = first; k <= last; ++k) {
        const float p = power[static_cast<std::size_t>(k)];
        maxima[found] = k;
        found += static_cast<std::size_t>(p >= leastFloat) &
                 static_cast<std::size_t>(p > power[static_cast<std::size_t>(k - 1)]) &
                 static_cast<std::size_t>(p >= power[static_cast<std::size_t>(k + 1)]);
    }
    maxima.resize(found);
    if (maxima.empty())
        return;
    transform(tools, tools.timeWindow, samples, count, centre, scratch, 1);
    transform(tools, tools.derivativeWindow, samples, count, centre, scratch, 2);
    const std::complex<float> *xt = scratch->out[1];
    const std::complex<float> *xd = scratch->out[2];
    const double lobe = kLobeBins / 2 * 2 * std::numbers::pi / shape.length;
    for (const int k : maxima) {
        const double power = std::norm(x[k]);
        const double omega = 2 * std::numbers::pi * k / size;
        const double shift = -(xd[k] * std::conj(x[k])).imag() / power;
        const double timeShift = (xt[k] * std::conj(x[k])).real() / power;
        if (std::fabs(timeShift) > shape.timeLimit || std::fabs(shift) > lobe / 2)
            continue;
        const double reassigned = omega + shift;
        const double frequency = reassigned * shape.rate / (2 * std::numbers::pi);
        if (frequency < shape.lowest || frequency > shape.highest)
            continue;
        double amplitude = std::sqrt(power) / (lobe_at(tools, shift) / 2);
        if (timeShift > 0) {
            // Energy centred after the frame's time: a sinusoid that begins
            // within the window, where that centre says, and fills only the
            // rest of it. Where it begins before the frame's time, its
            // amplitude makes up for the part of the window it leaves
            // empty.
            const std::vector<double> &centres = tools.onsetCentre;
            const std::size_t at = first_not_below(tools.onsetSteps, centres.size(), timeShift,
                                                   [&](std::size_t i) { return centres[i]; });
            if (at < static_cast<std::size_t>(half))
                amplitude *= tools.onsetGain[at];
        }
        if (amplitude < shape.floor)
            continue;
        peaks->push_back({frequency, amplitude, std::arg(x[k]), 20 * std::log10(amplitude)});
    }
}

} // namespace analyze
