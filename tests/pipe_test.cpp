// Inputs through pipes and FIFOs: every input gives through a pipe what it
// gives as a file, and a pipe or FIFO named as both input and output is
// refused instead of waiting forever.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_text.h"
#include "program_run.h"
#include "sdif_fixture.h"

using fixture::Bytes;
using fixture::track_frame;

namespace {

// A frame of another type whose body after the 16 fixed bytes is `skip`
// bytes long: trackmill skips all of it.
void put_skipped_frame(Bytes &bytes, std::int32_t skip) {
    fixture::Frame frame;
    frame.type = "1FQ0";
    // The size field counts what follows it: 16 bytes for time, stream and matrix count, then the
    // filler. With no matrix announced, the reader has nothing to parse in the filler and must
    // pass over it by the size alone.
    frame.size = 16 + skip;
    frame.matrixCount = 0;
    fixture::put_frame(bytes, frame);
    bytes.insert(bytes.end(), static_cast<std::size_t>(skip), 0x5A);
}

// The skipped frame stands between two partial frames, so the second is read right only if exactly
// `skip` bytes were passed; one byte more or less and no frame header is found there.
Bytes with_skip(std::int32_t skip) {
    Bytes bytes = fixture::sdif_header();
    fixture::put_frame(bytes, track_frame(0, {{1, 440, 0.5f, 0}}));
    put_skipped_frame(bytes, skip);
    fixture::put_frame(bytes, track_frame(0.5, {{1, 442, 0.25f, 0}}));
    return bytes;
}

struct Case {
    const char *what;
    Bytes input;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of Case.
// It makes a failure show the description instead of raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

class ThroughAPipe : public ::testing::TestWithParam<Case> {};

TEST_P(ThroughAPipe, GivesWhatTheFileGives) {
    const Case &c = GetParam();
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", c.input));
    const program::Outcome asFile = program::run_trackmill(folder, {"in.sdif", "out.kvb"});
    const std::string fileOutput = program::read_file(folder + "/out.kvb");
    const std::string bytes(c.input.begin(), c.input.end());
    const program::Outcome piped =
        program::run_trackmill(folder, {"/dev/stdin", "piped.kvb"}, 10, &bytes);
    // A run killed at its time limit ends by a signal, so this line is what tells a hang from a
    // wrong result.
    EXPECT_EQ(piped.signal, 0);
    EXPECT_EQ(piped.status, asFile.status);
    // The two runs write to different names, and a successful run prints its name last. Only that
    // ending is replaced; a run that failed has no such ending and is compared as it is.
    std::string out = asFile.out;
    const std::string written = "written to out.kvb\n";
    if (out.size() >= written.size() && out.ends_with(written))
        out.replace(out.size() - written.size(), written.size(), "written to piped.kvb\n");
    EXPECT_EQ(piped.out, out);
    EXPECT_EQ(piped.err, asFile.err);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole files.
    EXPECT_TRUE(program::read_file(folder + "/piped.kvb") == fileOutput);
    program::remove_folder(folder);
}

// The frame announces 100000 bytes after its fixed part but only 5000 follow, so the input ends in
// the middle of the skip.
Bytes skip_past_the_end() {
    Bytes bytes = fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}}), track_frame(0.5, {})});
    fixture::Frame frame;
    frame.type = "1FQ0";
    frame.size = 16 + 100000;
    frame.matrixCount = 0;
    fixture::put_frame(bytes, frame);
    bytes.insert(bytes.end(), 5000, 0x5A);
    return bytes;
}

// The skips lie at and around 4096 bytes and far above it. In the global header, 8200 is the usual
// 8 bytes plus the 8192 further ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThroughAPipe,
    ::testing::Values(Case{"a skip of 0 bytes", with_skip(0)},
                      Case{"a skip of 8 bytes", with_skip(8)},
                      Case{"a skip of 4088 bytes", with_skip(4088)},
                      Case{"a skip of 4096 bytes", with_skip(4096)},
                      Case{"a skip of 4104 bytes", with_skip(4104)},
                      Case{"a skip of 65536 bytes", with_skip(65536)},
                      Case{"a skip of 300000 bytes", with_skip(300000)},
                      Case{"a skip past the end", skip_past_the_end()},
                      Case{"a global header with 8192 further bytes",
                           fixture::sdif_file({track_frame(0, {{1, 440, 0.5f, 0}}),
                                               track_frame(0.5, {{1, 442, 0.25f, 0}})},
                                              {"SDIF", 8200, 3, 1})},
                      Case{"a file cut inside a row",
                           fixture::cut(with_skip(65536), 6)}));

// The refusal of the same file, through a FIFO and through a pipe; a hang
// ends the run at the time limit and fails the test.
TEST(SameFile, AFifoNamedTwiceIsRefused) {
    const std::string folder = program::make_folder();
    ASSERT_EQ(mkfifo((folder + "/ff").c_str(), 0600), 0);
    const Bytes input = with_skip(8);
    // Opening a FIFO for reading blocks until something opens it for writing, so the writer has to
    // be started before the run.
    const int writer = program::start_writer(folder + "/ff", std::string(input.begin(), input.end()));
    const program::Outcome outcome = program::run_trackmill(folder, {"ff", "ff"}, 5);
    // A refused run need not read the FIFO, so the writer may still be waiting and has to be ended
    // here.
    program::end_writer(writer);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, expected::kBanner);
    EXPECT_EQ(outcome.err, "\noutfile ff is the same file as infile");
    program::remove_folder(folder);
}

TEST(SameFile, APipeNamedTwiceIsRefused) {
    const std::string folder = program::make_folder();
    const Bytes input = with_skip(8);
    const std::string bytes(input.begin(), input.end());
    const program::Outcome outcome =
        program::run_trackmill(folder, {"/dev/stdin", "/dev/stdin"}, 5, &bytes);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, expected::kBanner);
    EXPECT_EQ(outcome.err, "\noutfile /dev/stdin is the same file as infile");
    program::remove_folder(folder);
}

} // namespace
