// Every message trackmill-render prints besides its report and trackmill's
// own messages, each in one place, with the stream it goes to.
#pragma once

#include "console.h"

namespace render {

// Gives the fixed wording of the program's failures and notices as printf-style formats, paired
// with a flag that picks the stream: true for standard error, false for standard output. The run
// fills a format with its arguments and keeps the result in its Report, which print_report says
// later. A change to the placeholders therefore has to be matched where the format is filled.
inline constexpr MessageText MSG_BAD_OUTPUT{"trackmill-render: %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_OPEN{"trackmill-render: cannot open %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_READ{"trackmill-render: cannot read %s: %s\n", true};
inline constexpr MessageText MSG_MALFORMED{"trackmill-render: %s: %s\n", true}; // error_text
inline constexpr MessageText MSG_SAME_FILE{
    "trackmill-render: %s is the input itself; name another output\n", true};
inline constexpr MessageText MSG_NO_MEMORY{"trackmill-render: out of memory while rendering\n",
                                           true};
// Reaches the renderer through kSaid as noScratch, which is filled with one string, the reason;
// noMemory takes none and tooLong two, so any replacement set must accept the same.
inline constexpr MessageText MSG_NO_SCRATCH{
    "trackmill-render: cannot keep the rendered samples in a temporary file: %s\n", true};
inline constexpr MessageText MSG_CANNOT_CREATE{"trackmill-render: cannot create %s: %s\n", true};
inline constexpr MessageText MSG_WRITE_FAILED{
    "trackmill-render: cannot write %s: %s; nothing was left of it\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{
    "trackmill-render: cannot write to standard output: %s\n", true};

inline constexpr MessageText MSG_OUT_OF_MEMORY{"trackmill-render: out of memory\n", true};
// The last placeholder follows the parenthesis without a space because remedy_for returns either
// an empty string or text that begins with "; ".
inline constexpr MessageText MSG_TRACKMILL_REFUSES{
    "trackmill-render: %s: trackmill refuses it (%s)%s\n", true};
// Not a failure: exit_status gives 0 for it.
inline constexpr MessageText MSG_NOTHING_TO_RENDER{
    "trackmill-render: %s: trackmill converts nothing of it (%s): no sound written\n", false};

// All of them, for the tests and the manual.
inline constexpr const MessageText *RENDER_MESSAGES[] = {
    &MSG_BAD_OUTPUT,       &MSG_CANNOT_OPEN,   &MSG_CANNOT_READ,   &MSG_MALFORMED,
    &MSG_SAME_FILE,        &MSG_NO_SCRATCH,    &MSG_NO_MEMORY,     &MSG_CANNOT_CREATE,
    &MSG_WRITE_FAILED,     &MSG_STDOUT_FAILED, &MSG_OUT_OF_MEMORY, &MSG_TRACKMILL_REFUSES,
    &MSG_NOTHING_TO_RENDER};

} // namespace render
