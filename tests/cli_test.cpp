// End-to-end tests of the command line: options, file names, and the files
// that can or cannot be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "expected_text.h"
#include "program_run.h"
#include "sdif_fixture.h"

using expected::kBanner;
using expected::kUsage;

namespace {

// The worked example: one partial, two frames.
fixture::Bytes example_input() {
    // One partial of index 1 goes from 440 Hz at amplitude 0.5 to 442.5 Hz at 0.25 half a second
    // later. The odd half hertz and both amplitudes leave a fraction in the 16-bit output, so the
    // expected bytes also show that trackmill truncates.
    return fixture::sdif_file({fixture::track_frame(0.0, {{1, 440.0f, 0.5f, 0}}),
                               fixture::track_frame(0.5, {{1, 442.5f, 0.25f, 0}})});
}

const std::string kExampleOutput =
    conversion::kvb({1, -1, 0, 16383, 500, 8191, 32767, -2, 0, 440, 500, 442, 32767});

// The text in before stands between the banner and the summary, where trackmill puts its warning
// for a -p value above the limit. The figures are those of example_input, so this fits no other
// input.
std::string converted(const std::string &outputPath, const std::string &before = "") {
    return kBanner + before + expected::summary(1, 2, "442.5000", "440.0000", "0.5000", "0.5000") +
           expected::completed(1, outputPath);
}

struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::string output; // a file that must exist afterwards, or ""
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show a case. The
// quotes keep an empty argument, or one holding a tab, visible.
void PrintTo(const Case &c, std::ostream *os) {
    *os << "trackmill";
    for (const std::string &arg : c.args)
        *os << " '" << arg << "'";
}

class CommandLine : public ::testing::TestWithParam<Case> {};

// Every case runs in a folder holding good.sdif (the worked example),
// bad.sdif (signature SDIX) and empty.sdif.
TEST_P(CommandLine, StatusStreamsAndOutput) {
    const Case &c = GetParam();
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/good.sdif", example_input()));
    ASSERT_TRUE(fixture::write_file(folder + "/bad.sdif", fixture::sdif_header({"SDIX"})));
    ASSERT_TRUE(fixture::write_file(folder + "/empty.sdif", {}));
    const program::Outcome outcome = program::run_trackmill(folder, c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    // A case that names one of these files must leave that one alone, and the other cases must
    // leave none. The name extra is the third file name of one case, which trackmill ignores.
    for (const char *name : {"out.kvb", "-out.kvb", "extra"}) {
        const bool exists = program::file_exists(folder + "/" + name);
        EXPECT_EQ(exists, c.output == name) << name;
    }
    // Each successful case is held to the same bytes, so its options must leave the worked example
    // unchanged: -s2 can stand in the table only because the -s1 after it takes over.
    if (!c.output.empty()) {
        EXPECT_EQ(program::read_file(folder + "/" + c.output), kExampleOutput);
    }
    // Nothing beside the inputs and the output.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder),
                                       std::filesystem::directory_iterator());
    // Three inputs, plus the output if the case has one. A stray temporary file would raise the
    // count.
    EXPECT_EQ(entries, c.output.empty() ? 3 : 4);
    program::remove_folder(folder);
}

const std::string kSilly = "silly value for scalefac!\n";
// This message opens with a line end and closes without one. The streams are compared exactly, so
// that difference from its neighbours matters.
const std::string kInsufficient = "\nTRACKMILL: insufficient arguments";
const std::string kTooLow = "-p value too low: need at least one partial!\n";
// This one is expected on standard output, because the run goes on with 1024 and succeeds; the too
// low message goes to standard error and ends the run.
const std::string kTooHigh = "Warning: -p value too high: setting to 1024\n";
// The longest name a file can have here, and one byte more.
const std::string kLongestName(255, 'n');
const std::string kTooLongName(256, 'n');

// The huge -p values do not fit 32 bits and must still count as too high or too low instead of
// wrapping round. Of the -s values, 1e-50 lies below the smallest float and 1e39 above the
// largest, about 3.4e38, and both are refused like 0 and infinity. Once a file name has been read,
// a leading dash no longer marks an option, so -out.kvb is a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        Case{{}, 1, kUsage, "", ""},
        Case{{"-p"}, 1, kBanner + kUsage, "-p flag requires parameter.\n", ""},
        Case{{"-s"}, 1, kBanner + kUsage, "-s flag requires parameter.\n", ""},
        Case{{"-p5"}, 1, kBanner + kUsage, kInsufficient, ""},
        Case{{"good.sdif"}, 1, kBanner + kUsage, kInsufficient, ""},
        Case{{"-p0", "good.sdif", "out.kvb"}, 1, kBanner + kUsage, kTooLow, ""},
        Case{{"-p-99999999999", "good.sdif", "out.kvb"}, 1, kBanner + kUsage, kTooLow, ""},
        Case{{"-pabc", "good.sdif", "out.kvb"}, 1, kBanner + kUsage, kTooLow, ""},
        Case{{"-p2000", "good.sdif", "out.kvb"}, 0, converted("out.kvb", kTooHigh), "", "out.kvb"},
        Case{{"-p99999999999", "good.sdif", "out.kvb"},
             0,
             converted("out.kvb", kTooHigh),
             "",
             "out.kvb"},
        Case{{"-p \t7x", "-p1", "good.sdif", "out.kvb"}, 0, converted("out.kvb"), "", "out.kvb"},
        Case{{"-s0", "good.sdif", "out.kvb"}, 1, kBanner, kSilly, ""},
        Case{{"-s0.0", "good.sdif", "out.kvb"}, 1, kBanner, kSilly, ""},
        Case{{"-sabc", "good.sdif", "out.kvb"}, 1, kBanner, kSilly, ""},
        Case{{"-s1e-50", "good.sdif", "out.kvb"}, 1, kBanner, kSilly, ""},
        Case{{"-sinf", "good.sdif", "out.kvb"}, 1, kBanner, kSilly, ""},
        Case{{"-snan", "good.sdif", "out.kvb"}, 1, kBanner, kSilly, ""},
        Case{{"-s1e39", "good.sdif", "out.kvb"}, 1, kBanner, kSilly, ""},
        Case{{"-s2", "-s1", "good.sdif", "out.kvb"}, 0, converted("out.kvb"), "", "out.kvb"},
        Case{{"-x", "good.sdif", "out.kvb"},
             1,
             kBanner + kUsage,
             "\nunrecognised flag option -x",
             ""},
        Case{
            {"-", "good.sdif", "out.kvb"}, 1, kBanner + kUsage, "\nunrecognised flag option -", ""},
        Case{{"good.sdif", "-out.kvb"}, 0, converted("-out.kvb"), "", "-out.kvb"},
        Case{{"good.sdif", "out.kvb", "extra"}, 0, converted("out.kvb"), "", "out.kvb"},
        Case{{"good.sdif", "nodir/out.kvb"},
             1,
             kBanner,
             "\nunable to open outfile nodir/out.kvb",
             ""},
        // An output that cannot be made is found before the input is read.
        Case{{"good.sdif", ""}, 1, kBanner, "\nunable to open outfile ", ""},
        Case{{"good.sdif", kTooLongName},
             1,
             kBanner,
             "\nunable to open outfile " + kTooLongName,
             ""},
        Case{{"good.sdif", kLongestName}, 0, converted(kLongestName), "", kLongestName},
        Case{{"missing.sdif", "out.kvb"},
             1,
             kBanner,
             "Couldn't open missing.sdif: This program should display strerror(errno) instead of "
             "this string\n",
             ""},
        Case{{"bad.sdif", "out.kvb"}, 1, kBanner, "Couldn't open bad.sdif: Bad SDIF header\n", ""},
        Case{{"empty.sdif", "out.kvb"},
             1,
             kBanner,
             "Couldn't open empty.sdif: I/O error: couldn't read\n",
             ""}));

// A negative factor is accepted and turns the amplitudes over.
TEST(ScaleFactor, NegativeIsAccepted) {
    const conversion::Result result = conversion::convert(example_input(), {"-s-1"});
    EXPECT_EQ(result.outcome.status, 0);
    EXPECT_EQ(result.outcome.err, "");
    // Truncation goes towards zero on the negative side too: -0.5 gives -16383.5 and so -16383,
    // where rounding down would give -16384. The frequencies are not scaled.
    EXPECT_EQ(result.output,
              conversion::kvb({1, -1, 0, -16383, 500, -8191, 32767, -2, 0, 440, 500, 442, 32767}));
}

// Naming the input as output, directly or through a hard link, is refused
// before the output is opened: the input stays as it was.
TEST(SameFile, InputIsNeverOverwritten) {
    const std::string folder = program::make_folder();
    const std::string input = folder + "/good.sdif";
    ASSERT_TRUE(fixture::write_file(input, example_input()));
    // A hard link is a second name for the same file, so comparing the paths as text would not
    // find it; ./good.sdif checks a second spelling of the same path.
    ASSERT_EQ(link(input.c_str(), (folder + "/link.sdif").c_str()), 0);
    for (const std::string output : {"good.sdif", "link.sdif", "./good.sdif"}) {
        const program::Outcome outcome = program::run_trackmill(folder, {"good.sdif", output});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, kBanner);
        EXPECT_EQ(outcome.err, "\noutfile " + output + " is the same file as infile");
        // The input is read back after each run, since merely opening it for writing with
        // truncation would already have emptied it.
        const std::string bytes = program::read_file(input);
        EXPECT_EQ(fixture::Bytes(bytes.begin(), bytes.end()), example_input()) << output;
    }
    program::remove_folder(folder);
}

} // namespace
