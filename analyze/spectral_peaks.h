// The spectral peaks of a sound, frame by frame, by reassignment: each
// frame is transformed with a Blackman-Harris window, its time-weighted
// form and its derivative, and each local maximum of the spectrum gets the
// frequency and the time the energy there is centred on. A peak whose
// energy is centred far from the frame's time is no steady sinusoid at
// that time and is left out; the others get the amplitude of the sinusoid
// that makes them (corrected for the window) and its phase at the frame's
// time.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "rising_search.h"

namespace analyze {

struct Peak {
    double frequency; // Hz
    double amplitude; // linear, the sinusoid's peak value
    double phase;     // radians, at the frame's time (cosine phase)
    double level;     // dB of the amplitude
    int band = 0;     // of the analysis: 0, or 1 for the low band's long window
};

// How the spectra are taken, in samples, from the main lobe's width.
struct SpectrumShape {
    double rate = 44100;
    int length = 0;       // of the window, odd
    int transform = 0;    // of the transform, a power of 2, at least twice the window
    double lowest = 0;    // Hz: peaks below are left out (the window's own lobe about 0 Hz)
    double highest = 0;   // Hz: and peaks above (just below half the rate)
    double floor = 0;     // linear amplitude under which peaks are left out
    double timeLimit = 0; // samples: the largest time correction kept
};

// The window length whose main lobe is mainLobe Hz wide (zero to zero) at
// rate.
int window_length(double mainLobe, double rate);

// The window, its time-weighted form and its derivative, and the plan of
// the transform, made once for a run and shared by its threads.
struct SpectrumTools {
    SpectrumShape shape;
    std::vector<float> window, timeWindow, derivativeWindow; // centred, length samples
    // For a sinusoid that begins at each sample of the window (from its
    // start): where its energy is centred, and the gain that makes up for
    // the part of the window before it.
    std::vector<double> onsetCentre, onsetGain;
    RisingSteps onsetSteps;   // of onsetCentre
    std::vector<double> lobe; // the window's transform over its main lobe, sampled finely
    double lobeStep = 0;      // radians per sample between lobe's samples
    void *plan = nullptr;     // fftwf_plan of a real transform of shape.transform
};

// FFTW's plan, by estimate, of a real transform of size samples from in to
// out (inverse: from out to in, complex to real), or null when FFTW makes
// none. It imports the wisdom made at build time for it (the plan FFTW
// would choose by estimate, without the time it takes to choose it).
// FFTW's planner serves one thread at a time: this and destroy_plan hold
// one lock, so that analyses may run at once in one process, as the
// library's callers run them. Throws std::bad_alloc where the room the
// planner takes is not there, since FFTW's planner ends the process when
// an allocation of its own fails.
void *make_plan(int size, bool inverse, float *in, std::complex<float> *out);
void destroy_plan(void *plan);

// A plan, and memory of FFTW's (aligned for its vector code), each given
// back as it goes.
struct PlanDestroy {
    void operator()(void *plan) const { destroy_plan(plan); }
};
using Plan = std::unique_ptr<void, PlanDestroy>;
struct FftwFree {
    void operator()(void *memory) const;
};
template <typename T> using FftwArray = std::unique_ptr<T[], FftwFree>;
// count values of each, or null when there is no memory for them.
FftwArray<float> real_array(std::size_t count);
FftwArray<std::complex<float>> complex_array(std::size_t count);

// Makes the tools for shape. Returns false when the transform cannot be
// planned.
bool make_spectrum_tools(const SpectrumShape &shape, SpectrumTools *tools);
void free_spectrum_tools(SpectrumTools *tools);

// Room for one thread's transforms, for one shape of transform: between
// the window's ends its input stays 0.
struct SpectrumScratch {
    float *in = nullptr;              // fftwf_malloc'd, transform samples
    std::complex<float> *out[3] = {}; // fftwf_malloc'd, transform / 2 + 1 bins each
    std::vector<float> power;         // of the window's transform, bin by bin
    std::vector<int> maxima;          // its bins that are local maxima
};
bool make_scratch(const SpectrumTools &tools, SpectrumScratch *scratch);
void free_scratch(SpectrumScratch *scratch);

// The peaks of the frame centred on samples[centre] (samples before 0 and
// from count on are silence), by frequency, appended to *peaks.
void frame_peaks(const SpectrumTools &tools, const float *samples, std::ptrdiff_t count,
                 std::ptrdiff_t centre, SpectrumScratch *scratch, std::vector<Peak> *peaks);

} // namespace analyze
