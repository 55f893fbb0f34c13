// Unit tests of the breakpoint file reader: every malformation with its
// offset and what was expected there.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "breakpoint_reader.h"
#include "end_to_end.h"

namespace {

struct Case {
    const char *what;
    std::vector<int> values; // the file, as 16-bit values
    std::string bytesAfter;  // raw bytes after them
    std::size_t partials;
    std::string error;
    std::size_t offset;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

// A source that hands out the bytes piece bytes at a time.
struct Pieces {
    std::string bytes;
    std::size_t piece, at = 0;
    static std::size_t read(void *context, char *to, std::size_t n) {
        Pieces &p = *static_cast<Pieces *>(context);
        const std::size_t count = std::min({n, p.piece, p.bytes.size() - p.at});
        p.bytes.copy(to, count, p.at);
        p.at += count;
        return count;
    }
};

// Read from a source in pieces of any size, the bytes give what they give
// in memory: the same partials, steps back, error, offset and kind.
void expect_same_from_a_source(const std::string &bytes) {
    const breakpoint_file::Contents whole = breakpoint_file::parse(bytes);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                    std::size_t{4096}, std::string::npos}) {
        Pieces pieces{bytes, piece};
        const breakpoint_file::Contents read =
            breakpoint_file::parse(breakpoint_file::Source{Pieces::read, &pieces});
        EXPECT_EQ(read.error, whole.error) << piece;
        EXPECT_EQ(read.offset, whole.offset) << piece;
        EXPECT_EQ(read.otherKind, whole.otherKind) << piece;
        EXPECT_EQ(read.stepsBack.size(), whole.stepsBack.size()) << piece;
        ASSERT_EQ(read.partials.size(), whole.partials.size()) << piece;
        for (std::size_t p = 0; p < whole.partials.size(); p++) {
            for (const bool frequency : {false, true}) {
                const auto &a = frequency ? read.partials[p].frequency : read.partials[p].amplitude;
                const auto &b =
                    frequency ? whole.partials[p].frequency : whole.partials[p].amplitude;
                ASSERT_EQ(a.size(), b.size()) << piece;
                for (std::size_t i = 0; i < a.size(); i++) {
                    EXPECT_EQ(a[i].time, b[i].time);
                    EXPECT_EQ(a[i].value, b[i].value);
                }
            }
        }
    }
}

class Reader : public ::testing::TestWithParam<Case> {};

TEST_P(Reader, ChecksTheWholeFile) {
    const Case &c = GetParam();
    const breakpoint_file::Contents contents =
        breakpoint_file::parse(conversion::kvb(c.values) + c.bytesAfter);
    EXPECT_EQ(contents.error, c.error);
    EXPECT_EQ(contents.offset, c.offset);
    if (c.error.empty()) {
        EXPECT_EQ(contents.partials.size(), c.partials);
    }
    expect_same_from_a_source(conversion::kvb(c.values) + c.bytesAfter);
}

const std::vector<int> kOne = {1, -1, 0, 16383, 500, 32767, 32767, -2, 0, 440, 500, 442, 32767};

INSTANTIATE_TEST_SUITE_P(
    Cases, Reader,
    ::testing::Values(
        Case{"one partial, an amplitude of 32767 among its values", kOne, "", 1, "", 0},
        Case{"no partials", {0}, "", 0, "", 0},
        Case{"nothing", {}, "", 0, "the count of partials", 0},
        Case{"half a count", {}, "\x01", 0, "the count of partials", 0},
        Case{"a negative count", {-1}, "", 0, "a count of partials of at least 0", 0},
        Case{"fewer partials than counted", {2, -1, 32767, -2, 32767}, "", 0,
             "-1, the start of an amplitude track", 10},
        Case{"no amplitude mark", {1, -2, 32767}, "", 0, "-1, the start of an amplitude track", 2},
        Case{"no frequency mark", {1, -1, 32767, -1, 32767}, "", 0,
             "-2, the start of a frequency track", 6},
        Case{"a pair cut short", {1, -1, 0}, "", 0, "the value of a pair", 6},
        Case{"no end mark", {1, -1, 0, 5}, "", 0, "a time or the end mark 32767", 8},
        Case{"a byte left over", kOne, "x", 0, "the end of the file", 26}));

// Tracks whose times go back: the first step of each is noted, and the
// frequency at each amplitude breakpoint follows the file's order.
TEST(Reader, NotesTimesThatGoBackAndKeepsTheirOrder) {
    const breakpoint_file::Contents contents = breakpoint_file::parse(conversion::kvb(
        {2, -1, 0, 9, 100, 9, 50, 9, 150, 9, 32767, -2, 0, 440, 100, 440, 50, 880, 150, 880, 32767,
         -1, 0, 9, 10, 9, 32767, -2, 0, 300, 20, 310, 5, 320, 32767}));
    ASSERT_EQ(contents.error, "");
    ASSERT_EQ(contents.stepsBack.size(), 3u);
    const breakpoint_file::StepBack &first = contents.stepsBack[0];
    EXPECT_EQ(first.partial, 0u);
    EXPECT_FALSE(first.frequencyTrack);
    EXPECT_EQ(first.breakpoint, 2u);
    EXPECT_EQ(first.time, 50);
    EXPECT_EQ(first.before, 100);
    EXPECT_TRUE(contents.stepsBack[1].frequencyTrack);
    EXPECT_EQ(contents.stepsBack[2].partial, 1u);
    EXPECT_EQ(breakpoint_file::frequencies_at_amplitude_points(contents.partials[0]),
              (std::vector<double>{440, 440, 880, 880}));
    // Tracks of their own times: the frequency track's first run, up to 20 ms.
    EXPECT_EQ(breakpoint_file::frequencies_at_amplitude_points(contents.partials[1]),
              (std::vector<double>{300, 305}));
}

// Bytes that do not begin as a breakpoint file are named for what they are;
// a file that does is malformed where it breaks.
TEST(Reader, NamesWhatIsNoBreakpointFile) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", "neither an SDIF file nor a breakpoint file: it is empty"},
        {std::string("RIFF\x24\0\0\0WAVEfmt ", 16),
         "neither an SDIF file nor a breakpoint file: it starts with RIFF, a WAV file?"},
        {std::string("FORM\0\0\0\x10", 8) + "AIFF",
         "neither an SDIF file nor a breakpoint file: it starts with FORM, an AIFF file?"},
        {std::string("fLaC\0\0\0\x22", 8),
         "neither an SDIF file nor a breakpoint file: it starts with fLaC, a FLAC file?"},
        {"partial,time_ms\n1,0\n",
         "neither an SDIF file nor a breakpoint file: it starts with text, \"partial,time_ms\""},
        {conversion::kvb({1, -2, 32767}),
         "malformed breakpoint file at byte 2: expected -1, the start of an amplitude track"},
        {conversion::kvb(kOne) + "RIFF", "malformed breakpoint file at byte 26: expected the end of the file"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(breakpoint_file::error_text(breakpoint_file::parse(c.bytes)), c.text) << c.bytes;
        expect_same_from_a_source(c.bytes);
    }
}

// A file larger than the parser's window, its tracks across the window's
// edges, and the steps back of the test above, read from a source.
TEST(Reader, ReadsAFileFromASourceAsInMemory) {
    std::vector<int> values = {3};
    for (int p = 0; p < 3; p++) {
        for (const int mark : {-1, -2}) {
            values.push_back(mark);
            for (int i = 0; i < 150000; i++)
                values.insert(values.end(), {i % 30000, (i * 7 + p) % 32767});
            values.push_back(32767);
        }
    }
    expect_same_from_a_source(conversion::kvb(values));
    expect_same_from_a_source(conversion::kvb(
        {2,   -1,  0,     9,  100, 9, 50, 9, 150,   9,  32767, -2,  0,  440, 100, 440, 50,   880,
         150, 880, 32767, -1, 0,   9, 10, 9, 32767, -2, 0,     300, 20, 310, 5,   320, 32767}));
}

} // namespace
