// trackmill-render's command line.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"

namespace render {

struct Options {
    bool normalize = true;
    int rate = 44100;
    std::string bits = "24";
    double gainDb = 0, tailMs = 0;
    unsigned threads = 0;                      // 0: all cores
    std::vector<std::string> trackmillOptions; // -sN, -pN
    const char *input = nullptr;
    const char *output = nullptr;
};

// The options, --help and the messages of the command line.
extern const command_line::Program COMMAND_LINE;

// Reads the options of argv. Returns Run with the options, Printed after
// --help or --version, or Failed after the message (and the usage where it
// belongs).
command_line::Outcome read_options(int argc, char **argv, Options *options, const Console &console);

} // namespace render
