// The run sequence: banner and platform check; options; input opened and
// validated; output created; collection; early end below two frames; summary;
// breakpoint file; release; completion messages; input closed.
#include "run.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "atomic_output.h"
#include "conversion.h"
#include "messages.h"
#include "options.h"
#include "same_file.h"
#include "sdif.h"

namespace trackmill {


namespace {

// Collection, summary and output for an open input and output; puts the
// output in place when the run succeeds, and abandons it otherwise. Returns
// the exit status.
int convert_to_file(SDIF_Input *input, AtomicOutput *output, const char *outputPath,
                    const RunSettings &settings, const Console &console) {
    const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
    writer->output = output->file;
    Conversion conversion;
    const int status = convert_input(input, settings, writer.get(), console, &conversion);
    release_conversion(&conversion);
    if (status != 0) {
        abandon_atomic_output(output);
        return status;
    }
    // What the writer holds last goes out with the close: a failure there
    // is the close's, after every message of the run.
    if (!flush_breakpoints(writer.get())) {
        abandon_atomic_output(output);
        say(console, MSG_WRITE_FAILED);
        return 1;
    }
    if (!commit_atomic_output(output)) {
        say(console, MSG_WRITE_FAILED);
        return 1;
    }
    if (conversion.converted) {
        say(console, MSG_COMPLETED);
        say(console, MSG_WRITTEN, conversion.outputCount, outputPath);
    }
    return 0;
}

} // namespace

int run_trackmill(int argc, char **argv, const Console &console) {
    if (argc < 2) {
        say(console, MSG_USAGE);
        return 1;
    }
    say(console, MSG_BANNER);
    if (SDIF_CheckPlatform() != SDIF_Ok) {
        say(console, MSG_PLATFORM);
        return 1;
    }
    RunSettings settings;
    int firstPath = 0;
    if (!read_options(argc, argv, &settings, &firstPath, console))
        return 1;
    if (argc - firstPath < 2) {
        say(console, MSG_INSUFFICIENT);
        say(console, MSG_USAGE);
        return 1;
    }
    const char *inputPath = argv[firstPath];
    const char *outputPath = argv[firstPath + 1];

    SDIF_Input input;
    if (!open_input(inputPath, &input, console))
        return 1;
    if (same_file(input.fd, outputPath)) {
        say(console, MSG_SAME_FILE, outputPath);
        SDIF_CloseInput(&input);
        return 1;
    }
    // Written through a temporary file, but for an output that is not a
    // regular file, one with other hard links, and one whose folder takes
    // no new file: those are written in place, as they always were.
    AtomicOutput output;
    if (!open_atomic_output(outputPath, &output, {.directWhenLinked = true, .directWhenNoNewFile = true})) {
        say(console, MSG_OUTFILE, outputPath);
        SDIF_CloseInput(&input);
        return 1;
    }
    const int status = convert_to_file(&input, &output, outputPath, settings, console);
    SDIF_CloseInput(&input);
    return status;
}

} // namespace trackmill
