// trackmill-report: one page to see and hear an analysis as the synthesizer
// will play it: the census, the partials of the breakpoint file trackmill
// makes of it drawn and listed, and their sound.
#include <unistd.h>

#include "page.h"
#include "program_files.h"
#include "report_messages.h"
#include "report_options.h"
#include "same_file.h"

using namespace report;

namespace {

// The run once the options are read: make and write the page, print what
// was written, and put the page in place once that is out.
int report_file(const Options &options, const Console &console) {
    // A page sent to standard output leaves it to the page: the summary
    // goes to standard error.
    const Console summary_to =
        same_file(STDOUT_FILENO, options.output) ? Console{stderr, stderr} : console;
    Report report = run_report(options);
    print_summary(report, summary_to);
    return commit_after_report(&report.pending, exit_status(report), summary_to, MSG_WRITE_FAILED);
}

} // namespace

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, read_options, report_file, MSG_STDOUT_FAILED,
                                     MSG_OUT_OF_MEMORY);
}
