// The breakpoint file of a run: the count of partials, then for each written
// partial its amplitude track and its frequency track.
#pragma once

#include <cstdint>

#include "breakpoint_writer.h"
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "partial_table.h"

namespace trackmill {

// Writes the partial of record through writer. Returns the number of
// breakpoints written, or -1 when the track is absent or a write fails.
int write_partial(BreakpointWriter *writer, const PartialRecord &record);

// Writes the breakpoint file through writer: outputCount, the smaller of
// totalPartials and the partial limit, then that many partials by ascending
// track index. Returns true with *outputCount, after the warnings for
// values clipped and times below 0 ms where there were any; false after the message of a failed
// write. The last of the file stays in the writer's block (flush_breakpoints).
bool write_breakpoint_file(BreakpointWriter *writer, const PartialTable &table,
                           const RunSettings &settings, std::int32_t totalPartials,
                           std::int32_t *outputCount, const MessageSink &sink);

} // namespace trackmill
