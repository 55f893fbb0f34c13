// trackmill-prepare's command line.
#include "prepare_options.h"

#include <cmath>
#include <cstring>

#include "breakpoint_format.h"
#include "constant_text.h"
#include "prepare_messages.h"

namespace prepare {

namespace {

using command_line::Value;

// The values are positions in kOptions below, kStream 0 to kMaxPartials 9: a row added or moved
// there needs the same change here.
enum OptionIndex {
    kStream,
    kSalvage,
    kExact,
    kFrom,
    kTo,
    kMinDuration,
    kMinPeak,
    kBand,
    kFade,
    kMaxPartials
};

// Built from MAX_PARTIALS at compile time, as is the range message below, so the help, the refusal
// and the check in take_shared_option keep to one limit. The characters have static storage, so
// the option can hold a bare pointer to them.
constexpr auto kMaxPartialsHelp =
    text_concat(text("at most N slots, 1 to "), decimal<MAX_PARTIALS>(), text(" ("),
                decimal<MAX_PARTIALS>(), text("): the weakest go"));

constexpr auto kMaxPartialsRange =
    text_concat(text("give a whole number from 1 to "), decimal<MAX_PARTIALS>());

} // namespace

// The four options from here on stand apart from the table because take_shared_option knows them
// by name, at whatever position a program's own table has them.
const command_line::Option SALVAGE_OPTION{
    "salvage", 0, Value::None, "--salvage",
    "use the frames before damage instead of refusing the file"};
const command_line::Option EXACT_OPTION{
    "exact", 0, Value::None, "--exact",
    "times and frequencies as read, not rounded to whole ms and Hz"};
const command_line::Option FADE_OPTION{"fade", 0, Value::Required, "--fade MS",
                                       "fade in and out of partials that start or end loud (5)"};
const command_line::Option MAX_PARTIALS_OPTION{"max-partials", 0, Value::Required,
                                               "--max-partials N", kMaxPartialsHelp.chars};

namespace {

// In the order of OptionIndex. The row of --to has no help text because the line of --from
// describes both.
const command_line::Option kOptions[] = {
    {"stream", 0, Value::Required, "--stream ID",
     "the stream to read (default: the first of partial frames)"},
    SALVAGE_OPTION,
    EXACT_OPTION,
    {"from", 0, Value::Required, "--from S, --to S",
     "keep this time window, shifted to start at 0"},
    {"to", 0, Value::Required, nullptr, nullptr},
    {"min-duration", 0, Value::Required, "--min-duration MS", "drop partials shorter than this"},
    {"min-peak", 0, Value::Required, "--min-peak DB",
     "drop partials whose peak is below this (0 dB = amplitude 1)"},
    {"band", 0, Value::Required, "--band LO-HI",
     "drop partials whose mean frequency lies outside (Hz)"},
    FADE_OPTION,
    MAX_PARTIALS_OPTION,
};

// Notes an option as given, for the file's name-value table.
void note_given(const command_line::Option &option, const char *text, Options *o) {
    // Options are noted in the order they are taken, with one space between the parts; a null text
    // adds the name alone.
    if (!o->given.empty())
        o->given += ' ';
    o->given += command_line::spelled(option);
    if (text != nullptr)
        o->given.append(" ").append(text);
}

// Reads the value of one option. Returns false after the message.
bool take(void *context, std::size_t option, const char *text, const Console &console) {
    Options *o = static_cast<Options *>(context);
    // File names are dealt with first; past this line, option is used as an index into kOptions.
    if (command_line::take_file(option, text, &o->input, &o->output))
        return true;
    // These are noted by take_shared_option itself, so returning here keeps them from being noted
    // twice.
    if (option == kSalvage || option == kExact || option == kFade || option == kMaxPartials)
        return take_shared_option(COMMAND_LINE, option, text, console, o);
    note_given(kOptions[option], text, o);
    double v = 0;
    if (option == kBand) {
        // A leading minus is skipped in the search, so that -5-100 is split into -5 and 100 and
        // refused for its negative low end, not for an empty one. 200-800 gives 200 and 800.
        const char *dash = std::strchr(text + (text[0] == '-' ? 1 : 0), '-');
        double low = 0, high = 0;
        // The null test comes first, as both halves are cut at the dash. The low half is copied to
        // end it there; the high half already ends with the text. Equal ends pass.
        if (dash == nullptr || !command_line::parse_number(std::string(text, dash).c_str(), &low) ||
            !command_line::parse_number(dash + 1, &high) || low < 0 || low > high)
            return command_line::bad_value(COMMAND_LINE, console, option, text,
                                           "give LO-HI in Hz, LO at most HI");
        o->shaping.bandLow = low;
        o->shaping.bandHigh = high;
        return true;
    }
    // Binds what the cases share; the number arrives in v, which a case reads only after a true
    // result.
    const auto number = [&](double low, double high, bool whole, const char *why) {
        return command_line::take_number(COMMAND_LINE, console, option, text, low, high, whole,
                                         why, &v);
    };
    switch (option) {
    case kStream:
        // The bounds make the cast below exact. -1 is accepted as an ID like any other, which is
        // why streamGiven records that one was named.
        if (!number(INT32_MIN, INT32_MAX, true, "a stream ID is a whole number"))
            return false;
        o->stream = static_cast<std::int32_t>(v);
        o->streamGiven = true;
        break;
    case kMinDuration:
        if (!number(0, INFINITY, false, "give milliseconds, at least 0"))
            return false;
        o->shaping.minDurationMs = v;
        break;
    case kMinPeak:
        // Either sign is accepted: a peak of amplitude 0.1 is -20 dB.
        if (!number(-INFINITY, INFINITY, false, "not a number"))
            return false;
        o->shaping.minPeakDb = v;
        break;
    case kFrom:
    case kTo:
        if (!number(0, INFINITY, false, "give seconds, at least 0"))
            return false;
        (option == kFrom ? o->shaping.from : o->shaping.to) = v;
        (option == kFrom ? o->shaping.fromGiven : o->shaping.toGiven) = true;
        break;
    // The other five options have returned before the switch.
    default: break;
    }
    return true;
}

// What the options say together: --to after --from. Returns false after
// the message.
bool check_together(const void *context, const Console &console) {
    const Options &o = *static_cast<const Options *>(context);
    // Compared here and not in take, since --to may be typed before --from. Equal times are
    // refused: from 2 to 2 holds no time.
    if (!o.shaping.toGiven || o.shaping.to > o.shaping.from)
        return true;
    // The typed text is gone by now, so the number is printed again, with six decimals: 1.5 shows
    // as 1.500000. The temporary string lives until the call returns.
    return command_line::bad_value(COMMAND_LINE, console, kTo, std::to_string(o.shaping.to).c_str(),
                                   "must come after --from");
}

} // namespace

bool take_shared_option(const command_line::Program &program, std::size_t option, const char *text,
                        const Console &console, Options *o) {
    // The index counts in the calling program's table, not in kOptions, so the option is told by
    // its name. Names are compared as text because a table holds copies of the shared options.
    const command_line::Option &declared = program.options[option];
    const auto is = [&](const command_line::Option &shared) {
        return std::strcmp(declared.name, shared.name) == 0;
    };
    // The null test must precede the comparisons, which read the name. An option that is not
    // shared returns true with nothing noted or set, so true does not tell a caller that the
    // option was taken.
    if (declared.name == nullptr ||
        !(is(SALVAGE_OPTION) || is(EXACT_OPTION) || is(FADE_OPTION) || is(MAX_PARTIALS_OPTION)))
        return true;
    note_given(declared, text, o);
    double v = 0;
    if (is(SALVAGE_OPTION)) {
        o->salvage = true;
    } else if (is(EXACT_OPTION)) {
        o->shaping.exact = true;
    } else if (is(FADE_OPTION)) {
        // 0 is a valid fade, and fractions of a millisecond are accepted.
        if (!command_line::take_number(program, console, option, text, 0, INFINITY, false,
                                       "give milliseconds, at least 0", &v))
            return false;
        o->shaping.fadeMs = v;
    } else {
        // Only --max-partials is left here, as the test above let four names through. A whole
        // number from 1 to MAX_PARTIALS makes the cast to int exact.
        if (!command_line::take_number(program, console, option, text, 1, MAX_PARTIALS, true,
                                       kMaxPartialsRange.chars, &v))
            return false;
        o->shaping.maxPartials = static_cast<int>(v);
    }
    return true;
}

// The functions above use this by name before its definition. The library's prepare() passes it
// too, so a change to the table or the callbacks reaches both ways in.
const command_line::Program COMMAND_LINE = {
    .name = "trackmill-prepare",
    .heading =
        "trackmill-prepare: turn an analysis into an sdif file that trackmill converts cleanly.\n"
        "usage: trackmill-prepare [options] in.sdif out.sdif\n",
    .options = kOptions,
    .column = 17,
    .take = take,
    .together = check_together,
};

// The o passed here is what take and check_together get back as their untyped context, so it must
// point to an Options.
command_line::Outcome read_options(int argc, char **argv, Options *o, const Console &console) {
    return command_line::read(COMMAND_LINE, argc, argv, o, console);
}

} // namespace prepare
