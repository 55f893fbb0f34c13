// What trackmill-prepare does to the partials it read, in this order: cut
// to the time window, select, measure their energy, put them on the grid
// of whole milliseconds and hertz (unless exact), add fades, place in
// slots (the weakest over the limit of slots dropped first), and part the
// partials that share a slot with silence. The passes over many partials go on a
// few threads, those of crew when one is given.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis.h"
#include "breakpoint_format.h"

namespace prepare {

struct Shaping {
    double from = 0;          // seconds: the window, then shifted so that it starts at 0
    double to = INFINITY;
    bool fromGiven = false, toGiven = false;
    bool exact = false; // times and frequencies as read, off the grid
    double fadeMs = 5;
    int maxPartials = MAX_PARTIALS;
    double minDurationMs = -INFINITY;
    double minPeakDb = -INFINITY;
    double bandLow = -INFINITY, bandHigh = INFINITY;
};

struct ShapingReport {
    Counts cutRows;          // rows outside the window, by edge
    std::int64_t mergedRows = 0; // rows of a partial that shared a millisecond with a later one
    std::int64_t partialsCutAtLimit = 0;
    Counts droppedPartials;  // by reason
    int slots = 0;
    int mostAtOnce = 0;      // partials sounding at once, fades included
};

// The end of the window after the shift: the --to edge or trackmill's time
// limit, whichever comes first.
double window_end(const Shaping &shaping);

// Keeps what lies between 0 and high of a partial's points (already
// shifted), with a point of amplitude 0 at each edge it crosses. Counts
// what it removes in *cutRows by the reasons given.
Points cut(const Points &points, double high, const char *beforeReason, const char *afterReason,
           Counts *cutRows);

// Cuts the partials to the window and shifts them; a partial that crosses
// an edge gets a point there, its frequency interpolated, amplitude 0 (a
// row on the edge itself is silenced).
void cut_to_window(Partials *partials, const Shaping &shaping, ShapingReport *report,
                   Crew *crew = nullptr);

// Drops the partials outside --min-duration, --min-peak and --band.
void select_partials(Partials *partials, const Shaping &shaping, ShapingReport *report);

// In one pass over each partial's points: computes its energy, sum of
// (a1^2 + a2^2) / 2 x (t2 - t1) over its points as read; puts its points on
// the grid trackmill stores, unless exact: the nearest whole millisecond
// (within the window and the time limit) and hertz, of the rows in one
// millisecond the later kept, a partial that starts (ends) silent still
// doing so; then adds its fades, in whole milliseconds on the grid.
void measure_grid_and_fade(Partials *partials, const Shaping &shaping, ShapingReport *report,
                           Crew *crew = nullptr);

// Gives each partial a slot: partials that do not overlap share one; slots
// are numbered from the most energy to the least. Where more than
// --max-partials would sound at one instant, first keeps, from the highest
// energy down, each partial that does not make more do so, and drops the
// others. A partial reaches a millisecond beyond an end that is not
// silent, where it gets a silent point when it shares its slot: the later
// of two partials of a slot starts at a later millisecond than the earlier
// one reaches.
void place_in_slots(Partials *partials, const Shaping &shaping, ShapingReport *report,
                    Crew *crew = nullptr);

// Gives each partial of a shared slot a silent point a millisecond before
// (after) an end that is not silent, so that the synthesizer passes from
// one to the next through silence.
void part_shared_slots(Partials *partials, const Shaping &shaping, Crew *crew = nullptr);

} // namespace prepare
