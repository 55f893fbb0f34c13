// Every message trackmill-prepare prints besides its report, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace prepare {

inline constexpr MessageText MSG_USAGE{
    "trackmill-prepare: turn an analysis into an sdif file that trackmill converts cleanly.\n"
    "usage: trackmill-prepare [options] in.sdif out.sdif\n"
    "        --stream ID        the stream to read (default: the first of partial frames)\n"
    "        --salvage          use the frames before damage instead of refusing the file\n"
    "        --from S, --to S   keep this time window, shifted to start at 0\n"
    "        --min-duration MS  drop partials shorter than this\n"
    "        --min-peak DB      drop partials whose peak is below this (0 dB = amplitude 1)\n"
    "        --band LO-HI       drop partials whose mean frequency lies outside (Hz)\n"
    "        --fade MS          fade in and out of partials that start or end loud (5)\n"
    "        --max-partials N   at most N slots, 1 to 1024 (1024): the weakest go\n"
    "        --help, --version\n",
    false};
inline constexpr MessageText MSG_VERSION{"trackmill-prepare %s\n", false};
inline constexpr MessageText MSG_UNRECOGNISED{"trackmill-prepare: unrecognised option %s\n", true};
inline constexpr MessageText MSG_NEEDS_VALUE{"trackmill-prepare: %s needs a value\n", true};
inline constexpr MessageText MSG_BAD_VALUE{"trackmill-prepare: %s %s: %s\n", true};
inline constexpr MessageText MSG_FILES{"trackmill-prepare: name one input and one output\n", true};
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

// All of them, for the tests and the manual.
inline constexpr const MessageText *PREPARE_MESSAGES[] = {
    &MSG_USAGE,      &MSG_VERSION,      &MSG_UNRECOGNISED,  &MSG_NEEDS_VALUE,
    &MSG_BAD_VALUE,  &MSG_FILES,        &MSG_CANNOT_OPEN,   &MSG_UNREADABLE,
    &MSG_SAME_FILE,  &MSG_NOTHING_LEFT, &MSG_ONE_FRAME,     &MSG_CANNOT_CREATE,
    &MSG_WRITE_FAILED, &MSG_STDOUT_FAILED};

} // namespace prepare
