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

// The options trackmill-report takes on trackmill-prepare's behalf, as
// trackmill-prepare declares them: --salvage, --exact, --fade,
// --max-partials.
extern const command_line::Option SALVAGE_OPTION, EXACT_OPTION, FADE_OPTION, MAX_PARTIALS_OPTION;

// Takes one of those options (given as option of program, with its value
// text) into *o, noting it in o->given. Returns false after the message of
// a bad value; true, having taken nothing, for any other option.
bool take_shared_option(const command_line::Program &program, std::size_t option, const char *text,
                        const Console &console, Options *o);

// Reads the options of argv. Returns Run with the options, Printed after
// --help or --version, or Failed after the message (and the usage where it
// belongs).
command_line::Outcome read_options(int argc, char **argv, Options *options, const Console &console);

} // namespace prepare
