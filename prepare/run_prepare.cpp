// The run of trackmill-prepare: read, drop bad rows, split, cut, select,
// measure, put on the grid, add fades, place (dropping those over the
// limit), part the partials of shared slots, write.
#include "run_prepare.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <utility>
#include <vector>

#include "atomic_output.h"
#include "gzip_input.h"
#include "mechanisms.h"
#include "options.h"
#include "prepare_messages.h"
#include "program_files.h"
#include "sdif.h"

namespace prepare {

namespace {

// The file's name-value table: where it comes from.
SDIF_NameValues source_table(const Options &o) {
    return {{"program", std::string("trackmill-prepare ") + TRACKMILL_VERSION},
            {"source", std::filesystem::path(o.input).filename().string()},
            {"options", o.given}};
}

// Writes the partials into a temporary file, left open for the commit.
// Returns true, or false with the failure and nothing left.
bool write_output(const Options &o, const Partials &partials, int slots, AtomicOutput *output,
                  Written *written, LoggedMessage *failure, Crew *crew) {
    if (!open_output(o.output, output, MSG_CANNOT_CREATE, failure))
        return false;
    int error = 0;
    if (!write_prepared(output->file, partials, slots, !o.shaping.exact, source_table(o),
                        output->replaces, written, &error, crew))
        return flush_output(output, reason_of(error), MSG_WRITE_FAILED, failure);
    if (written->frames < 2) {
        abandon_atomic_output(output);
        *failure = bad_file(o.input, MSG_ONE_FRAME);
        return false;
    }
    return flush_output(output, nullptr, MSG_WRITE_FAILED, failure);
}

// Reads the analysis from input and shapes its partials, on the threads
// of crew, the report telling how far it went. Returns false with its
// failure.
bool read_and_shape(const Options &o, SDIF_Input *input, Report *report, Partials *partials,
                    Crew *crew) {
    // On one core, parts read one after the other only cost their joining;
    // on a few, no more parts than cores, as each after the first is copied
    // onto it once read.
    const unsigned cores = all_cores();
    const std::string refused =
        read_analysis(input, o.streamGiven, o.stream, o.salvage, &report->analysis,
                      cores > 1 ? kReadInPartsFrom : INT64_MAX, crew, std::min(kMostParts, cores));
    if (!refused.empty()) {
        report->failure = unreadable(o.input, refused, report->analysis);
        return false;
    }
    report->read = true;
    *partials = std::move(report->analysis.partials);
    report->analysis.partials.clear();
    report->partialsRead = partials->size();
    cut_to_window(partials, o.shaping, &report->shaping, crew);
    select_partials(partials, o.shaping, &report->shaping);
    measure_grid_and_fade(partials, o.shaping, &report->shaping, crew);
    place_in_slots(partials, o.shaping, &report->shaping, crew);
    part_shared_slots(partials, o.shaping, crew);
#ifdef __GLIBC__
    // The pages of the shaping's tables of every partial (megabytes for
    // 100,000 partials) go back to the system before the writing takes
    // its buffers: glibc may keep them, as it raises the size at which a
    // block gets pages of its own, and the writing threads' heaps could not
    // use them. A run's peak memory would then hang on the threads' timing.
    if (!without("release"))
        malloc_trim(0);
#endif
    report->shaped = true;
    if (partials->empty()) {
        report->failure = bad_file(o.input, MSG_NOTHING_LEFT);
        return false;
    }
    return true;
}

// The figures of what was written.
void written_to(const char *path, Report *report) {
    report->written = true;
    report->outputPath = path;
    if (report->output.largestAmplitude > 0)
        report->safeScale = trackmill::largest_safe_scale(report->output.largestAmplitude);
}

} // namespace

LoggedMessage unreadable(const char *path, const std::string &refused, const Analysis &analysis) {
    LoggedMessage failed = bad_file(path, MSG_UNREADABLE, path, refused.c_str());
    if (analysis.damagedFrame > 0)
        failed.offset = analysis.damagedFrame;
    failed.readerCode = analysis.headerResult;
    return failed;
}

Report run_prepare(const Options &o) {
    Report report;
    SDIF_Input input;
    if (!open_analysis(o.input, o.output, &input, MSG_CANNOT_OPEN, MSG_SAME_FILE, MSG_UNREADABLE,
                       &report.failure))
        return report;
    Crew crew; // for every pass of the run
    Crew *passes = without("crew") ? nullptr : &crew;
    Partials partials;
    const bool shaped = read_and_shape(o, &input, &report, &partials, passes);
    SDIF_CloseInput(&input);
    const bool written = shaped && write_output(o, partials, report.shaping.slots, &report.pending,
                                                &report.output, &report.failure, passes);
    report.partials = std::move(partials);
    if (written)
        written_to(o.output, &report);
    return report;
}

Report prepare_in_memory(const Options &o, SDIF_Input *input, std::string *bytes) {
    Report report;
    Crew crew;
    Partials partials;
    if (!read_and_shape(o, input, &report, &partials, &crew))
        return report;
    char *held = nullptr;
    std::size_t size = 0;
    std::FILE *memory = open_memstream(&held, &size);
    int error = 0;
    bool written = memory != nullptr &&
                   write_prepared(memory, partials, report.shaping.slots, !o.shaping.exact,
                                  source_table(o), false, &report.output, &error, &crew);
    written = memory != nullptr && std::fclose(memory) == 0 && written;
    if (written)
        bytes->assign(held, size);
    std::free(held);
    if (!written) {
        report.failure = system_failure(ENOMEM, nullptr, MSG_WRITE_FAILED, "it in memory",
                                        std::strerror(ENOMEM));
        return report;
    }
    if (report.output.frames < 2) {
        report.failure = bad_file(o.input, MSG_ONE_FRAME);
        return report;
    }
    written_to(o.output != nullptr ? o.output : "", &report);
    report.partials = std::move(partials);
    return report;
}

int exit_status(const Report &report) {
    return report.failure.message == nullptr ? 0 : 1;
}

} // namespace prepare
