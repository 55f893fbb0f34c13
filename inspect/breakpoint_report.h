// What a breakpoint file holds, as a report per partial or as CSV.
#pragma once

#include <cstdio>

#include "breakpoint_reader.h"
#include "svg_plot.h"

// Prints the count of partials and, for each, its number of breakpoints and
// its time, frequency and amplitude ranges.
void print_partials(const char *path, const breakpoint_file::Contents &contents, std::FILE *out);

// Prints a header line and one line per breakpoint of the amplitude tracks:
// partial,time_ms,amplitude,frequency, with partials numbered from 1 and
// the frequency that of the frequency track at that time.
void print_csv(const breakpoint_file::Contents &contents, std::FILE *out);

// The partials, numbered from 1, as a plot.
Plot plot_of(const breakpoint_file::Contents &contents);
