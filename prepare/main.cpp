// trackmill-prepare: turns an analysis, whatever tool wrote it, into an SDIF
// file that trackmill converts with no error and no warning, keeping every
// partial that fits, and says what it changed.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "prepare_messages.h"
#include "prepare_options.h"
#include "run_prepare.h"

using namespace prepare;

namespace {

const Console kConsole{stdout, stderr};

// A report that did not arrive is an error, whatever else went well.
int checked_stdout(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return status;
    say(kConsole, MSG_STDOUT_FAILED, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!read_options(argc, argv, &options))
        return checked_stdout(1);
    if (options.help) {
        say(kConsole, MSG_USAGE);
        return checked_stdout(0);
    }
    if (options.version) {
        say(kConsole, MSG_VERSION, TRACKMILL_VERSION);
        return checked_stdout(0);
    }
    return checked_stdout(run_prepare(options, kConsole));
}
