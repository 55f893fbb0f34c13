// The settings of a conversion: the amplitude scale and the partial limit,
// as trackmill's -s and -p give them.
#pragma once

#include <cstdint>
#include <string>

#include "breakpoint_format.h"

namespace trackmill {

struct RunSettings {
    std::int32_t partialLimit = MAX_PARTIALS + 1; // never binds
    float scaleFactor = 1.0f;
    bool scaleGiven = false;
};

// The largest -s factor, as read_options reads it and the writer applies
// it, that keeps an amplitude within the 16-bit range, as the text to give.
std::string largest_safe_scale(double amplitude);

} // namespace trackmill
