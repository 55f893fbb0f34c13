// The run sequence: banner and platform check; options; input opened and
// validated; output created; collection; early end below two frames; summary;
// breakpoint file; release; completion messages; input closed.
#include "run.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "atomic_output.h"
#include "console_messages.h"
#include "conversion.h"
#include "options.h"
#include "same_file.h"
#include "sdif.h"

namespace trackmill {

namespace {

// Collection, summary and output for an open input and output; puts the
// output in place when the run succeeds, and abandons it otherwise. Returns
// the exit status.
int convert_to_file(SDIF_Input *input, AtomicOutput *output, const char *outputPath,
                    const RunSettings &settings, const MessageSink &sink) {
    const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
    writer->output = output->file;
    Conversion conversion;
    const int status = convert_input(input, settings, writer.get(), sink, &conversion);
    release_conversion(&conversion);
    if (status != 0) {
        abandon_atomic_output(output);
        return status;
    }
    // What the writer holds last goes out with the close: a failure there
    // is the close's, after every message of the run.
    if (!flush_breakpoints(writer.get())) {
        abandon_atomic_output(output);
        tell(sink, {MessageCode::WriteFailed});
        return 1;
    }
    if (!commit_atomic_output(output)) {
        tell(sink, {MessageCode::WriteFailed});
        return 1;
    }
    if (conversion.converted) {
        tell(sink, {MessageCode::Completed});
        tell(sink,
             {MessageCode::Written, {static_cast<double>(conversion.outputCount)}, {outputPath}});
    }
    return 0;
}

} // namespace

int run_trackmill(int argc, char **argv, const Console &console) {
    ConsolePrinter printer{&console, {}};
    const MessageSink sink = printer_sink(&printer);
    if (argc < 2) {
        tell(sink, {MessageCode::Usage});
        return 1;
    }
    tell(sink, {MessageCode::Banner});
    if (SDIF_CheckPlatform() != SDIF_Ok) {
        tell(sink, {MessageCode::Platform});
        return 1;
    }
    RunSettings settings;
    int firstPath = 0;
    if (!read_options(argc, argv, &settings, &firstPath, sink))
        return 1;
    if (argc - firstPath < 2) {
        tell(sink, {MessageCode::Insufficient});
        tell(sink, {MessageCode::Usage});
        return 1;
    }
    const char *inputPath = argv[firstPath];
    const char *outputPath = argv[firstPath + 1];

    SDIF_Input input;
    if (!open_input(inputPath, &input, sink))
        return 1;
    if (same_file(input.fd, outputPath)) {
        tell(sink, {MessageCode::SameFile, {}, {outputPath}});
        SDIF_CloseInput(&input);
        return 1;
    }
    // Written through a temporary file, but for an output that is not a
    // regular file, one with other hard links, and one whose folder takes
    // no new file: those are written in place, as they always were.
    AtomicOutput output;
    if (!open_atomic_output(outputPath, &output, {.directWhenLinked = true, .directWhenNoNewFile = true})) {
        tell(sink, {MessageCode::Outfile, {}, {outputPath}});
        SDIF_CloseInput(&input);
        return 1;
    }
    const int status = convert_to_file(&input, &output, outputPath, settings, sink);
    SDIF_CloseInput(&input);
    return status;
}

} // namespace trackmill
