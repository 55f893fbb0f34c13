// Breakpoint file writer: the count of partials, then for each written
// partial its amplitude track and its frequency track, as little-endian
// 16-bit values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "console.h"
#include "options.h"
#include "partial_table.h"

inline constexpr std::size_t WRITE_BLOCK_BYTES = 1 << 16;

// Values on their way to the output, written in blocks of WRITE_BLOCK_BYTES.
struct BreakpointWriter {
    std::FILE *output = nullptr;
    std::int32_t clipped = 0; // values saturated to the 16-bit range so far
    std::size_t used = 0;
    unsigned char block[WRITE_BLOCK_BYTES];
};

// Writes the partial whose list starts at head through writer, with the
// amplitude factor of the run. Returns the number of breakpoints written, or
// -1 when the output or head is null or a write fails.
int write_partial(BreakpointWriter *writer, const BreakpointBlock *head, float scaleFactor,
                  bool scaleGiven);

// Writes the breakpoint file: outputCount, the smaller of totalPartials and
// the partial limit, then that many partials by ascending track index. Returns
// true with *outputCount, after the clipping warning where values were
// clipped; false after the message of a failed write.
bool write_breakpoint_file(std::FILE *output, const PartialTable &table,
                           const RunSettings &settings, std::int32_t totalPartials,
                           std::int32_t *outputCount, const Console &console);
