// trackmill-analyze's command line.
#pragma once

#include "command_line.h"
#include "console.h"

namespace analyze {

// What shapes the analysis; 0 where the analysis chooses (from the
// sound's fundamental), except for the floor.
struct AnalysisRequest {
    double resolution = 0; // Hz: partials this far apart are told apart
    double window = 0;     // Hz: the width of the window's main lobe
    double hopMs = 0;      // between frames
    double floorDb = -90;  // below the loudest sample
    double drift = 0;      // Hz: the most a partial moves from its prediction
    double minDurationMs = 0;
    double fundamental = 0;   // Hz, known
    double from = 0, to = -1; // seconds of the sound; to < 0: its end
    int channel = 0;          // 1 up, or 0 for the mean of the channels
};

struct Options {
    AnalysisRequest request;
    unsigned threads = 0; // 0: all cores
    const char *input = nullptr;
    const char *output = nullptr;
    const char *toText = nullptr; // --to as given, for its message
};

extern const command_line::Program COMMAND_LINE;

command_line::Outcome read_options(int argc, char **argv, Options *options, const Console &console);

} // namespace analyze
