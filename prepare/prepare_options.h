// trackmill-prepare's command line.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.h"
#include "console.h"
#include "shaping.h"

namespace prepare {

struct Options {
    bool salvage = false, streamGiven = false;
    std::int32_t stream = -1;
    Shaping shaping;
    const char *input = nullptr;
    const char *output = nullptr;
    std::string given; // the options as given, for the file's name-value table
};

// The options, --help and the messages of the command line.
extern const command_line::Program COMMAND_LINE;

// Reads the options of argv. Returns Run with the options, Printed after
// --help or --version, or Failed after the message (and the usage where it
// belongs).
command_line::Outcome read_options(int argc, char **argv, Options *options, const Console &console);

} // namespace prepare
