// The two console streams a run prints to: standard output and standard error
// for the program, any pair of streams for a harness that runs it in-process.
#pragma once

#include <cstdio>

struct Console {
    std::FILE *out;
    std::FILE *err;
};
