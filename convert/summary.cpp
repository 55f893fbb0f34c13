// Run summary.
#include "summary.h"

#include "messages.h"

namespace trackmill {


RunTotals summarize_partials(const PartialTable &table, float lastFrameTime,
                             const Console &console) {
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
    say(console, MSG_TOTAL_PARTIALS, totals.totalPartials);
    say(console, MSG_MAX_BREAKPOINTS, totals.maxBreakpoints);
    say(console, MSG_MAX_FREQUENCY, double{totals.maxFreq});
    say(console, MSG_MIN_FREQUENCY, double{totals.minFreq});
    say(console, MSG_MAX_AMPLITUDE, double{totals.maxAmp});
    say(console, MSG_LAST_FRAME_TIME, double{lastFrameTime});
    return totals;
}

} // namespace trackmill
