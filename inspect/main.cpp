// trackmill-inspect: shows what an SDIF file or a breakpoint file holds. The
// kind of file is told by its content: an SDIF file begins with "SDIF".
#include "inspect_messages.h"
#include "inspect_options.h"
#include "run_inspect.h"

int main(int argc, char **argv) {
    return command_line::run_program(argc, argv, inspect::read_options, inspect::run_inspect,
                                     inspect::MSG_STDOUT_FAILED, inspect::MSG_OUT_OF_MEMORY);
}
