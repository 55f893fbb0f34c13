// The run sequence: banner and platform check; options; input opened and
// validated; output created (or memory); collection; early end below two
// frames; summary; breakpoint file; release; completion messages; input
// closed.
#include "run.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "atomic_output.h"
#include "conversion.h"
#include "options.h"
#include "same_file.h"
#include "sdif.h"

namespace trackmill {

namespace {

// Collection, summary and the breakpoint file through writer, for an input
// past its header (a file) or at its start (bytes, whose header is checked
// here). Returns the exit status.
int convert_opened(SDIF_Input *input, const RunFiles &files, const RunSettings &settings,
                   BreakpointWriter *writer, const MessageSink &sink, Conversion *conversion) {
    const int status =
        files.bytes != nullptr
            ? convert_whole_input(files.input, input, settings, writer, sink, conversion)
            : convert_input(input, settings, writer, sink, conversion);
    release_conversion(conversion);
    return status;
}

void tell_written(const Conversion &conversion, const char *output, const MessageSink &sink) {
    if (!conversion.converted)
        return;
    tell(sink, {MessageCode::Completed});
    tell(sink, {MessageCode::Written, {static_cast<double>(conversion.outputCount)}, {output}});
}

// The conversion into an open output (and into *memory, when given); puts the output in place when
// the run succeeds, and abandons it otherwise. Returns the exit status.
int convert_to_file(SDIF_Input *input, const RunFiles &files, AtomicOutput *output,
                    const RunSettings &settings, const MessageSink &sink,
                    std::vector<unsigned char> *memory) {
    const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
    writer->output = output->file;
    writer->memory = memory;
    Conversion conversion;
    const int status = convert_opened(input, files, settings, writer.get(), sink, &conversion);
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
    tell_written(conversion, files.output, sink);
    return 0;
}

// The conversion into memory. Returns the exit status.
int convert_to_memory(SDIF_Input *input, const RunFiles &files, const RunSettings &settings,
                      const MessageSink &sink, std::vector<unsigned char> *memory) {
    const auto writer = std::make_unique_for_overwrite<BreakpointWriter>();
    writer->memory = memory;
    Conversion conversion;
    const int status = convert_opened(input, files, settings, writer.get(), sink, &conversion);
    if (status == 0)
        tell_written(conversion, files.outputName, sink);
    return status;
}

} // namespace

bool begin_run(const MessageSink &sink) {
    tell(sink, {MessageCode::Banner});
    if (SDIF_CheckPlatform() == SDIF_Ok)
        return true;
    tell(sink, {MessageCode::Platform});
    return false;
}

int run_conversion(const RunFiles &files, const RunSettings &settings, const MessageSink &sink,
                   std::vector<unsigned char> *memory) {
    SDIF_Input input;
    if (files.bytes != nullptr) {
        SDIF_OpenMemory(files.bytes, files.size, &input);
    } else if (!open_input(files.input, &input, sink)) {
        return 1;
    }
    int status = 0;
    if (files.output == nullptr) {
        status = convert_to_memory(&input, files, settings, sink, memory);
    } else if (same_file(input.fd, files.output)) {
        tell(sink, {MessageCode::SameFile, {}, {files.output}});
        status = 1;
    } else {
        // Written through a temporary file, but for an output that is not
        // a regular file, one with other hard links, and one whose folder
        // takes no new file: those are written in place, as they always
        // were.
        AtomicOutput output;
        if (!open_atomic_output(files.output, &output,
                                {.directWhenLinked = true, .directWhenNoNewFile = true})) {
            tell(sink, {MessageCode::Outfile, {}, {files.output}});
            status = 1;
        } else {
            status = convert_to_file(&input, files, &output, settings, sink, memory);
        }
    }
    SDIF_CloseInput(&input);
    return status;
}

int run_trackmill(int argc, char **argv, const MessageSink &sink) {
    if (argc < 2) {
        tell(sink, {MessageCode::Usage});
        return 1;
    }
    if (!begin_run(sink))
        return 1;
    RunSettings settings;
    int firstPath = 0;
    if (!read_options(argc, argv, &settings, &firstPath, sink))
        return 1;
    if (argc - firstPath < 2) {
        tell(sink, {MessageCode::Insufficient});
        tell(sink, {MessageCode::Usage});
        return 1;
    }
    return run_conversion({.input = argv[firstPath], .output = argv[firstPath + 1]}, settings, sink,
                          nullptr);
}

} // namespace trackmill
