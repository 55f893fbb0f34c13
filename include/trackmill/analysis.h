// trackmill-analyze's analysis of a recording into partials, in the
// process: of a sound file (any that libsndfile reads) or of samples.
#pragma once

#include <cstddef>
#include <optional>

#include "trackmill/analyses.h"
#include "trackmill/failure.h"
#include "trackmill/source.h"

namespace trackmill {

// trackmill-analyze's options; unset, the analysis chooses them from the
// sound's fundamental (the man page says how).
struct AnalyzeSettings {
    std::optional<double> resolution;  // Hz
    std::optional<double> window;      // Hz, the width of the main lobe
    std::optional<double> hop;         // ms
    std::optional<double> floor;       // dB below the loudest sample (-90)
    std::optional<double> drift;       // Hz
    std::optional<double> minDuration; // ms
    std::optional<double> f0;          // Hz, the fundamental, known
    std::optional<double> from, to;    // s of the sound
    std::optional<int> channel;        // 1 up: that channel alone; unset, their mean
    std::optional<unsigned> threads;   // unset: all cores
};

// A recording: a sound file, or count samples of one channel at rate.
struct Recording {
    Source file;
    const float *samples = nullptr; // when set, these instead, named by file.path
    std::size_t count = 0;
    int rate = 0;
};

// Analyses the recording as trackmill-analyze does into the partials its
// file holds, as read_sdif reads them. Returns false with the failure
// (BadOption for a setting out of its range).
bool analyze(const Recording &recording, const AnalyzeSettings &settings, Analysis *analysis,
             Failure *failure);

} // namespace trackmill
