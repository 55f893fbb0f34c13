// trackmill-render: renders a breakpoint file, or an SDIF analysis converted
// in memory exactly as trackmill would convert it, to a sound file with an
// oscillator bank, so that the user hears the 16-bit, whole-millisecond
// result before taking it anywhere.
#include <cstdio>

#include "program_files.h"
#include "render_messages.h"
#include "render_options.h"
#include "run_render.h"

using namespace render;

namespace {

const Console kConsole{stdout, stderr};

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!read_options(argc, argv, &options))
        return checked_stdout(1, kConsole, MSG_STDOUT_FAILED);
    if (print_help_or_version(options.help, options.version, MSG_USAGE, MSG_VERSION, kConsole))
        return checked_stdout(0, kConsole, MSG_STDOUT_FAILED);
    return checked_stdout(run_render(options, kConsole), kConsole, MSG_STDOUT_FAILED);
}
