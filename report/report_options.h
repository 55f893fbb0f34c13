// trackmill-report's command line.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "prepare_options.h"

namespace report {

struct Options {
    int rate = 44100;
    double gainDb = 0;
    bool compare = false;
    bool titleGiven = false;
    std::string title;
    std::vector<std::string> trackmillOptions; // -sN, -pN
    prepare::Options preparing;                // trackmill-prepare's options for a file it mends
    const char *input = nullptr;
    const char *output = nullptr;
};

// The options, --help and the messages of the command line.
extern const command_line::Program COMMAND_LINE;

// Reads the options of argv. Returns Run with the options, Printed after
// --help or --version, or Failed after the message (and the usage where it
// belongs).
command_line::Outcome read_options(int argc, char **argv, Options *options, const Console &console);

} // namespace report
