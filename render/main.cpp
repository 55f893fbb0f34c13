// trackmill-render: renders a breakpoint file, or an SDIF analysis converted
// in memory exactly as trackmill would convert it, to a sound file with an
// oscillator bank, so that the user hears the 16-bit, whole-millisecond
// result before taking it anywhere.
#include <cstdio>

#include "render_messages.h"
#include "render_options.h"
#include "run_render.h"

using namespace render;

int main(int argc, char **argv) {
    const Console console{stdout, stderr};
    Options options;
    if (const auto read = read_options(argc, argv, &options, console);
        read != command_line::Outcome::Run)
        return checked_stdout(command_line::exit_status(read), console, MSG_STDOUT_FAILED);
    const Report report = run_render(options, console);
    print_report(report, console);
    return checked_stdout(exit_status(report), console, MSG_STDOUT_FAILED);
}
