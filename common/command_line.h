// The command line of the companion programs, on getopt_long: each program
// declares its options once, in a table that gives the parser and --help
// the same words, and reads the values in its own terms. The GNU
// conventions hold: --opt=value and --opt value, options after the file
// names, -- to end the options, and a long option may be shortened to any
// prefix that names it alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console.h"

namespace command_line {

// The texts of --help (made from the table) and of --version (the
// program's name and the version).
inline constexpr MessageText MSG_HELP{"%s", false};
inline constexpr MessageText MSG_VERSION{"%s %s\n", false};

enum class Value {
    None,     // a switch
    Required, // in the same argument after = or in the next one
    Attached, // only in the same argument (-s0.5); absent otherwise
};

struct Option {
    const char *name;      // long name without the dashes; null for a short option only
    char shortName;        // 0 when it has none
    Value value;
    const char *synopsis;  // the left column of its help line; null when another's line tells it
    const char *help;      // the right column
    const MessageText *missing = nullptr; // instead of the program's needsValue, for this option
};

// A program's command line: its options, the texts of its --help and
// --version, its messages for an option it does not know and one whose
// value is missing (each taking the option as spelled) or bad (taking the
// option, the value and why), and how many files it takes.
struct Program {
    const char *name;             // for --version
    const char *heading;          // the first lines of --help
    const Option *options;
    std::size_t optionCount;
    int column;                   // the width of the help lines' left column
    const char *separator;        // between the columns
    const char *notes;            // lines after the options, before --help, --version
    const MessageText &unrecognised;
    const MessageText &needsValue;
    bool usageAfterMissing;       // the usage follows a missing value too
    const MessageText *badValue;  // null for a program whose options say it themselves
    std::size_t files;            // how many it takes
    const MessageText *tooFew;    // before the usage, when fewer are given; null: the usage alone
    const MessageText *tooMany;   // likewise, when more are given
};

// What a run asks for.
enum class Outcome {
    Run,     // the options were read; the files follow
    Printed, // --help or --version was printed
    Failed,  // a message was printed
};

// Called for each option in the order given, with its index in the
// program's table and its value (null when it has none). Returns false
// after the message of a bad value on console.
using Take = bool (*)(void *context, std::size_t option, const char *value,
                      const Console &console);

// Reads argv by the program's table, handing each option to take and
// storing the other arguments in *files, which must be as many as the
// program takes. --help and --version end the reading at once, and are
// printed on console.
Outcome read(const Program &program, int argc, char **argv, Take take, void *context,
             std::vector<const char *> *files, const Console &console);

// Prints the program's message for a bad value of option. Returns false.
bool bad_value(const Program &program, const Console &console, std::size_t option,
               const char *value, const char *why);

// The text of --help, from the table, and that text printed.
std::string usage(const Program &program);
void print_usage(const Program &program, const Console &console);

// The option's name as its messages give it: "--name", or "-c".
std::string spelled(const Option &option);

// A number that is the whole argument and finite. Returns false otherwise.
bool parse_number(const char *text, double *value);

} // namespace command_line
