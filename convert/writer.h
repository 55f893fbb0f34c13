// Breakpoint file writer: the count of partials, then for each written
// partial its amplitude track and its frequency track, as little-endian
// 16-bit values.
#pragma once

#include <cstdint>
#include <cstdio>

#include "console.h"
#include "options.h"
#include "partial_table.h"

// Writes the partial whose list starts at head, with the amplitude factor of
// the run and clipped values counted in *clipped. Returns the number of
// breakpoints written, or -1 when output or head is null or a write fails.
int write_partial(std::FILE *output, const BreakpointBlock *head, float scaleFactor,
                  bool scaleGiven, std::int32_t *clipped);

// Writes the breakpoint file: outputCount, the smaller of totalPartials and
// the partial limit, then that many partials by ascending track index. Returns
// true with *outputCount, after the clipping warning where values were
// clipped; false after the message of a failed write.
bool write_breakpoint_file(std::FILE *output, const PartialTable &table,
                           const RunSettings &settings, std::int32_t totalPartials,
                           std::int32_t *outputCount, const Console &console);
