// Run summary.
#include "summary.h"

RunTotals summarize_partials(const PartialTable &table, float lastFrameTime,
                             const Console &console) {
    RunTotals totals;
    for (int k = 0; k < TABLE_SLOTS; k++) {
        if (table.tails[k] == nullptr)
            continue;
        const PartialRecord &r = *table.partials[k];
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
    std::fprintf(console.out, "total partials read   = %d\n", totals.totalPartials);
    std::fprintf(console.out, "maximum breakpoints   = %d\n", totals.maxBreakpoints);
    std::fprintf(console.out, "max frequency found   = %.4f\n", double{totals.maxFreq});
    std::fprintf(console.out, "min frequency found   = %.4f\n", double{totals.minFreq});
    std::fprintf(console.out, "max partial amp found = %.4f\n", double{totals.maxAmp});
    std::fprintf(console.out, "last frame time       = %.4f\n", double{lastFrameTime});
    return totals;
}
