// Every message trackmill-inspect prints besides its reports, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace inspect {

inline constexpr MessageText MSG_NEEDS_VALUE{"%s flag requires parameter.\n", true};
inline constexpr MessageText MSG_BAD_STREAM{"--stream requires a stream ID, a whole number.\n",
                                            true};
inline constexpr MessageText MSG_UNRECOGNISED{"\nunrecognised flag option %s", true};
inline constexpr MessageText MSG_ONE_FILE{"\ntrackmill-inspect: one file at a time", true};
inline constexpr MessageText MSG_CANNOT_OPEN{"Couldn't open %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_READ{"Couldn't read %s: %s\n", true};
inline constexpr MessageText MSG_CHANGED{
    "%s changed while it was read: try again once it is written\n", true};
inline constexpr MessageText MSG_NOT_SDIF{"%s: not a valid SDIF file: %s\n", true};
inline constexpr MessageText MSG_DAMAGED{"%s: damaged at byte %lld: %s\n", true};
inline constexpr MessageText MSG_MALFORMED{"%s: %s\n", true}; // error_text of the reader
inline constexpr MessageText MSG_SAME_FILE{"\noutfile %s is the same file as infile", true};
inline constexpr MessageText MSG_OUTFILE{"\nunable to open outfile %s", true};
inline constexpr MessageText MSG_WRITE_FAILED{"Error writing to outfile.\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{"Error writing to standard output: %s\n", true};

inline constexpr MessageText MSG_OUT_OF_MEMORY{"trackmill-inspect: out of memory\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *INSPECT_MESSAGES[] = {
    &MSG_NEEDS_VALUE, &MSG_BAD_STREAM, &MSG_UNRECOGNISED, &MSG_ONE_FILE,      &MSG_CANNOT_OPEN,
    &MSG_CANNOT_READ, &MSG_CHANGED,    &MSG_NOT_SDIF,     &MSG_DAMAGED,       &MSG_MALFORMED,
    &MSG_SAME_FILE,   &MSG_OUTFILE,    &MSG_WRITE_FAILED, &MSG_STDOUT_FAILED, &MSG_OUT_OF_MEMORY};

} // namespace inspect
