// trackmill-report's command line.
#include "report_options.h"

#include "options.h"

namespace report {

namespace {

using command_line::Value;

// Turns command-line words into Options: kOptions describes the options, take stores each one, and
// COMMAND_LINE joins both for read_options and the library's report(). The enumerators are the row
// numbers of kOptions, kRate 0 to kMaxPartials 9, so both lists must keep the same order, or a
// value lands in the wrong field.
enum OptionIndex {
    kRate,
    kGain,
    kCompare,
    kTitle,
    kScale,
    kPartials,
    kSalvage,
    kExact,
    kFade,
    kMaxPartials
};

// The -s row carries the help text for -p as well, which is why the -p row has null texts.
const command_line::Option kOptions[] = {
    {"rate", 0, Value::Required, "--rate HZ", "sample rate of the sound (44100)"},
    {"gain", 0, Value::Required, "--gain DB", "gain of the mix (0)"},
    {"compare", 0, Value::None, "--compare",
     "add the analysis rendered from its own values, before the conversion"},
    {"title", 0, Value::Required, "--title TEXT", "the page's title (the input's file name)"},
    {nullptr, 's', Value::Attached, "-sN -pN", "trackmill's options for its conversion"},
    {nullptr, 'p', Value::Attached, nullptr, nullptr},
    prepare::SALVAGE_OPTION,
    prepare::EXACT_OPTION,
    prepare::FADE_OPTION,
    prepare::MAX_PARTIALS_OPTION,
};

// Takes -sN or -pN, refused where trackmill refuses it.
bool take_trackmill(std::size_t option, const char *text, Options *o, const Console &console) {
    if (!command_line::take_trackmill_option(COMMAND_LINE, option, text, &o->trackmillOptions,
                                             console))
        return false;
    // Parses only the option just added, back(), into settings that are then dropped: the aim is
    // the verdict alone. The reader's own messages are ignored because bad_value prints one that
    // fits this program.
    trackmill::RunSettings settings;
    if (trackmill::read_trackmill_options({o->trackmillOptions.back()}, &settings,
                                          trackmill::IGNORED_MESSAGES))
        return true;
    return command_line::bad_value(COMMAND_LINE, console, option, text,
                                   option == kScale
                                       ? "give a factor other than 0, within a float's range"
                                       : "give a number of partials, at least 1");
}

// The context is the Options that read_options handed to the parser. File names are tried first,
// then the options; false means a value was refused.
bool take(void *context, std::size_t option, const char *text, const Console &console) {
    Options *o = static_cast<Options *>(context);
    if (command_line::take_file(option, text, &o->input, &o->output))
        return true;
    switch (option) {
    case kCompare: o->compare = true; return true;
    case kTitle:
        o->title = text;
        o->titleGiven = true;
        return true;
    case kScale:
    case kPartials: return take_trackmill(option, text, o, console);
    case kSalvage:
    case kExact:
    case kFade:
    case kMaxPartials:
        return prepare::take_shared_option(COMMAND_LINE, option, text, console, &o->preparing);
    default: break;
    }
    double v = 0;
    if (option == kRate) {
        // The range is checked before v is cast to int, so the cast cannot overflow, and the rate
        // in o stays unchanged when the text is refused.
        if (!command_line::take_number(COMMAND_LINE, console, option, text, 8000, 192000, true,
                                       "give a whole number of Hz from 8000 to 192000", &v))
            return false;
        o->rate = static_cast<int>(v);
    } else if (option == kGain) {
        if (!command_line::take_number(COMMAND_LINE, console, option, text, -200, 200, false,
                                       "give dB from -200 to 200", &v))
            return false;
        o->gainDb = v;
    }
    return true;
}

} // namespace

// The extern declaration in the header gives this const object external linkage, so report() can
// use it.
const command_line::Program COMMAND_LINE = {
    .name = "trackmill-report",
    .heading = "trackmill-report: one page to see and hear an analysis as the synthesizer will "
               "play it.\n"
               "usage: trackmill-report [options] in.sdif|in.kvb|sound report.html\n",
    .options = kOptions,
    .column = 18,
    .take = take,
};

command_line::Outcome read_options(int argc, char **argv, Options *o, const Console &console) {
    return command_line::read(COMMAND_LINE, argc, argv, o, console);
}

} // namespace report
