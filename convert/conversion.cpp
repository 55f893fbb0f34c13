// The converter as a library.
#include "conversion.h"

#include <memory>

#include "sdif.h"
#include "writer.h"

namespace trackmill {

// Drives a conversion from an SDIF input to a BreakpointWriter, reporting through a sink. The
// entry points that take a path and those that take an open input both end in convert_input, which
// collects the partial table, summarises it and writes the file. The outcome gathers step by step
// in one Conversion, so after a failure it still holds what the earlier steps produced. The table
// stays allocated on return, until release_conversion frees it.
bool open_input(const char *inputPath, SDIF_Input *input, const MessageSink &sink) {
    const SdifResult opened = SDIF_OpenInput(inputPath, input);
    if (opened == SDIF_Ok)
        return true;
    tell(sink, {MessageCode::CannotOpen, {}, {inputPath, SDIF_PrintableErrorText(opened)}});
    return false;
}

int convert_input(SDIF_Input *input, const RunSettings &settings, BreakpointWriter *writer,
                  const MessageSink &sink, Conversion *conversion) {
    const bool collected =
        collect_tracks(input, settings, &conversion->table, &conversion->collected, sink);
    // Copied before the failure test, so that after status 1 a caller can tell want of memory from
    // other errors.
    conversion->outOfMemory = conversion->table.outOfMemory;
    if (!collected)
        return 1;
    // With one frame or none, collect_tracks has already sent its notice; the status is 0 and
    // converted stays false.
    if (conversion->collected.framesAccepted < 2)
        return 0;
    conversion->converted = true;
    conversion->totals =
        summarize_partials(conversion->table, conversion->collected.lastFrameTime, sink);
    const bool written =
        write_breakpoint_file(writer, conversion->table, settings, conversion->totals.totalPartials,
                              &conversion->outputCount, sink);
    // Copied before the test of written, so the counts are filled in after a failed write too.
    conversion->clipped = writer->clipped;
    conversion->beforeZero = writer->beforeZero;
    if (!written)
        return 1;
    // A writer to a file keeps its last block for the close; one to memory
    // or nowhere hands it on here.
    if (writer->output == nullptr)
        flush_breakpoints(writer);
    return 0;
}

void release_conversion(Conversion *conversion) {
    release_partial_table(&conversion->table);
}

int dry_run(const char *inputPath, const RunSettings &settings, const MessageSink &sink,
            Conversion *conversion) {
    SDIF_Input input;
    if (!open_input(inputPath, &input, sink))
        return 1;
    const auto nowhere = std::make_unique_for_overwrite<BreakpointWriter>();
    const int status = convert_input(&input, settings, nowhere.get(), sink, conversion);
    SDIF_CloseInput(&input);
    return status;
}

int convert_whole_input(const char *inputPath, SDIF_Input *input, const RunSettings &settings,
                        BreakpointWriter *writer, const MessageSink &sink, Conversion *conversion) {
    // convert_input needs the input at its first frame header, so the global header must be
    // consumed here first.
    const SdifResult header = SDIF_ReadGlobalHeader(input);
    if (header != SDIF_Ok) {
        tell(sink, {MessageCode::CannotOpen, {}, {inputPath, SDIF_PrintableErrorText(header)}});
        return 1;
    }
    return convert_input(input, settings, writer, sink, conversion);
}

int dry_run_input(const char *inputPath, SDIF_Input *input, const RunSettings &settings,
                  const MessageSink &sink, Conversion *conversion) {
    const auto nowhere = std::make_unique_for_overwrite<BreakpointWriter>();
    return convert_whole_input(inputPath, input, settings, nowhere.get(), sink, conversion);
}

} // namespace trackmill
