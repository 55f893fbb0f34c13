// Run summary.
#include "summary.h"

namespace trackmill {

RunTotals summarize_partials(const PartialTable &table, float lastFrameTime,
                             const MessageSink &sink) {
    RunTotals totals;
    for (int k = 0; k < TABLE_SLOTS; k++) {
        const PartialRecord &r = table.partials[k];
        if (r.tail == nullptr)
            continue;
        // Each comparison stands as written: a NaN never replaces maxFreq or
        // minFreq, while maxAmp takes any value unless it is the greater.
        if (r.maxFreq >= totals.maxFreq)
            totals.maxFreq = r.maxFreq;
        if (totals.minFreq > r.minFreq)
            totals.minFreq = r.minFreq;
        if (!(totals.maxAmp > r.maxAmp))
            totals.maxAmp = r.maxAmp;
        if (r.count >= totals.maxBreakpoints)
            totals.maxBreakpoints = r.count;
        totals.totalPartials++;
    }
    tell(sink, {MessageCode::TotalPartials, {static_cast<double>(totals.totalPartials)}});
    tell(sink, {MessageCode::MaxBreakpoints, {static_cast<double>(totals.maxBreakpoints)}});
    tell(sink, {MessageCode::MaxFrequency, {static_cast<double>(totals.maxFreq)}});
    tell(sink, {MessageCode::MinFrequency, {static_cast<double>(totals.minFreq)}});
    tell(sink, {MessageCode::MaxAmplitude, {static_cast<double>(totals.maxAmp)}});
    tell(sink, {MessageCode::LastFrameTime, {static_cast<double>(lastFrameTime)}});
    return totals;
}

} // namespace trackmill
