// trackmill-analyze: analyses a recording into partials, an SDIF file of
// 1TRC frames that trackmill-prepare and trackmill take on to the
// synthesizer.
#include <unistd.h>

#include "analyze_messages.h"
#include "analyze_options.h"
#include "program_files.h"
#include "run_analyze.h"
#include "same_file.h"

using namespace analyze;

namespace {

// The run once the options are read: analyse, report, and put the file in
// place once the report is out.
int analyze_file(const Options &options, const Console &console) {
    // An analysis sent to standard output leaves it to the analysis: the
    // report goes to standard error.
    const Console report_to =
        same_file(STDOUT_FILENO, options.output) ? Console{stderr, stderr} : console;
    ProgressWatcher watcher;
    if (isatty(STDERR_FILENO) != 0)
        watcher.see = [](void *, const ProgressShown &shown) { print_progress(shown, stderr); };
    Report report = run_analyze(options, watcher);
    print_report(report, report_to);
    return commit_after_report(&report.pending, exit_status(report), report_to, MSG_WRITE_FAILED);
}

} // namespace

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, read_options, analyze_file, MSG_STDOUT_FAILED,
                                     MSG_OUT_OF_MEMORY);
}
