// trackmill-prepare's command line.
#pragma once

#include <cstdint>
#include <string>

#include "shaping.h"

struct Options {
    bool help = false, version = false, salvage = false, streamGiven = false;
    std::int32_t stream = -1;
    Shaping shaping;
    const char *input = nullptr;
    const char *output = nullptr;
    std::string given; // the options as given, for the file's name-value table
};

// Returns true with the options, or false after the message (and the usage
// where it belongs).
bool read_options(int argc, char **argv, Options *options);
