// trackmill-inspect's command line.
#include "inspect_options.h"

#include <cstdint>
#include <cstdlib>

#include "inspect_messages.h"

namespace inspect {

namespace {

using command_line::Value;

// Each value is the row of its option in kOptions, so the two lists must keep the same order. take
// gives kScale and kPartials no case of their own; they reach its default.
enum OptionIndex { kCsv, kSvg, kStream, kLinear, kScale, kPartials };

// The -pN row has no help text because the label of the -sN row above names both.
const command_line::Option kOptions[] = {
    {"csv", 0, Value::None, "--csv", "one line per breakpoint instead"},
    {"svg", 0, Value::Required, "--svg F", "also draws the partials into F"},
    {"stream", 0, Value::Required, "--stream N",
     "(sdif file) the stream to draw, instead of trackmill's"},
    {"linear", 0, Value::None, "--linear", "a linear frequency axis instead of a logarithmic one"},
    {nullptr, 's', Value::Attached, "-sN -pN",
     "(sdif file) trackmill's options, for what it would do"},
    {nullptr, 'p', Value::Attached, nullptr, nullptr},
};

// Stores one argument in the Options that read_options passes as context. A repeated --csv, --svg,
// --linear or --stream overwrites, while trackmill's options pile up in order.
bool take(void *context, std::size_t option, const char *text, const Console &console) {
    Options *o = static_cast<Options *>(context);
    switch (option) {
    case command_line::FILE_ARGUMENT: o->path = command_line::file_named(text, false); break;
    case kCsv: o->csv = true; break;
    case kLinear: o->linear = true; break;
    case kSvg: o->svgPath = command_line::file_named(text, true); break;
    case kStream: {
        double id = 0;
        // The bounds make the cast below safe to int32_t: a double holds every 32-bit whole number
        // exactly.
        if (!command_line::take_number(COMMAND_LINE, console, option, text, INT32_MIN, INT32_MAX,
                                       true, "a stream ID is a whole number", &id))
            return false;
        o->stream = static_cast<std::int32_t>(id);
        // Kept apart from the value, as -1 is also the default; run_inspect reports a stream
        // without partial frames only when one was asked for.
        o->streamGiven = true;
        break;
    }
    // A new option without a case above would land here and be handed on as trackmill's.
    default: // trackmill's own, read by its own parser
        // A null text becomes "", since appending a null pointer to a std::string is undefined.
        o->trackmillOptions.push_back(command_line::spelled(kOptions[option]) +
                                      (text != nullptr ? text : ""));
        break;
    }
    return true;
}

} // namespace

// The extern declaration in the header gives this const object external linkage; alone it would be
// local to this file.
const command_line::Program COMMAND_LINE = {
    .name = "trackmill-inspect",
    .heading = "trackmill-inspect: show what an sdif file or an Orvane tessel data file holds.\n"
               "usage: trackmill-inspect [options] file\n"
               "        file.sdif : frames by type and stream, partial streams, what trackmill\n"
               "                    would do with the file, advice, and where it is damaged\n"
               "        file.kvb  : checks the breakpoint file and reports each partial\n",
    .options = kOptions,
    .column = 10,
    .take = take,
    .separator = ": ",
    .files = 1,
};

command_line::Outcome read_options(int argc, char **argv, Options *o, const Console &console) {
    return command_line::read(COMMAND_LINE, argc, argv, o, console);
}

} // namespace inspect
