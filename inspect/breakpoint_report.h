// What a breakpoint file holds: a summary per partial, printed as the
// report of trackmill-inspect, or every breakpoint as CSV.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "breakpoint_reader.h"
#include "svg_plot.h"

namespace inspect {

// The low and high of a value over a partial's breakpoints.
struct ValueRange {
    int low = 0, high = 0;
};

struct PartialSummary {
    std::size_t breakpoints = 0; // of its amplitude track; the ranges are set when any
    ValueRange time, frequency, amplitude;
    std::vector<breakpoint_file::StepBack> stepsBack; // of its tracks whose times go back
};

// One summary per partial of the file, in file order.
std::vector<PartialSummary> summarize_partials(const breakpoint_file::Contents &contents);

// Prints the count of partials and, for each, its number of breakpoints and
// its time, frequency and amplitude ranges, and a warning for a track whose
// times go back.
void print_partials(const char *path, const std::vector<PartialSummary> &partials, std::FILE *out);

// Prints a header line and one line per breakpoint of the amplitude tracks:
// partial,time_ms,amplitude,frequency, with partials numbered from 1 and
// the frequency that of the frequency track at that time.
void print_csv(const breakpoint_file::Contents &contents, std::FILE *out);

// The partials, numbered from 1, as a plot; those without a frequency
// track are left out.
Plot plot_of(const breakpoint_file::Contents &contents);

// One partial as plot_of gives it, with its number: a point at each
// breakpoint of its amplitude track. Its frequency track is not empty.
PlotPartial plot_partial(const breakpoint_file::Partial &partial, std::size_t number);

} // namespace inspect
