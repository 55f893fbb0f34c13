// The synthesizer's sound: trackmill-render's render of a breakpoint file
// or of an SDIF analysis (converted as trackmill converts it), as the
// samples of its 32-bit float files, in the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "trackmill/failure.h"
#include "trackmill/source.h"

namespace trackmill {

struct RenderSettings {
    int rate = 44100;                // Hz
    double gain = 0;                 // dB
    bool normalize = true;           // a mix beyond full scale scaled to -1 dBFS, else clipped
    double tail = 0;                 // ms of silence after the last breakpoint
    std::optional<unsigned> threads; // unset: all cores
};

struct Rendered {
    std::vector<float> samples;     // what trackmill-render --bits 32f writes
    std::vector<std::string> notes; // trackmill's warnings, and a notice of nothing to render
};

// Renders the source. Returns false with the failure (BadOption for a
// setting out of its range).
bool render(const Source &source, const RenderSettings &settings, Rendered *rendered,
            Failure *failure);

} // namespace trackmill
