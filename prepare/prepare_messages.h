// Every message trackmill-prepare prints besides its report, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace prepare {

inline constexpr MessageText MSG_CANNOT_OPEN{"trackmill-prepare: cannot open %s: %s\n", true};
inline constexpr MessageText MSG_UNREADABLE{"trackmill-prepare: %s: %s\n", true};
inline constexpr MessageText MSG_SAME_FILE{
    "trackmill-prepare: %s is the input itself; name another output\n", true};
inline constexpr MessageText MSG_NOTHING_LEFT{
    "trackmill-prepare: nothing left to write: every partial was dropped\n", true};
inline constexpr MessageText MSG_ONE_FRAME{
    "trackmill-prepare: the result would have fewer than two frames, which trackmill does not "
    "convert\n",
    true};
inline constexpr MessageText MSG_CANNOT_CREATE{"trackmill-prepare: cannot create %s: %s\n", true};
inline constexpr MessageText MSG_WRITE_FAILED{
    "trackmill-prepare: cannot write %s: %s; nothing was left of it\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{
    "trackmill-prepare: cannot write to standard output: %s\n", true};

inline constexpr MessageText MSG_OUT_OF_MEMORY{"trackmill-prepare: out of memory\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *PREPARE_MESSAGES[] = {
    &MSG_CANNOT_OPEN,   &MSG_UNREADABLE,   &MSG_SAME_FILE,     &MSG_NOTHING_LEFT, &MSG_ONE_FRAME,
    &MSG_CANNOT_CREATE, &MSG_WRITE_FAILED, &MSG_STDOUT_FAILED, &MSG_OUT_OF_MEMORY};

} // namespace prepare
