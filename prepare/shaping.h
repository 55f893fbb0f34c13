// What trackmill-prepare does to the partials it read, in this order: cut
// to the time window, select, add fades, drop the weakest over the limit of
// slots, place in slots.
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
    double fadeMs = 5;
    int maxPartials = MAX_PARTIALS;
    double minDurationMs = -INFINITY;
    double minPeakDb = -INFINITY;
    double bandLow = -INFINITY, bandHigh = INFINITY;
};

struct ShapingReport {
    Counts cutRows;          // rows outside the window, by edge
    std::int64_t partialsCutAtLimit = 0;
    Counts droppedPartials;  // by reason
    int slots = 0;
    int mostAtOnce = 0;      // partials sounding at once, fades included
};

// The end of the window after the shift: the --to edge or trackmill's time
// limit, whichever comes first.
double window_end(const Shaping &shaping);

// Cuts the partials to the window and shifts them; a partial that crosses
// an edge gets a point there, its frequency interpolated, amplitude 0.
void cut_to_window(std::vector<Partial> *partials, const Shaping &shaping, ShapingReport *report);

// Drops the partials outside --min-duration, --min-peak and --band.
void select_partials(std::vector<Partial> *partials, const Shaping &shaping,
                     ShapingReport *report);

// Computes each partial's energy, then adds the fades.
void add_fades(std::vector<Partial> *partials, const Shaping &shaping);

// Keeps, from the highest energy down, each partial that does not make more
// than --max-partials sound at one instant; drops the others.
void drop_over_limit(std::vector<Partial> *partials, const Shaping &shaping,
                     ShapingReport *report);

// Gives each partial a slot: partials that do not overlap (the later one
// starts strictly after the earlier one ends) share one; slots are numbered
// from the most energy to the least.
void place_in_slots(std::vector<Partial> *partials, ShapingReport *report);

} // namespace prepare
