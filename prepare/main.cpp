// trackmill-prepare: turns an analysis, whatever tool wrote it, into an SDIF
// file that trackmill converts with no error and no warning, keeping every
// partial that fits, and says what it changed.
#include <cstdio>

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
    if (options.help) {
        say(kConsole, MSG_USAGE);
        return checked_stdout(0, kConsole, MSG_STDOUT_FAILED);
    }
    if (options.version) {
        say(kConsole, MSG_VERSION, TRACKMILL_VERSION);
        return checked_stdout(0, kConsole, MSG_STDOUT_FAILED);
    }
    return checked_stdout(run_prepare(options, kConsole), kConsole, MSG_STDOUT_FAILED);
}
