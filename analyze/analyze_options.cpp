/*
 * Turns the command line into an Options, with one table for the help and the accepted names and
 * another for the numeric ranges and their destinations. COMMAND_LINE ties them to two callbacks:
 * take stores one option at a time, and check_together compares values that depend on each other.
 * An option is known by its position, so OptionIndex, kOptions and kNumbers have to keep the same
 * order.
 */
#include "analyze_options.h"

#include <iterator>

namespace analyze {

namespace {

using command_line::Value;

// Positions in kOptions, not free numbers: a new option needs its place in both, and one with a
// NumberRule has to stand before kChannel.
enum OptionIndex {
    kResolution,
    kWindow,
    kHop,
    kFloor,
    kDrift,
    kMinDuration,
    kFundamental,
    kFrom,
    kTo,
    kChannel,
    kThreads
};

// The row for "to" has null help because the row for "from" already describes both.
const command_line::Option kOptions[] = {
    {"resolution", 0, Value::Required, "--resolution HZ",
     "partials this far apart are told apart (0.8 x the fundamental)"},
    {"window", 0, Value::Required, "--window HZ",
     "width of the window's main lobe (2 x the resolution)"},
    {"hop", 0, Value::Required, "--hop MS",
     "time between frames (an eighth of the window, 1 ms at least)"},
    {"floor", 0, Value::Required, "--floor DB", "peaks below the loudest sample by more go (-90)"},
    {"drift", 0, Value::Required, "--drift HZ",
     "most a partial moves from its prediction (a quarter of the resolution)"},
    {"min-duration", 0, Value::Required, "--min-duration MS",
     "partials shorter than this go (three frames)"},
    {"f0", 0, Value::Required, "--f0 HZ", "the fundamental, instead of its estimate"},
    {"from", 0, Value::Required, "--from S, --to S", "analyse this part of the sound"},
    {"to", 0, Value::Required, nullptr, nullptr},
    {"channel", 0, Value::Required, "--channel N", "analyse channel N alone (the mean of all)"},
    {"threads", 0, Value::Required, "--threads N", "threads to analyse with (all cores)"},
};

// The range of each option's number, what its message says, and where it
// goes, in the order of the table above (the channel and the threads are
// whole numbers, kept apart).
struct NumberRule {
    double low, high;
    const char *why;
    // A pointer to member, so that one line in take can fill whichever field the rule names.
    double AnalysisRequest::*value;
};

// Most lows lie above 0, which keeps a given value apart from the 0 that leaves the choice to the
// analysis. --min-duration 0 is accepted and equals the default.
const NumberRule kNumbers[] = {
    {1, 20000, "give Hz from 1 to 20000", &AnalysisRequest::resolution},
    {1, 40000, "give Hz from 1 to 40000", &AnalysisRequest::window},
    {0.05, 1000, "give milliseconds from 0.05 to 1000", &AnalysisRequest::hopMs},
    {-200, 0, "give dB from -200 to 0", &AnalysisRequest::floorDb},
    {0.01, 20000, "give Hz from 0.01 to 20000", &AnalysisRequest::drift},
    {0, 60000, "give milliseconds from 0 to 60000", &AnalysisRequest::minDurationMs},
    {10, 20000, "give Hz from 10 to 20000", &AnalysisRequest::fundamental},
    {0, 1e7, "give seconds from 0", &AnalysisRequest::from},
    {0, 1e7, "give seconds from 0", &AnalysisRequest::to},
};
// Compares the counts only; two rules in swapped places would still compile and store into each
// other's fields.
static_assert(std::size(kNumbers) == kChannel, "a rule for each option before --channel");

// context is the Options being filled. Returns false when a number is refused, leaving its field
// as it was.
bool take(void *context, std::size_t option, const char *text, const Console &console) {
    Options *o = static_cast<Options *>(context);
    if (command_line::take_file(option, text, &o->input, &o->output))
        return true;
    double v = 0;
    if (option < std::size(kNumbers)) {
        const NumberRule &rule = kNumbers[option];
        if (!command_line::take_number(COMMAND_LINE, console, option, text, rule.low, rule.high,
                                       false, rule.why, &v))
            return false;
        // For example --hop 5 arrives as option 2, whose rule points at hopMs, so request.hopMs
        // becomes 5.
        o->request.*rule.value = v;
        // The text itself is kept because check_together runs when only the number would be left,
        // and its message quotes what was typed.
        if (option == kTo)
            o->toText = text;
        return true;
    }
    // The range starts at 1, so the 0 that means the mean of the channels comes only from leaving
    // the option out.
    if (option == kChannel) {
        if (!command_line::take_number(COMMAND_LINE, console, option, text, 1, 1024, true,
                                       "give a whole number from 1", &v))
            return false;
        o->request.channel = static_cast<int>(v);
    } else if (option == kThreads) {
        if (!command_line::take_number(COMMAND_LINE, console, option, text, 1, 256, true,
                                       "give a whole number from 1 to 256", &v))
            return false;
        o->threads = static_cast<unsigned>(v);
    }
    return true;
}

// What the options say together: --to after --from. Returns false after
// the message.
bool check_together(const void *context, const Console &console) {
    const Options &o = *static_cast<const Options *>(context);
    // A negative end is the default and means the sound's own end, so it passes with any --from.
    // The comparison is strict: --from 2 --to 2 is refused as an empty stretch, while --from 2
    // --to 2.5 passes.
    if (o.request.to < 0 || o.request.to > o.request.from)
        return true;
    return command_line::bad_value(COMMAND_LINE, console, kTo, o.toText,
                                   "give a time after --from");
}

} // namespace

const command_line::Program COMMAND_LINE = {
    .name = "trackmill-analyze",
    .heading = "trackmill-analyze: analyse a recording into partials, an sdif file for "
               "trackmill-prepare.\n"
               "usage: trackmill-analyze [options] sound out.sdif\n",
    .options = kOptions,
    .column = 17,
    .take = take,
    .notes = "        the sound: any file libsndfile reads (WAV, AIFF, FLAC, Ogg), - for standard "
             "input\n",
    .together = check_together,
};

command_line::Outcome read_options(int argc, char **argv, Options *o, const Console &console) {
    return command_line::read(COMMAND_LINE, argc, argv, o, console);
}

} // namespace analyze
