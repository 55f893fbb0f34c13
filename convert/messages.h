// Every text trackmill prints, each in one place, with the stream it goes
// to. Texts that begin with a newline have none at the end.
#pragma once

#include "breakpoint_format.h"
#include "constant_text.h"
#include "message_text.h"

namespace trackmill {

// Texts that carry the breakpoint file's limits.
inline constexpr auto USAGE_TEXT =
    text_concat(text("TRACKMILL v1.01: convert sdif 1TRC data to Orvane tessel data file.\n"
                     "usage: [-sN][-pN] trackmill infile.sdif outfile.kvb\n"
                     "        -s   : apply amplitude scale factor N\n"
                     "        -p   : keep only the first N partials.\n"
                     "               (limit: "),
                decimal<MAX_PARTIALS>(),
                text(" partials)\n"
                     "  NB: the source partial track indices are used directly\n"
                     "      to select internal storage.\n"
                     "      As these can be arbitrary values, the maximum\n"
                     "      of "),
                decimal<MAX_PARTIALS>(), text(" partials may not be realised in all cases.\n"));
// The limit is spliced in at compile time, so the text holds no conversion and message_text copies
// it as it stands.
inline constexpr auto TIME_LIMIT_TEXT =
    text_concat(text("Sorry! Reached KORVA limit of "), fixed<TIME_LIMIT_CENTISECONDS, 2>(),
                text(" seconds.\n"));

// The second field is toStderr. Usage goes to standard output even when fail_with_usage sends it
// after an error on standard error.
inline constexpr MessageText MSG_USAGE{USAGE_TEXT.chars, false};
inline constexpr MessageText MSG_BANNER{"TRACKMILL v1.01\n", false};

// The start: platform, options, files.
inline constexpr MessageText MSG_PLATFORM{"OOPS: SDIF does not work on this machine!\n", true};
// The value must be joined to the letter: "-p 5" arrives as a bare "-p" and ends here, while "-p5"
// is accepted.
inline constexpr MessageText MSG_P_WITHOUT_VALUE{"-p flag requires parameter.\n", true};
// Text without leading digits parses as 0, so "-pabc" gets this message just as "-p0" does.
inline constexpr MessageText MSG_P_TOO_LOW{"-p value too low: need at least one partial!\n", true};
// Only a warning: settle_partial_limit goes on with the limit set to MAX_PARTIALS, and that is the
// number shown, not the one asked for.
inline constexpr MessageText MSG_P_TOO_HIGH{"Warning: -p value too high: setting to %d\n", false};
inline constexpr MessageText MSG_S_WITHOUT_VALUE{"-s flag requires parameter.\n", true};
// Sent when the factor is zero or not finite once rounded to single precision. "-s1e-50" is
// refused because it rounds to 0, and "-sabc" because it parses as 0.
inline constexpr MessageText MSG_S_SILLY{"silly value for scalefac!\n", true};
inline constexpr MessageText MSG_UNRECOGNISED{"\nunrecognised flag option %s", true};
inline constexpr MessageText MSG_INSUFFICIENT{"\nTRACKMILL: insufficient arguments", true};
// Takes the input path, then the SDIF library's error text. It serves both a failed open and a
// refused global header.
inline constexpr MessageText MSG_CANNOT_OPEN{"Couldn't open %s: %s\n", true};
inline constexpr MessageText MSG_SAME_FILE{"\noutfile %s is the same file as infile", true};
inline constexpr MessageText MSG_OUTFILE{"\nunable to open outfile %s", true};

// Collection.
inline constexpr MessageText MSG_NO_MEMORY{"No memory for partial data!\n\n", false};
inline constexpr MessageText MSG_SKIP_FAILED{"Error skipping frame.\n", true};
// The one text on standard error that ends_run excepts, since the run goes on after it. ends_run
// reads the flag of every other text, so changing a flag here changes its answer as well as the
// stream.
inline constexpr MessageText MSG_MULTIPLE_STREAMS{"\nWARNING: multiple stream IDs found - skipping",
                                                  true};
inline constexpr MessageText MSG_TIME_LIMIT{TIME_LIMIT_TEXT.chars, false};
inline constexpr MessageText MSG_MATRIX_HEADER{"\nerror reading infile", true};
inline constexpr MessageText MSG_NOT_FLOATS{"\nsorry - data not floats", true};
inline constexpr MessageText MSG_FEW_COLUMNS{"\nsorry - fewer than 4 columns in 1TRC matrix", true};
inline constexpr MessageText MSG_ROW_FAILED{"\nerror reading tracks", true};
// The order of the conversions fixes the order of the arguments: numbers holding -1 and 12 print
// as index -1.00 in frame 12. Swapping them in the text would need a new branch in message_text.
inline constexpr MessageText MSG_ILLEGAL_INDEX{"Illegal partial index %.2f found in frame %d.\n", true};
inline constexpr MessageText MSG_HIGH_INDEX{"Warning: high partial index %d in frame %d; skipping.\n",
                                            false};
// A notice rather than a failure: convert_input returns 0 after it, yet ends_run answers true
// because nothing is left to convert.
inline constexpr MessageText MSG_ONE_FRAME{"Only one frame found: at least two required.\n", true};
inline constexpr MessageText MSG_NO_FRAMES{"No 1TRC frames found in this sdif file.\n", true};

// The summary.
inline constexpr MessageText MSG_TOTAL_PARTIALS{"total partials read   = %d\n", false};
inline constexpr MessageText MSG_MAX_BREAKPOINTS{"maximum breakpoints   = %d\n", false};
inline constexpr MessageText MSG_MAX_FREQUENCY{"max frequency found   = %.4f\n", false};
inline constexpr MessageText MSG_MIN_FREQUENCY{"min frequency found   = %.4f\n", false};
inline constexpr MessageText MSG_MAX_AMPLITUDE{"max partial amp found = %.4f\n", false};
inline constexpr MessageText MSG_LAST_FRAME_TIME{"last frame time       = %.4f\n", false};

// The breakpoint file and the end of the run.
inline constexpr MessageText MSG_CLIPPED{"Warning: %d values clipped to the 16-bit range.\n", false};
inline constexpr MessageText MSG_BEFORE_ZERO{
    "Warning: %d breakpoint times below 0 ms written as 0.\n", false};
inline constexpr MessageText MSG_WRITE_FAILED{"Error writing to outfile.\n", true};
inline constexpr MessageText MSG_PARTIAL_FAILED{"Error writing partial %d.\n", true};
inline constexpr MessageText MSG_COMPLETED{"File conversion completed.\n", false};
// The only format of kind "ds", which message_text handles in its final else. A format with a new
// combination of conversions needs its own branch there, or snprintf would receive arguments of
// the wrong types. A message added after this one must also move the assertion on the table's
// length to the new last code.
inline constexpr MessageText MSG_WRITTEN{"%d partials written to %s\n", false};

// All of them, for the tests and the manual.
inline constexpr const MessageText *TRACKMILL_MESSAGES[] = {
    &MSG_USAGE,         &MSG_BANNER,         &MSG_PLATFORM,        &MSG_P_WITHOUT_VALUE,
    &MSG_P_TOO_LOW,     &MSG_P_TOO_HIGH,     &MSG_S_WITHOUT_VALUE, &MSG_S_SILLY,
    &MSG_UNRECOGNISED,  &MSG_INSUFFICIENT,   &MSG_CANNOT_OPEN,     &MSG_SAME_FILE,
    &MSG_OUTFILE,       &MSG_NO_MEMORY,      &MSG_SKIP_FAILED,     &MSG_MULTIPLE_STREAMS,
    &MSG_TIME_LIMIT,    &MSG_MATRIX_HEADER,  &MSG_NOT_FLOATS,      &MSG_FEW_COLUMNS,
    &MSG_ROW_FAILED,    &MSG_ILLEGAL_INDEX,  &MSG_HIGH_INDEX,      &MSG_ONE_FRAME,
    &MSG_NO_FRAMES,     &MSG_TOTAL_PARTIALS, &MSG_MAX_BREAKPOINTS, &MSG_MAX_FREQUENCY,
    &MSG_MIN_FREQUENCY, &MSG_MAX_AMPLITUDE,  &MSG_LAST_FRAME_TIME, &MSG_CLIPPED,
    &MSG_BEFORE_ZERO,   &MSG_WRITE_FAILED,   &MSG_PARTIAL_FAILED,  &MSG_COMPLETED,
    &MSG_WRITTEN};

} // namespace trackmill
