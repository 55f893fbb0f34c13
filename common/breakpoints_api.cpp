// Breakpoint files for the library's callers: include/trackmill/breakpoints.h.
#include "trackmill/breakpoints.h"

#include <cerrno>
#include <cstring>

#include "breakpoint_reader.h"
#include "program_files.h"
#include "sdif.h"

namespace trackmill {

namespace {

// The result has one entry per breakpoint in file order, so a track whose times go back keeps its
// steps back, and an empty track stays empty.
std::vector<BreakpointPoint> track_of(const std::vector<breakpoint_file::Point> &points) {
    std::vector<BreakpointPoint> track(points.size());
    for (std::size_t i = 0; i < points.size(); i++)
        track[i] = {points[i].time, points[i].value};
    return track;
}

} // namespace

// Bytes in memory are parsed directly, a path through an open input. Whenever this returns false,
// failure has been filled in; partials is touched only once everything has succeeded, so a caller
// keeps its old contents on failure.
bool read_breakpoints(const Source &source, std::vector<BreakpointPartial> *partials,
                      Failure *failure) {
    breakpoint_file::Contents contents;
    if (source.inMemory) {
        contents = breakpoint_file::parse(source.bytes);
    } else {
        SDIF_Input input;
        if (SDIF_OpenFile(source.path.c_str(), &input) != SDIF_Ok) {
            // Copied first, since building the message may change errno.
            const int error = errno;
            *failure = make_failure(FailureKind::System,
                                    "cannot open " + source.path + ": " + std::strerror(error),
                                    source.path, -1, error);
            return false;
        }
        const bool read = read_breakpoints(&input, &contents);
        // Taken before the input is closed, and before the result is tested, so that one close
        // serves success and failure alike.
        const int error = input.error;
        SDIF_CloseInput(&input);
        if (!read) {
            *failure = make_failure(FailureKind::System,
                                    "cannot read " + source.path + ": " + reason_of(error),
                                    source.path, -1, error);
            return false;
        }
    }
    if (!contents.error.empty() || !contents.otherKind.empty()) {
        *failure = make_failure(
            FailureKind::BadFile, source.path + ": " + breakpoint_file::error_text(contents),
            source.inMemory ? "" : source.path,
            contents.otherKind.empty() ? static_cast<std::int64_t>(contents.offset) : -1);
        return false;
    }
    partials->clear();
    for (const breakpoint_file::Partial &partial : contents.partials)
        partials->push_back({track_of(partial.amplitude), track_of(partial.frequency)});
    return true;
}

} // namespace trackmill
