// trackmill: converts the 1TRC partial tracks of an SDIF file into a
// breakpoint file of 16-bit values.
#include <cstdio>

#include "run.h"

int main(int argc, char **argv) {
    return trackmill::run_trackmill(argc, argv, Console{stdout, stderr});
}
