// trackmill-prepare: turns an analysis, whatever tool wrote it, into an SDIF
// file that trackmill converts with no error and no warning, keeping every
// partial that fits, and says what it changed.
#include <unistd.h>

#include "mechanisms.h"
#include "parallel.h"
#include "prepare_messages.h"
#include "prepare_options.h"
#include "program_files.h"
#include "run_prepare.h"
#include "same_file.h"

using namespace prepare;

namespace {

// The run once the options are read: prepare the file, report, and put the
// file in place once the report is out, the partials freed meanwhile.
int prepare_file(const Options &options, const Console &console) {
    // An analysis sent to standard output leaves it to the analysis: the
    // report goes to standard error.
    const Console report_to =
        same_file(STDOUT_FILENO, options.output) ? Console{stderr, stderr} : console;
    Report report = run_prepare(options);
    int status = 1;
    const auto finish = [&] {
        print_report(report, report_to);
        status =
            commit_after_report(&report.pending, exit_status(report), report_to, MSG_WRITE_FAILED);
    };
    if (without("free-beside")) {
        finish();
        free_partials(&report.partials);
    } else {
        run_beside([&] { free_partials(&report.partials); }, finish);
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, read_options, prepare_file, MSG_STDOUT_FAILED,
                                     MSG_OUT_OF_MEMORY);
}
