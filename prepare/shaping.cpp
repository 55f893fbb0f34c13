// Shaping the partials.
#include "shaping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "breakpoint_format.h"
#include "constant_text.h"
#include "parallel.h"

namespace prepare {

namespace {

// Linear between the two points: from 100 Hz at -1 s to 200 Hz at 3 s, time 0 gives 100 + 100 x 1
// / 4 = 125 Hz. Points at one time would divide by zero, so the later one's frequency is taken.
float interpolated_frequency(const Point &a, const Point &b, double time) {
    if (b.time == a.time)
        return b.frequency;
    return static_cast<float>(a.frequency + (double{b.frequency} - a.frequency) *
                                                (time - a.time) / (b.time - a.time));
}

} // namespace

Points cut(const Points &points, double high, const char *beforeReason, const char *afterReason,
           Counts *cutRows) {
    Points kept;
    for (std::size_t i = 0; i < points.size(); i++) {
        const Point &p = points[i];
        if (i > 0) {
            const Point &q = points[i - 1];
            if (q.time < 0 && p.time > 0)
                kept.push_back({0, interpolated_frequency(q, p, 0), 0});
            if (q.time < high && p.time > high && q.time >= 0)
                kept.push_back({high, interpolated_frequency(q, p, high), 0});
            else if (q.time < 0 && p.time > high)
                kept.push_back({high, interpolated_frequency(q, p, high), 0});
        }
        if (p.time < 0)
            cutRows->add(beforeReason);
        else if (p.time > high)
            cutRows->add(afterReason);
        else
            kept.push_back(p);
    }
    // A row on an edge the partial crosses is where it starts or stops.
    if (!kept.empty() && points.front().time < 0 && kept.front().time == 0)
        kept.front().amplitude = 0;
    if (!kept.empty() && points.back().time > high && kept.back().time == high)
        kept.back().amplitude = 0;
    return kept;
}

namespace {

// A lazy segment tree over the instants where partials start or end: add 1
// over a range of them, ask the most over a range.
struct Occupancy {
    // Nodes are numbered from 1, with children at 2n and 2n + 1, for which four times the instants
    // is room enough. pending holds additions that cover a node's whole range and is not passed
    // down; most includes the node's own pending but not that of the nodes above it.
    std::vector<int> most, pending;
    std::size_t size;
    explicit Occupancy(std::size_t n) : most(4 * n + 4), pending(4 * n + 4), size(n) {}
    // Both ranges include their ends. Over instants 0 to 3, adding 0 to 2 raises the node for 0 to
    // 1 and the leaf for 2, and the nodes above are then worked out again from their children.
    void add(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b) {
        if (b < lo || hi < a)
            return;
        if (a <= lo && hi <= b) {
            most[node]++;
            pending[node]++;
            return;
        }
        const std::size_t mid = (lo + hi) / 2;
        add(2 * node, lo, mid, a, b);
        add(2 * node + 1, mid + 1, hi, a, b);
        most[node] = pending[node] + std::max(most[2 * node], most[2 * node + 1]);
    }
    int ask(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b) const {
        if (b < lo || hi < a)
            return 0;
        if (a <= lo && hi <= b)
            return most[node];
        const std::size_t mid = (lo + hi) / 2;
        // The children know nothing of additions held here, so these are added on the way up. The
        // 0 returned for a range outside cannot win wrongly, as counts are never negative.
        return pending[node] +
               std::max(ask(2 * node, lo, mid, a, b), ask(2 * node + 1, mid + 1, hi, a, b));
    }
};

// Needs at least one point, as last_time does. cut_to_window drops the partials without points, so
// it has to run before the passes that call these two.
double first_time(const Partial &p) {
    return p.points.front().time;
}
double last_time(const Partial &p) {
    return p.points.back().time;
}

// Keeps, in place and in their order, the partials for which keep, which
// may change them, says true.
template <typename Keep> void keep_partials(Partials *partials, Keep keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < partials->size(); i++) {
        if (!keep((*partials)[i]))
            continue;
        if (kept != i)
            (*partials)[kept] = std::move((*partials)[i]);
        kept++;
    }
    partials->erase(partials->begin() + static_cast<std::ptrdiff_t>(kept), partials->end());
}

// The least distance between a partial and the silent point that parts it
// from another of its slot.
constexpr double kLeastMs = 1;

// A time moved by ms milliseconds: on the grid, from one whole millisecond
// to another.
double moved(double time, double ms, const Shaping &shaping) {
    // On the grid the sum is made in whole milliseconds, so equal instants give equal doubles:
    // 0.25 s moved by 5 is 255 / 1000. The distance is rounded as well, so a fade of 0.4 ms moves
    // nothing there.
    if (shaping.exact)
        return time + ms / 1000;
    return static_cast<double>(nearest_millisecond(time) + std::llround(ms)) / 1000;
}

// The last time a point may have: the end of the window, on the grid its
// millisecond, within the last that trackmill keeps.
double last_time_allowed(const Shaping &shaping) {
    const double end = window_end(shaping);
    if (shaping.exact)
        return end;
    // Rounding can pass the exact end of the window: 1.2346 s becomes 1.235. The cap keeps that
    // from going beyond LAST_MILLISECOND.
    return static_cast<double>(std::min<std::int64_t>(nearest_millisecond(end), LAST_MILLISECOND)) / 1000;
}

// The span a partial takes in its slot: a millisecond more beyond an end
// that is not silent.
double reach_first(const Partial &p, const Shaping &shaping) {
    // The extra millisecond is the room part_shared_slots needs for its silent point. Placing and
    // the limit both count with it, so a change of distance here must be made there too. A loud
    // start at 0 reaches to -0.001, which serves for comparing only.
    return p.points.front().amplitude != 0 ? moved(first_time(p), -kLeastMs, shaping)
                                           : first_time(p);
}
double reach_last(const Partial &p, const Shaping &shaping) {
    return p.points.back().amplitude != 0 ? moved(last_time(p), kLeastMs, shaping) : last_time(p);
}

struct Reach {
    double first, last;
};

// The span of each partial in its slot, found on a few threads: each
// partial's points stand apart in memory, and a look at thousands of them
// waits on memory more than it works.
std::vector<Reach> reaches(Partials *partials, const Shaping &shaping, Crew *crew) {
    std::vector<Reach> reach(partials->size());
    for_each_partial(
        partials, Pass::AtEnds,
        [&](Partial &partial, unsigned) {
            reach[static_cast<std::size_t>(&partial - partials->data())] = {
                reach_first(partial, shaping), reach_last(partial, shaping)};
        },
        crew);
    return reach;
}

// sum of (a1^2 + a2^2) / 2 x (t2 - t1)
double energy_of(const Points &points) {
    double energy = 0;
    for (std::size_t i = 1; i < points.size(); i++) {
        const double a1 = points[i - 1].amplitude, a2 = points[i].amplitude;
        energy += (a1 * a1 + a2 * a2) / 2 * (points[i].time - points[i - 1].time);
    }
    return energy;
}

// Puts the points on the grid, unless exact; returns the rows merged.
std::int64_t grid_points(Points *points, std::int64_t lastMs) {
    const bool silentStart = points->front().amplitude == 0;
    const bool silentEnd = points->back().amplitude == 0;
    std::size_t kept = 0;
    std::int64_t keptMs = -1, merges = 0;
    for (const Point &point : *points) {
        const std::int64_t ms =
            std::clamp<std::int64_t>(nearest_millisecond(point.time), 0, lastMs);
        const Point onGrid{static_cast<double>(ms) / 1000, std::round(point.frequency),
                           point.amplitude};
        if (kept > 0 && ms == keptMs) {
            (*points)[kept - 1] = onGrid; // the later row of the millisecond
            merges++;
        } else {
            (*points)[kept++] = onGrid;
            keptMs = ms;
        }
    }
    points->resize(kept);
    if (silentStart)
        points->front().amplitude = 0;
    if (silentEnd)
        points->back().amplitude = 0;
    return merges;
}

// Adds the fades, in whole milliseconds on the grid.
void fade_points(Points *points, const Shaping &shaping, double end) {
    const Point first = points->front(), last = points->back();
    const double start = std::max(0.0, moved(first.time, -shaping.fadeMs, shaping));
    if (first.amplitude != 0 && start < first.time)
        points->insert(points->begin(), {start, first.frequency, 0});
    const double stop = std::min(end, moved(last.time, shaping.fadeMs, shaping));
    if (last.amplitude != 0 && stop > last.time)
        points->push_back({stop, last.frequency, 0});
}

} // namespace

namespace {

constexpr auto kAfterLimit = text_concat(text("after trackmill's "),
                                         fixed<TIME_LIMIT_CENTISECONDS, 2>(), text("-second limit"));

} // namespace

// Times are shifted by from before they are compared with this, so it is a length: a window from
// 10 to 12.5 ends at 2.5.
double window_end(const Shaping &shaping) {
    return std::min(shaping.to - shaping.from, TIME_LIMIT);
}

void cut_to_window(Partials *partials, const Shaping &shaping, ShapingReport *report, Crew *crew) {
    const double high = window_end(shaping);
    const bool limitFirst = !(shaping.to - shaping.from < TIME_LIMIT);
    const char *before = shaping.fromGiven ? "before --from" : "before time 0";
    const char *after = limitFirst ? kAfterLimit.chars : "after --to";
    const bool windowGiven = shaping.fromGiven || shaping.toGiven;
    // Shifted, and looked at, on a few threads: most often every partial
    // lies within the window, and nothing more is done.
    std::vector<char> outside(partials->size());
    const auto shift_and_look = [&](Partial &partial, unsigned) {
        if (shaping.from != 0) {
            for (Point &point : partial.points)
                point.time -= shaping.from;
        }
        outside[static_cast<std::size_t>(&partial - partials->data())] =
            partial.points.empty() || first_time(partial) < 0 || last_time(partial) > high;
    };
    for_each_partial(partials, shaping.from != 0 ? Pass::OverPoints : Pass::AtEnds, shift_and_look,
                     crew);
    if (std::find(outside.begin(), outside.end(), 1) == outside.end())
        return;
    std::size_t at = 0;
    keep_partials(partials, [&](Partial &partial) {
        if (!outside[at++])
            return true;
        if (partial.points.empty()) {
            report->droppedPartials.add("whose every row was dropped");
            return false;
        }
        if (limitFirst && last_time(partial) > high)
            report->partialsCutAtLimit++;
        const bool allBefore = last_time(partial) < 0;
        if (first_time(partial) < 0 || last_time(partial) > high) // points are in time order
            partial.points = cut(partial.points, high, before, after, &report->cutRows);
        if (partial.points.empty())
            report->droppedPartials.add(windowGiven ? "outside the time window"
                                        : allBefore ? before
                                                    : after);
        return !partial.points.empty();
    });
}

void select_partials(Partials *partials, const Shaping &shaping, ShapingReport *report) {
    if (shaping.minDurationMs == -INFINITY && shaping.minPeakDb == -INFINITY &&
        shaping.bandLow == -INFINITY && shaping.bandHigh == INFINITY)
        return; // nothing to select on
    keep_partials(partials, [&](const Partial &partial) {
        double peak = 0, sum = 0;
        for (const Point &point : partial.points) {
            peak = std::max(peak, double{point.amplitude});
            sum += point.frequency;
        }
        const double mean = sum / static_cast<double>(partial.points.size());
        const double durationMs = (last_time(partial) - first_time(partial)) * 1000;
        const double peakDb = peak > 0 ? 20 * std::log10(peak) : -INFINITY;
        const char *reason = durationMs < shaping.minDurationMs ? "shorter than --min-duration"
                             : peakDb < shaping.minPeakDb       ? "quieter than --min-peak"
                             : mean < shaping.bandLow || mean > shaping.bandHigh
                                 ? "outside --band"
                                 : nullptr;
        if (reason != nullptr)
            report->droppedPartials.add(reason);
        return reason == nullptr;
    });
}

void measure_grid_and_fade(Partials *partials, const Shaping &shaping, ShapingReport *report,
                           Crew *crew) {
    const std::int64_t lastMs = nearest_millisecond(last_time_allowed(shaping));
    const double end = last_time_allowed(shaping);
    std::array<OwnLine<std::int64_t>, kPassThreads> merged{}; // by worker
    for_each_partial(
        partials, Pass::OverPoints,
        [&](Partial &partial, unsigned worker) {
            partial.energy = energy_of(partial.points);
            if (!shaping.exact)
                merged[worker].value += grid_points(&partial.points, lastMs);
            fade_points(&partial.points, shaping, end);
        },
        crew);
    for (const auto &[n] : merged)
        report->mergedRows += n;
}

namespace {

// The ends of the slots in a tree of their least over ranges of slots: the
// lowest slot free at a time, and a slot's new end, each in as many steps
// as the tree has levels. The leaves stand from leaves on, a node's
// children at 2 node and 2 node + 1; slots not yet used end at infinity.
struct SlotEnds {
    std::size_t leaves = 1, used = 0;
    std::vector<double> least = std::vector<double>(2, INFINITY);

    // The lowest slot whose end is before time, or -1.
    int lowest_free(double time) const {
        if (!(least[1] < time))
            return -1;
        std::size_t node = 1;
        while (node < leaves)
            node = 2 * node + (least[2 * node] < time ? 0 : 1);
        return static_cast<int>(node - leaves);
    }
    void set(int slot, double end) {
        std::size_t node = leaves + static_cast<std::size_t>(slot);
        least[node] = end;
        for (node /= 2; node > 0; node /= 2)
            least[node] = std::min(least[2 * node], least[2 * node + 1]);
    }
    // A new slot, busy until end.
    int add(double end) {
        if (used == leaves)
            grow();
        set(static_cast<int>(used), end);
        return static_cast<int>(used++);
    }
    // Room for twice the slots.
    void grow() {
        std::vector<double> larger(4 * leaves, INFINITY);
        std::copy(least.begin() + static_cast<std::ptrdiff_t>(leaves), least.end(),
                  larger.begin() + static_cast<std::ptrdiff_t>(2 * leaves));
        leaves *= 2;
        least = std::move(larger);
        for (std::size_t node = leaves; node-- > 1;)
            least[node] = std::min(least[2 * node], least[2 * node + 1]);
    }
};

// Gives each partial, taken in the order they start (in their order at
// one time), the lowest slot from 0 that is free where it starts, or a new
// one; returns the energy of each slot. A slot is free after the time its
// last partial reaches, so that the partials take as many slots as the
// most that reach one instant.
std::vector<double> take_lowest_free(Partials *partials, const std::vector<Reach> &reach) {
    const auto earlier = [&](std::size_t a, std::size_t b) {
        return reach[a].first < reach[b].first;
    };
    std::vector<std::size_t> order; // none when they come in the order they start, as often
    if (!std::is_sorted(reach.begin(), reach.end(),
                        [](const Reach &a, const Reach &b) { return a.first < b.first; })) {
        order.resize(partials->size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), earlier);
    }
    SlotEnds ends;
    std::vector<double> energy; // by slot
    for (std::size_t n = 0; n < partials->size(); n++) {
        const std::size_t i = order.empty() ? n : order[n];
        int slot = ends.lowest_free(reach[i].first);
        if (slot < 0) {
            slot = ends.add(reach[i].last);
            energy.push_back(0);
        } else {
            ends.set(slot, reach[i].last);
        }
        Partial &partial = (*partials)[i];
        partial.slot = slot;
        energy[static_cast<std::size_t>(slot)] += partial.energy;
    }
    return energy;
}

// Keeps, from the highest energy down, each partial that does not make more
// than most reach one instant; drops the others, and their reaches.
void drop_over(int most, Partials *partials, std::vector<Reach> *reach, ShapingReport *report) {
    std::vector<double> instants;
    for (const Reach &r : *reach) {
        instants.push_back(r.first);
        instants.push_back(r.last);
    }
    std::sort(instants.begin(), instants.end());
    instants.erase(std::unique(instants.begin(), instants.end()), instants.end());
    const auto at = [&](double time) {
        return static_cast<std::size_t>(std::lower_bound(instants.begin(), instants.end(), time) -
                                        instants.begin());
    };
    std::vector<std::size_t> order(partials->size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return (*partials)[a].energy > (*partials)[b].energy;
    });
    Occupancy occupancy(instants.size());
    std::vector<bool> keep(partials->size());
    const std::size_t top = instants.size() - 1;
    for (std::size_t i : order) {
        const std::size_t a = at((*reach)[i].first), b = at((*reach)[i].last);
        if (occupancy.ask(1, 0, top, a, b) < most) {
            occupancy.add(1, 0, top, a, b);
            keep[i] = true;
        }
    }
    std::size_t i = 0, kept = 0;
    keep_partials(partials, [&](const Partial &) {
        if (keep[i])
            (*reach)[kept++] = (*reach)[i];
        else
            report->droppedPartials.add("over --max-partials at once, the weakest");
        return keep[i++];
    });
    reach->resize(kept);
}

} // namespace

void place_in_slots(Partials *partials, const Shaping &shaping, ShapingReport *report, Crew *crew) {
    std::vector<Reach> reach = reaches(partials, shaping, crew);
    std::vector<double> energy = take_lowest_free(partials, reach); // by slot, from 0
    if (energy.size() > static_cast<std::size_t>(shaping.maxPartials)) {
        drop_over(shaping.maxPartials, partials, &reach, report);
        energy = take_lowest_free(partials, reach);
    }
    report->mostAtOnce = static_cast<int>(energy.size());
    // Numbers from the most energy to the least.
    std::vector<int> byEnergy(energy.size());
    std::iota(byEnergy.begin(), byEnergy.end(), 0);
    std::stable_sort(byEnergy.begin(), byEnergy.end(),
                     [&](int a, int b) { return energy[a] > energy[b]; });
    std::vector<int> number(energy.size());
    for (std::size_t rank = 0; rank < byEnergy.size(); rank++)
        number[static_cast<std::size_t>(byEnergy[rank])] = static_cast<int>(rank) + 1;
    for (Partial &partial : *partials)
        partial.slot = number[static_cast<std::size_t>(partial.slot)];
    report->slots = static_cast<int>(energy.size());
}

void part_shared_slots(Partials *partials, const Shaping &shaping, Crew *crew) {
    std::vector<int> inSlot; // partials by slot
    for (const Partial &partial : *partials) {
        const auto slot = static_cast<std::size_t>(partial.slot);
        if (slot >= inSlot.size())
            inSlot.resize(slot + 1);
        inSlot[slot]++;
    }
    const double end = last_time_allowed(shaping);
    for_each_partial(
        partials, Pass::AtEnds,
        [&](Partial &partial, unsigned) {
            if (inSlot[static_cast<std::size_t>(partial.slot)] < 2)
                return;
            Points &points = partial.points;
            const Point first = points.front(), last = points.back();
            const double before = moved(first.time, -kLeastMs, shaping);
            if (first.amplitude != 0 && before >= 0)
                points.insert(points.begin(), {before, first.frequency, 0});
            const double after = moved(last.time, kLeastMs, shaping);
            if (last.amplitude != 0 && after <= end)
                points.push_back({after, last.frequency, 0});
        },
        crew);
}

} // namespace prepare
