// The converter as a library: what trackmill does with its input, from
// collection to the breakpoint file, with the file written to any
// BreakpointWriter (a file, memory, or nowhere) and the messages handed to a
// sink. trackmill is this plus its command line and its output file; the
// other tools use it to predict trackmill or to convert in memory.
#pragma once

#include <cstdint>

#include "breakpoint_writer.h"
#include "collect.h"
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "partial_table.h"
#include "sdif_read.h"
#include "summary.h"

namespace trackmill {

struct Conversion {
    bool converted = false; // two frames or more: the summary and the file followed
    CollectResult collected;
    RunTotals totals;
    std::int32_t outputCount = 0; // partials in the file
    std::int32_t clipped = 0;     // values in the file clipped to the 16-bit range
    std::int32_t beforeZero = 0;  // times in the file below 0 ms, written as 0
    bool outOfMemory = false;     // the run ended for want of memory
    PartialTable table;           // what collection gathered, until release_conversion
};

// Opens inputPath and validates its header as trackmill does. Returns true
// with *input, or false after the message.
bool open_input(const char *inputPath, SDIF_Input *input, const MessageSink &sink);

// Collection, then, when two frames or more were accepted, the summary and
// the breakpoint file through writer, for input standing at its first frame
// header. Returns the exit status trackmill ends with, its output's close
// aside: 0, or 1 after the message of the error. A writer to a file keeps
// the file's last block, for the caller to flush with the close.
int convert_input(SDIF_Input *input, const RunSettings &settings, BreakpointWriter *writer,
                  const MessageSink &sink, Conversion *conversion);

// Releases the table; the rest of the outcome stays.
void release_conversion(Conversion *conversion);

// What trackmill would do with inputPath and settings, with the breakpoint
// file written nowhere: opens the input and runs convert_input. Returns the
// exit status trackmill would have.
int dry_run(const char *inputPath, const RunSettings &settings, const MessageSink &sink,
            Conversion *conversion);

// convert_input on input, open at its start (a file or bytes in memory),
// which trackmill would read as inputPath: its global header is checked
// first, with trackmill's message when it is refused.
int convert_whole_input(const char *inputPath, SDIF_Input *input, const RunSettings &settings,
                        BreakpointWriter *writer, const MessageSink &sink, Conversion *conversion);

// convert_whole_input with the breakpoint file written nowhere.
int dry_run_input(const char *inputPath, SDIF_Input *input, const RunSettings &settings,
                  const MessageSink &sink, Conversion *conversion);

} // namespace trackmill
