// trackmill-prepare: turns an analysis, whatever tool wrote it, into an SDIF
// file that trackmill converts with no error and no warning, keeping every
// partial that fits, and says what it changed.
#include "prepare_messages.h"
#include "prepare_options.h"
#include "run_prepare.h"

using namespace prepare;

namespace {

// The run once the options are read: prepare the file, then report.
int prepare_file(const Options &options, const Console &console) {
    const Report report = run_prepare(options);
    print_report(report, console);
    return exit_status(report);
}

} // namespace

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, read_options, prepare_file, MSG_STDOUT_FAILED);
}
