// Command line: the option values of one run, the usage text and the banner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "breakpoint_format.h"
#include "console.h"

namespace trackmill {

struct RunSettings {
    std::int32_t partialLimit = MAX_PARTIALS + 1; // never binds
    float scaleFactor = 1.0f;
    bool scaleGiven = false;
};

// read_options on options alone (-sN, -pN), as they would stand before the
// file names of trackmill, for the tools that take them on its behalf.
bool read_trackmill_options(const std::vector<std::string> &options, RunSettings *settings,
                            const Console &console);

// The largest -s factor, as read_options reads it and the writer applies
// it, that keeps an amplitude within the 16-bit range, as the text to give.
std::string largest_safe_scale(double amplitude);

// Reads the options from argv[1] on while arguments begin with '-'. Returns
// true with the settings and, in *firstPath, the index of the first argument
// after the options; false after printing the message (and the usage text
// where it belongs) for an option that ends the run with status 1.
bool read_options(int argc, char **argv, RunSettings *settings, int *firstPath,
                  const Console &console);

} // namespace trackmill
