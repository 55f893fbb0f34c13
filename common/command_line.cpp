// The command line of the companion programs.
#include "command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "program_files.h"

namespace command_line {

namespace {

// getopt_long's value for option i of the table, beyond every character.
constexpr int kFirstLong = 256;

// The options of the table, --help and --version, in getopt_long's terms.
struct GetoptTable {
    std::string shortOptions = ":"; // ':' reports a missing value apart
    std::vector<struct option> longOptions;
};

// The code of a long option carries its index: with three options in the table they are 256 to
// 258, --help is 259 and --version 260. A short option comes back as its own character. The table
// borrows the names from program, which must outlive it.
GetoptTable getopt_table_of(const Program &program) {
    GetoptTable table;
    for (std::size_t i = 0; i < program.options.size(); i++) {
        const Option &o = program.options[i];
        const int has = o.value == Value::None       ? no_argument
                        : o.value == Value::Required ? required_argument
                                                     : optional_argument;
        // An option may have a long name, a short one or both; with both, either code leads
        // index_of to the same entry.
        if (o.name != nullptr)
            table.longOptions.push_back({o.name, has, nullptr, kFirstLong + static_cast<int>(i)});
        if (o.shortName != 0) {
            table.shortOptions += o.shortName;
            table.shortOptions += o.value == Value::None       ? ""
                                 : o.value == Value::Required ? ":"
                                                              : "::";
        }
    }
    const int help = kFirstLong + static_cast<int>(program.options.size());
    table.longOptions.push_back({"help", no_argument, nullptr, help});
    table.longOptions.push_back({"version", no_argument, nullptr, help + 1});
    // getopt_long finds the end of the array by this zeroed entry.
    table.longOptions.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// The index in the table of what getopt_long returned for an option.
std::size_t index_of(const Program &program, int code) {
    if (code >= kFirstLong)
        return static_cast<std::size_t>(code - kFirstLong);
    for (std::size_t i = 0; i < program.options.size(); i++) {
        if (program.options[i].shortName == code)
            return i;
    }
    // No match gives the table's size, which is no valid index.
    return program.options.size();
}

} // namespace

// The long name wins where there is one, so a message may say --name though the short form was
// typed.
std::string spelled(const Option &option) {
    if (option.name != nullptr)
        return std::string("--") + option.name;
    return std::string("-") + option.shortName;
}

std::string usage(const Program &program) {
    std::string text = program.heading;
    for (const Option &o : program.options) {
        // An option without a synopsis is still accepted, but stays out of the usage text.
        if (o.synopsis == nullptr)
            continue;
        std::string left = o.synopsis;
        // Only pads: a synopsis wider than the column is kept whole and pushes its help to the
        // right.
        if (left.size() < static_cast<std::size_t>(program.column))
            left.resize(static_cast<std::size_t>(program.column), ' ');
        text += "        " + left + program.separator + o.help + "\n";
    }
    return text + program.notes + "        --help, --version\n";
}

void print_usage(const Program &program, const Console &console) {
    say(console, MSG_HELP, usage(program).c_str());
}

void print_usage_after_mistake(const Program &program, const Console &console) {
    say(console, MSG_USAGE_AFTER_MISTAKE, usage(program).c_str());
}

// The whole text must be one finite number: "", "5x", "inf" and "1e999" (out of range, by errno)
// are all refused. *value is overwritten even then, so use it only on true.
bool parse_number(const char *text, double *value) {
    char *end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(*value);
}

// Options go to program.take as they are met, then the number of files is checked, then the files
// are handed over, and last comes the check of the settings together. The first refusal ends the
// run with its message already said. --help or --version ends it too, but options before it have
// been taken by then.
Outcome read(const Program &program, int argc, char **argv, void *context, const Console &console) {
    const GetoptTable table = getopt_table_of(program);
    const int help = kFirstLong + static_cast<int>(program.options.size());
    opterr = 0; // the messages are the program's
    optind = 0; // start afresh, also on a second call
    for (;;) {
        const int code =
            getopt_long(argc, argv, table.shortOptions.c_str(), table.longOptions.data(), nullptr);
        if (code == -1)
            break;
        if (code == help || code == help + 1) {
            if (code == help)
                print_usage(program, console);
            else
                say(console, MSG_VERSION, program.name, TRACKMILL_VERSION);
            return Outcome::Printed;
        }
        if (code == '?') {
            // The argument as spelled. A short option's character stands
            // first in its argument (a known one takes the rest as its
            // value): getopt_long has moved past it when nothing followed.
            const std::string alone = std::string("-") + static_cast<char>(optopt);
            // optopt is 0 for an unknown long option, and a long option's code when it was given a
            // value it does not take.
            const bool isLong = optopt == 0 || optopt >= kFirstLong;
            // For an unknown x in "-xv", optind still points at that argument, as v is left to
            // scan; for "-x" alone it has moved on, so the argument is the one before.
            const char *what = isLong || argv[optind - 1] == alone || optind >= argc
                                   ? argv[optind - 1]
                                   : argv[optind];
            if (program.own != nullptr)
                say(console, *program.own->unrecognised, what);
            else
                say(console, MSG_UNRECOGNISED, program.name, what);
            print_usage_after_mistake(program, console);
            return Outcome::Failed;
        }
        if (code == ':') {
            // Here optopt is the code of the option that lacks its value, a character or a long
            // code.
            const std::size_t i = index_of(program, optopt);
            const Option &o = program.options[i];
            // The option's own message comes before the program's, and that before the shared one.
            if (o.missing != nullptr)
                say(console, *o.missing);
            else if (program.own != nullptr)
                say(console, *program.own->needsValue, spelled(o).c_str());
            else
                say(console, MSG_NEEDS_VALUE, program.name, spelled(o).c_str());
            if (program.own != nullptr)
                print_usage_after_mistake(program, console);
            return Outcome::Failed;
        }
        // optarg is null for an option without a value, and for an optional value left out.
        if (!program.take(context, index_of(program, code), optarg, console))
            return Outcome::Failed;
    }
    const auto files = static_cast<std::size_t>(argc - optind);
    // A program with its own messages gets only the usage when files are too few.
    if (files != program.files) {
        if (program.own == nullptr)
            say(console, program.files == 1 ? MSG_ONE_FILE : MSG_FILES, program.name);
        else if (files > program.files && program.own->tooMany != nullptr)
            say(console, *program.own->tooMany);
        print_usage_after_mistake(program, console);
        return Outcome::Failed;
    }
    // Files come after all options, wherever they stood on the command line, so take sees them
    // with the options already set.
    for (int i = optind; i < argc; i++) {
        if (!program.take(context, FILE_ARGUMENT, argv[i], console))
            return Outcome::Failed;
    }
    if (program.together != nullptr && !program.together(context, console))
        return Outcome::Failed;
    return Outcome::Run;
}

// Returns false for anything but a file argument, leaving the option to the caller. The first file
// is the input; a later one sets the output, so the count must be checked beforehand, as read
// does.
bool take_file(std::size_t option, const char *text, const char **input, const char **output) {
    if (option != FILE_ARGUMENT)
        return false;
    if (*input == nullptr)
        *input = file_named(text, false);
    else
        *output = file_named(text, true);
    return true;
}

bool take_trackmill_option(const Program &program, std::size_t option, const char *value,
                           std::vector<std::string> *options, const Console &console) {
    const std::string name = spelled(program.options[option]);
    if (value == nullptr) { // trackmill's options carry their value
        say(console, MSG_UNRECOGNISED, program.name, name.c_str());
        print_usage_after_mistake(program, console);
        return false;
    }
    // Name and value are joined with nothing between: "-x" and "5" give "-x5".
    options->push_back(name + value);
    return true;
}

// Both bounds are allowed values: with 1 to 8 and whole set, 8 passes, 9 and 2.5 do not. *value is
// written only on success, which is why the number is parsed into a local first.
bool take_number(const Program &program, const Console &console, std::size_t option,
                 const char *text, double low, double high, bool whole, const char *why,
                 double *value) {
    double v = 0;
    if (!parse_number(text, &v))
        return bad_value(program, console, option, text, "not a number");
    if (v < low || v > high || (whole && v != std::floor(v)))
        return bad_value(program, console, option, text, why);
    *value = v;
    return true;
}

// Always returns false, so that a caller can refuse a value and return in one statement.
bool bad_value(const Program &program, const Console &console, std::size_t option,
               const char *value, const char *why) {
    say(console, MSG_BAD_VALUE, program.name, spelled(program.options[option]).c_str(), value, why);
    return false;
}

// The counterpart of read for options given by name: no files are taken, and only options with a
// long name can be found. They are handed on in the order given, a repeated one each time.
bool take_named(const Program &program, const std::vector<Named> &options, void *context,
                const Console &console) {
    for (const Named &given : options) {
        std::size_t option = 0;
        while (option < program.options.size() &&
               (program.options[option].name == nullptr ||
                std::strcmp(program.options[option].name, given.name) != 0))
            option++;
        // A value must be present exactly when the option can take one, so an option whose value
        // is optional needs it here; a mismatch is reported as unrecognised.
        const bool known = option < program.options.size() &&
                           (program.options[option].value == Value::None) == !given.value;
        if (!known) {
            const std::string name = std::string("--") + given.name;
            if (program.own != nullptr)
                say(console, *program.own->unrecognised, name.c_str());
            else
                say(console, MSG_UNRECOGNISED, program.name, name.c_str());
            return false;
        }
        if (!program.take(context, option, given.value ? given.value->c_str() : nullptr, console))
            return false;
    }
    return program.together == nullptr || program.together(context, console);
}

// Runs take_named with a log as its console, and turns the first message logged into the failure.
bool take_settings(const Program &program, const std::vector<Named> &options, void *context,
                   trackmill::Failure *failure) {
    MessageLog log;
    if (take_named(program, options, context, {nullptr, nullptr, &log}))
        return true;
    // Relies on every refusal, those of take and together included, having said something: front
    // needs at least one message.
    LoggedMessage refused = log.messages.front();
    refused.kind = trackmill::FailureKind::BadOption;
    *failure = failure_of(refused, program.name);
    return false;
}

std::string number_text(double value) {
    char text[32];
    // Whole numbers get plain digits, 1500000 rather than 1.5e+06; the limit keeps them well
    // within text.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Finds the fewest digits that read back as the same double: 0.25 fails as "0.2" and stops at
    // "0.25". 17 digits are enough for any finite double.
    for (int digits = 1; digits <= 17; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

} // namespace command_line
