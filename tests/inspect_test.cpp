// End-to-end tests of trackmill-inspect: the census of SDIF files, the check
// and report of breakpoint files, CSV and SVG.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "program_run.h"
#include "svg_plot.h"
#include "sdif_fixture.h"
#include "sdif_write.h"

using conversion::kvb;
using fixture::Bytes;
using fixture::cut;
using fixture::track_frame;

namespace {

struct Case {
    const char *what;
    std::string input; // the bytes of the file inspected, named in.x
    // The options stand alone here; the test adds the file name after them.
    std::vector<std::string> options;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

// Cases hold their input as a string, since kvb makes strings and the SDIF fixtures make Bytes;
// this brings the second kind into the first.
std::string text(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class Inspect : public ::testing::TestWithParam<Case> {};

TEST_P(Inspect, PrintsWhatTheFileHolds) {
    const Case &c = GetParam();
    const std::string folder = program::make_folder();
    // The name in.x says nothing of the format, so the inspector has to tell an SDIF file from a
    // breakpoint file by its contents.
    ASSERT_TRUE(fixture::write_file(folder + "/in.x", Bytes(c.input.begin(), c.input.end())));
    std::vector<std::string> args = c.options;
    args.push_back("in.x");
    const program::Outcome outcome = program::run_inspect(folder, args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    program::remove_folder(folder);
}

// The sizes in the expected texts follow from this layout: a 16-byte file header, then two frames
// of 56 bytes, each a 24-byte frame header, a 16-byte matrix header and a row of four floats. The
// frames therefore begin at bytes 16 and 72, and the file ends at 128.
const Bytes kExample = fixture::sdif_file(
    {track_frame(0.0, {{1, 440.0f, 0.5f, 0}}), track_frame(0.5, {{1, 442.5f, 0.25f, 0}})});
const std::string kExampleOutput =
    kvb({1, -1, 0, 16383, 500, 8191, 32767, -2, 0, 440, 500, 442, 32767});

// A row of five floats takes 20 bytes and is padded to 24, as SDIF aligns matrix data to 8 bytes,
// so this frame is 64 bytes long.
fixture::Frame wide(double time) {
    fixture::Frame frame = track_frame(time, {});
    frame.matrices[0].columns = 5;
    frame.matrices[0].values = {1, 440, 0.5f, 0, 9};
    return frame;
}

// The byte 0x31 is the character 1, so the tail starts with printable characters, unlike the junk
// of 0xEE bytes in the advice cases. Ten of these bytes are reported as a frame header cut off,
// because a whole one takes 24.
Bytes with_tail(Bytes bytes, std::size_t extra) {
    bytes.insert(bytes.end(), extra, 0x31);
    return bytes;
}

// The same text is expected on standard output for --help and on standard error behind the message
// for a mistake in the arguments.
const std::string kUsage =
    "trackmill-inspect: show what an sdif file or an Orvane tessel data file holds.\n"
    "usage: trackmill-inspect [options] file\n"
    "        file.sdif : frames by type and stream, partial streams, what trackmill\n"
    "                    would do with the file, advice, and where it is damaged\n"
    "        file.kvb  : checks the breakpoint file and reports each partial\n"
    "        --csv     : one line per breakpoint instead\n"
    "        --svg F   : also draws the partials into F\n"
    "        --stream N: (sdif file) the stream to draw, instead of trackmill's\n"
    "        --linear  : a linear frequency axis instead of a logarithmic one\n"
    "        -sN -pN   : (sdif file) trackmill's options, for what it would do\n"
    "        --help, --version\n";

// Ends just before the file's size, so that each case can add its own number of bytes.
const std::string kExampleHeader = "in.x: SDIF, specVersion 3, typesVersion 1, header size 8, ";
// The verdict line belongs to this text, so it fits only files in which the two frames of the
// worked example are whole; the case with ten stray bytes behind them uses it too.
const std::string kExampleFrames =
    "frames by type and stream:\n"
    "  1TRC stream 0: 2 frames, 0.0000 to 0.5000 s; matrices 1TRC float32 4 columns\n"
    "partial streams:\n"
    "  1TRC stream 0: float32, 2 rows, indices 1 to 1, at most 1 sounding at once\n"
    "trackmill would exit 0: stream 0, 2 frames, 1 partial written (indices 1 to 1), 0.000 to "
    "0.500 s, no value clipped\n";
// What the census notes of a file trackmill converts cleanly.
const std::string kTruncationNote =
    "note: trackmill truncates frequencies to whole hertz: its partials lie 0.25 Hz flat on "
    "average, 1.0 cents at the lowest partial (441 Hz); trackmill-prepare rounds them\n";
// Two frames of one float64 row each, whose size fields give the size of
// float32 rows, as a known writer has them.
Bytes float64_with_float32_sizes() {
    // Each frame takes 72 bytes here: 24 for its header, 16 for the matrix header and 32 for four
    // doubles. With the 16-byte file header that makes the 160 bytes the census reports.
    Bytes bytes = fixture::sdif_header();
    for (double time : {0.0, 0.5}) {
        const double row[] = {1, 440, 0.5, 0};
        // The braces clear the whole header first, so the stream ID, which is not set below, is 0.
        SDIF_FrameHeader frame{};
        SDIF_SetSignature(frame.frameType, "1TRC");
        // The size field counts what follows it: 16 bytes of time, stream ID and matrix count, 16
        // of matrix header, and 16 for the row as floats, 48 in all. The doubles need 64, so a
        // reader that trusted the field would look for the next frame 16 bytes too early.
        frame.size = 16 + 16 + 4 * 4;
        frame.time = time;
        frame.matrixCount = 1;
        SDIF_PutFrameHeader(bytes, frame);
        SDIF_PutMatrix(bytes, "1TRC", 1, 4, row);
    }
    return bytes;
}

// Used where at least two frames of partials lie before the damage. With fewer there is nothing to
// convert, and the text of kBeyondSalvage is expected instead.
const std::string kSalvage = "; trackmill-prepare --salvage converts the frames before it\n";
const std::string kBeyondSalvage = ", and the frames before it hold fewer than two frames of "
                                   "partials: nothing can be salvaged; fetch the original again\n";

// The inspector's status tells of the file and not of trackmill: it is 1 when the file is damaged
// or not valid SDIF, and 0 for whole files even where trackmill would exit 1. In the case of
// several streams the verdict counts three frames, at 0.0, 0.1 and 0.3 s: the frame of stream -1
// is read along with stream 3, and the one of stream 0 causes the single warning. The worked
// example loses 0 and 0.5 Hz to truncation, 0.25 on average, which at 441 Hz is about 1.0 cent.
INSTANTIATE_TEST_SUITE_P(
    Census, Inspect,
    ::testing::Values(
        Case{"the worked example",
             text(kExample),
             {},
             0,
             kExampleHeader + "128 bytes\n" + kExampleFrames + kTruncationNote,
             ""},
        Case{"streams, types and columns",
             text(fixture::sdif_file(
                 {fixture::other_frame("1FQ0", 0.0, 0), track_frame(0.0, {{1, 1, 1, 0}}, -1),
                  track_frame(0.1, {{1, 1, 1, 0}}, 3), wide(0.2), track_frame(0.3, {}, 3),
                  fixture::other_frame("1NVT", 0.4, 3)},
                 {"SDIF", 16, 3, 2})),
             {},
             0,
             "in.x: SDIF, specVersion 3, typesVersion 2, header size 16, 336 bytes\n"
             "frames by type and stream:\n"
             "  1FQ0 stream 0: 1 frame, 0.0000 to 0.0000 s; matrices 1FQ0 float32 1 column\n"
             "  1TRC stream -1: 1 frame, 0.0000 to 0.0000 s; matrices 1TRC float32 4 columns\n"
             "  1TRC stream 3: 2 frames, 0.1000 to 0.3000 s; matrices 1TRC float32 4 columns\n"
             "  1TRC stream 0: 1 frame, 0.2000 to 0.2000 s; matrices 1TRC float32 5 columns\n"
             "  1NVT stream 3: 1 frame, 0.4000 to 0.4000 s; matrices 1NVT float32 1 column\n"
             "partial streams:\n"
             "  1TRC stream -1: float32, 1 row, indices 1 to 1, at most 1 sounding at once\n"
             "  1TRC stream 3: float32, 1 row, indices 1 to 1, at most 1 sounding at once\n"
             "  1TRC stream 0: float32, 1 row, indices 1 to 1, at most 1 sounding at once\n"
             "trackmill would exit 0: stream 3, 3 frames, 1 partial written (indices 1 to 1), "
             "0.000 to 0.100 s, no value clipped\n"
             "warning, 1 time: WARNING: multiple stream IDs found - skipping\n",
             ""},
        Case{"the time limit",
             text(fixture::sdif_file({track_frame(0, {}), track_frame(32.76, {}),
                                      track_frame(40, {})})),
             {},
             0,
             kExampleHeader +
                 "136 bytes\n"
                 "frames by type and stream:\n"
                 "  1TRC stream 0: 3 frames, 0.0000 to 40.0000 s; matrices 1TRC float32 4 columns\n"
                 "partial streams:\n"
                 "  1TRC stream 0: float32, 0 rows\n"
                 "trackmill would exit 0: Only one frame found: at least two required.\n"
                 "warning, 1 time: Sorry! Reached KORVA limit of 32.76 seconds.\n",
             ""},
        Case{"no frames",
             text(fixture::sdif_file({})),
             {},
             0,
             kExampleHeader +
                 "16 bytes\nno frames\ntrackmill would exit 0: No 1TRC frames found in this "
                 "sdif file.\nadvice: the file holds no partial frames (1TRC, 1HRM or RBEP): "
                 "neither trackmill nor trackmill-prepare can make a breakpoint file of it\n",
             ""},
        Case{"a frame that runs past the end",
             text(cut(kExample, 16)),
             {},
             1,
             kExampleHeader +
                 "112 bytes\n"
                 "frames by type and stream:\n"
                 "  1TRC stream 0: 1 frame, 0.0000 to 0.0000 s; matrices 1TRC float32 4 columns\n"
                 "partial streams:\n"
                 "  1TRC stream 0: float32, 1 row, indices 1 to 1, at most 1 sounding at once\n"
                 "trackmill would exit 1: error reading tracks\n"
                 "advice: the file is damaged at byte 72" +
                 kBeyondSalvage,
             "in.x: damaged at byte 72: 1TRC frame of 56 bytes runs past the end of the file (40 "
             "bytes left)\n"},
        Case{"a cut-off frame header",
             text(with_tail(kExample, 10)),
             {},
             1,
             kExampleHeader + "138 bytes\n" + kExampleFrames +
                 "advice: the file is damaged at byte 128" + kSalvage,
             "in.x: damaged at byte 128: frame header cut off (24 bytes expected, 10 left)\n"},
        Case{"a frame type of no characters",
             text(
                 fixture::sdif_file({[] {
                     fixture::Frame f = track_frame(0, {});
                     // The letter T is no hexadecimal digit, so the escape ends after 01 and the
                     // type has its four bytes, the first of them not printable.
                     f.type = std::string("\x01TRC", 4);
                     return f;
                 }()})),
             {},
             1,
             kExampleHeader +
                 "56 bytes\nno frames\ntrackmill would exit 0: No 1TRC frames found in this "
                 "sdif file.\nadvice: the file is damaged at byte 16" +
                 kBeyondSalvage,
             "in.x: damaged at byte 16: frame type \\x01TRC is not four printable characters\n"},
        Case{"float64 frames with the size float32 data would have",
             text(float64_with_float32_sizes()),
             {},
             0,
             kExampleHeader +
                 "160 bytes\n"
                 "frames by type and stream:\n"
                 "  1TRC stream 0: 2 frames, 0.0000 to 0.5000 s; matrices 1TRC float64 4 columns\n"
                 "partial streams:\n"
                 "  1TRC stream 0: float64, 2 rows, indices 1 to 1, at most 1 sounding at once\n"
                 "note: 2 frames have a size field that disagrees with their matrices; read by "
                 "the matrices\n"
                 "trackmill would exit 1: sorry - data not floats\n"
                 "advice: the matrices hold float64 numbers, which trackmill refuses; "
                 "trackmill-prepare writes them as float32\n",
             ""},
        Case{"a frame whose matrices end before its size field says",
             text(
                 [] {
                     fixture::Frame f = track_frame(0, {{1, 440, 0.5f, 0}});
                     // The size covers 16 bytes of the frame header, 32 of the matrix and 8 that
                     // no matrix accounts for.
                     f.size = 16 + 32 + 8;
                     Bytes bytes = fixture::sdif_file({f});
                     // The eight extra bytes are really there, so the next frame starts where the
                     // size field says and not where the matrices end. That sets this case apart
                     // from the float64 frames above, whose size field is wrong but whose matrices
                     // lead on to the next frame.
                     bytes.insert(bytes.end(), 8, 0);
                     fixture::put_frame(bytes, track_frame(1, {{1, 440, 0.5f, 0}}));
                     return bytes;
                 }()),
             {},
             1,
             kExampleHeader +
                 "136 bytes\n"
                 "no frames\n"
                 "trackmill would exit 1: Error skipping frame.\n"
                 "advice: the file is damaged at byte 16, and the frames before it hold fewer "
                 "than two frames of partials: nothing can be salvaged; fetch the original "
                 "again\n",
             "in.x: damaged at byte 16: 1TRC frame's matrices end 8 bytes before the end its size "
             "field gives\n"},
        Case{"an obsolete header",
             text(fixture::sdif_header({"SDIF", 8, 2, 1})),
             {},
             1,
             "trackmill would exit 1: Couldn't open in.x: Obsolete SDIF file from an old version "
             "of SDIF\n",
             "in.x: not a valid SDIF file: Obsolete SDIF file from an old version of SDIF\n"}));

// Each value takes two bytes, which gives the offsets in the messages: a wrong second value is at
// byte 2, a pair cut after its time at byte 6, and a byte after the 13 values of the worked
// example at 26. A count of 0 is a valid file, while a file of no bytes is an error. In the CSV
// the rows follow the amplitude track: its times are 0 and 100 ms, and the frequency, 440 at 50 ms
// and 460 at 150 ms, is held at 440 before its first point and is 450 halfway.
INSTANTIATE_TEST_SUITE_P(
    BreakpointFiles, Inspect,
    ::testing::Values(
        Case{"a track whose times go back, read in file order",
             kvb({1, -1, 0, 9, 100, 9, 50, 9, 32767, -2, 0, 440, 100, 440, 50, 880, 32767}),
             {"--csv"},
             0,
             "partial,time_ms,amplitude,frequency\n1,0,9,440\n1,100,9,440\n1,50,9,880\n",
             ""},
        Case{"a warning for a track whose times go back",
             kvb({1, -1, 0, 9, 100, 9, 50, 9, 32767, -2, 0, 440, 100, 440, 50, 880, 32767}),
             {},
             0,
             "in.x: breakpoint file, 1 partial\n"
             "  partial 1: 3 breakpoints, 0 to 100 ms, 440 to 880 Hz, amplitude 9 to 9\n"
             "  warning: partial 1: its amplitude track goes back in time at breakpoint 3 (50 ms "
             "after 100 ms); it is read in file order, a step back a jump\n"
             "  warning: partial 1: its frequency track goes back in time at breakpoint 3 (50 ms "
             "after 100 ms); it is read in file order, a step back a jump\n",
             ""},
        Case{"the worked example",
             kExampleOutput,
             {},
             0,
             "in.x: breakpoint file, 1 partial\n"
             "  partial 1: 2 breakpoints, 0 to 500 ms, 440 to 442 Hz, amplitude 8191 to 16383\n",
             ""},
        Case{"no partials", kvb({0}), {}, 0, "in.x: breakpoint file, 0 partials\n", ""},
        Case{"the worked example as CSV",
             kExampleOutput,
             {"--csv"},
             0,
             "partial,time_ms,amplitude,frequency\n1,0,16383,440\n1,500,8191,442\n",
             ""},
        Case{"an empty file",
             "",
             {},
             1,
             "",
             "in.x: neither an SDIF file nor a breakpoint file: it is empty\n"},
        Case{"a negative count",
             kvb({-3}),
             {},
             1,
             "",
             "in.x: malformed breakpoint file at byte 0: expected a count of partials of at least "
             "0\n"},
        Case{"a missing amplitude mark",
             kvb({1, -2, 32767}),
             {},
             1,
             "",
             "in.x: malformed breakpoint file at byte 2: expected -1, the start of an amplitude "
             "track\n"},
        Case{"a pair cut short",
             kvb({1, -1, 0}),
             {},
             1,
             "",
             "in.x: malformed breakpoint file at byte 6: expected the value of a pair\n"},
        Case{"a missing end mark",
             kvb({1, -1, 0, 5}),
             {},
             1,
             "",
             "in.x: malformed breakpoint file at byte 8: expected a time or the end mark 32767\n"},
        Case{"tracks of their own times, as CSV",
             kvb({1, -1, 0, 5, 100, 7, 32767, -2, 50, 440, 150, 460, 32767}),
             {"--csv"},
             0,
             "partial,time_ms,amplitude,frequency\n1,0,5,440\n1,100,7,450\n",
             ""},
        Case{"bytes left over",
             kExampleOutput + "x",
             {},
             1,
             "",
             "in.x: malformed breakpoint file at byte 26: expected the end of the file\n"}));

// The appended in.x makes the last case one of two file names. In the CSV, frames that hold no
// partials, such as 1FQ0, give no rows, each stream with partials is listed, and index 0 is
// written as it stands.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Inspect,
    ::testing::Values(
        Case{
            "csv of an SDIF file",
            text(fixture::sdif_file({track_frame(0.0, {{1, 440.0f, 0.5f, 0}, {2, 880.1f, 0.1f, 0}}),
                                     fixture::other_frame("1FQ0", 0.1, 0),
                                     [] {
                                         fixture::Frame f = track_frame(0.5, {});
                                         f.type = "RBEP";
                                         f.stream = 2;
                                         f.matrices[0].columns = 6;
                                         // The sixth column is an offset in seconds from the
                                         // frame's time, so this row is expected at 0.5 - 0.002 =
                                         // 0.498 s.
                                         f.matrices[0].values = {0, 441, 0.25f, 0, 0, -0.002f};
                                         return f;
                                     }()})),
            {"--csv"},
            0,
            "stream,frame_type,time_s,index,frequency_hz,amplitude\n"
            "0,1TRC,0,1,440,0.5\n"
            "0,1TRC,0,2,880.1,0.1\n"
            "2,RBEP,0.498,0,441,0.25\n",
            ""},
        Case{"--help", text(kExample), {"--help"}, 0, kUsage, ""},
        Case{"--version",
             text(kExample),
             {"--version"},
             0,
             "trackmill-inspect " TRACKMILL_VERSION "\n",
             ""},
        // The usage follows a mistake on standard error.
        Case{"an unknown flag",
             text(kExample),
             {"-x"},
             1,
             "",
             "trackmill-inspect: unrecognised option -x\n" + kUsage},
        Case{"two files", {}, {"in.x"}, 1, "", "trackmill-inspect: name one file\n" + kUsage}));

// The SVG of a run of the inspector, checked as XML by xmllint.
struct Svg {
    // The outcome is kept next to the drawing, so that a test can show the inspector's own message
    // when the drawing is not what it expects.
    program::Outcome outcome;
    std::string text;
    std::string xmllint; // what xmllint says of it: empty when well formed
};

// The arguments have to name out.svg as the drawing, since that is the file read back and checked
// here.
Svg draw(const std::string &folder, const std::vector<std::string> &args) {
    Svg svg;
    svg.outcome = program::run_inspect(folder, args);
    svg.text = program::read_file(folder + "/out.svg");
    // The errors of xmllint are sent into the same pipe as its output, because popen passes on
    // standard output only.
    const std::string command = "xmllint --noout '" + folder + "/out.svg' 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    char line[512];
    // A line longer than the buffer arrives in pieces, which the appending joins again.
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr)
        svg.xmllint += line;
    // The status shows a failure even if xmllint printed nothing, and also covers a pipe that
    // could not be opened. The null test comes first, because pclose must not be given a null
    // pointer.
    if (pipe == nullptr || pclose(pipe) != 0)
        svg.xmllint += "(xmllint failed)";
    return svg;
}

// Gives the first capture group of each match and not the whole match, so a pattern has to contain
// a pair of parentheses. Matches come in the order of the text and do not overlap.
std::vector<std::string> all(const std::string &text, const std::string &pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// Read through a pipe, a file gives what it gives read from disk: the kind
// is told without consuming its first bytes, and the census, the verdict
// and the drawing read the bytes once.
TEST(Inspect, ThroughAPipeAsFromTheFile) {
    const std::string folder = program::make_folder();
    // The cases cover both formats and the three kinds of result, a report, CSV and a drawing, as
    // each may read the input in its own way.
    const struct {
        std::string input;
        std::vector<std::string> options;
    } cases[] = {{kExampleOutput, {}},
                 {kExampleOutput, {"--csv"}},
                 {text(kExample), {"--csv"}},
                 {text(kExample), {"-p1", "--svg", "out.svg"}}};
    for (const auto &c : cases) {
        ASSERT_TRUE(fixture::write_file(folder + "/in.x", Bytes(c.input.begin(), c.input.end())));
        std::vector<std::string> args = c.options;
        args.push_back("in.x");
        const program::Outcome file = program::run_inspect(folder, args);
        // The drawing has to be read now, because the piped run below writes to the same out.svg.
        const std::string svg = program::read_file(folder + "/out.svg");
        // The file name is the last argument, so replacing it leaves the options the same for both
        // runs.
        args.back() = "/dev/stdin";
        const program::Outcome piped = program::run_program(
            INSPECT_BINARY, "trackmill-inspect", folder, args, 10, &c.input);
        EXPECT_EQ(file.status, 0) << file.err;
        EXPECT_EQ(piped.status, 0) << piped.err;
        std::string out = file.out;
        // Reports begin with the name of the file as given, but CSV begins with its column names,
        // so the name is replaced only where it stands at the start.
        if (out.rfind("in.x", 0) == 0)
            out.replace(0, 4, "/dev/stdin");
        EXPECT_EQ(piped.out, out);
        // The drawing is the same but for its title, the file's name.
        EXPECT_EQ(program::read_file(folder + "/out.svg"),
                  std::regex_replace(svg, std::regex("in\\.x"), "stdin"));
    }
    program::remove_folder(folder);
}

// Twelve partials of 40 frames: partial k fades in from silence and holds
// 0.5 / k, so its loudest lines are drawn at the opacity of its level.
TEST(InspectSvg, GroupsPartialsAndDrawsTheirAmplitude) {
    const std::string folder = program::make_folder();
    // The last frame is at 39 * 0.05 = 1.95 s, and partial 1 climbs by 1 Hz a frame from 100 to
    // 139 Hz, which gives the title expected below. Twelve partials of 40 frames make the 480
    // breakpoints.
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < 40; f++) {
        std::vector<fixture::Row> rows;
        for (int k = 1; k <= 12; k++)
            rows.push_back({static_cast<float>(k), 100.0f * k + f, f < 10 ? 0.0f : 1.0f / k, 0});
        frames.push_back(track_frame(f * 0.05, rows));
    }
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", fixture::sdif_file(frames)));
    // The drawing is made from trackmill's output, so its times are whole milliseconds and its
    // frequencies whole hertz. The ampersand in the name has to be escaped in the XML.
    ASSERT_EQ(program::run_trackmill(folder, {"in.sdif", "a&b.kvb"}).status, 0);
    const Svg svg = draw(folder, {"--svg", "out.svg", "a&b.kvb"});
    EXPECT_EQ(svg.outcome.status, 0) << svg.outcome.err;
    EXPECT_EQ(svg.xmllint, "");
    EXPECT_NE(svg.text.find("a&amp;b.kvb: 12 partials, 480 breakpoints"), std::string::npos);
    const std::vector<std::string> titles = all(svg.text, "<title>([^<]*)</title>");
    ASSERT_EQ(titles.size(), 12u);
    EXPECT_EQ(titles[0], "partial 1: 0.000 to 1.950 s, 100.0 to 139.0 Hz");
    // Partial 1 at 0 dB is opaque, partial 10 at -20 dB two thirds so;
    // nothing is drawn before the fade in from 449 ms (0.45 s truncated).
    const std::vector<std::string> groups = all(svg.text, "(<g class=\"partial\"[^]*?</g>)");
    ASSERT_EQ(groups.size(), 12u);
    // Comparing with a list of one also demands that the opacity is set only once in the group, so
    // the partial's lines must not be split by level.
    EXPECT_EQ(all(groups[0], "stroke-opacity=\"([0-9.]+)\""), std::vector<std::string>{"1.0"});
    EXPECT_EQ(all(groups[9], "stroke-opacity=\"([0-9.]+)\""), std::vector<std::string>{"0.7"});
    for (const std::string &start : all(svg.text, "d=\"M([0-9.]+) ")) {
        // The horizontal position of a time is 90 + 880 * time / 1.95, so 0.449 s lies at about
        // 292.6. The 0.1 allows for coordinates rounded to one decimal.
        EXPECT_GE(std::stod(start), 90 + 880.0 * 0.449 / 1.95 - 0.1);
    }
    EXPECT_NE(svg.text.find("<g class=\"legend\""), std::string::npos);
    program::remove_folder(folder);
}

// A fundamental gliding from 446 to 605 Hz gets ticks on its semitones; a
// range of several octaves gets the octaves of A.
// Times where doubles lie further apart than a tick step: the drawing
// still ends, with its few ticks.
TEST(InspectSvg, TimesBeyondTheStepOfDoublesEnd) {
    const std::string folder = program::make_folder();
    // Near 1e17 neighbouring doubles are 16 apart, so the two frames lie only two steps from each
    // other. Adding a tick step of less than 8 to such a time gives the same time again, and a
    // loop that counts on the sum growing would not end.
    ASSERT_TRUE(fixture::write_file(
        folder + "/far.sdif", fixture::sdif_file({track_frame(1e17, {{1, 440, 0.5f, 0}}),
                                                  track_frame(1e17 + 32, {{1, 440, 0.5f, 0}})})));
    const Svg svg = draw(folder, {"--svg", "out.svg", "--linear", "far.sdif"});
    // The run must have ended by itself and not by a signal.
    EXPECT_EQ(svg.outcome.signal, 0);
    EXPECT_EQ(svg.xmllint, "");
    // The limit on the length guards against a drawing that ends but holds a flood of equal ticks.
    EXPECT_LT(svg.text.size(), 20000u);
    program::remove_folder(folder);
}

// The SVG write_svg makes of plot.
std::string svg_of(const inspect::Plot &plot) {
    // The temporary file has no name to clean up: it vanishes when it is closed.
    std::FILE *out = std::tmpfile();
    if (out == nullptr) {
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns a string; the failure is added by hand.
        ADD_FAILURE() << "no temporary file";
        return "";
    }
    EXPECT_TRUE(inspect::write_svg(plot, out));
    // Going back to the start is needed for reading what was written, and C also requires such a
    // step between writing to a stream and reading from it.
    std::rewind(out);
    std::string text;
    char chunk[4096];
    // The chunk has no closing zero, so just the bytes that were read are appended, and the loop
    // ends when a read gives none.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, out)) > 0;)
        text.append(chunk, got);
    std::fclose(out);
    return text;
}

// Where one partial of a slot hands over to the next at amplitude 0, the
// line breaks, however close the two lie on the drawing: no stroke joins
// their frequencies.
TEST(InspectSvg, BreaksTheLineWhereASlotHandsOver) {
    inspect::Plot plot;
    plot.partials.emplace_back();
    plot.partials.back().label = "1";
    // Each point is a time, a frequency and an amplitude. The jump from 100 to 5000 Hz lies
    // between two points of amplitude 0 that are 0.01 s apart on a drawing of 100 s, far less than
    // a pixel. Code that merges points this close could join the two partials by an upright
    // stroke.
    plot.partials.back().points = {{0, 100, 0.5},    {50, 100, 0.5},     {50.01, 100, 0},
                                   {50.02, 5000, 0}, {50.03, 5000, 0.5}, {100, 5000, 0.5}};
    const std::string text = svg_of(plot);
    // Every relative move of every path stays on its partial's frequency.
    for (const std::string &d : all(text, "<path [^>]* d=\"M[^l]*l([^\"]*)\"")) {
        // The captured text is the list of relative moves behind the path's first point, read as
        // pairs of a horizontal and a vertical step.
        std::istringstream moves(d);
        double dx = 0, dy = 0;
        while (moves >> dx >> dy)
            EXPECT_LT(std::fabs(dy), 1.0) << d;
    }
    // One path for each side of the handover: a single one would mean that the break was lost, and
    // a third that a line was cut elsewhere.
    EXPECT_EQ(all(text, "(<path )").size(), 2u) << text;
}

// A file is drawn as it is read, yet its picture is that of all its
// points: thousands of points a partial thin to the picture's columns as
// they would from a plot of them all, and a partial whose points go back
// in time (frames out of order) is drawn from them in time order.
TEST(InspectSvg, AFileIsDrawnAsThePlotOfAllItsPoints) {
    // The same points are gathered twice, as frames for the file and as a plot held in memory, and
    // the two drawings have to agree to the byte.
    std::vector<fixture::Frame> frames;
    inspect::Plot plot;
    plot.title = "back.sdif";
    plot.partials.resize(2);
    plot.partials[0].label = "1";
    plot.partials[1].label = "2";
    constexpr int kFrames = 6000;
    for (int i = 0; i < kFrames; i++) {
        // Frame 4000 comes before frame 3999.
        const int f = i == 3999 ? 4000 : i == 4000 ? 3999 : i;
        const double time = f * 0.001;
        // The frequency runs through 97 values and the amplitude below through 5, so neighbouring
        // points differ and a wrong choice of the points to keep would show in the drawing.
        const float hz = 300.0f + static_cast<float>(f % 97);
        // Two frames in each 700 are silent, the first at frame 0, so the lines also have to break
        // at the same places in both drawings.
        const float amplitude = f % 700 < 2 ? 0.0f : 0.5f + 0.25f * static_cast<float>(f % 5);
        frames.push_back(track_frame(time, {{1, hz, amplitude, 0}, {2, 2 * hz, amplitude / 4, 0}}));
        // The plot takes the float values that go into the file, and the doubling and quartering
        // below are exact in both types. Otherwise rounding alone could make the drawings differ.
        plot.partials[0].points.push_back({time, hz, amplitude});
        plot.partials[1].points.push_back({time, 2.0 * hz, amplitude / 4});
    }
    // The points were added in the order of the file, with frame 4000 ahead of 3999. Sorting them
    // by time gives the order in which the inspector is expected to draw.
    for (inspect::PlotPartial &partial : plot.partials)
        std::stable_sort(partial.points.begin(), partial.points.end(),
                         [](const auto &a, const auto &b) { return a.time < b.time; });
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/back.sdif", fixture::sdif_file(frames)));
    const Svg svg = draw(folder, {"--svg", "out.svg", "back.sdif"});
    EXPECT_EQ(svg.outcome.status, 0) << svg.outcome.err;
    // The texts can be equal only if the titles are too, which is why the plot's title is the name
    // of the file.
    EXPECT_EQ(svg.text, svg_of(plot));
    // Thinned: fewer moves than half the points.
    EXPECT_LT(all(svg.text, "( [-0-9.]+ [-0-9.]+)").size(), std::size_t{kFrames});
    program::remove_folder(folder);
}

TEST(InspectSvg, FrequencyTicksFollowTheRange) {
    const std::string folder = program::make_folder();
    // Just over five semitones lie between 446 and 605 Hz. The ticks run from the semitone below
    // the range, A4, to the one above it, D#5 at 622 Hz.
    ASSERT_TRUE(fixture::write_file(
        folder + "/glide.sdif",
        fixture::sdif_file({track_frame(0, {{1, 446, 0.5f, 0}}), track_frame(1, {{1, 605, 0.5f, 0}})})));
    Svg svg = draw(folder, {"--svg", "out.svg", "glide.sdif"});
    EXPECT_EQ(svg.outcome.status, 0) << svg.outcome.err;
    EXPECT_EQ(svg.xmllint, "");
    std::vector<std::string> ticks = all(svg.text, "class=\"frequency\"[^>]*>([^<]*)<");
    // Each semitone is the one before times the twelfth root of 2: 440 gives 466.16, shown as 466,
    // and twelve such steps would give 880.
    EXPECT_EQ(ticks, (std::vector<std::string>{"A4 440 Hz", "A#4 466 Hz", "B4 494 Hz", "C5 523 Hz",
                                               "C#5 554 Hz", "D5 587 Hz", "D#5 622 Hz"}));

    ASSERT_TRUE(fixture::write_file(
        folder + "/wide.sdif", fixture::sdif_file({track_frame(0, {{1, 60, 0.5f, 0}, {2, 9000, 0.5f, 0}}),
                                                   track_frame(1, {{1, 60, 0.5f, 0}, {2, 9000, 0.5f, 0}})})));
    svg = draw(folder, {"--svg", "out.svg", "wide.sdif"});
    ticks = all(svg.text, "class=\"frequency\"[^>]*>([^<]*)<");
    // The octaves of A inside 60 to 9000 Hz run from 110 to 7040. Here the ticks stay within the
    // range: A1 at 55 Hz and A9 at 14080 Hz are not drawn.
    EXPECT_EQ(ticks, (std::vector<std::string>{"A2 110 Hz", "A3 220 Hz", "A4 440 Hz",
                                               "A5 880 Hz", "A6 1760 Hz", "A7 3520 Hz",
                                               "A8 7040 Hz"}));
    svg = draw(folder, {"--linear", "--svg", "out.svg", "wide.sdif"});
    ticks = all(svg.text, "class=\"frequency\"[^>]*>([^<]*)<");
    // The linear axis starts at 0 and not at the lowest partial's 60 Hz, and its last tick lies
    // below the highest partial at 9000 Hz.
    EXPECT_EQ(ticks.front(), "0 Hz");
    EXPECT_EQ(ticks.back(), "8000 Hz");
    program::remove_folder(folder);
}

// The SVG of an SDIF file shows trackmill's stream, or the one asked for;
// a file name that is not UTF-8 still gives well-formed XML.
TEST(InspectSvg, DrawsAStreamOfAnSdifFile) {
    const std::string folder = program::make_folder();
    // Not UTF-8, then U+FFFE and U+FFFF, which XML forbids.
    const std::string name = "bad\xff\xfe name\xEF\xBF\xBE\xEF\xBF\xBF.sdif";
    // The frame of stream 6 stands between the two of stream 5 and has a partial of another index,
    // so a drawing that mixed the streams would show a second title.
    ASSERT_TRUE(fixture::write_file(
        folder + "/" + name,
        fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}}, 5), track_frame(0, {{7, 880, 0.5f, 0}}, 6),
                            track_frame(1, {{1, 441, 0.5f, 0}}, 5)})));
    Svg svg = draw(folder, {"--svg", "out.svg", name});
    EXPECT_EQ(svg.outcome.status, 0) << svg.outcome.err;
    EXPECT_EQ(svg.xmllint, "");
    // Each offending piece becomes one replacement character, EF BF BD in UTF-8: the two stray
    // bytes give two, and the two forbidden characters of three bytes each give two more.
    EXPECT_NE(svg.text.find("bad\xEF\xBF\xBD\xEF\xBF\xBD name\xEF\xBF\xBD\xEF\xBF\xBD.sdif: 1 "
                            "partial, 2 breakpoints"),
              std::string::npos);
    EXPECT_EQ(all(svg.text, "<title>([^<]*)</title>"),
              std::vector<std::string>{"partial 1: 0.000 to 1.000 s, 440.0 to 441.0 Hz"});
    // Stream 6 holds a single point, so its partial starts and ends at 0.000 s, and it is still
    // drawn and titled.
    svg = draw(folder, {"--stream", "6", "--svg", "out.svg", name});
    EXPECT_EQ(all(svg.text, "<title>([^<]*)</title>"),
              std::vector<std::string>{"partial 7: 0.000 to 0.000 s, 880.0 to 880.0 Hz"});
    program::remove_folder(folder);
}

// A report that cannot be written is an error; so is an SVG, which then
// leaves nothing behind.
TEST(InspectOutput, WriteErrorsEndWithStatusOne) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.kvb", Bytes(kExampleOutput.begin(), kExampleOutput.end())));
    // Three kinds of output are tried, CSV, a report and the usage. They are short enough to wait
    // in a stream's buffer, so the error may appear only when the buffer is flushed at the end,
    // and the program has to check for it there.
    for (const char *args : {"--csv in.kvb", "in.kvb", "--help"}) {
        // A shell is used here for the redirection to /dev/full, the Linux device on which each
        // write fails for lack of space.
        const std::string command = "cd '" + folder + "' && '" INSPECT_BINARY "' " + args +
                                    " > /dev/full 2> err.txt";
        const int status = std::system(command.c_str());
        // The first test makes sure that the program ended by itself, as the exit status means
        // nothing after a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
        EXPECT_EQ(program::read_file(folder + "/err.txt"),
                  "trackmill-inspect: cannot write to standard output: No space left on device\n")
            << args;
    }
    const program::Outcome full = program::run_inspect(folder, {"--svg", "/dev/full", "in.kvb"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "trackmill-inspect: cannot write /dev/full: No space left on device\n");
    // The folder svg exists but svg/no does not, so creating the drawing fails; svg must then
    // still be empty, without even a folder or a temporary file made on the way.
    std::filesystem::create_directory(folder + "/svg");
    // A drawing that cannot be made is said before any report is printed.
    const program::Outcome missing =
        program::run_inspect(folder, {"--svg", "svg/no/out.svg", "in.kvb"});
    EXPECT_EQ(missing.status, 1);
    // Nothing on standard output shows that the drawing is opened before the report is begun.
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "trackmill-inspect: cannot create svg/no/out.svg: No such file or directory\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/svg"));
    // A stream asked for that holds no partial frames draws nothing.
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kExample));
    // The file holds stream 0 only. The error has to come before none.svg is left on disk, as the
    // last check of this test shows.
    const program::Outcome noStream =
        program::run_inspect(folder, {"--stream", "7", "--svg", "none.svg", "in.sdif"});
    EXPECT_EQ(noStream.status, 1);
    EXPECT_EQ(noStream.err,
              "trackmill-inspect: --stream 7: the file holds no partial frames of stream 7\n");
    EXPECT_FALSE(program::file_exists(folder + "/none.svg"));
    program::remove_folder(folder);
}

// The census's verdict against real runs of trackmill on the same file.
struct VerdictCase {
    // Unlike Case, this holds no expected text: what the census should say is worked out from a
    // real run of trackmill.
    const char *what;
    Bytes input;
    std::vector<std::string> options;
};

void PrintTo(const VerdictCase &c, std::ostream *os) {
    *os << c.what;
}

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

// The census gives trackmill's message on one line, so its line ends are dropped before the two
// are compared. The call to remove only moves the kept characters forward; erase then cuts off the
// rest.
std::string without_line_ends(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// The search goes on one character after each find, so it would count overlapping matches too; the
// warnings it is used for cannot overlap.
std::size_t occurrences(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST_P(Verdict, PredictsTrackmill) {
    const VerdictCase &c = GetParam();
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", c.input));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.sdif", "out.kvb"});
    // Both programs get the same options and the same file, so differences in the result come from
    // the census's prediction.
    const program::Outcome real = program::run_trackmill(folder, args);
    args = c.options;
    args.push_back("in.sdif");
    const program::Outcome census = program::run_inspect(folder, args);

    // The census counts this warning on a line of its own and leaves it out of the verdict, so it
    // is taken out of the error text first.
    const std::string stream = "\nWARNING: multiple stream IDs found - skipping";
    std::string err = real.err;
    // Each round removes one copy and searches again from the start, so the loop ends when none is
    // left.
    for (auto at = err.find(stream); at != std::string::npos; at = err.find(stream))
        err.erase(at, stream.size());
    std::string verdict = "trackmill would exit " + std::to_string(real.status) + ": ";
    // A match keeps iterators into the text it searched, here real.out, which stays unchanged to
    // the end of the test. A temporary string would leave them dangling.
    const std::smatch written = [&] {
        std::smatch m;
        std::regex_search(real.out, m, std::regex("\n([0-9]+) partials written to"));
        return m;
    }();
    // A run that wrote partials is checked only as far as the word stream, and its number of
    // partials below. Other runs, including those that exit 0 without output such as a single
    // frame, must be matched by trackmill's message in full.
    if (real.status == 0 && !written.empty())
        verdict += "stream ";
    else
        verdict += without_line_ends(err) + "\n";
    // The line end in front ties the verdict to the start of a line.
    EXPECT_NE(census.out.find("\n" + verdict), std::string::npos) << census.out << "\n" << verdict;
    if (!written.empty()) {
        EXPECT_NE(census.out.find(", " + written[1].str() + " partial"), std::string::npos)
            << census.out;
    }
    for (const char *warning : {"Warning: high partial index", "WARNING: multiple stream IDs",
                                "Sorry! Reached KORVA limit", "Warning: -p value too high"}) {
        // The warnings are counted over both streams, because the one for -p goes to standard
        // output.
        const std::size_t n = occurrences(real.out + real.err, warning);
        const std::string line = "warning, " + std::to_string(n) + (n == 1 ? " time: " : " times: ") + warning;
        // The check works both ways: the line must be there with the exact count if trackmill gave
        // the warning.
        EXPECT_EQ(census.out.find(line) != std::string::npos, n > 0) << line << "\n" << census.out;
    }
    // The number of clipped values is taken from trackmill's own output, so the census has to
    // reach the same count.
    const std::smatch clipped = [&] {
        std::smatch m;
        std::regex_search(real.out, m, std::regex("Warning: ([0-9]+) values clipped"));
        return m;
    }();
    EXPECT_EQ(census.out.find("warning: " + (clipped.empty() ? std::string("x") : clipped[1].str()) +
                              " values clipped to the 16-bit range\n") != std::string::npos,
              !clipped.empty())
        << census.out;
    std::smatch beforeZero;
    std::regex_search(real.out, beforeZero,
                      std::regex("Warning: ([0-9]+) breakpoint times below 0 ms"));
    EXPECT_EQ(census.out.find(
                  "warning: " + (beforeZero.empty() ? std::string("x") : beforeZero[1].str()) +
                  " breakpoint times below 0 ms written as 0\n") != std::string::npos,
              !beforeZero.empty())
        << census.out;
    program::remove_folder(folder);
}

fixture::Frame steady(double time, std::int32_t stream = 0) {
    return track_frame(time, {{1, 440, 0.5f, 0}}, stream);
}

// The cuts are measured from the end of the last frame of 56 bytes. Cutting 6 leaves 10 of the
// row's 16 bytes, so the file ends inside the third number; cutting 24 leaves the 24-byte frame
// header and half of the 16-byte matrix header. The times -0.002 and -0.001 s give breakpoints
// below 0 ms. The case of 10001 rows gives one warning for each, since index 2000 is above 1024,
// and all must be counted before the error ends the reading.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Verdict,
    ::testing::Values(
        VerdictCase{"a conversion", fixture::sdif_file({steady(0), steady(0.5)}), {}},
        VerdictCase{"-p and -s",
                    fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}, {3, 660, 0.25f, 0}}),
                                        steady(0.5)}),
                    {"-p1", "-s2"}},
        VerdictCase{"-p above 1024", fixture::sdif_file({steady(0), steady(0.5)}), {"-p2000"}},
        VerdictCase{"-p below 1", fixture::sdif_file({steady(0), steady(0.5)}), {"-p0"}},
        VerdictCase{"values clipped",
                    fixture::sdif_file({track_frame(0, {{1, 40000, 2, 0}}), steady(1)}), {}},
        VerdictCase{"times below 0 ms", fixture::sdif_file({steady(-0.002), steady(-0.001), steady(0)}),
                    {}},
        VerdictCase{"high indices and a second stream",
                    fixture::sdif_file({steady(0), track_frame(0.1, {{2000, 1, 1, 0}, {1500, 1, 1, 0}}),
                                        steady(0.2, 4), steady(0.3, 4), steady(0.4)}),
                    {}},
        VerdictCase{"the time limit",
                    fixture::sdif_file({steady(0), steady(32.7), steady(32.76)}), {}},
        VerdictCase{"one frame", fixture::sdif_file({steady(0)}), {}},
        VerdictCase{"no 1TRC frames", fixture::sdif_file({fixture::other_frame("RBEP", 0, 0)}), {}},
        VerdictCase{"index 0",
                    fixture::sdif_file({track_frame(0, {{0, 440, 0.5f, 0}}), steady(1)}), {}},
        VerdictCase{"float64 data",
                    fixture::sdif_file({[] {
                        fixture::Frame f = steady(0);
                        f.matrices[0].dataType = 8;
                        return f;
                    }()}),
                    {}},
        VerdictCase{"fewer than four columns",
                    fixture::sdif_file({fixture::other_frame("1TRC", 0, 0)}), {}},
        VerdictCase{"a frame that cannot be skipped",
                    fixture::sdif_file({steady(0), [] {
                        fixture::Frame f = fixture::other_frame("1FQ0", 0.1, 0);
                        // The size has to cover at least the 16 bytes of time, stream ID and
                        // matrix count that follow it, so with 8 there is no valid place to skip
                        // to.
                        f.size = 8;
                        return f;
                    }()}),
                    {}},
        VerdictCase{"a file cut inside a row",
                    fixture::cut(fixture::sdif_file({steady(0), steady(1)}), 6), {}},
        VerdictCase{"more warnings than a log would hold, then an error",
                    fixture::cut(fixture::sdif_file(
                                     {steady(0), track_frame(0.1, std::vector<fixture::Row>(
                                                                      10001, {2000, 1, 1, 0}))}),
                                 6),
                    {}},
        VerdictCase{"a file cut inside a matrix header",
                    fixture::cut(fixture::sdif_file({steady(0), steady(1)}), 24), {}}));

// Advice where a cause has a remedy: the census's advice lines, exactly.
struct AdviceCase {
    const char *what;
    Bytes input;
    std::string advice;
};

void PrintTo(const AdviceCase &c, std::ostream *os) {
    *os << c.what;
}

class Advice : public ::testing::TestWithParam<AdviceCase> {};

// The status is not checked, because the table holds damaged files, for which the inspector ends
// with 1, next to whole ones that give 0.
TEST_P(Advice, NamesTheRemedy) {
    const AdviceCase &c = GetParam();
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", c.input));
    const program::Outcome census = program::run_inspect(folder, {"in.sdif"});
    std::string advice;
    // The pattern captures the line end too, so several pieces of advice join into the exact text,
    // in the order in which they were printed.
    for (const std::string &line : all(census.out, "(advice: [^\n]*\n)"))
        advice += line;
    EXPECT_EQ(advice, c.advice) << census.out;
    program::remove_folder(folder);
}

// The values are rows of six numbers, of which the last is the offset in seconds from the frame's
// time. Both the frame and its matrix get the RBEP type, since track_frame makes them for another
// one.
fixture::Frame rbep(double time, std::vector<float> values) {
    fixture::Frame f = track_frame(time, {});
    f.type = "RBEP";
    f.matrices[0].type = "RBEP";
    f.matrices[0].columns = 6;
    f.matrices[0].values = std::move(values);
    return f;
}

// The numbers in the advice can be worked out from the inputs. An amplitude of 2.5 needs a factor
// of 1 / 2.5 = 0.4. Indices 3000 and 5000 are two above 1024. An offset of -0.002 at time 0 puts
// one row before the start. Three frames of 56 bytes begin at 16, 72 and 128, so a cut in the
// third leaves two to salvage, while a cut in the second of two leaves one, which is too few.
INSTANTIATE_TEST_SUITE_P(Cases, Advice,
                         ::testing::
                             Values(
                                 AdviceCase{"none for a clean file",
                                            fixture::sdif_file({steady(0), steady(1)}), ""},
                                 AdviceCase{
                                     "a residual analysis, without partials",
                                     fixture::sdif_file({fixture::other_frame("1FQ0", 0, 0),
                                                         fixture::other_frame("1NOI", 0.5, 0)}),
                                     "advice: the file holds no partial frames (1TRC, 1HRM or "
                                     "RBEP): neither "
                                     "trackmill nor trackmill-prepare can make a breakpoint file "
                                     "of it\n"},
                                 AdviceCase{"partials from 0",
                                            fixture::sdif_file({track_frame(0, {{0, 440, 0.5f, 0}}),
                                                                steady(1)}),
                                            "advice: the partials are numbered from 0, which "
                                            "trackmill refuses; "
                                            "trackmill-prepare numbers them from 1\n"},
                                 AdviceCase{"indices above 1024",
                                            fixture::sdif_file({track_frame(0,
                                                                            {{1, 440, 0.5f, 0},
                                                                             {3000, 1, 1, 0}}),
                                                                track_frame(1, {{5000, 1, 1, 0}})}),
                                            "advice: 2 partial indices lie above 1024 (up to "
                                            "5000), whose rows trackmill "
                                            "drops; trackmill-prepare gives the partials slots 1 "
                                            "to 1024 by time\n"},
                                 AdviceCase{
                                     "RBEP frames only, from before time 0",
                                     fixture::sdif_file({rbep(0, {1, 440, 0.5f, 0, 0, -0.002f}),
                                                         rbep(0.1, {1, 441, 0.5f, 0, 0, 0})}),
                                     "advice: the partials are in RBEP frames, which trackmill "
                                     "does not read; "
                                     "trackmill-prepare writes them as 1TRC frames\n"
                                     "advice: 1 row lies before time 0, where the synthesizer "
                                     "plays nothing; "
                                     "trackmill-prepare cuts them\n"},
                                 AdviceCase{"float64 matrices", fixture::sdif_file({[] {
                                                fixture::Frame f = steady(0);
                                                f.matrices[0].dataType = 8;
                                                // The float32 halves of the doubles 1, 440, 0.5 and
                                                // 0.
                                                f.matrices[0].values = {1.875f, 0, 3.9296875f, 0,
                                                                        1.75f,  0, 0,          0};
                                                // The eight floats are the 32 bytes of four doubles,
                                                // which make one row of four columns and not two.
                                                f.matrices[0].rows = 1;
                                                return f;
                                            }()}),
                                            "advice: the matrices hold float64 numbers, which "
                                            "trackmill refuses; "
                                            "trackmill-prepare writes them as float32\n"},
                                 AdviceCase{"partials beyond the time limit",
                                            fixture::sdif_file({steady(0), steady(40)}),
                                            "advice: 1 partial sounds beyond the 32.76-second "
                                            "limit and is cut there; "
                                            "trackmill-prepare --from and --to choose a window\n"},
                                 AdviceCase{
                                     "amplitudes that clip",
                                     fixture::sdif_file({track_frame(0, {{1, 440, 2.5f, 0}}),
                                                         steady(1)}),
                                     "advice: amplitudes reach 2.5000; -s0.4 keeps them within the "
                                     "16-bit range\n"},
                                 AdviceCase{"damage",
                                            fixture::cut(fixture::sdif_file({steady(0),
                                                                             steady(1), steady(2)}),
                                                         4),
                                            "advice: the file is damaged at byte 128; "
                                            "trackmill-prepare --salvage converts "
                                            "the frames before it\n"},
                                 AdviceCase{"bytes after a whole last frame that begin no frame",
                                            [] {
                                                // The two whole frames end at 16 + 2 * 56 = 128, the
                                                // byte where the advice says the junk begins.
                                                Bytes bytes =
                                                    fixture::sdif_file({steady(0), steady(1)});
                                                // The 32 bytes are more than a 24-byte frame header,
                                                // so this is not a header cut short; the bytes 0xEE
                                                // are not printable and cannot be a frame type.
                                                bytes.insert(bytes.end(), 32, 0xEE);
                                                return bytes;
                                            }(),
                                            "advice: the 32 bytes from byte 128 begin no frame: "
                                            "trailing junk after the "
                                            "last frame, which is whole; trackmill reads them as a "
                                            "frame, "
                                            "trackmill-prepare leaves them out\n"},
                                 AdviceCase{
                                     "damage after one frame, which --salvage cannot convert",
                                     fixture::cut(fixture::sdif_file({steady(0), steady(1)}), 4),
                                     "advice: the file is damaged at byte 72, and the frames "
                                     "before it hold fewer "
                                     "than two frames of partials: nothing can be salvaged; fetch "
                                     "the original "
                                     "again\n"}));

} // namespace
