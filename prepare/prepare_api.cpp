// trackmill-prepare for the library's callers: include/trackmill/prepare.h.
#include "trackmill/prepare.h"

#include <algorithm>

#include "gzip_input.h"
#include "prepare_messages.h"
#include "prepare_options.h"
#include "program_files.h"
#include "run_prepare.h"

namespace trackmill {

namespace {

// The options of the settings, in the order of trackmill-prepare's table.
std::vector<command_line::Named> named_options(const PrepareSettings &s) {
    // Settings become named texts, so that the library's values go through the same reading and
    // range checks as a typed command line.
    std::vector<command_line::Named> named;
    command_line::add_number(&named, "stream", s.stream);
    command_line::add_switch(&named, "salvage", s.salvage);
    command_line::add_switch(&named, "exact", s.exact);
    command_line::add_number(&named, "from", s.from);
    command_line::add_number(&named, "to", s.to);
    command_line::add_number(&named, "min-duration", s.minDuration);
    command_line::add_number(&named, "min-peak", s.minPeak);
    // Both ends are joined by a dash, the LO-HI form that the option reader splits again: 200 and
    // 800 travel as one value.
    if (s.band)
        named.push_back({"band", command_line::number_text(s.band->first) + "-" +
                                     command_line::number_text(s.band->second)});
    command_line::add_number(&named, "fade", s.fade);
    command_line::add_number(&named, "max-partials", s.maxPartials);
    return named;
}

// The partials of each index as one: a reader parts a prepared file's slot
// where it has no row in a frame, and those parts come in time order.
void join_slots(Analysis *analysis) {
    std::vector<AnalysisPartial> &parts = analysis->partials;
    // The sort must be stable: parts of equal index keep the order in which they were read, which
    // is time order, and the rows are joined below without looking at their times.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto &a, const auto &b) { return a.index < b.index; });
    // Parts of index 2, 1, 2 are sorted to 1, 2, 2 and leave two slots, the second with the rows
    // of both its parts, the earlier first. Equal indices are neighbours by now, so comparing with
    // the last slot is enough.
    std::vector<AnalysisPartial> slots;
    for (AnalysisPartial &part : parts) {
        if (!slots.empty() && slots.back().index == part.index)
            slots.back().rows.insert(slots.back().rows.end(), part.rows.begin(), part.rows.end());
        else
            slots.push_back(std::move(part));
    }
    parts = std::move(slots);
}

} // namespace

bool prepare(const Source &source, const PrepareSettings &settings, Prepared *prepared,
             Failure *failure) {
    prepare::Options options;
    // Only the pointer is kept, so source must outlive options; it does, as the caller's argument.
    options.input = source.path.c_str();
    options.output = "<memory>";
    if (!command_line::take_settings(prepare::COMMAND_LINE, named_options(settings), &options,
                                     failure))
        return false;
    prepare::Report report;
    std::string sdif;
    SDIF_Input input;
    // A source that cannot be opened leaves its reason in the report, so the one test further down
    // serves opening and preparing alike.
    if (open_source(source, &input, prepare::MSG_CANNOT_OPEN, prepare::MSG_SAME_FILE,
                    prepare::MSG_UNREADABLE, &report.failure)) {
        report = prepare::prepare_in_memory(options, &input, &sdif);
        SDIF_CloseInput(&input);
        prepare::free_partials(&report.partials);
    }
    // Up to here prepared is untouched; a failure before this point leaves the caller's old
    // contents.
    if (report.failure.message != nullptr) {
        *failure = failure_of(report.failure, "trackmill-prepare", source.inMemory);
        return false;
    }
    prepared->report = printed([&](const Console &c) { prepare::print_report(report, c); }, true);
    prepared->sdif.assign(sdif.begin(), sdif.end());
    // The slots are read back from the finished bytes, not taken from the partials in the report,
    // so they are what a reader of the file gets. If this fails, the report and the bytes are
    // already set.
    if (!read_sdif(bytes_source(sdif), std::nullopt, &prepared->slots, failure))
        return false;
    join_slots(&prepared->slots);
    return true;
}

} // namespace trackmill
