// Breakpoint files: the partials of one, each an amplitude track and a
// frequency track of (milliseconds, value) points.
#pragma once

#include <cstdint>
#include <vector>

#include "trackmill/failure.h"
#include "trackmill/source.h"

namespace trackmill {

struct BreakpointPoint {
    std::int16_t time; // milliseconds
    std::int16_t value;
};

struct BreakpointPartial {
    std::vector<BreakpointPoint> amplitude, frequency;
};

// Reads and checks a whole breakpoint file. Returns true with its partials,
// or false with the failure: the offset of the first malformation.
bool read_breakpoints(const Source &source, std::vector<BreakpointPartial> *partials,
                      Failure *failure);

} // namespace trackmill
