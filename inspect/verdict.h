// What trackmill would do with a file: the converter's own run, without an
// output, and the lines that tell it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion.h"
#include "sdif_read.h"

namespace inspect {

// A kind of warning trackmill would print: how many times, and the first.
struct VerdictWarning {
    std::int64_t count = 0;
    std::string first; // without line ends
};

struct Verdict {
    int status = 0;
    trackmill::Conversion conversion; // its outcome; the table is released
    std::string error;      // the message of status 1, or of an early end, without line ends
    std::vector<VerdictWarning> warnings; // in a fixed order of their kinds
    int firstIndex = 0, lastIndex = 0;  // of the partials written
    float firstTime = 0, lastTime = 0;  // of their breakpoints, as the file holds them
    float maxAmplitude = 0, maxFrequency = 0; // of every partial read
};

// Runs trackmill's options (-sN, -pN, with its own parsing) and its
// conversion on input, open at its start, as trackmill would on path;
// writes nothing.
Verdict predict_trackmill(const char *path, SDIF_Input *input,
                          const std::vector<std::string> &options);

// Prints the verdict line, then one line per kind of warning trackmill
// would print, with its count.
void print_verdict(const Verdict &verdict, std::FILE *out);

} // namespace inspect
