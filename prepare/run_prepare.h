// The run of trackmill-prepare once its options are read, as a step that
// returns its report, and the printer of that report.
#pragma once

#include <string>

#include "analysis.h"
#include "atomic_output.h"
#include "console.h"
#include "prepare_options.h"
#include "shaping.h"
#include "written.h"

namespace prepare {

// What a run did: what was read, what shaping cut and dropped, what was
// written, as far as the run went, and the message that stopped it.
struct Report {
    bool read = false;
    Analysis analysis; // without its partials, which went to shaping
    std::size_t partialsRead = 0;
    bool shaped = false;
    ShapingReport shaping;
    bool written = false;
    std::string outputPath;
    Written output;
    AtomicOutput pending;          // written, and put in place only after the report
    std::string safeScale; // trackmill's -s for the largest amplitude, when there is one
    LoggedMessage failure; // empty after a run that succeeded
    Partials partials;     // as shaped, left for the caller to free
};

// Prepares the input of the options into a temporary file for their
// output, left for commit_after_report once the report is out, and the
// partials, which may be freed beside the report and the commit: millions
// of points take milliseconds to free. Prints nothing.
Report run_prepare(const Options &options);

// The same steps on input, open at its start, with the prepared file
// appended to *bytes instead: the options' output only names it in the
// report. The partials are left for the caller to free, as by run_prepare.
// Prints nothing.
Report prepare_in_memory(const Options &options, SDIF_Input *input, std::string *bytes);

// The exit status of a run: 0, or 1 after a failure (and nothing left of
// the output).
int exit_status(const Report &report);

// The failure of an analysis read_analysis refused on path: the reason,
// where the damage starts, the reader's result for a header it refused.
LoggedMessage unreadable(const char *path, const std::string &refused, const Analysis &analysis);

// Prints the report on console's standard output, the failure on its
// standard error.
void print_report(const Report &report, const Console &console);

} // namespace prepare
