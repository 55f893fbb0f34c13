// trackmill-inspect's command line.
#include "inspect_options.h"

#include <cstdint>
#include <cstdlib>

#include "inspect_messages.h"

namespace inspect {

namespace {

using command_line::Value;

enum OptionIndex { kCsv, kSvg, kStream, kLinear, kScale, kPartials };

const command_line::Option kOptions[] = {
    {"csv", 0, Value::None, "--csv", "one line per breakpoint instead"},
    {"svg", 0, Value::Required, "--svg F", "also draws the partials into F"},
    {"stream", 0, Value::Required, "--stream N",
     "(sdif file) the stream to draw, instead of trackmill's", &MSG_BAD_STREAM},
    {"linear", 0, Value::None, "--linear", "a linear frequency axis instead of a logarithmic one"},
    {nullptr, 's', Value::Attached, "-sN -pN",
     "(sdif file) trackmill's options, for what it would do"},
    {nullptr, 'p', Value::Attached, nullptr, nullptr},
};

bool take(void *context, std::size_t option, const char *text, const Console &console) {
    Options *o = static_cast<Options *>(context);
    switch (option) {
    case command_line::FILE_ARGUMENT: o->path = command_line::file_named(text, false); break;
    case kCsv: o->csv = true; break;
    case kLinear: o->linear = true; break;
    case kSvg: o->svgPath = command_line::file_named(text, true); break;
    case kStream: {
        char *end = nullptr;
        const long id = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || id < INT32_MIN || id > INT32_MAX) {
            say(console, MSG_BAD_STREAM);
            command_line::print_usage_after_mistake(COMMAND_LINE, console);
            return false;
        }
        o->stream = static_cast<std::int32_t>(id);
        break;
    }
    default: // trackmill's own, read by its own parser
        o->trackmillOptions.push_back(command_line::spelled(kOptions[option]) +
                                      (text != nullptr ? text : ""));
        break;
    }
    return true;
}

} // namespace

const command_line::OwnMessages kOwnMessages = {&MSG_UNRECOGNISED, &MSG_NEEDS_VALUE, &MSG_ONE_FILE};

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
    .own = &kOwnMessages,
};

command_line::Outcome read_options(int argc, char **argv, Options *o, const Console &console) {
    return command_line::read(COMMAND_LINE, argc, argv, o, console);
}

} // namespace inspect
