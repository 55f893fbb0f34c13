// An estimate of a sound's fundamental, from which the analysis takes its
// resolution and window when none is given: a few long frames spread over
// the sound, the loudest of them, each one's period by the normalised
// square difference of the frame with itself (the first high maximum),
// and the median of those. The lower quartile of those frames' lowest
// strong spectral peaks bounds it, so
// that a sound whose period is misread as a fraction of its own never gets
// a resolution coarser than its lowest partial.
#pragma once

#include <vector>

namespace analyze {

struct FundamentalEstimate {
    double fundamental = 0; // Hz, 0 when no frame is periodic
    double lowestPeak = 0;  // Hz, the lower quartile of the frames' lowest strong peaks; 0 when none
    // Hz, the lower quartile of the frames' least distances between strong
    // prominent peaks; 0 when none
    double closestPeaks = 0;
    int framesUsed = 0;
};

// The length of the frames, in samples, for a rate: about 0.1 s.
int survey_frame_length(double rate);

FundamentalEstimate estimate_fundamental(const std::vector<std::vector<float>> &frames,
                                         double rate);

} // namespace analyze
