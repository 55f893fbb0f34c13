// trackmill-prepare: turns an analysis, whatever tool wrote it, into an SDIF
// file that trackmill converts with no error and no warning, keeping every
// partial that fits, and says what it changed.
#include <cstdio>

#include "prepare_messages.h"
#include "prepare_options.h"
#include "run_prepare.h"

using namespace prepare;

int main(int argc, char **argv) {
    const Console console{stdout, stderr};
    Options options;
    if (const auto read = read_options(argc, argv, &options, console);
        read != command_line::Outcome::Run)
        return checked_stdout(command_line::exit_status(read), console, MSG_STDOUT_FAILED);
    const Report report = run_prepare(options);
    print_report(report, console);
    return checked_stdout(exit_status(report), console, MSG_STDOUT_FAILED);
}
