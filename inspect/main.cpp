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
    if (const auto read = read_options(argc, argv, &options, console);
        read != command_line::Outcome::Run)
        return checked_stdout(command_line::exit_status(read), console, MSG_STDOUT_FAILED);
    return checked_stdout(run_inspect(options, console), console, MSG_STDOUT_FAILED);
}
