// trackmill-render: renders a breakpoint file, or an SDIF analysis converted
// in memory exactly as trackmill would convert it, to a sound file with an
// oscillator bank, so that the user hears the 16-bit, whole-millisecond
// result before taking it anywhere.
#include <unistd.h>

#include "program_files.h"
#include "render_messages.h"
#include "render_options.h"
#include "run_render.h"
#include "same_file.h"

using namespace render;

namespace {

// The run once the options are read: render, trackmill's messages printed
// as they come, report, and put the file in place once the report is out.
int render_file(const Options &options, const Console &console) {
    // A sound sent to standard output leaves it to the sound: the report
    // goes to standard error.
    Console report_to =
        same_file(STDOUT_FILENO, options.output) ? Console{stderr, stderr} : console;
    const trackmill::MessageSink trackmill{[](void *context, const trackmill::Message &message) {
                                               print_trackmill_warning(
                                                   message, *static_cast<const Console *>(context));
                                           },
                                           &report_to};
    Report report = run_render(options, trackmill);
    print_report(report, report_to);
    return commit_after_report(&report.pending, exit_status(report), report_to, MSG_WRITE_FAILED);
}

} // namespace

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, read_options, render_file, MSG_STDOUT_FAILED,
                                     MSG_OUT_OF_MEMORY);
}
