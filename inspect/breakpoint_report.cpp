#include "breakpoint_report.h"

#include <algorithm>

#include "breakpoint_format.h"

namespace inspect {

namespace {

// The range of field over the points; the points are not empty.
template <typename Field>
ValueRange range_of(const std::vector<breakpoint_file::Point> &points, Field field) {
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
    }
}

void print_csv(const breakpoint_file::Contents &contents, std::FILE *out) {
    std::fputs("partial,time_ms,amplitude,frequency\n", out);
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        const breakpoint_file::Partial &partial = contents.partials[p];
        for (const breakpoint_file::Point &point : partial.amplitude) {
            if (partial.frequency.empty())
                std::fprintf(out, "%zu,%d,%d,\n", p + 1, point.time, point.value);
            else
                std::fprintf(out, "%zu,%d,%d,%g\n", p + 1, point.time, point.value,
                             breakpoint_file::value_at(partial.frequency, point.time));
        }
    }
}

Plot plot_of(const breakpoint_file::Contents &contents) {
    Plot plot;
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        const breakpoint_file::Partial &partial = contents.partials[p];
        PlotPartial drawn{std::to_string(p + 1), {}};
        if (partial.frequency.empty())
            continue;
        for (const breakpoint_file::Point &point : partial.amplitude)
            drawn.points.push_back({point.time / 1000.0,
                                    breakpoint_file::value_at(partial.frequency, point.time),
                                    point.value / FULL_SCALE});
        plot.partials.push_back(std::move(drawn));
    }
    return plot;
}

} // namespace inspect
