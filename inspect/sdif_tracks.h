// The partial streams of an SDIF file (1TRC, 1HRM, RBEP) as CSV rows, or one
// of them as partials to plot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sdif_read.h"
#include "svg_plot.h"

namespace inspect {

// Where a walk stopped at damage: empty when it did not.
struct Damage {
    std::string what;
    std::int64_t offset = 0;
};

// Prints a header line and every row of every partial stream:
// stream,frame_type,time_s,index,frequency_hz,amplitude, the time with the
// RBEP offset applied. Returns false at a bad header (in damage) or damage.
bool print_sdif_csv(SDIF_Input *input, std::FILE *out, Damage *damage);

// The partials of one stream, one per index: stream, or when it is -1 the
// stream trackmill would convert (the first partial stream when there is
// no 1TRC frame). input must be a file that can be read twice. Returns
// false at a bad header or damage.
bool sdif_plot(SDIF_Input *input, std::int32_t stream, Plot *plot, Damage *damage);

} // namespace inspect
