// Every message trackmill-inspect prints besides its reports, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace inspect {

inline constexpr MessageText MSG_USAGE{
    "trackmill-inspect: show what an sdif file or an Orvane tessel data file holds.\n"
    "usage: trackmill-inspect [options] file\n"
    "        file.sdif : frames by type and stream, partial streams, what trackmill\n"
    "                    would do with the file, advice, and where it is damaged\n"
    "        file.kvb  : checks the breakpoint file and reports each partial\n"
    "        --csv     : one line per breakpoint instead\n"
    "        --svg F   : also draws the partials into F\n"
    "        --stream N: (sdif file) the stream to draw, instead of trackmill's\n"
    "        --linear  : a linear frequency axis instead of a logarithmic one\n"
    "        -sN -pN   : (sdif file) trackmill's options, for what it would do\n"
    "        --help, --version\n",
    false};
inline constexpr MessageText MSG_VERSION{"trackmill-inspect %s\n", false};
inline constexpr MessageText MSG_SVG_WITHOUT_VALUE{"--svg flag requires parameter.\n", true};
inline constexpr MessageText MSG_BAD_STREAM{"--stream requires a stream ID, a whole number.\n",
                                            true};
inline constexpr MessageText MSG_UNRECOGNISED{"\nunrecognised flag option %s", true};
inline constexpr MessageText MSG_ONE_FILE{"\ntrackmill-inspect: one file at a time", true};
inline constexpr MessageText MSG_CANNOT_OPEN{"Couldn't open %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_READ{"Couldn't read %s: %s\n", true};
inline constexpr MessageText MSG_NOT_SDIF{"%s: not a valid SDIF file: %s\n", true};
inline constexpr MessageText MSG_NO_SIZE{"%s: cannot find the size of the file\n", true};
inline constexpr MessageText MSG_DAMAGED{"%s: damaged at byte %lld: %s\n", true};
inline constexpr MessageText MSG_MALFORMED{"%s: %s\n", true}; // error_text of the reader
inline constexpr MessageText MSG_SAME_FILE{"\noutfile %s is the same file as infile", true};
inline constexpr MessageText MSG_OUTFILE{"\nunable to open outfile %s", true};
inline constexpr MessageText MSG_WRITE_FAILED{"Error writing to outfile.\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{"Error writing to standard output: %s\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *INSPECT_MESSAGES[] = {
    &MSG_USAGE,        &MSG_VERSION,     &MSG_SVG_WITHOUT_VALUE, &MSG_BAD_STREAM,
    &MSG_UNRECOGNISED, &MSG_ONE_FILE,    &MSG_CANNOT_OPEN,       &MSG_CANNOT_READ,
    &MSG_NOT_SDIF,     &MSG_NO_SIZE,     &MSG_DAMAGED,           &MSG_MALFORMED,
    &MSG_SAME_FILE,    &MSG_OUTFILE,     &MSG_WRITE_FAILED,      &MSG_STDOUT_FAILED};

} // namespace inspect
