// Run summary: the totals over every partial read, said as six lines.
#pragma once

#include <cstdint>

#include "conversion_messages.h"
#include "partial_table.h"

namespace trackmill {

struct RunTotals {
    std::int32_t totalPartials = 0;
    std::int32_t maxBreakpoints = 0;
    float maxFreq = 0.0f;
    float minFreq = 100000.0f;
    float maxAmp = 0.0f;
};

// Returns the totals of the tracks present in table, after telling them and
// lastFrameTime to sink.
RunTotals summarize_partials(const PartialTable &table, float lastFrameTime,
                             const MessageSink &sink);

} // namespace trackmill
