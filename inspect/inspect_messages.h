// Every message trackmill-inspect prints besides its reports, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace inspect {

inline constexpr MessageText MSG_USAGE{
    "trackmill-inspect: show what an sdif file or an Orvane tessel data file holds.\n"
    "usage: trackmill-inspect [--csv] [--svg out.svg] file\n"
    "        file.sdif : frames by type and stream, what trackmill converts,\n"
    "                    and where the file is damaged\n"
    "        file.kvb  : checks the breakpoint file and reports each partial\n"
    "        --csv     : (breakpoint file) one line per breakpoint instead\n"
    "        --svg F   : (breakpoint file) also draws the partials into F\n",
    false};
inline constexpr MessageText MSG_VERSION{"trackmill-inspect %s\n", false};
inline constexpr MessageText MSG_SVG_WITHOUT_VALUE{"--svg flag requires parameter.\n", true};
inline constexpr MessageText MSG_UNRECOGNISED{"\nunrecognised flag option %s", true};
inline constexpr MessageText MSG_ONE_FILE{"\ntrackmill-inspect: one file at a time", true};
inline constexpr MessageText MSG_CANNOT_OPEN{"Couldn't open %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_READ{"Couldn't read %s: %s\n", true};
inline constexpr MessageText MSG_SDIF_TO_CSV{
    "--csv and --svg take a breakpoint file, not an sdif file.\n", true};
inline constexpr MessageText MSG_MALFORMED{
    "%s: malformed breakpoint file at byte %zu: expected %s\n", true};
inline constexpr MessageText MSG_SAME_FILE{"\noutfile %s is the same file as infile", true};
inline constexpr MessageText MSG_OUTFILE{"\nunable to open outfile %s", true};
inline constexpr MessageText MSG_WRITE_FAILED{"Error writing to outfile.\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *INSPECT_MESSAGES[] = {
    &MSG_USAGE,       &MSG_VERSION,     &MSG_SVG_WITHOUT_VALUE, &MSG_UNRECOGNISED,
    &MSG_ONE_FILE,    &MSG_CANNOT_OPEN, &MSG_CANNOT_READ,       &MSG_SDIF_TO_CSV,
    &MSG_MALFORMED,   &MSG_SAME_FILE,   &MSG_OUTFILE,           &MSG_WRITE_FAILED};

} // namespace inspect
