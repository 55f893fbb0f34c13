// End-to-end tests of trackmill-inspect: the census of SDIF files, the check
// and report of breakpoint files, CSV and SVG.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "program_run.h"
#include "sdif_fixture.h"

using conversion::kvb;
using fixture::Bytes;
using fixture::cut;
using fixture::track_frame;

namespace {

struct Case {
    const char *what;
    std::string input; // the bytes of the file inspected, named in.x
    std::vector<std::string> options;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

std::string text(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class Inspect : public ::testing::TestWithParam<Case> {};

TEST_P(Inspect, PrintsWhatTheFileHolds) {
    const Case &c = GetParam();
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.x", Bytes(c.input.begin(), c.input.end())));
    std::vector<std::string> args = c.options;
    args.push_back("in.x");
    const program::Outcome outcome = program::run_inspect(folder, args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    program::remove_folder(folder);
}

const Bytes kExample = fixture::sdif_file(
    {track_frame(0.0, {{1, 440.0f, 0.5f, 0}}), track_frame(0.5, {{1, 442.5f, 0.25f, 0}})});
const std::string kExampleOutput =
    kvb({1, -1, 0, 16383, 500, 8191, 32767, -2, 0, 440, 500, 442, 32767});

fixture::Frame wide(double time) {
    fixture::Frame frame = track_frame(time, {});
    frame.matrices[0].columns = 5;
    frame.matrices[0].values = {1, 440, 0.5f, 0, 9};
    return frame;
}

Bytes with_tail(Bytes bytes, std::size_t extra) {
    bytes.insert(bytes.end(), extra, 0x31);
    return bytes;
}

const std::string kUsage =
    "trackmill-inspect: show what an sdif file or an Orvane tessel data file holds.\n"
    "usage: trackmill-inspect [--csv] [--svg out.svg] file\n"
    "        file.sdif : frames by type and stream, what trackmill converts,\n"
    "                    and where the file is damaged\n"
    "        file.kvb  : checks the breakpoint file and reports each partial\n"
    "        --csv     : (breakpoint file) one line per breakpoint instead\n"
    "        --svg F   : (breakpoint file) also draws the partials into F\n";

const std::string kExampleHeader = "in.x: SDIF, specVersion 3, typesVersion 1, header size 8, ";
const std::string kExampleFrames =
    "frames by type and stream:\n"
    "  1TRC stream 0: 2 frames, 0.0000 to 0.5000 s; matrices 1TRC float32 4 columns\n"
    "trackmill converts stream 0: 2 frames within the 32.76-second limit\n";

INSTANTIATE_TEST_SUITE_P(
    Census, Inspect,
    ::testing::Values(
        Case{"the worked example",
             text(kExample),
             {},
             0,
             kExampleHeader + "128 bytes\n" + kExampleFrames,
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
             "trackmill converts stream 3: 3 frames within the 32.76-second limit\n",
             ""},
        Case{
            "the time limit",
            text(fixture::sdif_file({track_frame(0, {}), track_frame(32.76, {}),
                                     track_frame(40, {})})),
            {},
            0,
            kExampleHeader +
                "136 bytes\n"
                "frames by type and stream:\n"
                "  1TRC stream 0: 3 frames, 0.0000 to 40.0000 s; matrices 1TRC float32 4 columns\n"
                "trackmill converts stream 0: 1 frame within the 32.76-second limit, then stops at "
                "the first frame beyond it\n",
            ""},
        Case{"no frames",
             text(fixture::sdif_file({})),
             {},
             0,
             kExampleHeader + "16 bytes\nno frames\ntrackmill finds no 1TRC frames here\n",
             ""},
        Case{"a frame that runs past the end",
             text(cut(kExample, 16)),
             {},
             1,
             kExampleHeader +
                 "112 bytes\n"
                 "frames by type and stream:\n"
                 "  1TRC stream 0: 1 frame, 0.0000 to 0.0000 s; matrices 1TRC float32 4 columns\n"
                 "trackmill converts stream 0: 1 frame within the 32.76-second limit\n"
                 "damaged at byte 72: 1TRC frame of 56 bytes runs past the end of the file (40 "
                 "bytes "
                 "left); the census stops here\n",
             ""},
        Case{"a cut-off frame header",
             text(with_tail(kExample, 10)),
             {},
             1,
             kExampleHeader + "138 bytes\n" + kExampleFrames +
                 "damaged at byte 128: frame header cut off (24 bytes expected, 10 left); the "
                 "census stops here\n",
             ""},
        Case{"a frame type of no characters",
             text(with_tail(fixture::sdif_file({[] {
                                fixture::Frame f = track_frame(0, {});
                                f.type = std::string("\x01TRC", 4);
                                return f;
                            }()}),
                            0)),
             {},
             1,
             kExampleHeader +
                 "56 bytes\nno frames\ntrackmill finds no 1TRC frames here\n"
                 "damaged at byte 16: frame type \\x01TRC is not four printable characters; the "
                 "census stops here\n",
             ""},
        Case{"a matrix that runs past its frame",
             text(
                 [] {
                     fixture::Frame f = track_frame(0, {{1, 1, 1, 0}});
                     f.matrices[0].rows = 2;
                     return fixture::sdif_file({f, track_frame(1, {})});
                 }()),
             {},
             1,
             kExampleHeader +
                 "112 bytes\n"
                 "frames by type and stream:\n"
                 "  1TRC stream 0: 1 frame, 0.0000 to 0.0000 s; no matrices\n"
                 "trackmill converts stream 0: 1 frame within the 32.76-second limit\n"
                 "damaged at byte 40: matrix data runs past the end of its frame; the census stops "
                 "here\n",
             ""},
        Case{"an obsolete header",
             text(fixture::sdif_header({"SDIF", 8, 2, 1})),
             {},
             1,
             "in.x: not a valid SDIF file: Obsolete SDIF file from an old version of SDIF\n",
             ""}));

INSTANTIATE_TEST_SUITE_P(
    BreakpointFiles, Inspect,
    ::testing::Values(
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
             "in.x: malformed breakpoint file at byte 0: expected the count of partials\n"},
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
        Case{
            "tracks of unequal length",
            kvb({1, -1, 0, 5, 32767, -2, 32767}),
            {},
            1,
            "",
            "in.x: malformed breakpoint file at byte 10: expected a frequency track as long as its "
            "amplitude track\n"},
        Case{"tracks of other times",
             kvb({1, -1, 0, 5, 32767, -2, 1, 440, 32767}),
             {},
             1,
             "",
             "in.x: malformed breakpoint file at byte 10: expected the times of the amplitude "
             "track\n"},
        Case{"bytes left over",
             kExampleOutput + "x",
             {},
             1,
             "",
             "in.x: malformed breakpoint file at byte 26: expected the end of the file\n"}));

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Inspect,
    ::testing::Values(
        Case{"csv of an SDIF file",
             text(kExample),
             {"--csv"},
             1,
             "",
             "--csv and --svg take a breakpoint file, not an sdif file.\n"},
        Case{"--help", text(kExample), {"--help"}, 0, kUsage, ""},
        Case{"--version",
             text(kExample),
             {"--version"},
             0,
             "trackmill-inspect " TRACKMILL_VERSION "\n",
             ""},
        Case{"an unknown flag",
             text(kExample),
             {"-x"},
             1,
             kUsage,
             "\nunrecognised flag option -x"}));

TEST(InspectSvg, OnePolylinePerPartialInsideTheViewBox) {
    const std::string folder = program::make_folder();
    std::vector<fixture::Frame> frames;
    for (int f = 0; f < 40; f++) {
        std::vector<fixture::Row> rows;
        for (int k = 1; k <= 12; k++)
            rows.push_back({static_cast<float>(k), 100.0f * k + f, 0.5f / k, 0});
        frames.push_back(track_frame(f * 0.05, rows));
    }
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", fixture::sdif_file(frames)));
    ASSERT_EQ(program::run_trackmill(folder, {"in.sdif", "a&b.kvb"}).status, 0);
    const program::Outcome outcome = program::run_inspect(folder, {"--svg", "out.svg", "a&b.kvb"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string svg = program::read_file(folder + "/out.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 1000 600\""), std::string::npos);
    EXPECT_NE(svg.find("a&amp;b.kvb: 12 partials, 480 breakpoints"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

    // Every element opened is closed, in order.
    std::vector<std::string> open;
    const std::regex tag(R"(<(/?)([a-z]+)[^>]*?(/?)>)");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tag); it != std::sregex_iterator();
         ++it) {
        const std::smatch &m = *it;
        if (m[3] == "/")
            continue;
        if (m[1] == "/") {
            ASSERT_FALSE(open.empty());
            EXPECT_EQ(open.back(), m[2]);
            open.pop_back();
        } else {
            open.push_back(m[2]);
        }
    }
    EXPECT_TRUE(open.empty());

    const std::regex polyline(R"re(<polyline [^>]*points="([^"]*)")re");
    const std::regex point(R"((-?[0-9.]+),(-?[0-9.]+))");
    int polylines = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline);
         it != std::sregex_iterator(); ++it) {
        polylines++;
        const std::string points = (*it)[1];
        int count = 0;
        for (auto p = std::sregex_iterator(points.begin(), points.end(), point);
             p != std::sregex_iterator(); ++p, ++count) {
            const double x = std::stod((*p)[1]), y = std::stod((*p)[2]);
            EXPECT_TRUE(x >= 0 && x <= 1000 && y >= 0 && y <= 600) << x << "," << y;
        }
        EXPECT_EQ(count, 40);
    }
    EXPECT_EQ(polylines, 12);
    program::remove_folder(folder);
}

} // namespace
