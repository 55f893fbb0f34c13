// End-to-end tests of track collection: which frames and rows become
// breakpoints, and how a malformed frame ends the run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "expected_text.h"
#include "sdif_fixture.h"

using conversion::kvb;
using expected::kBanner;
using fixture::Bytes;
using fixture::cut;
using fixture::Frame;
using fixture::Matrix;
using fixture::track_frame;

namespace {

// The index column of a track row is a float, so a file can hold values there that no integer can
// represent.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One track (index 1, 440 Hz, amplitude 0.5) at each of the given times.
std::vector<Frame> steady(const std::vector<double> &times, std::int32_t stream = 0) {
    // The stream ID applies to all the frames returned; a test that mixes streams joins the
    // results of several calls.
    std::vector<Frame> frames;
    for (double time : times)
        frames.push_back(track_frame(time, {{1, 440, 0.5f, 0}}, stream));
    return frames;
}

// A matrix of rows of `columns` floats: index, frequency, amplitude, phase,
// then the extra columns, each holding 7.
Matrix wide_matrix(int columns, const std::vector<fixture::Row> &rows) {
    // `columns` must be at least 4: a smaller number would make columns - 4 negative, and as an
    // insert count that turns into a huge size. Matrices of three columns are therefore built by
    // hand in the cases below.
    Matrix matrix;
    matrix.columns = columns;
    for (const fixture::Row &row : rows) {
        matrix.values.insert(matrix.values.end(), row.begin(), row.end());
        // The filler 7 differs from the index, frequency, amplitude and phase used in the tests,
        // so a reader that failed to step over the extra columns would take a 7 for data and spoil
        // the expected output.
        matrix.values.insert(matrix.values.end(), columns - 4, 7.0f);
    }
    return matrix;
}

// Unlike track_frame, this allows a frame with no matrix or with several. The frame type stays at
// the default of Frame, which the cases rely on being collected as a track frame.
Frame frame_of(double time, std::vector<Matrix> matrices) {
    Frame frame;
    frame.time = time;
    frame.matrices = std::move(matrices);
    return frame;
}

// The output of steady tracks at 0 and 0.5 seconds: one partial, 440 Hz.
const std::string kSteadyOutput =
    kvb({1, -1, 0, 16383, 500, 16383, 32767, -2, 0, 440, 500, 440, 32767});
// The summary takes the number of partials, the most breakpoints in one partial, the highest and
// lowest frequency, the highest amplitude and the time of the last frame reached.
const std::string kSteadyRun = kBanner +
                               expected::summary(1, 2, "440.0000", "440.0000", "0.5000", "0.5000") +
                               expected::completed(1, "out.kvb");

// A status of 0 does not mean that breakpoints were written: a file with no track frames, or just
// one, ends with 0, a message on standard error and an output file that is empty.
struct Case {
    const char *what;
    Bytes input;
    int status;
    std::string out;
    std::string err;
    std::string output; // the bytes of out.kvb, which a failure leaves unmade
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

class Collection : public ::testing::TestWithParam<Case> {};

TEST_P(Collection, Converts) {
    const Case &c = GetParam();
    const conversion::Result result = conversion::convert(c.input);
    EXPECT_EQ(result.outcome.status, c.status);
    EXPECT_EQ(result.outcome.out, c.out);
    EXPECT_EQ(result.outcome.err, c.err);
    // Existence is checked apart from the bytes, since a missing file and an empty one would
    // otherwise both compare equal to "".
    EXPECT_EQ(result.outputExists, c.status == 0);
    EXPECT_EQ(result.output, c.output);
}

Bytes file(const std::vector<Frame> &frames) {
    return fixture::sdif_file(frames);
}

// The fold over the comma operator inserts the parts from left to right, so frames keep the order
// of the arguments. That order is what the stream and time limit cases depend on.
template <typename... Parts> std::vector<Frame> join(Parts... parts) {
    std::vector<Frame> frames;
    (frames.insert(frames.end(), parts.begin(), parts.end()), ...);
    return frames;
}

const std::string kNoFrames = "No 1TRC frames found in this sdif file.\n";
const std::string kOneFrame = "Only one frame found: at least two required.\n";
// The text starts with a newline and ends without one, so two warnings in a row are simply this
// string twice. It goes to standard error, while kLimit goes to standard output.
const std::string kStreamWarning = "\nWARNING: multiple stream IDs found - skipping";
const std::string kLimit = "Sorry! Reached KORVA limit of 32.76 seconds.\n";

// The row count in the header is overridden while the data stays at one row, so a reader that
// trusts the claim reads one good row and then runs out of file.
Matrix claims_rows(std::int32_t rows) {
    Matrix matrix = fixture::track_matrix({{1, 440, 0.5f, 0}});
    matrix.rows = rows;
    return matrix;
}

// Here it is the second matrix that is missing. The reader fails on a matrix header, not on a row,
// which gives "error reading infile" instead of "error reading tracks".
Frame claims_matrices(std::int32_t count) {
    Frame frame = track_frame(0.5, {{1, 440, 0.5f, 0}});
    frame.matrixCount = count;
    return frame;
}

// Indices 1.0 and 1.9 both become partial 1, which gets two breakpoints per frame and four in all,
// the 4 of the summary; 1024.5 becomes 1024, the highest index kept. 0.99 truncates to 0 and ends
// the run, as does a NaN, and frames are counted from 1 in the messages. Indices above 1024 cost
// only their own row: the row after them is still collected, and both 1e20 and infinity are
// reported as 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Indices, Collection,
    ::testing::Values(
        Case{"indices truncate toward zero",
             file({track_frame(
                       0.0, {{1.0f, 100, 0.1f, 0}, {1.9f, 200, 0.2f, 0}, {1024.5f, 300, 0.3f, 0}}),
                   track_frame(0.5, {{1.0f, 100, 0.1f, 0},
                                     {1.9f, 200, 0.2f, 0},
                                     {1024.5f, 300, 0.3f, 0}})}),
             0,
             kBanner + expected::summary(2, 4, "300.0000", "100.0000", "0.3000", "0.5000") +
                 expected::completed(2, "out.kvb"),
             "", kvb({2,  -1,   0,   3276, 0,     6553, 500, 3276, 500, 6553,  32767,
                      -2, 0,    100, 0,    200,   500,  100, 500,  200, 32767, -1,
                      0,  9830, 500, 9830, 32767, -2,   0,   300,  500, 300,   32767})},
        Case{"index below one",
             file(join(steady({0.0}), std::vector{track_frame(0.5, {{0.99f, 1, 1, 0}})})), 1,
             kBanner, "Illegal partial index 0.99 found in frame 2.\n", ""},
        Case{"index not a number", file({track_frame(0.0, {{kNaN, 1, 1, 0}})}), 1, kBanner,
             "Illegal partial index nan found in frame 1.\n", ""},
        Case{"high indices skipped",
             file(join(steady({0.0}), std::vector{track_frame(0.5, {{1025, 1, 1, 0},
                                                                    {1e20f, 1, 1, 0},
                                                                    {kInf, 1, 1, 0},
                                                                    {1, 440, 0.5f, 0}})})),
             0,
             kBanner + "Warning: high partial index 1025 in frame 2; skipping.\n" +
                 "Warning: high partial index 2147483647 in frame 2; skipping.\n" +
                 "Warning: high partial index 2147483647 in frame 2; skipping.\n" +
                 kSteadyRun.substr(kBanner.size()),
             "", kSteadyOutput}));

// The first track frame with a stream ID other than -1 settles the stream, so after -1 and 3 the
// frame of stream 4 is skipped; frames of other types have no say in it. At 32.76 s collection
// stops: the 40.0 s frame is not reached, and the summary shows 32.7600 although the last
// breakpoint is at 0.5 s. 32.7599 s is still kept, as 32759 ms. With no rows at all the lowest
// frequency stays at its starting value of 100000.
INSTANTIATE_TEST_SUITE_P(
    Frames, Collection,
    ::testing::Values(
        Case{"other frame types skipped whatever their stream",
             file(join(std::vector{fixture::other_frame("1FQ0", 0.0, 5)}, steady({0.0}),
                       std::vector{fixture::other_frame("1NVT", 0.1, 0),
                                   fixture::other_frame("RBEP", 0.2, 9)},
                       steady({0.5}))),
             0, kSteadyRun, "", kSteadyOutput},
        Case{"a second stream is skipped with a warning",
             file(join(steady({0.0}), steady({0.25, 0.3}, 1), steady({0.5}))), 0, kSteadyRun,
             kStreamWarning + kStreamWarning, kSteadyOutput},
        Case{"stream -1 leaves the choice open",
             file(join(steady({0.0}, -1), steady({0.5}, 3), steady({0.75}, 4))), 0, kSteadyRun,
             kStreamWarning, kSteadyOutput},
        Case{"a frame at the time limit ends collection", file(steady({0.0, 0.5, 32.76, 40.0})), 0,
             kBanner + kLimit +
                 expected::summary(1, 2, "440.0000", "440.0000", "0.5000", "32.7600") +
                 expected::completed(1, "out.kvb"),
             "", kSteadyOutput},
        Case{"a frame just inside the limit is kept", file(steady({0.0, 32.7599})), 0,
             kBanner + expected::summary(1, 2, "440.0000", "440.0000", "0.5000", "32.7599") +
                 expected::completed(1, "out.kvb"),
             "", kvb({1, -1, 0, 16383, 32759, 16383, 32767, -2, 0, 440, 32759, 440, 32767})},
        Case{"the first frame beyond the limit", file(steady({33.0, 34.0})), 0, kBanner + kLimit,
             kNoFrames, ""},
        Case{"no frames at all", file({}), 0, kBanner, kNoFrames, ""},
        Case{"only other frames", file({fixture::other_frame("1FQ0", 0.0, 0)}), 0, kBanner,
             kNoFrames, ""},
        Case{"one frame", file(steady({0.0})), 0, kBanner, kOneFrame, ""},
        Case{"zero rows and zero matrices still count",
             file({frame_of(0.0, {}), frame_of(0.5, {fixture::track_matrix({})})}), 0,
             kBanner + expected::summary(0, 0, "0.0000", "100000.0000", "0.0000", "0.5000") +
                 expected::completed(0, "out.kvb"),
             "", kvb({0})},
        Case{"a frame too small to skip", file(join(steady({0.0}), std::vector{[] {
                                                        Frame f =
                                                            fixture::other_frame("1FQ0", 0.1, 0);
                                                        // The size counts the bytes after the size field,
                                                        // and the time (8), stream ID (4) and matrix count
                                                        // (4) already take 16 of them. A size of 15 would
                                                        // leave -1 bytes to skip.
                                                        f.size = 15;
                                                        return f;
                                                    }()})),
             1, kBanner, "Error skipping frame.\n", ""}));

// One row of five floats is 20 bytes and is padded to 24. The padding case puts two such matrices
// in one frame, because the second header would be misread if the 4 padding bytes were not
// skipped. Both rows are track 1 at time 0, hence three breakpoints at 0, 0 and 500 ms. The column
// count matters only once there are rows to read: three columns are refused with one row and
// ignored with none.
INSTANTIATE_TEST_SUITE_P(
    Matrices, Collection,
    ::testing::Values(
        Case{"data type 8 is refused", file({frame_of(0.0, {[] {
                                                 Matrix m = fixture::track_matrix({{1, 440, 0.5f, 0}});
                                                 m.dataType = 8;
                                                 return m;
                                             }()})}),
             1, kBanner, "\nsorry - data not floats", ""},
        Case{"five and six columns",
             file({frame_of(0.0, {wide_matrix(5, {{1, 440, 0.5f, 0}, {2, 880, 0.25f, 0}})}),
                   frame_of(0.5, {wide_matrix(6, {{1, 440, 0.5f, 0}, {2, 880, 0.25f, 0}})})}),
             0,
             kBanner + expected::summary(2, 2, "880.0000", "440.0000", "0.5000", "0.5000") +
                 expected::completed(2, "out.kvb"),
             "",
             kvb({2, -1, 0, 16383, 500, 16383, 32767, -2, 0, 440, 500, 440, 32767,
                  -1, 0, 8191, 500, 8191, 32767, -2, 0, 880, 500, 880, 32767})},
        Case{"an odd row count with five columns is padded",
             file({frame_of(0.0, {wide_matrix(5, {{1, 440, 0.5f, 0}}), wide_matrix(5, {{1, 440, 0.5f, 0}})}),
                   frame_of(0.5, {wide_matrix(5, {{1, 440, 0.5f, 0}})})}),
             0,
             kBanner + expected::summary(1, 3, "440.0000", "440.0000", "0.5000", "0.5000") +
                 expected::completed(1, "out.kvb"),
             "", kvb({1, -1, 0, 16383, 0, 16383, 500, 16383, 32767, -2, 0, 440, 0, 440, 500, 440, 32767})},
        Case{"three columns are refused", file({frame_of(0.0, {wide_matrix(4, {}), [] {
                                                      Matrix m;
                                                      m.columns = 3;
                                                      // Three values at three columns make one full row,
                                                      // so the refusal can only come from the column
                                                      // count.
                                                      m.values = {1, 440, 0.5f};
                                                      return m;
                                                  }()})}),
             1, kBanner, "\nsorry - fewer than 4 columns in 1TRC matrix", ""},
        Case{"three columns without rows are no matter",
             file({frame_of(0.0, {[] {
                       Matrix m;
                       m.columns = 3;
                       return m;
                   }()}),
                   frame_of(0.5, {})}),
             0,
             kBanner + expected::summary(0, 0, "0.0000", "100000.0000", "0.0000", "0.5000") +
                 expected::completed(0, "out.kvb"),
             "", kvb({0})}));

// A frame with one four-column row takes 56 bytes: 24 of frame header, 16 of matrix header and 16
// of data. Cutting 46 leaves 10 bytes of the third frame's header, which counts as the end of the
// file; cutting 24 ends inside a matrix header, and cutting 3 inside a row, and both are errors.
// With five columns, cutting 6 removes the 4 padding bytes and 2 of the extra column, so the four
// values in use survive.
INSTANTIATE_TEST_SUITE_P(
    CutShort, Collection,
    ::testing::Values(
        Case{"inside a frame header ends quietly", cut(file(steady({0.0, 0.5, 1.0})), 56 - 10), 0,
             kSteadyRun, "", kSteadyOutput},
        Case{"inside a matrix header", cut(file(steady({0.0, 0.5})), 16 + 8), 1, kBanner,
             "\nerror reading infile", ""},
        Case{"inside a row", cut(file(steady({0.0, 0.5})), 3), 1, kBanner, "\nerror reading tracks",
             ""},
        Case{"a claim of 2^31-1 rows", file({frame_of(0.0, {claims_rows(INT32_MAX)})}), 1, kBanner,
             "\nerror reading tracks", ""},
        Case{"a claim of 2^31-1 matrices", file({claims_matrices(INT32_MAX)}), 1, kBanner,
             "\nerror reading infile", ""},
        // The extra columns of a row are skipped, and a skip past the end of
        // the file is no error: a file cut there keeps its last row.
        Case{"inside the extra columns of the last row, 5 columns",
             cut(file({frame_of(0.0, {wide_matrix(5, {{1, 440, 0.5f, 0}})}),
                       frame_of(0.5, {wide_matrix(5, {{1, 440, 0.5f, 0}})})}),
                 6),
             0, kSteadyRun, "", kSteadyOutput},
        Case{"inside the extra columns of the last row, 70 columns",
             cut(file({frame_of(0.0, {wide_matrix(70, {{1, 440, 0.5f, 0}})}),
                       frame_of(0.5, {wide_matrix(70, {{1, 440, 0.5f, 0}})})}),
                 200),
             0, kSteadyRun, "", kSteadyOutput},
        Case{"inside the extra columns of a row before the last",
             cut(file({frame_of(0.0, {wide_matrix(5, {{1, 440, 0.5f, 0}})}),
                       frame_of(0.5, {wide_matrix(5, {{1, 440, 0.5f, 0}, {2, 880, 0.5f, 0}})})}),
                 22),
             1, kBanner, "\nerror reading tracks", ""},
        Case{"a claim of 2^31-1 columns", file({frame_of(0.0, {[] {
                                                             // Two rows are claimed on purpose. After the first
                                                             // row the skip over the extra columns, more than 8
                                                             // GB, runs past the end of the file without an
                                                             // error; only reading the second row reveals the
                                                             // loss.
                                                             Matrix m = claims_rows(2);
                                                             m.columns = INT32_MAX;
                                                             return m;
                                                         }()})}),
             1, kBanner, "\nerror reading tracks", ""}));

} // namespace
