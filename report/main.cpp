// trackmill-report: one page to see and hear an analysis as the synthesizer
// will play it: the census, the partials of the breakpoint file trackmill
// makes of it drawn and listed, and their sound.
#include "page.h"
#include "program_files.h"
#include "report_messages.h"
#include "report_options.h"

using namespace report;

namespace {

// The run once the options are read: make and write the page, print what
// was written, and put the page in place once that is out.
int report_file(const Options &options, const Console &console) {
    Report report = run_report(options);
    print_summary(report, console);
    return commit_after_report(&report.pending, exit_status(report), console, MSG_WRITE_FAILED);
}

} // namespace

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, read_options, report_file, MSG_STDOUT_FAILED);
}
