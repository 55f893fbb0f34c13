// End-to-end tests of trackmill-prepare: analyses in the shapes analysis
// programs write go through it and then through trackmill with no error and
// no warning; the points it writes, its fades, slots and selections; its
// errors, which leave any existing output untouched.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "breakpoint_reader.h"
#include "program_run.h"
#include "sdif.h"
#include "sdif_fixture.h"

using fixture::Bytes;
using fixture::Frame;
using fixture::track_frame;

namespace {

// As a frequency it makes a row that gets dropped; as an index, a row whose number must not count
// towards the range of indices read.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A frame of another partial type, with rows of `columns` values.
Frame typed_frame(const std::string &type, double time, std::int32_t columns,
                  std::vector<float> values, std::int32_t stream = 0) {
    // The fixture's ordinary partial frame supplies time, stream and one matrix without rows; the
    // lines after it put in the other type, for frame and matrix alike, and the values. These are
    // one flat list, row after row, so their number should be a multiple of columns: the RBEP
    // cases give six for a single row.
    Frame frame = track_frame(time, {}, stream);
    frame.type = type;
    frame.matrices[0].type = type;
    frame.matrices[0].columns = columns;
    frame.matrices[0].values = std::move(values);
    return frame;
}

// A file of frames of float64 rows (index, frequency, amplitude, phase),
// whose size fields, if floatSizes, are those float32 data would have.
Bytes float64_file(const std::vector<std::pair<double, std::vector<double>>> &frames,
                   bool floatSizes) {
    // Built by hand from the SDIF calls because the size field has to be chosen apart from the
    // data that follows it.
    Bytes bytes = fixture::sdif_header();
    for (const auto &[time, rows] : frames) {
        // Four values to a row, so a list of eight makes two rows; values left over after the last
        // whole row would not be written.
        const auto count = static_cast<std::int32_t>(rows.size() / 4);
        Bytes matrix;
        SDIF_PutMatrix(matrix, "1TRC", count, 4, rows.data());
        SDIF_FrameHeader header{};
        SDIF_SetSignature(header.frameType, "1TRC");
        // An SDIF frame's size leaves out its type and the size field itself. The 16 bytes are the
        // rest of the header: 8 of time, 4 of stream and 4 of matrix count. With floatSizes the
        // field counts float32 values though float64 ones follow: for two rows, 32 bytes of values
        // where there are 64.
        header.size = static_cast<std::int32_t>(
            16 + (floatSizes ? SDIF_MatrixBytes(SDIF_Float32, count, 4) : matrix.size()));
        // The time goes into the frame header and not into the rows, so all rows of one list sound
        // at the same moment.
        header.time = time;
        header.matrixCount = 1;
        SDIF_PutFrameHeader(bytes, header);
        bytes.insert(bytes.end(), matrix.begin(), matrix.end());
    }
    return bytes;
}

// The 1TRC rows of a prepared file, one line each: "time slot frequency
// amplitude", and its 1NVT text.
struct Prepared {
    // In the order they stand in the file, so that a test comparing the whole list checks the
    // order of frames and slots too.
    std::vector<std::string> rows;
    std::string table;
};

// Walks the file frame by frame and, within each, matrix by matrix, turning rows into text that
// tests can compare as plain lists. A file that cannot be opened or walked gives an empty result,
// which no expected list of rows matches.
Prepared read_prepared(const std::string &path) {
    Prepared prepared;
    SDIF_Input file;
    SDIF_Walk walk;
    if (SDIF_OpenFile(path.c_str(), &file) != SDIF_Ok || SDIF_WalkStart(&walk, &file) != SDIF_Ok)
        return prepared;
    std::vector<double> values;
    // Both loops end the same way at the end of the file and at damage; which of the two it was is
    // told by walk.damage after them.
    while (SDIF_WalkFrame(&walk)) {
        while (SDIF_WalkMatrix(&walk) && SDIF_WalkReadData(&walk, &values)) {
            // A 1NVT matrix holds text, one character to a value. It has been read as numbers like
            // any other matrix, so each value is turned back into its character, and the row loop
            // below must be passed over.
            if (SDIF_Char4Equal(walk.frame.frameType, "1NVT")) {
                for (double v : values)
                    prepared.table += static_cast<char>(v);
                continue;
            }
            // Takes whole rows of four; the condition keeps the reads of values[i + 1] and
            // values[i + 2] inside the vector when a matrix ends in part of a row. The phase, the
            // fourth value, is left out of the line.
            for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
                char line[96];
                // Six significant digits hide what float32 storage adds: 0.1f read back as a
                // double is 0.100000001 and prints as 0.1, so expected rows can be written as
                // short decimals.
                std::snprintf(line, sizeof line, "%.6g %g %g %g", walk.frame.time, values[i],
                              values[i + 1], values[i + 2]);
                prepared.rows.push_back(line);
            }
        }
    }
    // Damage becomes a row of its own, so a comparison with the expected rows fails and shows the
    // reason.
    if (!walk.damage.empty())
        prepared.rows.push_back("damage: " + walk.damage);
    SDIF_CloseInput(&file);
    return prepared;
}

// What one pass through both programs left behind. The fields after prepare are filled in just
// when trackmill-prepare ended with status 0; otherwise they keep their initial values, so tests
// look at prepare.status first, through expect_clean.
struct PreparedRun {
    program::Outcome prepare, trackmill;
    Prepared output;
    std::string kvb; // trackmill's breakpoint file
};

// Runs trackmill-prepare on the input and then trackmill on its result, in a folder made for this
// run. The options are taken by value because the file names are added to them.
PreparedRun prepare_and_convert(const Bytes &input, std::vector<std::string> options = {}) {
    const std::string folder = program::make_folder();
    fixture::write_file(folder + "/in.sdif", input);
    // Input and output come last, after the options, and are bare names: the folder is handed to
    // the run separately. This also keeps messages and the source entry free of the folder's
    // changing name.
    options.insert(options.end(), {"in.sdif", "out.sdif"});
    PreparedRun run;
    run.prepare = program::run_prepare(folder, options);
    // Without a prepared file there is nothing to convert, so a failed run skips trackmill and
    // both readings.
    if (run.prepare.status == 0) {
        run.trackmill = program::run_trackmill(folder, {"out.sdif", "out.kvb"});
        run.output = read_prepared(folder + "/out.sdif");
        run.kvb = program::read_file(folder + "/out.kvb");
    }
    // The folder goes here, so whatever a test needs must have been read into run before this
    // line.
    program::remove_folder(folder);
    return run;
}

// trackmill converted the result with no error and no warning.
void expect_clean(const PreparedRun &run) {
    // Shows the error text on failure, since the status alone does not say what went wrong.
    EXPECT_EQ(run.prepare.status, 0) << run.prepare.err;
    EXPECT_EQ(run.prepare.err, "");
    EXPECT_EQ(run.trackmill.status, 0);
    EXPECT_EQ(run.trackmill.err, "");
    // Without its first letter the word is found as both Warning and warning. Standard output is
    // searched because an empty standard error and a status of 0 do not rule out a complaint
    // printed there.
    EXPECT_EQ(run.trackmill.out.find("arning"), std::string::npos) << run.trackmill.out;
    EXPECT_EQ(run.trackmill.out.find("Sorry"), std::string::npos) << run.trackmill.out;
    // The message of a finished conversion is asked for as well, so a run that stops quietly does
    // not pass.
    EXPECT_NE(run.trackmill.out.find("File conversion completed."), std::string::npos);
}

// One input with the options it needs. The test asks two things of it: that trackmill takes the
// result without complaint, and that the report holds inReport.
struct ShapeCase {
    const char *what;
    Bytes input;
    std::vector<std::string> options;
    // Searched for as a piece of the report, so it may be part of a line or run over several; a
    // line break at either end pins it to the start or end of a line.
    std::string inReport; // a line the report holds
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the bytes
// of the input.
void PrintTo(const ShapeCase &c, std::ostream *os) {
    *os << c.what;
}

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, ConvertCleanlyAfterwards) {
    const ShapeCase &c = GetParam();
    const PreparedRun run = prepare_and_convert(c.input, c.options);
    expect_clean(run);
    EXPECT_NE(run.prepare.out.find(c.inReport), std::string::npos) << run.prepare.out;
}

// Partials of three frames each, perFrame starting in each of the frames
// step seconds apart, a new index for each, at most a few sounding at once.
Bytes many_short_partials(int frameCount, int perFrame, double step) {
    // Partial k starts in frame k / perFrame and has index 5000 + k, so 16400 frames with 2
    // starting in each give 32800 partials with indices 5000 to 37799. Those starting in the last
    // two frames are cut short by the end.
    std::vector<Frame> frames;
    for (int f = 0; f < frameCount; f++) {
        std::vector<fixture::Row> rows;
        // The partials that started in this frame or in the two before it. With perFrame 2 and f 5
        // that is k from 6 to 11: the pairs begun in frames 3, 4 and 5.
        for (int k = perFrame * (f - 2); k < perFrame * (f + 1); k++) {
            // In the first two frames the range reaches below 0, to partials that would have
            // started before the input.
            if (k >= 0)
                rows.push_back({static_cast<float>(5000 + k), 200.0f + k % 700, 0.1f, 0});
        }
        frames.push_back(track_frame(f * step, rows));
    }
    return fixture::sdif_file(frames);
}

// Three frames, the second of which counts 8 bytes more than its matrices
// hold, as after a transfer that dropped bytes.
Bytes short_second_frame() {
    Bytes bytes = fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}}),
                                      track_frame(0.1, {{1, 441, 0.5f, 0}})});
    Frame second = track_frame(0.2, {{1, 442, 0.5f, 0}});
    // A frame of one float32 row has a size of 48: 16 of frame header, 16 of matrix header and 16
    // of values. 56 is those 48 and 8 more.
    second.size = 56;
    fixture::put_frame(bytes, second);
    // Fills the 8 bytes the size field claims, so that the following frame begins just where the
    // field says. What is wrong is then confined to this one frame, and a reader that trusts the
    // field alone would go on without noticing.
    bytes.insert(bytes.end(), 8, 0x0A);
    fixture::put_frame(bytes, track_frame(0.3, {{1, 443, 0.5f, 0}}));
    return bytes;
}

// One partial with a row each second from 0 to 40 s. The 32.76-second limit falls between the rows
// at 32 and 33 s, so the cut is not at a row.
Bytes long_analysis() {
    std::vector<Frame> frames;
    for (int f = 0; f <= 40; f++)
        frames.push_back(track_frame(f, {{1, 440, 0.5f, 0}}));
    return fixture::sdif_file(frames);
}

// The slot counts include the fades of 5 ms. At steps of 10 ms a partial lasts 20 ms and takes 30
// with its fades, so one ends as the third after it begins: 4 at once. At steps of 1 ms it covers
// 13 milliseconds, both ends counted, with 2 starting in each: 26. In the salvage cases three
// frames of 56 bytes after a 16-byte file header make 184 bytes, 176 once cut; the third begins at
// 128, which is 72.7 %. The kept sound ends at 0.105 s, the row at 0.1 s and its fade.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shapes,
    ::testing::
        Values(ShapeCase{"RBEP frames with time offsets",
                         fixture::sdif_file(
                             {typed_frame("RBEP", 0.0, 6, {0, 440, 0.5f, 0, 0.1f, 0.003f}),
                              typed_frame("RBEP", 0.01, 6, {0, 441, 0.5f, 0, 0.1f, -0.002f}),
                              typed_frame("RBEP", 0.02, 6, {0, 442, 0.4f, 0, 0.1f, 0})}),
                         {},
                         "read: RBEP stream 0, float32: 3 frames, 3 rows, 1 partial"},
               ShapeCase{"1HRM frames",
                         fixture::sdif_file({typed_frame("1HRM", 0, 4, {1, 220, 0.3f, 0}),
                                             typed_frame("1HRM", 0.1, 4, {1, 221, 0.3f, 0})}),
                         {},
                         "read: 1HRM stream 0"},
               ShapeCase{
                   "partials numbered from 0",
                   fixture::sdif_file({track_frame(0, {{0, 440, 0.5f, 0}, {1, 880, 0.2f, 0}}),
                                       track_frame(0.1, {{0, 441, 0.5f, 0}, {1, 881, 0.2f, 0}})}),
                   {},
                   "indices 0 to 1"},
               ShapeCase{"thousands of short partials",
                         many_short_partials(3000, 1, 0.01),
                         {},
                         "slots: 4 used, at most 4 partials sounding at once"},
               ShapeCase{"tens of thousands of short partials",
                         many_short_partials(16400, 2, 0.001),
                         {},
                         "32800 partials, indices 5000 to 37799, 0.0000 to 16.3990 s\n"
                         "streams of partial frames: 0 (1TRC)\n"
                         "slots: 26 used, at most 26 partials sounding at once"},
               ShapeCase{
                   "float64 matrices with float32 frame sizes",
                   float64_file({{0, {1, 440, 0.5, 0, 2, 880, 0.25, 0}}, {0.1, {1, 441, 0.5, 0}}},
                                true),
                   {},
                   "note: 2 frames have a size field that disagrees with their matrices"},
               ShapeCase{"several partial streams",
                         fixture::sdif_file({track_frame(0, {{1, 100, 0.5f, 0}}, 4),
                                             track_frame(0, {{1, 200, 0.5f, 0}}, 5),
                                             track_frame(0.1, {{1, 101, 0.5f, 0}}, 4),
                                             track_frame(0.1, {{1, 201, 0.5f, 0}}, 5)}),
                         {"--stream", "5"},
                         "streams of partial frames: 4 (1TRC), 5 (1TRC)"},
               ShapeCase{"longer than 32.76 seconds",
                         long_analysis(),
                         {},
                         "cut: 1 partial at trackmill's 32.76-second limit"},
               ShapeCase{
                   "rows that cannot be kept",
                   fixture::sdif_file(
                       {track_frame(0, {{1, 440, 0.5f, 0}, {2, 0, 0.5f, 0}, {3, 40000, 0.5f, 0}}),
                        track_frame(0.1, {{1, 441, 0.5f, 0}, {2, kNaN, 0.5f, 0}, {3, 1, -1, 0}})}),
                   {},
                   "dropped: 1 row with a frequency above 32767 Hz"},
               ShapeCase{
                   "partials whose every row was dropped",
                   fixture::sdif_file(
                       {track_frame(0, {{1, 440, 0.5f, 0}, {2, 0, 0.5f, 0}, {3, 40000, 0.5f, 0}}),
                        track_frame(0.1, {{1, 441, 0.5f, 0}, {2, kNaN, 0.5f, 0}, {3, 1, -1, 0}})}),
                   {},
                   "dropped: 2 partials whose every row was dropped\n"},
               ShapeCase{
                   "a file damaged near its end, salvaged",
                   fixture::cut(fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}}),
                                                    track_frame(0.1, {{1, 441, 0.5f, 0}}),
                                                    track_frame(0.2, {{1, 442, 0.5f, 0}})}),
                                8),
                   {"--salvage"},
                   "note: damaged in the frame at byte 128: 1TRC frame of 56 bytes runs past the "
                   "end of the file (48 bytes left); the frames before it are used"},
               ShapeCase{
                   "a file damaged near its end, salvaged, says what it kept",
                   fixture::cut(fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}}),
                                                    track_frame(0.1, {{1, 441, 0.5f, 0}}),
                                                    track_frame(0.2, {{1, 442, 0.5f, 0}})}),
                                8),
                   {"--salvage"},
                   "\nsalvaged: the frames before byte 128 of 176 (72.7 % of the file), 0.000 to "
                   "0.105 s\n"},
               ShapeCase{"bytes after a whole last frame that begin no frame, without --salvage",
                         [] {
                             // Ends at byte 128, which is 16 of file header and two frames of 56,
                             // hence the offset in the expected note.
                             Bytes bytes =
                                 fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}}),
                                                     track_frame(0.1, {{1, 441, 0.5f, 0}})});
                             // The bytes follow a frame that is whole, so they are reported in a
                             // note and the run succeeds without --salvage, unlike a frame that is
                             // itself cut off.
                             bytes.insert(bytes.end(), 24, 0xEE);
                             return bytes;
                         }(),
                         {},
                         "note: the 24 bytes from byte 128 begin no frame: trailing junk after the "
                         "last "
                         "frame, left out\n"},
               ShapeCase{"a frame whose matrices end before its size field says, salvaged",
                         short_second_frame(),
                         {"--salvage"},
                         "read: 1TRC stream 0, float32: 2 frames, 2 rows, 1 partial"}));

// The breakpoints of a breakpoint file, one line each: "partial ms Hz
// amplitude", partials from 1.
std::vector<std::string> breakpoints_of(const std::string &kvb) {
    // Reads trackmill's output back through the tests' own parser, so that a list of expected
    // lines can be compared in one step.
    const breakpoint_file::Contents contents = breakpoint_file::parse(kvb);
    std::vector<std::string> lines;
    // The parser's complaint becomes the sole line: the comparison fails and prints it.
    if (!contents.error.empty())
        return {contents.error};
    for (std::size_t p = 0; p < contents.partials.size(); p++) {
        const breakpoint_file::Partial &partial = contents.partials[p];
        // Pairs the amplitude and frequency points by position and stops at the shorter list. The
        // time printed is the frequency point's; the amplitude point's own time is not compared.
        for (std::size_t i = 0; i < partial.amplitude.size() && i < partial.frequency.size(); i++)
            lines.push_back(std::to_string(p + 1) + " " + std::to_string(partial.frequency[i].time) +
                            " " + std::to_string(partial.frequency[i].value) + " " +
                            std::to_string(partial.amplitude[i].value));
    }
    return lines;
}

// Like ShapeCase, with the exact points trackmill is to store. They are what trackmill makes of
// the prepared file, so they show the effect of its truncation as well.
struct GridCase {
    const char *what;
    Bytes input;
    std::vector<std::string> options;
    std::vector<std::string> breakpoints; // of trackmill's output
    std::string inReport;                 // a line the report holds
};

void PrintTo(const GridCase &c, std::ostream *os) {
    *os << c.what;
}

class Grid : public ::testing::TestWithParam<GridCase> {};

TEST_P(Grid, TrackmillStoresWhatWasMeant) {
    const GridCase &c = GetParam();
    const PreparedRun run = prepare_and_convert(c.input, c.options);
    expect_clean(run);
    // Amplitudes are stored as whole parts of 32767, cut off and not rounded: 0.5 gives 16383,
    // 0.25 gives 8191 and 0.1 gives 3276.
    EXPECT_EQ(breakpoints_of(run.kvb), c.breakpoints);
    EXPECT_NE(run.prepare.out.find(c.inReport), std::string::npos) << run.prepare.out;
}

// One partial of rows off the grid of milliseconds and hertz: 0.01 s is
// 9 ms once truncated, 0.0209 s 20 ms, 440.6 Hz 440 Hz.
const Bytes kOffTheGrid = fixture::sdif_file({track_frame(0.01, {{1, 440.4f, 0.5f, 0}}),
                                              track_frame(0.0209, {{1, 440.6f, 0.5f, 0}}),
                                              track_frame(0.0296, {{1, 439.7f, 0.25f, 0}})});

// On the grid 0.0209 s and 440.6 Hz become 21 ms and 441 Hz; with --exact trackmill cuts them to
// 20 and 440. With --fade 0 a shared slot gets silent points 1 ms outside each partial: one ending
// at 100 and one starting at 200 give silence at 101 and 199. Partials at 100 and 101 leave no
// room for that and take two slots. In the last case 1.0 s becomes time 0, and the rows lying on
// either edge keep their frequency but get amplitude 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grid,
    ::testing::Values(
        GridCase{"rows go to the nearest millisecond and hertz",
                 kOffTheGrid,
                 {},
                 {"1 5 440 0", "1 10 440 16383", "1 21 441 16383", "1 30 440 8191", "1 35 440 0"},
                 "wrote: out.sdif: 5 frames, 5 rows, 0.0050 to 0.0350 s"},
        GridCase{"--exact keeps them as read",
                 kOffTheGrid,
                 {"--exact"},
                 {"1 4 440 0", "1 9 440 16383", "1 20 440 16383", "1 29 439 8191", "1 34 439 0"},
                 "wrote: out.sdif: 5 frames, 5 rows, 0.0050 to 0.0346 s"},
        GridCase{"rows of a partial in one millisecond: the later is kept",
                 fixture::sdif_file({track_frame(0.01, {{1, 440, 0.5f, 0}}),
                                     track_frame(0.0103, {{1, 450, 0.25f, 0}}),
                                     track_frame(0.02, {{1, 460, 0.5f, 0}})}),
                 {"--fade", "0"},
                 {"1 10 450 8191", "1 20 460 16383"},
                 "merged: 1 row into a later row of its partial in the same millisecond\n"},
        GridCase{"--fade 0: partials that share a slot are parted by silence",
                 fixture::sdif_file({track_frame(0, {{1, 100, 0.5f, 0}}),
                                     track_frame(0.1, {{1, 100, 0.5f, 0}}),
                                     track_frame(0.2, {{2, 200, 0.5f, 0}}),
                                     track_frame(0.3, {{2, 200, 0.5f, 0}})}),
                 {"--fade", "0"},
                 {"1 0 100 16383", "1 100 100 16383", "1 101 100 0", "1 199 200 0",
                  "1 200 200 16383", "1 300 200 16383", "1 301 200 0"},
                 "slots: 1 used"},
        GridCase{"--fade 0: partials a millisecond apart take two slots",
                 fixture::sdif_file({track_frame(0, {{1, 100, 0.5f, 0}}),
                                     track_frame(0.1, {{1, 100, 0.5f, 0}}),
                                     track_frame(0.101, {{2, 200, 0.5f, 0}}),
                                     track_frame(0.2, {{2, 200, 0.5f, 0}})}),
                 {"--fade", "0"},
                 {"1 0 100 16383", "1 100 100 16383", "2 101 200 16383", "2 200 200 16383"},
                 "slots: 2 used"},
        GridCase{"a partial takes the lowest slot free where it starts",
                 fixture::sdif_file({track_frame(0, {{1, 100, 0.1f, 0}, {2, 200, 0.5f, 0}}),
                                     track_frame(0.1, {{1, 100, 0.1f, 0}, {2, 200, 0.5f, 0}}),
                                     track_frame(0.15, {{2, 200, 0.5f, 0}}),
                                     track_frame(0.3, {{3, 300, 0.1f, 0}}),
                                     track_frame(0.4, {{3, 300, 0.1f, 0}})}),
                 {"--fade", "0"},
                 {"1 0 200 16383", "1 100 200 16383", "1 150 200 16383", "2 0 100 3276",
                  "2 100 100 3276", "2 101 100 0", "2 299 300 0", "2 300 300 3276",
                  "2 400 300 3276", "2 401 300 0"},
                 "slots: 2 used"},
        GridCase{"a cut on a row silences it",
                 fixture::sdif_file(
                     {track_frame(0.9, {{1, 100, 0.5f, 0}}), track_frame(1.0, {{1, 100, 0.5f, 0}}),
                      track_frame(1.2, {{1, 100, 0.5f, 0}}), track_frame(1.5, {{1, 100, 0.5f, 0}}),
                      track_frame(1.6, {{1, 100, 0.5f, 0}})}),
                 {"--from", "1", "--to", "1.5"},
                 {"1 0 100 0", "1 200 100 16383", "1 500 100 0"},
                 "cut: 1 row before --from"}));

// One partial at 0.1 and 0.2 s, --exact: its points as they were, and a
// fade of 5 ms at 0 amplitude before and after, at its first and last
// frequency.
TEST(Points, AreKeptExactlyWithFades) {
    // The frequencies are fractions that float32 holds exactly, so rounding to whole hertz would
    // show up at once in the rows.
    const PreparedRun run = prepare_and_convert(
        fixture::sdif_file(
            {track_frame(0.1, {{7, 440.5f, 0.5f, 0}}), track_frame(0.2, {{7, 441.25f, 0.4f, 0}})}),
        {"--exact"});
    expect_clean(run);
    // The index 7 of the input is gone: rows carry the number of their slot, and a lone partial
    // takes slot 1.
    EXPECT_EQ(run.output.rows, (std::vector<std::string>{"0.095 1 440.5 0", "0.1 1 440.5 0.5",
                                                         "0.2 1 441.25 0.4", "0.205 1 441.25 0"}));
    // Each entry of the 1NVT text is a name, a tab, a value and a line break. The program's entry
    // is checked up to the space before its version, so that a new version does not break the
    // test.
    EXPECT_NE(run.output.table.find("program\ttrackmill-prepare "), std::string::npos);
    EXPECT_NE(run.output.table.find("source\tin.sdif\n"), std::string::npos);
}

// An analysis long and dense enough to be written in many pieces of time:
// every frame whole, in time order, its rows in slot order, on the grid and
// off it.
TEST(Points, OfALongAnalysisAreWrittenInTimeOrder) {
    // 60000 rows in all. Times are whole milliseconds and frequencies whole hertz, so rounding to
    // the grid changes nothing and both sets of options must give the same rows.
    constexpr int kPartials = 40, kFrames = 1500;
    std::vector<Frame> frames;
    for (int t = 0; t < kFrames; t++) {
        std::vector<fixture::Row> rows;
        for (int i = 1; i <= kPartials; i++)
            rows.push_back({static_cast<float>(i), 100.0f * i, 0.5f, 0});
        frames.push_back(track_frame(t / 1000.0, rows));
    }
    const Bytes input = fixture::sdif_file(frames);
    // No options means the grid; --exact takes the points as they are. Both are held to the one
    // list built below.
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{}, std::vector<std::string>{"--exact"}}) {
        const PreparedRun run = prepare_and_convert(input, options);
        expect_clean(run);
        std::vector<std::string> expected;
        // Partial i is expected in slot i: all have the same length and amplitude, so none is
        // ahead by its energy and they stay in the order of their indices.
        const auto add_frame = [&](double time, float amplitude) {
            for (int i = 1; i <= kPartials; i++) {
                char line[96];
                std::snprintf(line, sizeof line, "%.6g %d %d %g", time, i, 100 * i, amplitude);
                expected.push_back(line);
            }
        };
        // The list begins with the full amplitude at time 0: there is no time before it for a fade
        // in.
        for (int t = 0; t < kFrames; t++)
            add_frame(t / 1000.0, 0.5f);
        // The last rows are at 1.499 s, so the fade of 5 ms ends at 1.504 s.
        add_frame((kFrames - 1 + 5) / 1000.0, 0); // the fade out
        EXPECT_EQ(run.output.rows, expected) << (options.empty() ? "on the grid" : "--exact");
    }
    // Over an output that exists, written out to the disk piece by piece:
    // the same report and bytes.
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", input));
    const program::Outcome first = program::run_prepare(folder, {"in.sdif", "out.sdif"});
    // Read before the second run, which writes over the same name.
    const std::string written = program::read_file(folder + "/out.sdif");
    // The same command again, now with out.sdif in place.
    const program::Outcome over = program::run_prepare(folder, {"in.sdif", "out.sdif"});
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.out, first.out);
    EXPECT_EQ(program::read_file(folder + "/out.sdif"), written);
    // Just the input and the output: a temporary file left by either run would make a third entry.
    EXPECT_EQ(program::entries_in(folder), 2);
    program::remove_folder(folder);
}

// A large input, read in parts on several threads and written on several:
// each speed mechanism switched off, as the benchmark switches them, the
// run says and writes the same.
TEST(Mechanisms, SwitchedOffLeaveTheSameRun) {
    // 1100 frames of 1024 rows of 16 bytes, about 18 MB of values. The 1024 partials sound at
    // once, as many as --max-partials allows to be asked for, and the 11 seconds stay under
    // trackmill's time limit.
    std::vector<Frame> frames;
    for (int t = 0; t < 1100; t++) {
        std::vector<fixture::Row> rows;
        for (int i = 0; i < 1024; i++) // numbered from 0, as RBEP analyses are
            rows.push_back({static_cast<float>(i), 100.0f + i, 0.01f, 0});
        frames.push_back(track_frame(t / 100.0, rows));
    }
    const Bytes input = fixture::sdif_file(frames);
    // If the threshold were raised above this input, both runs would read it in one piece and the
    // comparison would show nothing about parts; the test stops here instead.
    ASSERT_GT(input.size(), std::size_t{prepare::kReadInPartsFrom});
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", input));
    const program::Outcome with = program::run_prepare(folder, {"in.sdif", "with.sdif"});
    ASSERT_EQ(with.status, 0) << with.err;
    // Set in this process and inherited by the program it starts. It comes after the first run,
    // which must have all mechanisms on.
    setenv("TRACKMILL_BENCH_WITHOUT",
           "crew,parts,beside,passes,writers,behind,release,free-beside,huge-pages", 1);
    const program::Outcome without = program::run_prepare(folder, {"in.sdif", "without.sdif"});
    // Taken back right after the run, so that programs started by later tests are not slowed by
    // it.
    unsetenv("TRACKMILL_BENCH_WITHOUT");
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.err, with.err);
    std::string said = with.out;
    // The reports differ by the output's name, which is put in place before they are compared. The
    // loop ends because without.sdif does not itself contain with.sdif; the 9 is the length of the
    // name replaced.
    for (std::size_t at; (at = said.find("with.sdif")) != std::string::npos;)
        said.replace(at, 9, "without.sdif");
    EXPECT_EQ(without.out, said);
    EXPECT_EQ(program::read_file(folder + "/without.sdif"),
              program::read_file(folder + "/with.sdif"));
    program::remove_folder(folder);
}

// A vector that grows past a huge page moves to huge pages of its own,
// aligned to one, and keeps its values through the move, a copy and a
// swap; it goes back to the heap as it shrinks.
TEST(HugePages, HoldTheValuesOfALargeVector) {
    // Grown one value at a time, so that the vector starts small and moves several times on its
    // way past the size of a huge page.
    std::vector<std::uint64_t, prepare::HugePageAllocator<std::uint64_t>> values;
    // Three huge pages of values and five more, so the end does not fall on a page's edge.
    const std::size_t n = 3 * prepare::HUGE_PAGE / sizeof(std::uint64_t) + 5;
    for (std::size_t i = 0; i < n; i++)
        values.push_back(i * 7);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % prepare::HUGE_PAGE, 0u);
    auto copy = values;
    // Ten values of 3, few enough to lie on the heap, so the swap exchanges memory of the two
    // kinds.
    decltype(values) small(10, 3);
    // From here the names are crossed: small holds the n values and copy the ten.
    copy.swap(small);
    ASSERT_EQ(small.size(), n);
    for (std::size_t i = 0; i < n; i++)
        ASSERT_EQ(small[i], i * 7) << i;
    EXPECT_EQ(small, values);
    // resize alone keeps the room already taken; shrink_to_fit is what lets the vector move to a
    // smaller one. The last of the 100 values kept is 99 * 7, 693.
    small.resize(100);
    small.shrink_to_fit();
    EXPECT_EQ(small.back(), 99u * 7);
    // The ten values must have outlasted the other vector's move back to the heap.
    EXPECT_EQ(copy, decltype(values)(10, 3));
}

// The points of many small partials, made on several threads (some of them
// reading, in huge pieces) and given back on others, keep their values.
TEST(HugePages, HoldThePointsOfPartialsMadeAndFreedOnAnyThread) {
    // The 24000 vectors hold 0 to 44 points each, so there are many small pieces of memory and
    // some partials with none at all.
    constexpr int kThreads = 4, kPartials = 6000;
    // Has its full length before the threads start, and each thread adds to its own element alone,
    // so no lock is needed.
    std::vector<std::vector<prepare::Points>> made(kThreads);
    // Every point carries its thread, partial and place: thread 2, partial 45, point 3 is 2.0045,
    // 3, 45. Memory handed out twice or mixed up between threads would show as a wrong value.
    const auto point = [](int t, int p, int i) {
        return prepare::Point{t + p / 1e4, static_cast<float>(i), static_cast<float>(p)};
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            // Lives as long as the thread's function, so on threads 0 and 2 it is gone before the
            // points made under it are read and freed. Threads 1 and 3 do without it, which puts
            // both ways of making points in one test.
            std::optional<prepare::HugePieces> reading;
            if (t % 2 == 0)
                reading.emplace();
            for (int p = 0; p < kPartials; p++) {
                prepare::Points points;
                // Room for p % 40 points while p % 45 are added. Partial 44 has room for 4 and
                // gets 44, so it must move while it grows; partial 39 fits exactly.
                points.reserve(static_cast<std::size_t>(p % 40));
                for (int i = 0; i < p % 45; i++) // some grow past their room
                    points.push_back(point(t, p, i));
                // Moved and not copied, so what the other threads free later is the very memory
                // taken here.
                made[static_cast<std::size_t>(t)].push_back(std::move(points));
            }
        });
    }
    // All making is over before any list is read: the threads below each take a list that another
    // thread filled.
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
    for (int t = 0; t < kThreads; t++) {
        // Given back by another thread than the one that made them.
        threads.emplace_back([&, t] {
            // The next thread's list, the last one taking the first. Each list has a single
            // reader, so clearing it needs no lock either.
            auto &list = made[static_cast<std::size_t>((t + 1) % kThreads)];
            for (int p = 0; p < kPartials; p++) {
                const prepare::Points &points = list[static_cast<std::size_t>(p)];
                ASSERT_EQ(points.size(), static_cast<std::size_t>(p % 45));
                for (int i = 0; i < p % 45; i++)
                    ASSERT_EQ(points[static_cast<std::size_t>(i)], point((t + 1) % kThreads, p, i));
            }
            // Gives back the memory of the whole list on this thread; the lists would otherwise be
            // freed on the test's own thread at the end.
            list.clear();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
}

// Partials that do not overlap share a slot, passing through silence; an
// index absent from a frame ends its partial; the slot with the most energy
// is slot 1.
TEST(Slots, AreSharedBetweenPartialsThatDoNotOverlap) {
    // Index 1 sounds to 0.1 s and again from 0.3 s. With fades of 10 ms the first partial is
    // silent at 0.11 and the second starts from silence at 0.29, so both fit in slot 2. Index 2
    // sounds throughout at 0.9 and gets slot 1.
    const PreparedRun run = prepare_and_convert(
        fixture::sdif_file({track_frame(0, {{1, 100, 0.1f, 0}, {2, 300, 0.9f, 0}}),
                            track_frame(0.1, {{1, 101, 0.1f, 0}, {2, 301, 0.9f, 0}}),
                            track_frame(0.2, {{2, 302, 0.9f, 0}}),
                            track_frame(0.3, {{1, 200, 0.2f, 0}, {2, 303, 0.9f, 0}}),
                            track_frame(0.4, {{1, 201, 0.2f, 0}, {2, 304, 0.9f, 0}})}),
        {"--fade", "10"});
    expect_clean(run);
    EXPECT_EQ(run.output.rows,
              (std::vector<std::string>{"0 1 300 0.9", "0 2 100 0.1", "0.1 1 301 0.9",
                                        "0.1 2 101 0.1", "0.11 2 101 0", "0.2 1 302 0.9",
                                        "0.29 2 200 0", "0.3 1 303 0.9", "0.3 2 200 0.2",
                                        "0.4 1 304 0.9", "0.4 2 201 0.2", "0.41 1 304 0",
                                        "0.41 2 201 0"}));
    EXPECT_NE(run.prepare.out.find("slots: 2 used, at most 2 partials sounding at once\n"),
              std::string::npos);
}

// A partial follows its index wherever its row stands in the frame; an
// index absent from a frame starts a new partial when it comes back.
TEST(Partials, FollowTheirIndexWhereverItsRowStands) {
    // Index 2 is missing at 0.2 s, so three indices make four partials, and its fades stand at
    // 0.11 and 0.29 s. The rows change places from frame to frame; following the place instead of
    // the index would join 100 Hz to 301 Hz. Index 3 is the loudest and lands in slot 1.
    const PreparedRun run = prepare_and_convert(
        fixture::sdif_file({track_frame(0, {{1, 100, 0.1f, 0}, {2, 200, 0.2f, 0}, {3, 300, 0.3f, 0}}),
                            track_frame(0.1, {{3, 301, 0.3f, 0}, {1, 101, 0.1f, 0}, {2, 201, 0.2f, 0}}),
                            track_frame(0.2, {{1, 102, 0.1f, 0}, {3, 302, 0.3f, 0}}),
                            track_frame(0.3, {{2, 203, 0.2f, 0}, {1, 103, 0.1f, 0}, {3, 303, 0.3f, 0}})}),
        {"--fade", "10"});
    expect_clean(run);
    EXPECT_NE(run.prepare.out.find("4 frames, 11 rows, 4 partials, indices 1 to 3"), std::string::npos)
        << run.prepare.out;
    EXPECT_EQ(run.output.rows,
              (std::vector<std::string>{"0 1 300 0.3", "0 2 200 0.2", "0 3 100 0.1",
                                        "0.1 1 301 0.3", "0.1 2 201 0.2", "0.1 3 101 0.1",
                                        "0.11 2 201 0", "0.2 1 302 0.3", "0.2 3 102 0.1",
                                        "0.29 2 203 0", "0.3 1 303 0.3", "0.3 2 203 0.2",
                                        "0.3 3 103 0.1", "0.31 1 303 0", "0.31 2 203 0",
                                        "0.31 3 103 0"}));
}

struct SelectCase {
    const char *what;
    std::vector<std::string> options;
    // Compared as a whole, so it also shows that the partial that stays is unchanged.
    std::vector<std::string> rows; // what is left, fades at 0 ms
    std::string dropped;           // the report's line
};

void PrintTo(const SelectCase &c, std::ostream *os) {
    *os << c.what;
}

class Selection : public ::testing::TestWithParam<SelectCase> {};

// Two overlapping partials: index 1 loud, long and low; index 2 quiet,
// short and high.
TEST_P(Selection, DropsWhatTheOptionsSay) {
    // Fades are switched off first so that the expected rows are the input's own, except where a
    // cut adds points.
    const SelectCase &c = GetParam();
    std::vector<std::string> options = {"--fade", "0"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const PreparedRun run = prepare_and_convert(
        fixture::sdif_file({track_frame(0, {{1, 100, 0.5f, 0}}),
                            track_frame(0.1, {{1, 110, 0.5f, 0}, {2, 1000, 0.01f, 0}}),
                            track_frame(0.2, {{1, 120, 0.5f, 0}, {2, 1010, 0.01f, 0}}),
                            track_frame(0.3, {{1, 130, 0.5f, 0}})}),
        options);
    expect_clean(run);
    EXPECT_EQ(run.output.rows, c.rows);
    EXPECT_NE(run.prepare.out.find(c.dropped), std::string::npos) << run.prepare.out;
}

// Index 1 just as it was read: what is left whenever an option removes index 2.
const std::vector<std::string> kLoudOnly = {"0 1 100 0.5", "0.1 1 110 0.5", "0.2 1 120 0.5",
                                            "0.3 1 130 0.5"};

// Index 2 lasts 100 ms, just under 100.001; its peak of 0.01 is -40 dB against -6 dB for 0.5; its
// mean is 1005 Hz against 115. In the last case the edges fall between rows: halfway from 110 to
// 120 Hz gives 115 at the new time 0, and halfway from 120 to 130 gives 125 at 0.1 s. Index 2 ends
// at 0.2 s, before the edge, so it keeps its amplitude there. The three rows cut are two of index
// 1 and one of index 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Selection,
    ::testing::Values(
        SelectCase{"the weakest over --max-partials", {"--max-partials", "1"}, kLoudOnly,
                   "dropped: 1 partial over --max-partials at once, the weakest\n"},
        SelectCase{"--min-duration, inclusive", {"--min-duration", "100.001"}, kLoudOnly,
                   "dropped: 1 partial shorter than --min-duration\n"},
        SelectCase{"--min-peak", {"--min-peak", "-30"}, kLoudOnly,
                   "dropped: 1 partial quieter than --min-peak\n"},
        SelectCase{"--band by the mean frequency", {"--band", "50-200"}, kLoudOnly,
                   "dropped: 1 partial outside --band\n"},
        SelectCase{"--from and --to, with points at the edges",
                   {"--from", "0.15", "--to", "0.25"},
                   {"0 1 115 0", "0 2 1005 0", "0.05 1 120 0.5", "0.05 2 1010 0.01",
                    "0.1 1 125 0"},
                   "cut: 3 rows before --from\n"}));

struct ErrorCase {
    const char *what;
    Bytes input;
    std::vector<std::string> options;
    // The whole of standard error, compared for equality: a second message or a changed word fails
    // the case.
    std::string err;
};

void PrintTo(const ErrorCase &c, std::ostream *os) {
    *os << c.what;
}

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// Every error ends with status 1 and its message, and leaves the existing
// output as it was, with no temporary file beside it.
TEST_P(Errors, LeaveTheOutputUntouched) {
    const ErrorCase &c = GetParam();
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", c.input));
    std::vector<std::string> args = c.options;
    // The file names follow the case's options. The input is written for every case, also for
    // those whose option alone is refused.
    args.insert(args.end(), {"in.sdif", "out.sdif"});
    // Puts an out.sdif in place, runs the program over it and reports both what the program did
    // and what became of the folder.
    const program::OverExisting run =
        program::run_over_existing(program::run_prepare, folder, args, "out.sdif");
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.outcome.err, c.err);
    EXPECT_TRUE(run.untouched);
    EXPECT_TRUE(run.nothingBeside);
    program::remove_folder(folder);
}

// 128 bytes: 16 of file header and two frames of 56, at bytes 16 and 72. Cut by 8, the second
// frame has 48 bytes left, the figures the first case expects.
const Bytes kTwoFrames = fixture::sdif_file(
    {track_frame(0, {{1, 440, 0.5f, 0}}), track_frame(0.1, {{1, 441, 0.5f, 0}})});

// A peak of 0.5 lies below 0 dB, so --min-peak 0 drops the one partial there is. The single frame
// has amplitude 0 because a sounding row would get a fade out after it, and with that a second
// frame. The two limits of --max-partials are tried from just outside, 0 and 1025.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    ::testing::Values(
        ErrorCase{"damage without --salvage", fixture::cut(kTwoFrames, 8), {},
                  "trackmill-prepare: in.sdif: damaged in the frame at byte 72: 1TRC frame of 56 "
                  "bytes runs past the end of the file (48 bytes left) (--salvage converts the "
                  "frames before it)\n"},
        ErrorCase{"a frame whose matrices end before its size field says", short_second_frame(),
                  {},
                  "trackmill-prepare: in.sdif: damaged in the frame at byte 128: 1TRC frame's "
                  "matrices end 8 bytes before the end its size field gives (--salvage converts "
                  "the frames before it)\n"},
        ErrorCase{"not SDIF", fixture::sdif_header({"SDIX"}), {},
                  "trackmill-prepare: in.sdif: not a valid SDIF file: Bad SDIF header\n"},
        ErrorCase{"no partial frames", fixture::sdif_file({fixture::other_frame("1FQ0", 0, 0)}),
                  {}, "trackmill-prepare: in.sdif: no partial frames (1TRC, 1HRM or RBEP) in this "
                      "file\n"},
        ErrorCase{"a stream that is not there", kTwoFrames, {"--stream", "3"},
                  "trackmill-prepare: in.sdif: no partial frames in stream 3; the streams of "
                  "partial frames: 0 (1TRC)\n"},
        ErrorCase{"every partial dropped", kTwoFrames, {"--min-peak", "0"},
                  "trackmill-prepare: nothing left to write: every partial was dropped\n"},
        ErrorCase{"one frame", fixture::sdif_file({track_frame(0, {{1, 440, 0, 0}})}), {},
                  "trackmill-prepare: the result would have fewer than two frames, which "
                  "trackmill does not convert\n"},
        ErrorCase{"--max-partials 0", kTwoFrames, {"--max-partials", "0"},
                  "trackmill-prepare: --max-partials 0: give a whole number from 1 to 1024\n"},
        ErrorCase{"--max-partials 1025", kTwoFrames, {"--max-partials", "1025"},
                  "trackmill-prepare: --max-partials 1025: give a whole number from 1 to 1024\n"},
        ErrorCase{"--max-partials 2.5", kTwoFrames, {"--max-partials", "2.5"},
                  "trackmill-prepare: --max-partials 2.5: give a whole number from 1 to 1024\n"},
        ErrorCase{"--band upside down", kTwoFrames, {"--band", "900-100"},
                  "trackmill-prepare: --band 900-100: give LO-HI in Hz, LO at most HI\n"}));

TEST(Errors, TheInputIsNeverTheOutput) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kTwoFrames));
    const program::Outcome outcome = program::run_prepare(folder, {"in.sdif", "in.sdif"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "trackmill-prepare: in.sdif is the input itself; name another output\n");
    // The input must still be there byte for byte. Compared inside EXPECT_TRUE, the binary
    // contents are not printed on failure.
    EXPECT_TRUE(program::read_file(folder + "/in.sdif") ==
                std::string(kTwoFrames.begin(), kTwoFrames.end()));
    program::remove_folder(folder);
}

// Sent to standard output, the prepared file is all there is there: the
// report goes to standard error, so that a pipe carries the file whole.
TEST(Output, ToStandardOutputTheReportGoesToStandardError) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kTwoFrames));
    // The run to an ordinary file supplies both the bytes and the report the piped run is measured
    // against.
    const program::Outcome file = program::run_prepare(folder, {"in.sdif", "out.sdif"});
    ASSERT_EQ(file.status, 0) << file.err;
    const program::Outcome piped = program::run_prepare(folder, {"in.sdif", "/dev/stdout"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == program::read_file(folder + "/out.sdif"));
    std::string report = file.out;
    // The report names its output, so the name is exchanged before comparing; 8 is the length of
    // out.sdif. Were the name not in the report, replace would throw and the test would fail.
    report.replace(report.find("out.sdif"), 8, "/dev/stdout");
    // Equality, so nothing but the report may appear on standard error.
    EXPECT_EQ(piped.err, report);
    program::remove_folder(folder);
}

// Reading in parts, each beside the one before, gives the analysis one walk
// over the whole input gives, whatever falls at the parts' first frames.
struct PartsCase {
    // Also the source of the test's name, so no two cases may have names that become equal once
    // their punctuation is replaced.
    std::string name;
    Bytes bytes;
    // Says whether stream is a choice. While it is false the reader picks the stream itself, and
    // the -1 merely fills the place.
    bool streamGiven = false;
    std::int32_t stream = -1;
    bool salvage = false;
};
void PrintTo(const PartsCase &c, std::ostream *os) {
    *os << c.name;
}

class Parts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(Parts, ReadAsOneWalkReadsThem) {
    const PartsCase &c = GetParam();
    // Opens the bytes afresh for each reading, so that the second does not depend on where the
    // first one stopped.
    const auto read = [&](std::int64_t inPartsFrom, prepare::Analysis *analysis) {
        fixture::InputOf input(c.bytes);
        return prepare::read_analysis(&input.input, c.streamGiven, c.stream, c.salvage, analysis,
                                      inPartsFrom);
    };
    prepare::Analysis whole, inParts;
    // inPartsFrom is the input size from which reading is split. No input reaches the largest
    // value, so this is the single walk; with 0, on the next line, even these small inputs are
    // read in parts.
    const std::string wholeError = read(std::numeric_limits<std::int64_t>::max(), &whole);
    // Error texts are compared too: for a damaged input both ways must stop at the same place and
    // say the same.
    EXPECT_EQ(read(0, &inParts), wholeError);
    EXPECT_TRUE(inParts == whole);
    // These two repeat part of the comparison above with values that are printed on failure, where
    // EXPECT_TRUE would say no more than false.
    EXPECT_EQ(inParts.partials.size(), whole.partials.size());
    EXPECT_EQ(inParts.droppedRows.byReason, whole.droppedRows.byReason);
}

// RBEP frames whose partials span the input, two starting or ending on the
// way, with rows dropped for reasons first met in different parts.
std::vector<Frame> spanning_rbep() {
    // 60 frames of 10 ms each, with 5 or 6 partials sounding in each of them. The length makes
    // partials run across the places where parts meet, so that their pieces have to be joined
    // again.
    std::vector<Frame> frames;
    for (int f = 0; f < 60; f++) {
        std::vector<float> values;
        for (int i = 0; i < 6; i++) {
            // Index 4 comes in at frame 20 and index 5 is last heard in frame 40; the others are
            // there from first to last.
            if ((i == 4 && f < 20) || (i == 5 && f > 40))
                continue;
            // Index 1 is too high in frame 15 and index 0 has no frequency in frame 47; the
            // amplitude below is negative for index 2 in frame 45. Three reasons for dropping a
            // row, far apart, so the parts meet them in a different order than their own counts
            // would suggest.
            const float frequency = f == 15 && i == 1   ? 40000.0f
                                    : f == 47 && i == 0 ? 0.0f
                                                        : 100.0f * (i + 1) + f;
            const float amplitude = f == 45 && i == 2 ? -1.0f : 0.5f;
            // The last value is the row's time offset, 0, 0.5 or 1 ms by index. It stays far below
            // the 10 ms between frames, so no row passes into its neighbour.
            values.insert(values.end(),
                          {float(i), frequency, amplitude, 0, 0.1f, 0.0005f * (i % 3)});
        }
        // A row with a usable frequency whose index is no number, the fourth kind of unusable row.
        if (f == 33)
            values.insert(values.end(), {kNaN, 440, 0.5f, 0, 0.1f, 0});
        frames.push_back(typed_frame("RBEP", f * 0.01, 6, values));
    }
    return frames;
}

// 1TRC frames in which indices come and go, so that a part may start at a
// frame with or without the index of the frame before.
Bytes coming_and_going() {
    // The rules by 2, 3 and 5 make the frames differ in both content and order: frame 0 has 3, 1,
    // 7; frame 1 has 1, 2; frame 2 has 3, 1, 2; frame 3 has 1 alone. Index 1 is in every frame,
    // but not at a fixed place.
    std::vector<Frame> frames;
    for (int f = 0; f < 60; f++) {
        std::vector<fixture::Row> rows;
        if (f % 2 == 0)
            rows.push_back({3, 300.0f + f, 0.2f, 0});
        rows.push_back({1, 100.0f + f, 0.5f, 0});
        if (f % 3 != 0)
            rows.push_back({2, 200.0f + f, 0.3f, 0});
        if (f % 5 == 0)
            rows.push_back({7, 700.0f + f, 0.1f, 0});
        if (f == 25)
            rows.push_back({1, 150, 0.5f, 0}); // a second row of an index in one frame
        // Met at frame 35 and, below, at frame 50: the range from -2 to 9 is known only once the
        // later parts' findings are added to the first one's.
        if (f == 35)
            rows.push_back({-2, 50, 0.5f, 0}); // the lowest index, and the highest
        if (f == 50)
            rows.push_back({9, 900, 0.5f, 0});
        frames.push_back(track_frame(f * 0.01, rows));
    }
    return fixture::sdif_file(frames);
}

// Frames of partial streams among frames of another kind, which come
// first, a third stream starting late.
Bytes among_other_frames() {
    // Stream 11 comes before stream 1, so the first stream is not the one with the lowest number,
    // and the one number is contained in the other.
    std::vector<Frame> frames;
    for (int f = 0; f < 40; f++) {
        frames.push_back(fixture::other_frame("1FQ0", f * 0.01, 0));
        frames.push_back(track_frame(f * 0.01, {{1, 100.0f + f, 0.5f, 0}, {2, 200, 0.2f, 0}}, 11));
        frames.push_back(track_frame(f * 0.01, {{1, 300, 0.5f, 0}}, 1));
        // Found in the last five frames, so a list of streams made from the beginning of the input
        // alone would lack it.
        if (f >= 35)
            frames.push_back(typed_frame("1HRM", f * 0.01, 4, {1, 400, 0.5f, 0}, 4));
    }
    return fixture::sdif_file(frames);
}

// A frame of another kind larger than the parts, then partial frames.
Bytes large_other_frame_first() {
    // The 30000 values take 120000 bytes, against about 10000 for all the partial frames, so
    // places chosen evenly over the input fall mostly inside this one frame, where no frame
    // starts.
    std::vector<Frame> frames = spanning_rbep();
    frames.insert(frames.begin(), fixture::other_frame("1FQ0", 0, 0, std::vector<float>(30000, 1)));
    return fixture::sdif_file(frames);
}

// RBEP frames around one whose rows read as frame headers, so that the
// parts meant to start in it start at bytes that only look like frames.
Bytes rows_like_frame_headers() {
    // Keeps the bits and changes the type, so that a whole number's pattern can stand among float
    // values and is written to the file unchanged.
    const auto bits = [](std::uint32_t word) { return std::bit_cast<float>(word); };
    std::vector<Frame> frames = spanning_rbep();
    // Frames 0 to 19 stay; the frame built below takes the place and time of frame 20, and frames
    // 21 to 39 follow it, so time keeps rising.
    frames.resize(20);
    // A row of six float32 values and an SDIF frame header are both 24 bytes, so the pattern
    // repeats exactly once per row, and every row start in the 24000 bytes can be taken for a
    // frame.
    std::vector<float> looksLikeAHeader;
    for (int r = 0; r < 1000; r++) // "RBEP", size 64, time 0, stream 0, one matrix
        looksLikeAHeader.insert(looksLikeAHeader.end(),
                                {bits(0x52424550), bits(64), 0, 0, 0, bits(1)});
    frames.push_back(typed_frame("RBEP", 0.2, 6, looksLikeAHeader));
    std::vector<Frame> after = spanning_rbep();
    frames.insert(frames.end(), after.begin() + 21, after.begin() + 40);
    return fixture::sdif_file(frames);
}

// f must be below 60, the number of frames spanning_rbep makes; it is not checked.
Bytes with_short_frame(std::size_t f) {
    std::vector<Frame> frames = spanning_rbep();
    frames[f].size = 16 + 16 + 6 * 4 * 5 + 8; // its matrices end 8 bytes before
    return fixture::sdif_file(frames);
}

Bytes float64_rows() {
    // Two rows hold 64 bytes of values where the size field counts 32, so stepping from frame to
    // frame by that field alone would land inside the data.
    std::vector<std::pair<double, std::vector<double>>> frames;
    for (int f = 0; f < 40; f++)
        frames.push_back({f * 0.01, {1, 440.0 + f, 0.5, 0, 2, 880, 0.25, 0}});
    return float64_file(frames, true);
}

// Stream 5 is asked for where there are 11, 1 and 4, so both readings must give the same error. In
// the salvaged cases, parts beyond the damage may have read frames the single walk does not use,
// and nothing of them may remain in the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parts,
    ::testing::Values(
        PartsCase{"RBEP partials spanning the input", fixture::sdif_file(spanning_rbep())},
        PartsCase{"1TRC indices coming and going", coming_and_going()},
        PartsCase{"among other frames, the first stream", among_other_frames()},
        PartsCase{"among other frames, a stream given", among_other_frames(), true, 1},
        PartsCase{"a large frame of another kind first", large_other_frame_first()},
        PartsCase{"a stream given that is not there", among_other_frames(), true, 5},
        PartsCase{"rows that look like frame headers", rows_like_frame_headers()},
        PartsCase{"float64 rows, float32 frame sizes", float64_rows()},
        PartsCase{"cut short", fixture::cut(fixture::sdif_file(spanning_rbep()), 10)},
        PartsCase{"cut short, salvaged", fixture::cut(fixture::sdif_file(spanning_rbep()), 10),
                  false, -1, true},
        PartsCase{"matrices ending before the frame's size", with_short_frame(40)},
        PartsCase{"matrices ending before the frame's size, salvaged", with_short_frame(40), false,
                  -1, true},
        PartsCase{"matrices ending before the size of an early frame, salvaged",
                  with_short_frame(5), false, -1, true}),
    [](const auto &info) {
        // GoogleTest takes letters, digits and underscores in a test's name, so everything else is
        // replaced: "cut short, salvaged" becomes cut_short__salvaged. The cast is needed because
        // isalnum is undefined for negative values, which a plain char may have.
        std::string name = info.param.name;
        for (char &ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(Reading, FindsTheIndicesAndStreamsThatAreThere) {
    // The first row's index is no number; streams 11 and 1, one named in
    // the other's name.
    fixture::InputOf input(fixture::sdif_file(
        {track_frame(0, {{kNaN, 100, 0.5f, 0}, {5, 200, 0.5f, 0}}, 11),
         track_frame(0, {{9, 100, 0.5f, 0}}, 1), track_frame(0.1, {{6, 201, 0.5f, 0}}, 11)}));
    prepare::Analysis analysis;
    ASSERT_EQ(prepare::read_analysis(&input.input, false, -1, false, &analysis), "");
    // The row without a number must not set the lower end, and the 9 must not set the upper one,
    // since it belongs to stream 1 and the first stream, 11, is the one read. That leaves 5 and 6.
    EXPECT_EQ(analysis.lowIndex, 5);
    EXPECT_EQ(analysis.highIndex, 6);
    // In order of first appearance, each once though stream 11 has two frames. Looking for "1
    // (1TRC)" as mere text would find it inside "11 (1TRC)" and leave stream 1 out.
    EXPECT_EQ(analysis.streamsSeen, "11 (1TRC), 1 (1TRC)");
}

} // namespace
