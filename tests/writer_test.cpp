// End-to-end tests of the summary and the breakpoint file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "breakpoint_reader.h"
#include "end_to_end.h"
#include "expected_text.h"
#include "program_run.h"
#include "sdif_fixture.h"

using conversion::kvb;
using expected::kBanner;
using fixture::Bytes;
using fixture::track_frame;

namespace {

// Runs whole conversions, from SDIF bytes and command options to the printed summary and the bytes
// of the breakpoint file. A table of small inputs pins exact text and exact file values. Larger
// built inputs are parsed back instead and compared with numbers recomputed from the rows that
// went in, so they test order, truncation and the partial limit rather than literal bytes. The
// last test runs the program against a device that refuses writes and looks at its status and
// messages. Small helpers build the inputs and the expected text for the table.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The values expected in output are the number of partials written, then for each partial -1, its
// time and amplitude pairs, 32767, -2, its time and frequency pairs, and 32767 again. Position
// decides the meaning: an amplitude of 1.0 at time 0 gives 0, 32767, 32767, where the first 32767
// is the amplitude and the second ends the track.
struct Case {
    const char *what;
    Bytes input;
    std::vector<std::string> options;
    std::string out;    // standard output after the banner
    std::string output; // the bytes of out.kvb
};

// GoogleTest finds this through the namespace of Case, so the two must stay in the same one.
// Without it a failing case would be shown as raw bytes of the struct instead of its description.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

class Output : public ::testing::TestWithParam<Case> {};

TEST_P(Output, SummaryAndFile) {
    const Case &c = GetParam();
    const conversion::Result result = conversion::convert(c.input, c.options);
    EXPECT_EQ(result.outcome.status, 0);
    EXPECT_EQ(result.outcome.out, kBanner + c.out);
    // Warnings are expected in standard output, as part of c.out, so this stays empty even for the
    // cases that clip values or lift negative times to 0.
    EXPECT_EQ(result.outcome.err, "");
    EXPECT_EQ(result.output, c.output);
}

// The first frame is always at time 0. An empty second frame adds no breakpoints but still sets
// the last time in the summary, which is why cases with {} there expect 0.5000.
Bytes two_frames(const std::vector<fixture::Row> &first, const std::vector<fixture::Row> &second,
                 double secondTime = 0.5) {
    return fixture::sdif_file({track_frame(0.0, first), track_frame(secondTime, second)});
}

// At the default scale the amplitudes become 0.5 * 32767 = 16383.5, written as 16383, and 8191.75,
// written as 8191. The frequency 442.5 is written as 442, while the summary keeps its fraction.
const Bytes kExample = two_frames({{1, 440.0f, 0.5f, 0}}, {{1, 442.5f, 0.25f, 0}});

// Fits only runs that write every partial found, since one number serves both the summary and the
// closing line. Cases where -p drops partials put the pieces together themselves, because the two
// counts differ. The breakpoints figure is not a total over the partials: four partials of one
// point each expect 1. Warnings stand between the summary and the closing line.
std::string lines(int partials, int breakpoints, const char *maxFreq, const char *minFreq,
                  const char *maxAmp, const char *lastTime, const std::string &warning = "") {
    return expected::summary(partials, breakpoints, maxFreq, minFreq, maxAmp, lastTime) + warning +
           expected::completed(partials, "out.kvb");
}

// The count is of single values, not breakpoints: one row with an infinite frequency and an
// infinite amplitude adds 2.
std::string clipped(int n) {
    return "Warning: " + std::to_string(n) + " values clipped to the 16-bit range.\n";
}

// When both warnings appear, this one follows the clipped values.
std::string below_zero(int n) {
    return "Warning: " + std::to_string(n) + " breakpoint times below 0 ms written as 0.\n";
}

// Values are scaled, then truncated toward zero, and count as clipped only if the result leaves
// the range. With -s2, 0.50001 gives about 32767.66 and is written as 32767 uncounted, while
// 0.50002 gives about 32768.31 and is clipped; -32768.97 still fits, -32769.62 does not. The
// summary describes the whole input even under -p, but the warnings cover only the partials
// written. A time of -0.0005 s is -0.5 ms, which truncates to 0 uncounted, so the three earlier
// times, each in two tracks, make 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, Output,
    ::testing::Values(
        Case{"the worked example",
             kExample,
             {},
             lines(1, 2, "442.5000", "440.0000", "0.5000", "0.5000"),
             kvb({1, -1, 0, 16383, 500, 8191, 32767, -2, 0, 440, 500, 442, 32767})},
        Case{"the worked example scaled by 2",
             kExample,
             {"-s2"},
             lines(1, 2, "442.5000", "440.0000", "0.5000", "0.5000"),
             kvb({1, -1, 0, 32767, 500, 16383, 32767, -2, 0, 440, 500, 442, 32767})},
        Case{"0.01 s is written as 9 ms",
             two_frames({{1, 100, 0.5f, 0}}, {{1, 100, 0.5f, 0}}, 0.01),
             {},
             lines(1, 2, "100.0000", "100.0000", "0.5000", "0.0100"),
             kvb({1, -1, 0, 16383, 9, 16383, 32767, -2, 0, 100, 9, 100, 32767})},
        Case{"-p1 keeps the lowest track index",
             two_frames({{7, 700, 0.5f, 0}, {3, 300, 0.25f, 0}}, {{3, 330, 0.25f, 0}}),
             {"-p1"},
             expected::summary(2, 2, "700.0000", "300.0000", "0.5000", "0.5000") +
                 expected::completed(1, "out.kvb"),
             kvb({1, -1, 0, 8191, 500, 8191, 32767, -2, 0, 300, 500, 330, 32767})},
        Case{"negative amplitudes only",
             two_frames({{1, 440.25f, -0.5f, 0}}, {{1, 440.25f, -0.25f, 0}}),
             {},
             lines(1, 2, "440.2500", "440.2500", "0.0000", "0.5000"),
             kvb({1, -1, 0, -16383, 500, -8191, 32767, -2, 0, 440, 500, 440, 32767})},
        Case{"an amplitude of 1.0 is 32767",
             two_frames({{1, 50, 1.0f, 0}}, {}),
             {},
             lines(1, 1, "50.0000", "50.0000", "1.0000", "0.5000"),
             kvb({1, -1, 0, 32767, 32767, -2, 0, 50, 32767})},
        Case{"an amplitude of 1.2 is clipped",
             two_frames({{1, 50, 1.2f, 0}}, {{1, 50, -1.2f, 0}}),
             {},
             lines(1, 2, "50.0000", "50.0000", "1.2000", "0.5000", clipped(2)),
             kvb({1, -1, 0, 32767, 500, -32768, 32767, -2, 0, 50, 500, 50, 32767})},
        Case{"-s10 clips",
             kExample,
             {"-s10"},
             lines(1, 2, "442.5000", "440.0000", "0.5000", "0.5000", clipped(2)),
             kvb({1, -1, 0, 32767, 500, 32767, 32767, -2, 0, 440, 500, 442, 32767})},
        Case{"huge frequencies clip, NaN is 0 and not counted",
             two_frames({{1, 1e30f, kNaN, 0}}, {{1, -40000.0f, 0.5f, 0}}),
             {},
             lines(1, 2, "1000000015047466219876688855040.0000", "-40000.0000", "0.5000", "0.5000",
                   clipped(2)),
             kvb({1, -1, 0, 0, 500, 16383, 32767, -2, 0, 32767, 500, -32768, 32767})},
        // Values are converted as they are collected: what the file and its
        // warning hold must not change for it.
        Case{"-p counts the clipped values of the partials it writes",
             two_frames({{7, 50000, 0.5f, 0}, {3, 100, 1.5f, 0}}, {}),
             {"-p1"},
             expected::summary(2, 1, "50000.0000", "100.0000", "1.5000", "0.5000") + clipped(1) +
                 expected::completed(1, "out.kvb"),
             kvb({1, -1, 0, 32767, 32767, -2, 0, 100, 32767})},
        Case{"-p leaves out the clipped values of the partials it drops",
             two_frames({{7, 50000, 1.5f, 0}, {3, 100, 0.5f, 0}}, {}),
             {"-p1"},
             expected::summary(2, 1, "50000.0000", "100.0000", "1.5000", "0.5000") +
                 expected::completed(1, "out.kvb"),
             kvb({1, -1, 0, 16383, 32767, -2, 0, 100, 32767})},
        Case{"infinities clip and are counted, NaN is 0",
             two_frames({{1, -INFINITY, INFINITY, 0}}, {{1, kNaN, 0.5f, 0}}),
             {},
             lines(1, 2, "0.0000", "-inf", "inf", "0.5000", clipped(2)),
             kvb({1, -1, 0, 32767, 500, 16383, 32767, -2, 0, -32768, 500, 0, 32767})},
        Case{"times that truncate to the same millisecond",
             fixture::sdif_file({track_frame(0.0101, {{1, 100, 0.5f, 0}}),
                                 track_frame(0.0105, {{1, 100, 0.5f, 0}})}),
             {},
             lines(1, 2, "100.0000", "100.0000", "0.5000", "0.0105"),
             kvb({1, -1, 10, 16383, 10, 16383, 32767, -2, 10, 100, 10, 100, 32767})},
        Case{"amplitudes either side of the 16-bit range after -s",
             two_frames({{1, 50, 0.50001f, 0},
                         {2, 50, 0.50002f, 0},
                         {3, 50, -0.50003f, 0},
                         {4, 50, -0.50004f, 0}},
                        {}),
             {"-s2"},
             lines(4, 1, "50.0000", "50.0000", "0.5000", "0.5000", clipped(2)),
             kvb({4,     -1,    0,     32767, 32767, -2,     0,     50, 32767,  -1,    0,
                  32767, 32767, -2,    0,     50,    32767,  -1,    0,  -32768, 32767, -2,
                  0,     50,    32767, -1,    0,     -32768, 32767, -2, 0,      50,    32767})},
        // A time below 0 ms would read as a track mark (-1, -2) or be one the
        // synthesizer cannot play: it is written as 0, counted per value
        // written (each row's time stands in both tracks), never as clipped.
        Case{"times below 0 ms are written as 0",
             fixture::sdif_file(
                 {track_frame(-40.0, {{1, 5, 0.5f, 0}}), track_frame(-0.002, {{1, 5, 0.5f, 0}}),
                  track_frame(-0.001, {{1, 5, 0.5f, 0}}), track_frame(-0.0005, {{1, 5, 0.5f, 0}}),
                  track_frame(0.001, {{1, 5, 0.5f, 0}})}),
             {},
             lines(1, 5, "5.0000", "5.0000", "0.5000", "0.0010", below_zero(6)),
             kvb({1,  -1, 0, 16383, 0, 16383, 0, 16383, 0, 16383, 1, 16383, 32767,
                  -2, 0,  5, 0,     5, 0,     5, 0,     5, 1,     5, 32767})},
        Case{"times below 0 ms are counted in the partials written, after the clipped values",
             fixture::sdif_file({track_frame(-1.0, {{1, 40000, 0.5f, 0}, {2, 5, 0.5f, 0}}),
                                 track_frame(0.0, {{1, 5, 0.5f, 0}})}),
             {"-p1"},
             expected::summary(2, 2, "40000.0000", "5.0000", "0.5000", "0.0000") + clipped(1) +
                 below_zero(2) + expected::completed(1, "out.kvb"),
             kvb({1, -1, 0, 16383, 0, 16383, 32767, -2, 0, 32767, 0, 5, 32767})}));

// Rows of random tracks over many frames; the expected partials are worked
// out here from the rows alone.
struct Generated {
    Bytes input;
    // Keyed by track index, so walking the map gives the ascending order in which partials are
    // expected in the file.
    std::map<int, std::vector<std::pair<double, fixture::Row>>> tracks; // time, row
};

// The same rows go into the SDIF input and into the map, so the expectations hold whatever numbers
// the distributions yield. Frequencies stay below the 16-bit limit and amplitudes within 0 to 1,
// so nothing clips at a scale of 1 or less.
Generated generate(unsigned seed, int frames, int maxTrack) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> track(1, maxTrack);
    std::uniform_real_distribution<float> freq(20.0f, 12000.0f), amp(0.0f, 1.0f);
    Generated g;
    std::vector<fixture::Frame> list;
    for (int f = 0; f < frames; f++) {
        const double time = f * 0.005;
        std::vector<fixture::Row> rows;
        // From 0 to 39 rows, so some frames are empty.
        const int n = static_cast<int>(random() % 40);
        for (int r = 0; r < n; r++) {
            const fixture::Row row = {static_cast<float>(track(random)), freq(random), amp(random),
                                      0};
            rows.push_back(row);
            // A track may be drawn twice in one frame. Both rows are kept, with equal times and in
            // row order, and the file is expected to hold both.
            g.tracks[static_cast<int>(row[0])].push_back({time, row});
        }
        list.push_back(track_frame(time, rows));
    }
    g.input = fixture::sdif_file(list);
    return g;
}

TEST(Structure, LargerInputsGiveWellFormedFiles) {
    struct Run {
        unsigned seed;
        int frames, maxTrack;
        std::vector<std::string> options;
        // The most partials the run may write; the test expects this many or the number of tracks,
        // whichever is smaller.
        std::size_t limit;
    } runs[] = {{1, 400, 1024, {}, 1024},
                {2, 1500, 60, {}, 1024},
                {3, 300, 500, {"-p17"}, 17},
                {4, 100, 3, {"-s0.5"}, 1024}};
    for (const Run &run : runs) {
        const Generated g = generate(run.seed, run.frames, run.maxTrack);
        const conversion::Result result = conversion::convert(g.input, run.options);
        ASSERT_EQ(result.outcome.status, 0) << run.seed << result.outcome.err;
        const breakpoint_file::Contents contents = breakpoint_file::parse(result.output);
        ASSERT_EQ(contents.error, "") << "at " << contents.offset;
        ASSERT_EQ(contents.partials.size(), std::min(g.tracks.size(), run.limit));
        // The scale is recognised by comparing the whole option list, so a run with another -s
        // value needs its factor added here.
        const double factor = run.options == std::vector<std::string>{"-s0.5"} ? 0.5 : 1.0;
        auto track = g.tracks.begin();
        for (const breakpoint_file::Partial &partial : contents.partials) {
            // Partials and map entries advance together. With -p17 the walk ends after the 17
            // lowest track indices.
            const auto &points = (track++)->second;
            ASSERT_EQ(partial.amplitude.size(), points.size());
            for (std::size_t i = 0; i < points.size(); i++) {
                const auto &[time, row] = points[i];
                // The time goes through float before it is scaled, which decides the truncated
                // result: 0.01 as a float is slightly less than 0.01, so it gives 9 ms, not 10.
                const int ms = static_cast<int>(double{static_cast<float>(time)} * 1000.0);
                EXPECT_EQ(partial.amplitude[i].time, ms);
                EXPECT_EQ(partial.amplitude[i].value,
                          static_cast<int>(double{row[2]} *
                                           double{static_cast<float>(factor * 32767.0)}));
                EXPECT_EQ(partial.frequency[i].value, static_cast<int>(row[1]));
            }
        }
    }
}

// Partials whose breakpoints end just before, at and just after the end of
// a storage block (256 breakpoints): every value, in order, and the count.
TEST(Structure, PartialsAroundWholeStorageBlocks) {
    // Track 1 has a point in each frame and track 3 in every second one, so the longer counts
    // bring track 3 to the edge as well: 512 frames give it 256 points and 513 give it 257.
    for (int frames : {255, 256, 257, 512, 513}) {
        std::vector<fixture::Frame> list;
        for (int f = 0; f < frames; f++) {
            std::vector<fixture::Row> rows = {{1, static_cast<float>(100 + f), 0.25f, 0}};
            if (f % 2 == 0)
                rows.push_back({3, static_cast<float>(2000 + f), 0.5f, 0});
            list.push_back(track_frame(f * 0.01, rows));
        }
        const conversion::Result result = conversion::convert(fixture::sdif_file(list), {});
        ASSERT_EQ(result.outcome.status, 0) << frames << result.outcome.err;
        const breakpoint_file::Contents contents = breakpoint_file::parse(result.output);
        ASSERT_EQ(contents.error, "") << "at " << contents.offset;
        ASSERT_EQ(contents.partials.size(), 2u);
        for (int p = 0; p < 2; p++) {
            const breakpoint_file::Partial &partial = contents.partials[p];
            const int step = p == 0 ? 1 : 2;
            // Rounds up, because frame 0 counts for both tracks: 257 frames at step 2 give 129
            // points.
            ASSERT_EQ(partial.frequency.size(), static_cast<std::size_t>((frames + step - 1) / step))
                << frames << " frames, partial " << p;
            ASSERT_EQ(partial.amplitude.size(), partial.frequency.size());
            for (std::size_t i = 0; i < partial.frequency.size(); i++) {
                // Turns a point's index back into its frame. Point 3 of the second partial comes
                // from frame 6, so its frequency must be 2006; a lost or repeated point at a block
                // edge would shift the values after it.
                const int f = static_cast<int>(i) * step;
                const int ms = static_cast<int>(double{static_cast<float>(f * 0.01)} * 1000.0);
                EXPECT_EQ(partial.frequency[i].time, ms);
                EXPECT_EQ(partial.frequency[i].value, (p == 0 ? 100 : 2000) + f);
                EXPECT_EQ(partial.amplitude[i].value, p == 0 ? 8191 : 16383);
            }
        }
    }
}

// A failed write must never report success, whether it shows while the
// partials are written or only when the file is closed.
TEST(WriteFailure, FullDeviceEndsWithStatusOne) {
    const std::string folder = program::make_folder();
    // The first output is only 13 values and can wait in a buffer until the file is closed; the
    // second is far larger, so its failure can show while partials are being written.
    for (const Bytes &input : {kExample, generate(5, 400, 1024).input}) {
        ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", input));
        const program::Outcome outcome = program::run_trackmill(folder, {"in.sdif", "/dev/full"});
        EXPECT_EQ(outcome.status, 1);
        // Either message is accepted, since the point at which the failure shows depends on
        // buffering. The second is matched by its beginning only, as the rest varies.
        EXPECT_TRUE(outcome.err == "Error writing to outfile.\n" ||
                    outcome.err.rfind("Error writing partial ", 0) == 0)
            << outcome.err;
        // Only the closing line is ruled out, as the summary may already have been printed when
        // the write fails.
        EXPECT_EQ(outcome.out.find("File conversion completed."), std::string::npos);
    }
    program::remove_folder(folder);
}

} // namespace
