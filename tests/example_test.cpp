// The bundled example: its recipe still makes it, and its conversion still
// gives the committed breakpoint file byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "expected_text.h"
#include "program_run.h"

namespace {

// The maker writes to the path it is given, so it gets one in a fresh folder and the committed
// tone.sdif is only read.
TEST(Example, RecipeMakesTheCommittedInput) {
    const std::string folder = program::make_folder();
    const std::string made = folder + "/tone.sdif";
    ASSERT_EQ(std::system((std::string(MAKE_TONE_BINARY) + " " + made).c_str()), 0);
    // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing the bytes of both files.
    EXPECT_TRUE(program::read_file(made) == program::read_file(EXAMPLES_DIR "/tone.sdif"));
    program::remove_folder(folder);
}

// The output has a bare name and lands in the temporary folder, so the golden tone.kvb isn't
// overwritten.
TEST(Example, ConvertsToTheGoldenFile) {
    const std::string folder = program::make_folder();
    const program::Outcome outcome =
        program::run_trackmill(folder, {EXAMPLES_DIR "/tone.sdif", "tone.kvb"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              expected::kBanner +
                  expected::summary(8, 144, "1852.8640", "220.0000", "0.4690", "1.4900") +
                  expected::completed(8, "tone.kvb"));
    EXPECT_TRUE(program::read_file(folder + "/tone.kvb") ==
                program::read_file(EXAMPLES_DIR "/tone.kvb"));
    program::remove_folder(folder);
}

} // namespace
