// The partial streams of an SDIF file (1TRC, 1HRM, RBEP) as CSV rows, or one
// of them as partials to plot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "console.h"
#include "sdif_read.h"
#include "svg_plot.h"

namespace inspect {

// Prints a header line and every row of every partial stream:
// stream,frame_type,time_s,index,frequency_hz,amplitude, the time with the
// RBEP offset applied. Returns false with the failure, for the file on
// path: a bad header or damage.
bool print_sdif_csv(SDIF_Input *input, const char *path, std::FILE *out, LoggedMessage *failure);

// The picture of one stream's partials, one per index: stream, or when it
// is -1 the stream trackmill would convert (the first partial stream when
// there is no 1TRC frame), on the axes of its points, linear or not. The
// file is read for the axes, then drawn as it is read again, so that
// memory holds what is drawn rather than every point; a partial whose
// points go back in time has them read once more and drawn in time order.
// input must be a file that can be read again. Returns false with the
// failure, as print_sdif_csv.
bool sdif_drawing(SDIF_Input *input, const char *path, std::int32_t stream, bool linear,
                  Drawing *drawing, LoggedMessage *failure);

} // namespace inspect
