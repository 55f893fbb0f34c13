// Every message trackmill-analyze prints besides its report, each in one
// place, with the stream it goes to.
#pragma once

#include "console.h"

namespace analyze {

// Holds the program's printf-style texts as constants, so whoever prints one must pass arguments
// in the number, order and type its format asks for. ANALYZE_MESSAGES gathers the failures by
// address, and a new one has to be added there by hand. The two progress texts stay out of that
// list.
inline constexpr MessageText MSG_CANNOT_OPEN{"trackmill-analyze: cannot open %s: %s\n", true};
inline constexpr MessageText MSG_CANNOT_KEEP{
    "trackmill-analyze: cannot keep %s in a temporary file to read it: %s\n", true};
inline constexpr MessageText MSG_UNREADABLE{
    "trackmill-analyze: %s: libsndfile cannot read it: %s\n", true};
inline constexpr MessageText MSG_READ_FAILED{"trackmill-analyze: cannot read %s: %s\n", true};
inline constexpr MessageText MSG_BAD_RATE{
    "trackmill-analyze: %s: a sample rate of %d Hz; give a sound of 8000 to 192000 Hz\n", true};
// The second %s takes the plural ending of "channel", between the count and the channel asked for.
inline constexpr MessageText MSG_NO_CHANNEL{
    "trackmill-analyze: %s has %d channel%s: --channel %d names none of them\n", true};
inline constexpr MessageText MSG_NO_SAMPLES{"trackmill-analyze: %s holds no samples%s\n", true};
// The count of samples is a long long, the window's length an int. --window is a main lobe's width
// in Hz, which shrinks as the window grows longer, hence a larger value for a shorter window.
inline constexpr MessageText MSG_TOO_SHORT{
    "trackmill-analyze: %s: %lld samples, shorter than the window of %d samples; give a "
    "larger --window (a shorter window) or a longer sound\n",
    true};
inline constexpr MessageText MSG_SAME_FILE{
    "trackmill-analyze: %s is the input itself; name another output\n", true};
// 16777216 is 2^24: float32 has a 24-bit significand, so 16777217 would round to its neighbour and
// two partials would share an index.
inline constexpr MessageText MSG_TOO_MANY_PARTIALS{
    "trackmill-analyze: more than 16777216 partials, past the indices float32 holds exactly; "
    "analyse a shorter window (--from, --to) or raise --floor\n",
    true};
inline constexpr MessageText MSG_NO_TRANSFORM{
    "trackmill-analyze: cannot plan a transform of %d samples\n", true};
inline constexpr MessageText MSG_CANNOT_CREATE{"trackmill-analyze: cannot create %s: %s\n", true};
// Fits only where the partial output is already gone, since the text says so.
inline constexpr MessageText MSG_WRITE_FAILED{
    "trackmill-analyze: cannot write %s: %s; nothing was left of it\n", true};
inline constexpr MessageText MSG_STDOUT_FAILED{
    "trackmill-analyze: cannot write to standard output: %s\n", true};
inline constexpr MessageText MSG_OUT_OF_MEMORY{"trackmill-analyze: out of memory\n", true};

// All of them, for the tests and the manual.
inline constexpr const MessageText *ANALYZE_MESSAGES[] = {
    &MSG_CANNOT_OPEN,  &MSG_CANNOT_KEEP,       &MSG_UNREADABLE,   &MSG_READ_FAILED,
    &MSG_BAD_RATE,     &MSG_NO_CHANNEL,        &MSG_NO_SAMPLES,   &MSG_TOO_SHORT,
    &MSG_SAME_FILE,    &MSG_TOO_MANY_PARTIALS, &MSG_NO_TRANSFORM, &MSG_CANNOT_CREATE,
    &MSG_WRITE_FAILED, &MSG_STDOUT_FAILED,     &MSG_OUT_OF_MEMORY};

// The progress on a terminal, a line rewritten in place, and its end.
inline constexpr MessageText MSG_PROGRESS{"\rtrackmill-analyze: %3d %% done, %.0f x real time",
                                          true};
// Returns to the line's start and erases to its end, so no tail of the progress is left behind.
inline constexpr MessageText MSG_PROGRESS_END{"\r\033[K", true};

} // namespace analyze
