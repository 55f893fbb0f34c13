// trackmill-prepare: turns an analysis, whatever tool wrote it, into an SDIF
// file that trackmill converts with no error and no warning, keeping every
// partial that fits, and says what it changed.
#include <cstdio>

#include "program_files.h"
#include "prepare_messages.h"
#include "prepare_options.h"
#include "run_prepare.h"

using namespace prepare;

namespace {

const Console kConsole{stdout, stderr};

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!read_options(argc, argv, &options))
        return checked_stdout(1, kConsole, MSG_STDOUT_FAILED);
    if (print_help_or_version(options.help, options.version, MSG_USAGE, MSG_VERSION, kConsole))
        return checked_stdout(0, kConsole, MSG_STDOUT_FAILED);
    return checked_stdout(run_prepare(options, kConsole), kConsole, MSG_STDOUT_FAILED);
}
