// trackmill: converts the 1TRC partial tracks of an SDIF file into a
// breakpoint file of 16-bit values.
#include <cstdio>
#include <new>

#include "console_messages.h"
#include "run.h"
#include "temporary_names.h"

int main(int argc, char **argv) {
    const Console console{stdout, stderr};
    trackmill::ConsolePrinter printer{&console, {}};
    try {
        return trackmill::run_trackmill(argc, argv, trackmill::printer_sink(&printer));
    } catch (const std::bad_alloc &) {
        // Memory that ran out beyond the partial table's own checks ends
        // the run as they do, with nothing left of the output.
        remove_temporaries();
        trackmill::print_message(&printer, {trackmill::MessageCode::NoMemory});
        return 1;
    }
}
