// Shaping the partials.
#include "shaping.h"

#include <algorithm>
#include <numeric>
#include <queue>
#include <set>

#include "breakpoint_format.h"
#include "constant_text.h"

namespace prepare {

namespace {

float interpolated_frequency(const Point &a, const Point &b, double time) {
    if (b.time == a.time)
        return b.frequency;
    return static_cast<float>(a.frequency + (double{b.frequency} - a.frequency) *
                                                (time - a.time) / (b.time - a.time));
}

// Keeps what lies between low and high of a partial's points (already
// shifted), with a point at each edge it crosses. Counts what it removes.
std::vector<Point> cut(const std::vector<Point> &points, double high, const char *beforeReason,
                       const char *afterReason, Counts *cutRows) {
    std::vector<Point> kept;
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
    return kept;
}

// A lazy segment tree over the instants where partials start or end: add 1
// over a range of them, ask the most over a range.
struct Occupancy {
    std::vector<int> most, pending;
    std::size_t size;
    explicit Occupancy(std::size_t n) : most(4 * n + 4), pending(4 * n + 4), size(n) {}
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
        return pending[node] +
               std::max(ask(2 * node, lo, mid, a, b), ask(2 * node + 1, mid + 1, hi, a, b));
    }
};

double first_time(const Partial &p) {
    return p.points.front().time;
}
double last_time(const Partial &p) {
    return p.points.back().time;
}

} // namespace

namespace {

constexpr auto kAfterLimit = text_concat(text("after trackmill's "),
                                         fixed<TIME_LIMIT_CENTISECONDS, 2>(), text("-second limit"));

} // namespace

double window_end(const Shaping &shaping) {
    return std::min(shaping.to - shaping.from, TIME_LIMIT);
}

void cut_to_window(std::vector<Partial> *partials, const Shaping &shaping, ShapingReport *report) {
    const double high = window_end(shaping);
    const bool limitFirst = !(shaping.to - shaping.from < TIME_LIMIT);
    const char *before = shaping.fromGiven ? "before --from" : "before time 0";
    const char *after = limitFirst ? kAfterLimit.chars : "after --to";
    std::vector<Partial> kept;
    for (Partial &partial : *partials) {
        for (Point &point : partial.points)
            point.time -= shaping.from;
        if (limitFirst && !partial.points.empty() && last_time(partial) > high)
            report->partialsCutAtLimit++;
        partial.points = cut(partial.points, high, before, after, &report->cutRows);
        if (partial.points.empty())
            report->droppedPartials.add("outside the time window");
        else
            kept.push_back(std::move(partial));
    }
    *partials = std::move(kept);
}

void select_partials(std::vector<Partial> *partials, const Shaping &shaping,
                     ShapingReport *report) {
    std::vector<Partial> kept;
    for (Partial &partial : *partials) {
        double peak = 0, sum = 0;
        for (const Point &point : partial.points) {
            peak = std::max(peak, double{point.amplitude});
            sum += point.frequency;
        }
        const double mean = sum / static_cast<double>(partial.points.size());
        const double durationMs = (last_time(partial) - first_time(partial)) * 1000;
        const double peakDb = peak > 0 ? 20 * std::log10(peak) : -INFINITY;
        if (durationMs < shaping.minDurationMs)
            report->droppedPartials.add("shorter than --min-duration");
        else if (peakDb < shaping.minPeakDb)
            report->droppedPartials.add("quieter than --min-peak");
        else if (mean < shaping.bandLow || mean > shaping.bandHigh)
            report->droppedPartials.add("outside --band");
        else
            kept.push_back(std::move(partial));
    }
    *partials = std::move(kept);
}

void add_fades(std::vector<Partial> *partials, const Shaping &shaping) {
    const double fade = shaping.fadeMs / 1000, end = window_end(shaping);
    for (Partial &partial : *partials) {
        std::vector<Point> &points = partial.points;
        partial.energy = 0;
        for (std::size_t i = 1; i < points.size(); i++) {
            const double a1 = points[i - 1].amplitude, a2 = points[i].amplitude;
            // Added edge points have amplitude 0; fades come after this.
            partial.energy += (a1 * a1 + a2 * a2) / 2 * (points[i].time - points[i - 1].time);
        }
        const Point first = points.front(), last = points.back();
        const double start = std::max(0.0, first.time - fade);
        if (first.amplitude != 0 && start < first.time)
            points.insert(points.begin(), {start, first.frequency, 0});
        const double stop = std::min(end, last.time + fade);
        if (last.amplitude != 0 && stop > last.time)
            points.push_back({stop, last.frequency, 0});
    }
}

void drop_over_limit(std::vector<Partial> *partials, const Shaping &shaping,
                     ShapingReport *report) {
    std::vector<double> instants;
    for (const Partial &partial : *partials) {
        instants.push_back(first_time(partial));
        instants.push_back(last_time(partial));
    }
    std::sort(instants.begin(), instants.end());
    instants.erase(std::unique(instants.begin(), instants.end()), instants.end());
    if (instants.empty())
        return;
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
        const std::size_t a = at(first_time((*partials)[i])), b = at(last_time((*partials)[i]));
        if (occupancy.ask(1, 0, top, a, b) < shaping.maxPartials) {
            occupancy.add(1, 0, top, a, b);
            keep[i] = true;
        }
    }
    report->mostAtOnce = occupancy.ask(1, 0, top, 0, top);
    std::vector<Partial> kept;
    for (std::size_t i = 0; i < partials->size(); i++) {
        if (keep[i])
            kept.push_back(std::move((*partials)[i]));
        else
            report->droppedPartials.add("over --max-partials at once, the weakest");
    }
    *partials = std::move(kept);
}

void place_in_slots(std::vector<Partial> *partials, ShapingReport *report) {
    std::vector<std::size_t> order(partials->size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return first_time((*partials)[a]) < first_time((*partials)[b]);
    });
    // Busy slots by the time their partial ends; free slots, lowest first.
    using Busy = std::pair<double, int>;
    std::priority_queue<Busy, std::vector<Busy>, std::greater<>> busy;
    std::set<int> free;
    std::vector<double> energy; // by slot, from 0
    for (std::size_t i : order) {
        Partial &partial = (*partials)[i];
        while (!busy.empty() && busy.top().first < first_time(partial)) {
            free.insert(busy.top().second);
            busy.pop();
        }
        int slot;
        if (free.empty()) {
            slot = static_cast<int>(energy.size());
            energy.push_back(0);
        } else {
            slot = *free.begin();
            free.erase(free.begin());
        }
        partial.slot = slot;
        energy[static_cast<std::size_t>(slot)] += partial.energy;
        busy.push({last_time(partial), slot});
    }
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

} // namespace prepare
