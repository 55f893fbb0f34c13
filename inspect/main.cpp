// trackmill-inspect: shows what an SDIF file or a breakpoint file holds. The
// kind of file is told by its content: an SDIF file begins with "SDIF".
#include <cstdio>

#include "inspect_messages.h"
#include "inspect_options.h"
#include "run_inspect.h"

using namespace inspect;

int main(int argc, char **argv) {
    const Console console{stdout, stderr};
    Options options;
    const command_line::Outcome outcome = read_options(argc, argv, &options, console);
    if (outcome != command_line::Outcome::Run)
        return checked_stdout(outcome == command_line::Outcome::Printed ? 0 : 1, console,
                              MSG_STDOUT_FAILED);
    return checked_stdout(run_inspect(options, console), console, MSG_STDOUT_FAILED);
}
