// The public library's failure record where the Python module does not
// show it: the reader's code and the system's error.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sdif_fixture.h"
#include "sdif_result.h"
#include "trackmill/analyses.h"
#include "trackmill/census.h"
#include "trackmill/prepare.h"

namespace {

TEST(PublicFailures, CarryTheReadersCodeAndTheSystemsError) {
    const fixture::Bytes bad = fixture::sdif_header({"SDIX"});
    const std::string_view bytes(reinterpret_cast<const char *>(bad.data()), bad.size());
    trackmill::Analysis analysis;
    trackmill::Census census;
    trackmill::Failure read, taken, written;
    ASSERT_FALSE(trackmill::read_sdif(trackmill::bytes_source(bytes, "x.sdif"), std::nullopt,
                                      &analysis, &read));
    ASSERT_FALSE(trackmill::take_census(trackmill::bytes_source(bytes, "x.sdif"), &census, &taken));
    for (const trackmill::Failure &f : {read, taken}) {
        EXPECT_EQ(f.kind, trackmill::FailureKind::BadFile);
        EXPECT_EQ(f.readerCode, SDIF_BadHeader);
        EXPECT_EQ(f.text.rfind("x.sdif: not a valid SDIF file: ", 0), 0u) << f.text;
        EXPECT_EQ(f.path, ""); // bytes have a name, not a path
    }
    ASSERT_FALSE(trackmill::write_file("/nonexistent-folder/x.sdif", "bytes", &written));
    EXPECT_EQ(written.kind, trackmill::FailureKind::System);
    EXPECT_EQ(written.error, ENOENT);
    EXPECT_EQ(written.path, "/nonexistent-folder/x.sdif");
    EXPECT_EQ(written.text, "cannot create /nonexistent-folder/x.sdif: No such file or directory");
}

// A file the system cannot open is the same failure to every step: its
// kind, path and errno set where it happened.
TEST(PublicFailures, AMissingFileIsTheSystemsFailureWithItsError) {
    const trackmill::Source missing = trackmill::file_source("/nonexistent-folder/in.sdif");
    trackmill::Analysis analysis;
    trackmill::Census census;
    trackmill::Prepared prepared;
    trackmill::Failure read, taken, made;
    ASSERT_FALSE(trackmill::read_sdif(missing, std::nullopt, &analysis, &read));
    ASSERT_FALSE(trackmill::take_census(missing, &census, &taken));
    ASSERT_FALSE(trackmill::prepare(missing, {}, &prepared, &made));
    for (const trackmill::Failure &f : {read, taken, made}) {
        EXPECT_EQ(f.kind, trackmill::FailureKind::System);
        EXPECT_EQ(f.error, ENOENT);
        EXPECT_EQ(f.path, "/nonexistent-folder/in.sdif");
        EXPECT_EQ(f.text, "cannot open /nonexistent-folder/in.sdif: No such file or directory");
    }
}

} // namespace
