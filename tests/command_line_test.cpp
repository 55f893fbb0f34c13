// The companion programs' command-line layer on a small table of options:
// what it hands to the program, the files, and its messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

namespace {

using command_line::Outcome;
using command_line::Value;

// This text replaces the layer's own message when --count lacks its value: the case with a bare -n
// expects it without the usual program name in front.
constexpr MessageText kWhole{"-n wants a whole number\n", true};

// The position in this table is the number that take receives, and take tests for 2, the count, so
// a new row belongs at the end. The usage lists the options in this order too. The last row has no
// long name and is known by its letter alone.
const command_line::Option kOptions[] = {
    {"fade", 0, Value::Required, "--fade MS", "fade length"},
    {"salvage", 0, Value::None, "--salvage", "keep going"},
    {"count", 'n', Value::Required, "--count N, -n N", "how many", &kWhole},
    {nullptr, 's', Value::Attached, "-sN", "a factor"},
};

// Declared ahead because kProgram holds the address of take, while take in turn passes kProgram to
// bad_value.
bool take(void *context, std::size_t option, const char *value, const Console &console);

// The column of 15 is the length of the longest spelling, --count N, -n N; the usage pads each
// spelling to it and adds two spaces before the help text. The notes come after the options, and
// the layer adds the line for --help and --version itself.
const command_line::Program kProgram = {
    .name = "prog",
    .heading = "prog: try the layer.\nusage: prog [options] in out\n",
    .options = kOptions,
    .column = 15,
    .take = take,
    .notes = "        notes after the options\n",
};

struct Case {
    const char *what;
    std::vector<std::string> args;
    Outcome outcome;
    std::string taken; // "name=value;" per option handed over, then "files:" and the files
    std::string printed;
};

// Takes every option, but a count that is not a whole number, and notes
// the files after "files:".
bool take(void *context, std::size_t option, const char *value, const Console &console) {
    // The context is the string whose address the test gives to read or take_named, so one
    // function can serve each run with a record of its own.
    std::string &taken = *static_cast<std::string *>(context);
    if (option == command_line::FILE_ARGUMENT) {
        // The heading is written at the first file only. It stays behind the options because the
        // layer hands over the files last: a --salvage b is noted as --salvage=(none);files: a b.
        if (taken.find("files:") == std::string::npos)
            taken += "files:";
        taken += std::string(" ") + value;
        return true;
    }
    // The value can be used as a string here without a null check, since a count without a value
    // is refused before take is called, as the bare -n case shows.
    if (option == 2 && std::string(value).find_first_not_of("0123456789") != std::string::npos)
        return command_line::bad_value(kProgram, console, option, value, "not a whole number");
    // An option is noted by its long name if it has one, so -n 4 and -n5 both appear under
    // --count. The value is null for a switch and for a bare -s.
    taken += command_line::spelled(kOptions[option]) + "=" + (value != nullptr ? value : "(none)") +
             ";";
    return true;
}

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

class Reading : public ::testing::TestWithParam<Case> {};

TEST_P(Reading, HandsOverOptionsAndFiles) {
    const Case &c = GetParam();
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // These pointers lead into the strings of words, so words must not grow or change until read
    // has returned.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    // The null pointer closes the list as it does for main, and is not part of the count passed to
    // read.
    argv.push_back(nullptr);
    MessageLog log;
    std::string taken;
    const Outcome outcome = command_line::read(kProgram, static_cast<int>(words.size()), argv.data(),
                                               &taken, {nullptr, nullptr, &log});
    EXPECT_EQ(outcome, c.outcome);
    // After a mistake or --help some options may already have been handed over, so the record is
    // compared only when the program is to run.
    if (c.outcome == Outcome::Run) {
        EXPECT_EQ(taken, c.taken);
    }
    std::string printed;
    for (const LoggedMessage &message : log.messages) {
        printed += message.text;
        // The usage goes to standard output for --help, to standard error
        // after a mistake.
        if (message.text.rfind("prog: try the layer.", 0) == 0) {
            EXPECT_EQ(message.message->toStderr, c.outcome == Outcome::Failed);
        }
    }
    EXPECT_EQ(printed, c.printed);
}

// Spelled out in full instead of being built from kOptions, so that a change in the padding or the
// order of lines shows up.
const std::string kUsage = "prog: try the layer.\n"
                           "usage: prog [options] in out\n"
                           "        --fade MS        fade length\n"
                           "        --salvage        keep going\n"
                           "        --count N, -n N  how many\n"
                           "        -sN              a factor\n"
                           "        notes after the options\n"
                           "        --help, --version\n";

// A required value may itself begin with a dash, so --fade -3 is a value and not an option, and a
// lone dash is a file name. A long option may be cut to a prefix. The help is printed as soon as
// it is met, before the unknown option behind it is looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(
        Case{"a bad value, named as the table names it", {"-n", "x"}, Outcome::Failed, "",
             "prog: --count x: not a whole number\n"},
        Case{"too few files, with the usage", {"a"}, Outcome::Failed, "",
             "prog: name one input and one output\n" + kUsage},
        Case{"too many files, with the usage", {"a", "b", "c"}, Outcome::Failed, "",
             "prog: name one input and one output\n" + kUsage},
        Case{"a value in the next argument", {"--fade", "3", "a", "b"}, Outcome::Run,
             "--fade=3;files: a b", ""},
        Case{"a value after =", {"--fade=3", "a", "b"}, Outcome::Run, "--fade=3;files: a b", ""},
        Case{"options after the files", {"a", "--salvage", "b", "--fade", "-3"}, Outcome::Run,
             "--salvage=(none);--fade=-3;files: a b", ""},
        Case{"-- ends the options", {"--", "--fade", "-s2"}, Outcome::Run, "files: --fade -s2", ""},
        Case{"a prefix names its option alone", {"--fa", "2", "--sal", "a", "b"}, Outcome::Run,
             "--fade=2;--salvage=(none);files: a b", ""},
        Case{"short options, a value attached or none", {"-s0.5", "-s", "-n", "4", "-n5", "-", "b"},
             Outcome::Run, "-s=0.5;-s=(none);--count=4;--count=5;files: - b", ""},
        Case{"an unknown option with the usage", {"a", "--bogus", "b"}, Outcome::Failed, "",
             "prog: unrecognised option --bogus\n" + kUsage},
        Case{"a switch given a value", {"--salvage=1"}, Outcome::Failed, "",
             "prog: unrecognised option --salvage=1\n" + kUsage},
        Case{"an unknown short option as spelled", {"-xyz"}, Outcome::Failed, "",
             "prog: unrecognised option -xyz\n" + kUsage},
        Case{"a missing value names the option", {"a", "b", "--fade"}, Outcome::Failed, "",
             "prog: --fade needs a value\n"},
        Case{"an option's own message for a missing value", {"-n"}, Outcome::Failed, "",
             "-n wants a whole number\n"},
        Case{"--help from the table, at once", {"--help", "--bogus"}, Outcome::Printed, "", kUsage},
        Case{"--version", {"a", "--version"}, Outcome::Printed, "",
             "prog " TRACKMILL_VERSION "\n"}));

} // namespace

namespace {

// Options held as values go through the same take as a command line's.
TEST(NamedOptions, GoThroughTheProgramsTakeInOrder) {
    MessageLog log;
    std::string taken;
    EXPECT_TRUE(command_line::take_named(
        kProgram, {{"count", "3"}, {"salvage", std::nullopt}, {"fade", "2.5"}}, &taken,
        {nullptr, nullptr, &log}));
    // The names come without dashes, an absent value reaches take as null, and no files are handed
    // over, so the record has no files part.
    EXPECT_EQ(taken, "--count=3;--salvage=(none);--fade=2.5;");
    // The three lists fail in different ways: take refuses the value, the name is unknown, and a
    // switch is given a value. The first one spells out its type so that the loop's list can be
    // deduced; the bare braces after it then take the same type.
    for (const std::vector<command_line::Named> &wrong :
         {std::vector<command_line::Named>{{"count", "x"}}, {{"bogus", "1"}}, {{"salvage", "1"}}}) {
        MessageLog said;
        EXPECT_FALSE(command_line::take_named(kProgram, wrong, &taken, {nullptr, nullptr, &said}));
        ASSERT_EQ(said.messages.size(), 1u);
    }
}

TEST(NamedOptions, NumbersReadBackAsTheyWere) {
    for (const auto &[value, text] :
         std::vector<std::pair<double, std::string>>{{400, "400"},
                                                     {-3, "-3"},
                                                     {2.5, "2.5"},
                                                     {0.1, "0.1"},
                                                     {1e-7, "1e-07"},
                                                     {1.0 / 3, "0.3333333333333333"}}) {
        // The text is as short as it can be while still giving the same double: 0.1 stays 0.1,
        // where printing 17 digits would give 0.10000000000000001.
        EXPECT_EQ(command_line::number_text(value), text);
        // Compared for exact equality on purpose, as a value that is off in its last bit has not
        // been read back.
        EXPECT_EQ(std::strtod(command_line::number_text(value).c_str(), nullptr), value);
    }
}

} // namespace
