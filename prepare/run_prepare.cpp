// The run of trackmill-prepare: read, drop bad rows, split, cut, select,
// add fades, drop over the limit, place, write.
#include "run_prepare.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis.h"
#include "atomic_output.h"
#include "prepare_messages.h"
#include "report.h"
#include "program_files.h"
#include "sdif.h"
#include "shaping.h"
#include "written.h"

using namespace prepare;

namespace {

// Writes the partials through a temporary file renamed on success. Returns
// the exit status.
int write_output(const Options &o, const std::vector<Partial> &partials, int slots,
                 Written *written, const Console &console) {
    AtomicOutput output;
    if (!open_atomic_output(o.output, &output)) {
        say(console, MSG_CANNOT_CREATE, o.output, std::strerror(errno));
        return 1;
    }
    const SDIF_NameValues table = {
        {"program", std::string("trackmill-prepare ") + TRACKMILL_VERSION},
        {"source", std::filesystem::path(o.input).filename().string()},
        {"options", o.given}};
    if (!write_prepared(output.file, partials, slots, table, written)) {
        const int error = errno;
        abandon_atomic_output(&output);
        say(console, MSG_WRITE_FAILED, o.output, std::strerror(error));
        return 1;
    }
    if (written->frames < 2) {
        abandon_atomic_output(&output);
        say(console, MSG_ONE_FRAME);
        return 1;
    }
    if (!commit_atomic_output(&output)) {
        say(console, MSG_WRITE_FAILED, o.output, std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int run_prepare(const Options &o, const Console &console) {
    SDIF_Input input;
    if (!open_input_not_output(o.input, o.output, &input, MSG_CANNOT_OPEN, MSG_SAME_FILE, console))
        return 1;
    Analysis analysis;
    const std::string refused = read_analysis(&input, o.streamGiven, o.stream, o.salvage, &analysis);
    SDIF_CloseInput(&input);
    if (!refused.empty()) {
        say(console, MSG_UNREADABLE, o.input, refused.c_str());
        return 1;
    }
    print_read(analysis, console.out);
    std::vector<Partial> &partials = analysis.partials;
    ShapingReport report;
    cut_to_window(&partials, o.shaping, &report);
    select_partials(&partials, o.shaping, &report);
    add_fades(&partials, o.shaping);
    drop_over_limit(&partials, o.shaping, &report);
    place_in_slots(&partials, &report);
    print_shaping(report, console.out);
    if (partials.empty()) {
        say(console, MSG_NOTHING_LEFT);
        return 1;
    }
    Written written;
    const int status = write_output(o, partials, report.slots, &written, console);
    if (status == 0)
        print_written(o.output, written, console.out);
    return status;
}
