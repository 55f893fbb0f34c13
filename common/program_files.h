// What the companion programs do alike with their command line and files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "console.h"

// The "s" of a plural in the reports, for a count other than 1.
inline const char *plural(std::int64_t n) {
    return n == 1 ? "" : "s";
}

// A number that is the whole argument and finite. Returns false otherwise.
bool parse_number(const char *text, double *value);

// Prints the usage for --help or the version line (a format taking the
// version) for --version, when one was asked. Returns true when it printed.
bool print_help_or_version(bool help, bool version, const MessageText &usage,
                           const MessageText &versionLine, const Console &console);

// Reads the rest of file into bytes. Returns false on a read error.
bool read_all(std::FILE *file, std::string *bytes);

// Opens input as the SDIF reader's input, refusing an output that names it
// (the same device and inode). Returns the stream, or null after
// cannotOpen (path, the system's reason) or sameFile (the output).
std::FILE *open_input_not_output(const char *input, const char *output,
                                 const MessageText &cannotOpen, const MessageText &sameFile,
                                 const Console &console);
