/*
 * Turns the parsed contents of a breakpoint file into a text report, CSV rows and a plot. The text
 * report takes two steps: summarize_partials reduces each partial to its ranges and gathers its
 * steps back in time, then print_partials prints from those summaries alone. The CSV and the plot
 * work straight from the contents, pairing each amplitude point with a frequency at the same
 * position. Partials are indexed from 0 in memory and numbered from 1 in all three results, so a
 * number means the same partial in each.
 */
#include "breakpoint_report.h"

#include <algorithm>

#include "breakpoint_format.h"

namespace inspect {

namespace {

// The range of field over the points; the points are not empty.
template <typename Field>
ValueRange range_of(const std::vector<breakpoint_file::Point> &points, Field field) {
    // Both ends start at the first point, not at 0, so times of 20 and 50 give 20 to 50 and not 0
    // to 50.
    ValueRange range{field(points.front()), field(points.front())};
    for (const breakpoint_file::Point &point : points) {
        range.low = std::min(range.low, field(point));
        range.high = std::max(range.high, field(point));
    }
    return range;
}

} // namespace

std::vector<PartialSummary> summarize_partials(const breakpoint_file::Contents &contents) {
    std::vector<PartialSummary> summaries;
    for (const breakpoint_file::Partial &partial : contents.partials) {
        PartialSummary summary;
        summary.breakpoints = partial.amplitude.size();
        // range_of reads the first point, so an empty track must not reach it; the ranges then
        // stay as PartialSummary starts them.
        if (!partial.amplitude.empty()) {
            const auto time = [](const breakpoint_file::Point &point) { return int{point.time}; };
            const auto value = [](const breakpoint_file::Point &point) { return int{point.value}; };
            summary.time = range_of(partial.amplitude, time);
            if (!partial.frequency.empty())
                summary.frequency = range_of(partial.frequency, value);
            summary.amplitude = range_of(partial.amplitude, value);
        }
        summaries.push_back(summary);
    }
    // Runs once every summary is in place: they were pushed in the order of the partials, so
    // step.partial, an index from 0, finds its own. It must be below the count of partials.
    for (const breakpoint_file::StepBack &step : contents.stepsBack)
        summaries[step.partial].stepsBack.push_back(step);
    return summaries;
}

void print_partials(const char *path, const std::vector<PartialSummary> &partials, std::FILE *out) {
    const std::size_t count = partials.size();
    std::fprintf(out, "%s: breakpoint file, %zu partial%s\n", path, count, count == 1 ? "" : "s");
    for (std::size_t p = 0; p < count; p++) {
        const PartialSummary &s = partials[p];
        std::fprintf(out, "  partial %zu: %zu breakpoint%s", p + 1, s.breakpoints,
                     s.breakpoints == 1 ? "" : "s");
        if (s.breakpoints == 0) {
            std::fputc('\n', out);
            continue;
        }
        std::fprintf(out, ", %d to %d ms, %d to %d Hz, amplitude %d to %d\n", s.time.low,
                     s.time.high, s.frequency.low, s.frequency.high, s.amplitude.low,
                     s.amplitude.high);
        for (const breakpoint_file::StepBack &step : s.stepsBack)
            std::fprintf(out,
                         "  warning: partial %zu: its %s track goes back in time at breakpoint %zu "
                         "(%d ms after %d ms); it is read in file order, a step back a jump\n",
                         p + 1, step.frequencyTrack ? "frequency" : "amplitude",
                         step.breakpoint + 1, step.time, step.before);
    }
}

void print_csv(const breakpoint_file::Contents &contents, std::FILE *out) {
    std::fputs("partial,time_ms,amplitude,frequency\n", out);
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        const breakpoint_file::Partial &partial = contents.partials[p];
        // With no frequency track the last field stays empty, but its comma is kept so that the
        // row still has four columns: "1,10,500,".
        if (partial.frequency.empty()) {
            for (const breakpoint_file::Point &point : partial.amplitude)
                std::fprintf(out, "%zu,%d,%d,\n", p + 1, point.time, point.value);
            continue;
        }
        const std::vector<double> frequencies =
            breakpoint_file::frequencies_at_amplitude_points(partial);
        for (std::size_t i = 0; i < partial.amplitude.size(); i++)
            std::fprintf(out, "%zu,%d,%d,%g\n", p + 1, partial.amplitude[i].time,
                         partial.amplitude[i].value, frequencies[i]);
    }
}

PlotPartial plot_partial(const breakpoint_file::Partial &partial, std::size_t number) {
    PlotPartial drawn;
    drawn.label = std::to_string(number);
    const std::vector<double> frequencies =
        breakpoint_file::frequencies_at_amplitude_points(partial);
    drawn.points.reserve(partial.amplitude.size());
    // Times go from milliseconds to seconds, 1500 becoming 1.5, and amplitudes become fractions of
    // FULL_SCALE.
    for (std::size_t i = 0; i < partial.amplitude.size(); i++)
        drawn.points.push_back({partial.amplitude[i].time / 1000.0, frequencies[i],
                                partial.amplitude[i].value / FULL_SCALE});
    return drawn;
}

Plot plot_of(const breakpoint_file::Contents &contents) {
    Plot plot;
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        // A partial left out still uses up its number: if the second of three has no frequency
        // track, the labels are 1 and 3.
        if (!contents.partials[p].frequency.empty())
            plot.partials.push_back(plot_partial(contents.partials[p], p + 1));
    }
    return plot;
}

} // namespace inspect
