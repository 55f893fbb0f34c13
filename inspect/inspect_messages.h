// Every message trackmill-inspect prints besides its reports, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace inspect {

// The census's own words, which name the file first.
inline constexpr MessageText MSG_NOT_SDIF{"%s: not a valid SDIF file: %s\n", true};
inline constexpr MessageText MSG_DAMAGED{"%s: damaged at byte %lld: %s\n", true};
inline constexpr MessageText MSG_MALFORMED{"%s: %s\n", true}; // error_text of the reader

// The program's errors, in the companions' form.
inline constexpr MessageText MSG_NO_STREAM{
    "trackmill-inspect: --stream %d: the file holds no partial frames of stream %d\n", true};
inline constexpr MessageText MSG_CANNOT_OPEN{"trackmill-inspect: cannot open %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_READ{"trackmill-inspect: cannot read %s: %s\n", true};
inline constexpr MessageText MSG_CHANGED{
    "trackmill-inspect: %s changed while it was read: try again once it is written\n", true};
inline constexpr MessageText MSG_SAME_FILE{
    "trackmill-inspect: %s is the input itself; name another output\n", true};
inline constexpr MessageText MSG_CANNOT_CREATE{"trackmill-inspect: cannot create %s: %s\n", true};
inline constexpr MessageText MSG_WRITE_FAILED{"trackmill-inspect: cannot write %s: %s\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{
    "trackmill-inspect: cannot write to standard output: %s\n", true};
inline constexpr MessageText MSG_OUT_OF_MEMORY{"trackmill-inspect: out of memory\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *INSPECT_MESSAGES[] = {
    &MSG_NOT_SDIF,      &MSG_DAMAGED,      &MSG_MALFORMED,     &MSG_NO_STREAM,
    &MSG_CANNOT_OPEN,   &MSG_CANNOT_READ,  &MSG_CHANGED,       &MSG_SAME_FILE,
    &MSG_CANNOT_CREATE, &MSG_WRITE_FAILED, &MSG_STDOUT_FAILED, &MSG_OUT_OF_MEMORY};

} // namespace inspect
