// Run summary: the totals over every partial read, printed as six lines.
#pragma once

#include <cstdint>

#include "console.h"
#include "partial_table.h"

namespace trackmill {

struct RunTotals {
    std::int32_t totalPartials = 0;
    std::int32_t maxBreakpoints = 0;
    float maxFreq = 0.0f;
    float minFreq = 100000.0f;
    float maxAmp = 0.0f;
};

// Returns the totals of the tracks present in table, after printing them and
// lastFrameTime on standard output.
RunTotals summarize_partials(const PartialTable &table, float lastFrameTime,
                             const Console &console);

} // namespace trackmill
