// The run of trackmill-inspect: an SDIF file gets its census (or CSV), a
// breakpoint file its check and report (or CSV); either may be drawn.
#include "run_inspect.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "atomic_output.h"
#include "breakpoint_reader.h"
#include "breakpoint_report.h"
#include "census.h"
#include "gzip_input.h"
#include "inspect_messages.h"
#include "parallel.h"
#include "program_files.h"
#include "same_file.h"
#include "sdif.h"
#include "sdif_tracks.h"
#include "svg_plot.h"

namespace inspect {

namespace {

// Writes drawing into svg, the open SVG file of the options, and puts it in
// place once the report reached standard output. Returns the exit status.
int write_svg_file(const Options &options, AtomicOutput *svg, Drawing drawing,
                   const Console &console) {
    drawing.title = std::filesystem::path(options.path).filename().string();
    errno = 0;
    if (!write_drawing(drawing, svg->file) || std::fflush(svg->file) != 0) {
        const int error = errno;
        abandon_atomic_output(svg);
        say(console, MSG_WRITE_FAILED, options.svgPath, reason_of(error));
        return 1;
    }
    return commit_after_report(svg, 0, console, MSG_WRITE_FAILED);
}

int inspect_breakpoints(const Options &options, SDIF_Input *input, AtomicOutput *svg,
                        const Console &console) {
    breakpoint_file::Contents contents;
    if (!read_breakpoints(input, &contents)) {
        say(console, MSG_CANNOT_READ, options.path, std::strerror(input->error));
        return 1;
    }
    if (!contents.error.empty()) {
        say(console, MSG_MALFORMED, options.path, breakpoint_file::error_text(contents).c_str());
        return 1;
    }
    if (options.csv)
        print_csv(contents, console.out);
    else
        print_partials(options.path, summarize_partials(contents), console.out);
    if (svg->file == nullptr)
        return 0;
    Plot plot = plot_of(contents);
    plot.linear = options.linear;
    return write_svg_file(options, svg, drawing_of(plot), console);
}

int inspect_sdif(const Options &options, SDIF_Input *input, const std::string *trackmillReads,
                 AtomicOutput *svg, const Console &console) {
    LoggedMessage failure;
    if (options.csv) {
        if (print_sdif_csv(input, options.path, console.out, &failure))
            return 0;
        say_kept(console, failure);
        return 1;
    }
    SharedInput shared;
    if (!share_input(input, &shared)) {
        say(console, MSG_CANNOT_READ, options.path, std::strerror(input->error));
        return 1;
    }
    // The drawing is made beside the census, and kept when the census
    // finds the file intact.
    Census census;
    Drawing drawing;
    bool drawn = false;
    SDIF_Input forPlot;
    open_reader(shared, &forPlot);
    const auto take = [&] {
        census = take_census(options.path, shared, options.trackmillOptions, trackmillReads);
    };
    if (svg->file == nullptr)
        take();
    else
        run_beside(
            [&] {
                drawn = sdif_drawing(&forPlot, options.path, options.stream, options.linear,
                                     &drawing, &failure);
            },
            take);
    const int readError = forPlot.failed ? forPlot.error : census.readError;
    SDIF_CloseInput(&forPlot);
    if (readError != 0) {
        say(console, MSG_CANNOT_READ, options.path, std::strerror(readError));
        return 1;
    }
    // The drawing may have read on after the census looked.
    if (census.changed || changed_since_shared(shared)) {
        say(console, MSG_CHANGED, options.path);
        return 1;
    }
    print_census(census, console);
    const int status = exit_status(census);
    if (svg->file == nullptr || status != 0)
        return status;
    if (!drawn) {
        say_kept(console, failure);
        return 1;
    }
    // A stream asked for that holds no partial frames draws nothing.
    if (options.streamGiven &&
        std::none_of(census.streams.begin(), census.streams.end(), [&](const FrameStream &s) {
            return s.partial && s.stream == options.stream;
        })) {
        say(console, MSG_NO_STREAM, options.stream, options.stream);
        return 1;
    }
    return write_svg_file(options, svg, std::move(drawing), console);
}

} // namespace

int run_inspect(const Options &options, const Console &given) {
    // A drawing sent to standard output leaves it to the drawing: the census
    // goes to standard error.
    const Console console = options.svgPath != nullptr && same_file(STDOUT_FILENO, options.svgPath)
                                ? Console{stderr, stderr}
                                : given;
    SDIF_Input file;
    if (SDIF_OpenFile(options.path, &file) != SDIF_Ok) {
        say(console, MSG_CANNOT_OPEN, options.path, std::strerror(errno));
        return 1;
    }
    if (options.svgPath != nullptr && same_file(file.fd, options.svgPath)) {
        say(console, MSG_SAME_FILE, options.svgPath);
        SDIF_CloseInput(&file);
        return 1;
    }
    // A compressed file is read as the file it holds.
    const Decompressed found = open_decompressed(&file);
    if (!found.error.empty()) {
        say(console, MSG_CANNOT_READ, options.path, found.error.c_str());
        return 1;
    }
    const std::string *trackmillReads = found.compressed ? &found.head : nullptr;
    // The drawing's file is made before anything is printed, so that a
    // path that cannot take it fails at once.
    AtomicOutput svg;
    if (options.svgPath != nullptr && !open_atomic_output(options.svgPath, &svg)) {
        say(console, MSG_CANNOT_CREATE, options.svgPath, std::strerror(errno));
        SDIF_CloseInput(&file);
        return 1;
    }
    const int status = SDIF_StartsAsSdif(&file)
                           ? inspect_sdif(options, &file, trackmillReads, &svg, console)
                           : inspect_breakpoints(options, &file, &svg, console);
    if (svg.file != nullptr)
        abandon_atomic_output(&svg);
    SDIF_CloseInput(&file);
    return status;
}

} // namespace inspect
