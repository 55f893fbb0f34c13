// Every message trackmill-report prints besides its summary, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace report {

// Holds the error texts as printf formats, each with a flag that is true for all of them. Callers
// must pass one string for each %s, in order; where there are two, the name of the file comes
// first and the reason second. A new message also belongs in REPORT_MESSAGES, which lists them by
// address; inline gives each a single address across the program.
inline constexpr MessageText MSG_CANNOT_OPEN{"trackmill-report: cannot open %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_READ{"trackmill-report: cannot read %s: %s\n", true};
inline constexpr MessageText MSG_CHANGED{
    "trackmill-report: %s changed while it was read: try again once it is written\n", true};
inline constexpr MessageText MSG_MALFORMED{"trackmill-report: %s: %s\n", true}; // error_text
inline constexpr MessageText MSG_SAME_FILE{
    "trackmill-report: %s is the input itself; name another output\n", true};
inline constexpr MessageText MSG_NO_MEMORY{"trackmill-report: out of memory while rendering\n",
                                           true};
inline constexpr MessageText MSG_NO_SCRATCH{
    "trackmill-report: cannot keep the rendered sound in a temporary file: %s\n", true};
inline constexpr MessageText MSG_CANNOT_CREATE{"trackmill-report: cannot create %s: %s\n", true};
// report() uses this one too, when the finished page cannot be put in place.
inline constexpr MessageText MSG_WRITE_FAILED{
    "trackmill-report: cannot write %s: %s; nothing was left of it\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{
    "trackmill-report: cannot write to standard output: %s\n", true};

inline constexpr MessageText MSG_OUT_OF_MEMORY{"trackmill-report: out of memory\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *REPORT_MESSAGES[] = {
    &MSG_CANNOT_OPEN,  &MSG_CANNOT_READ,   &MSG_CHANGED,      &MSG_MALFORMED,
    &MSG_SAME_FILE,    &MSG_NO_MEMORY,     &MSG_NO_SCRATCH,   &MSG_CANNOT_CREATE,
    &MSG_WRITE_FAILED, &MSG_STDOUT_FAILED, &MSG_OUT_OF_MEMORY};

} // namespace report
