// The command line of the companion programs, on getopt_long: each program
// declares its options once, in a table that gives the parser and --help
// the same words, and reads the values in its own terms. The GNU
// conventions hold: --opt=value and --opt value, options after the file
// names, -- to end the options, and a long option may be shortened to any
// prefix that names it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console.h"
#include "temporary_names.h"
#include "trackmill/failure.h"

namespace command_line {

// The texts of --help (made from the table) and of --version (the
// program's name and the version).
inline constexpr MessageText MSG_HELP{"%s", false};
inline constexpr MessageText MSG_USAGE_AFTER_MISTAKE{"%s", true}; // the usage, after a message
inline constexpr MessageText MSG_VERSION{"%s %s\n", false};

// The messages of a program that has none of its own, each beginning with
// its name: an option it does not know and one whose value is missing
// (each taking the option as spelled) or bad (the option, the value and
// why), and too few or too many files.
inline constexpr MessageText MSG_UNRECOGNISED{"%s: unrecognised option %s\n", true};
inline constexpr MessageText MSG_NEEDS_VALUE{"%s: %s needs a value\n", true};
inline constexpr MessageText MSG_BAD_VALUE{"%s: %s %s: %s\n", true};
inline constexpr MessageText MSG_FILES{"%s: name one input and one output\n", true};
inline constexpr MessageText MSG_ONE_FILE{"%s: name one file\n", true};
inline constexpr const MessageText *COMMAND_LINE_MESSAGES[] = {
    &MSG_UNRECOGNISED, &MSG_NEEDS_VALUE, &MSG_BAD_VALUE, &MSG_FILES, &MSG_ONE_FILE};

enum class Value {
    None,     // a switch
    Required, // in the same argument after = or in the next one
    Attached, // only in the same argument (-s0.5); absent otherwise
};

struct Option {
    const char *name; // long name without the dashes; null for a short option only
    char shortName;   // 0 when it has none
    Value value;
    const char *synopsis; // the left column of its help line; null when another's line tells it
    const char *help;     // the right column
    const MessageText *missing = nullptr; // instead of the program's needsValue, for this option
};

// Called for each option in the order given, with its index in the
// program's table and its value (null when it has none), then for each
// file with FILE_ARGUMENT. Returns false after the message of a bad value
// on console.
inline constexpr std::size_t FILE_ARGUMENT = SIZE_MAX;
using Take = bool (*)(void *context, std::size_t option, const char *value, const Console &console);

// A program's own messages, instead of the ones above, and not beginning
// with its name: for an option it does not know and one whose value is
// missing (each taking the option as spelled), and for too many files
// (null: the usage alone); its options say what is wrong with a value.
struct OwnMessages {
    const MessageText *unrecognised;
    const MessageText *needsValue;
    const MessageText *tooMany;
};

// A program's command line: its options, the texts of its --help and
// --version, its files, its messages, and what reads its options.
struct Program {
    const char *name;    // for --version and the messages
    const char *heading; // the first lines of --help
    std::span<const Option> options;
    int column; // the width of the help lines' left column
    Take take;
    const char *separator = "  ";     // between the columns
    const char *notes = "";           // lines after the options, before --help, --version
    std::size_t files = 2;            // how many it takes
    const OwnMessages *own = nullptr; // its own messages; the usage then follows a missing value
    // What the options say together, once all are taken (such as --to
    // after --from): false after the message. Null when nothing.
    bool (*together)(const void *context, const Console &console) = nullptr;
};

// What a run asks for.
enum class Outcome {
    Run,     // the options and the files were read
    Printed, // --help or --version was printed
    Failed,  // a message was printed
};

// The exit status of a run that ends with its command line: 0 after
// --help or --version, 1 after a message.
inline int exit_status(Outcome outcome) {
    return outcome == Outcome::Printed ? 0 : 1;
}

// A companion program's main: reads its options, runs it when they let it
// (run returns the exit status), and checks standard output at the end.
// Memory that runs out, on any of its threads, ends the run with status 1
// and outOfMemory, its named temporary files removed.
template <typename Options>
int run_program(int argc, char **argv,
                Outcome (*read_options)(int, char **, Options *, const Console &),
                int (*run)(const Options &, const Console &), const MessageText &stdoutFailed,
                const MessageText &outOfMemory) {
    const Console console{stdout, stderr};
    int status = 1;
    try {
        Options options;
        const Outcome read = read_options(argc, argv, &options, console);
        status = read == Outcome::Run ? run(options, console) : exit_status(read);
    } catch (const std::bad_alloc &) {
        remove_temporaries();
        say(console, outOfMemory);
        status = 1;
    }
    return checked_stdout(status, console, stdoutFailed);
}

// Reads argv by the program's table, handing each option, then each file,
// to the program's take with context; the files must be as many as the
// program takes. --help and --version end the reading at once, and are
// printed on console.
Outcome read(const Program &program, int argc, char **argv, void *context, const Console &console);

// An option of the program given by its long name, with its value (null
// for a switch), as a front end that holds its settings as values gives
// it.
struct Named {
    const char *name;
    std::optional<std::string> value;
};

// Hands each named option, in order, to the program's take with context,
// as read() hands those of a command line (no getopt: any thread may call
// it), then checks them together. Returns false after the message of an
// option the program does not know or of a bad value.
bool take_named(const Program &program, const std::vector<Named> &options, void *context,
                const Console &console);

// take_named for a step of the public library: false with the failure of
// a setting (BadOption, the program's message without its name).
bool take_settings(const Program &program, const std::vector<Named> &options, void *context,
                   trackmill::Failure *failure);

// The shortest text that reads back as value, for take_named.
std::string number_text(double value);

// Adds the option name with its number, when it is set.
template <typename T>
void add_number(std::vector<Named> *named, const char *name, const std::optional<T> &value) {
    if (value)
        named->push_back({name, number_text(static_cast<double>(*value))});
}

// Adds the switch name, when it is on.
inline void add_switch(std::vector<Named> *named, const char *name, bool on) {
    if (on)
        named->push_back({name, std::nullopt});
}

// A file named on the command line as the program opens it: "-" is
// standard input for an input, standard output for an output.
inline const char *file_named(const char *name, bool output) {
    if (name[0] == '-' && name[1] == '\0')
        return output ? "/dev/stdout" : "/dev/stdin";
    return name;
}

// For the take of a program of one input and one output: stores a file in
// *input, then in *output ("-" the standard streams). Returns true when
// option is a file.
bool take_file(std::size_t option, const char *text, const char **input, const char **output);

// For a program that takes trackmill's -sN and -pN on its behalf: keeps
// the option with its value ("-s0.5") in *options. Returns false after
// the message and the usage when the value is not attached.
bool take_trackmill_option(const Program &program, std::size_t option, const char *value,
                           std::vector<std::string> *options, const Console &console);

// Prints MSG_BAD_VALUE for a bad value of option. Returns false.
bool bad_value(const Program &program, const Console &console, std::size_t option,
               const char *value, const char *why);

// The text of --help, from the table, and that text printed.
std::string usage(const Program &program);
void print_usage(const Program &program, const Console &console);

// The usage printed after the message of a mistake: on standard error.
void print_usage_after_mistake(const Program &program, const Console &console);

// The option's name as its messages give it: "--name", or "-c".
std::string spelled(const Option &option);

// A number of option's value from low to high, whole when asked: in
// *value, or false after MSG_BAD_VALUE with why ("not a number" when it is
// none).
bool take_number(const Program &program, const Console &console, std::size_t option,
                 const char *text, double low, double high, bool whole, const char *why,
                 double *value);

// A number that is the whole argument and finite. Returns false otherwise.
bool parse_number(const char *text, double *value);

} // namespace command_line
