// The low band: what lies below the main window's reach (under half its
// main lobe, where the lobe about 0 Hz covers it), analysed with a window
// long enough to resolve a few hertz, on the sound decimated to a rate a few
// times the band's top so that the long window stays cheap. Its frames come
// every few frames of the main analysis, centred on theirs.
#pragma once

#include <cstddef>
#include <vector>

#include "spectral_peaks.h"

namespace analyze {

struct LowBandShape {
    int decimation = 0; // 0: no low band
    int length = 0;     // of its window, in decimated samples
    int transform = 0;
    double mainLobe = 0; // Hz
    double top = 0;      // Hz: the main band's lowest frequency
    int every = 0;       // main frames between its frames
};

// The shape for a sound at rate whose main band starts at top Hz, frames
// hop samples apart: none when top is too low to leave room below it.
LowBandShape low_band_shape(double rate, double top, int hop);

struct LowBand {
    LowBandShape shape;
    std::vector<float> filter; // the decimation's low-pass, 2 reach + 1 taps
    int reach = 0;
    SpectrumTools tools;
};

// Makes the filter and the transforms (from one thread). Returns false
// when a transform cannot be planned.
bool make_low_band(const LowBandShape &shape, double rate, double floor, LowBand *band);
void free_low_band(LowBand *band);

// The samples each side of a frame's centre that the low band reads.
std::ptrdiff_t low_band_span(const LowBand &band);

// The low band's peaks of the frame centred on samples[centre] (silence
// outside [0, count)), appended to *peaks with band 1; decimated is the
// thread's room for the frame's decimated samples.
void low_band_peaks(const LowBand &band, const float *samples, std::ptrdiff_t count,
                    std::ptrdiff_t centre, std::vector<float> *decimated,
                    SpectrumScratch *scratch, std::vector<Peak> *peaks);

} // namespace analyze
