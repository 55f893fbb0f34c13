// trackmill-inspect's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"

namespace inspect {

struct Options {
    bool csv = false;
    bool linear = false;
    std::int32_t stream = -1; // -1: the one trackmill would convert
    bool streamGiven = false;
    const char *svgPath = nullptr;
    const char *path = nullptr;
    std::vector<std::string> trackmillOptions; // -sN and -pN
};

// The options, --help and the messages of the command line.
extern const command_line::Program COMMAND_LINE;

// Reads the options of argv. Returns Run with the options, Printed after
// --help or --version, or Failed after the message and the usage.
command_line::Outcome read_options(int argc, char **argv, Options *options, const Console &console);

} // namespace inspect
