// trackmill-render: renders a breakpoint file, or an SDIF analysis converted
// in memory exactly as trackmill would convert it, to a sound file with an
// oscillator bank, so that the user hears the 16-bit, whole-millisecond
// result before taking it anywhere.
#include "render_messages.h"
#include "program_files.h"
#include "render_options.h"
#include "run_render.h"

using namespace render;

namespace {

// The run once the options are read: render, trackmill's messages printed
// as they come, report, and put the file in place once the report is out.
int render_file(const Options &options, const Console &console) {
    Report report = run_render(options, console);
    print_report(report, console);
    return commit_after_report(&report.pending, exit_status(report), console, MSG_WRITE_FAILED);
}

} // namespace

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, read_options, render_file, MSG_STDOUT_FAILED);
}
