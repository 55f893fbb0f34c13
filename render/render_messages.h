// Every message trackmill-render prints besides its report and trackmill's
// own messages, each in one place, with the stream it goes to.
#pragma once

#include "console.h"

namespace render {

inline constexpr MessageText MSG_USAGE{
    "trackmill-render: hear what the synthesizer will play.\n"
    "usage: trackmill-render [options] in.kvb|in.sdif out.wav\n"
    "        --rate HZ       sample rate (44100)\n"
    "        --bits B        16, 24 or 32f (24)\n"
    "        --gain DB       gain of the mix (0)\n"
    "        --no-normalize  clip a mix beyond full scale instead of scaling it to -1 dBFS\n"
    "        --tail MS       silence after the last breakpoint (0)\n"
    "        --threads N     threads to render with (all cores)\n"
    "        -sN -pN         (sdif input) trackmill's options for its conversion\n"
    "        the format follows the extension of the output: .wav, .flac or .aiff\n"
    "        --help, --version\n",
    false};
inline constexpr MessageText MSG_VERSION{"trackmill-render %s\n", false};
inline constexpr MessageText MSG_UNRECOGNISED{"trackmill-render: unrecognised option %s\n", true};
inline constexpr MessageText MSG_NEEDS_VALUE{"trackmill-render: %s needs a value\n", true};
inline constexpr MessageText MSG_BAD_VALUE{"trackmill-render: %s %s: %s\n", true};
inline constexpr MessageText MSG_FILES{"trackmill-render: name one input and one output\n", true};
inline constexpr MessageText MSG_BAD_OUTPUT{"trackmill-render: %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_OPEN{"trackmill-render: cannot open %s: %s\n", true};
inline constexpr MessageText MSG_MALFORMED{"trackmill-render: %s: %s\n", true}; // error_text
inline constexpr MessageText MSG_SAME_FILE{
    "trackmill-render: %s is the input itself; name another output\n", true};
inline constexpr MessageText MSG_NO_SCRATCH{
    "trackmill-render: cannot keep the rendered samples in a temporary file: %s\n", true};
inline constexpr MessageText MSG_CANNOT_CREATE{"trackmill-render: cannot create %s: %s\n", true};
inline constexpr MessageText MSG_WRITE_FAILED{
    "trackmill-render: cannot write %s: %s; nothing was left of it\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{
    "trackmill-render: cannot write to standard output: %s\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *RENDER_MESSAGES[] = {
    &MSG_USAGE,       &MSG_VERSION,       &MSG_UNRECOGNISED, &MSG_NEEDS_VALUE,
    &MSG_BAD_VALUE,   &MSG_FILES,         &MSG_BAD_OUTPUT,   &MSG_CANNOT_OPEN,
    &MSG_MALFORMED,   &MSG_SAME_FILE,    &MSG_NO_SCRATCH,
    &MSG_CANNOT_CREATE, &MSG_WRITE_FAILED, &MSG_STDOUT_FAILED};

} // namespace render
