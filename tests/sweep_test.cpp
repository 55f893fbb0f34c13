// Damaged inputs: a small valid file cut at every byte offset and with every
// byte in turn replaced by 0x00, 0xFF and 0x80, and every input the fuzzer
// ever found a fault with. Each run of trackmill must end with status 0 or 1
// within a second, print only trackmill's own texts, and leave no output
// file when it fails; each run of the companion programs the same, a
// failure saying why on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "owned_texts.h"
#include "program_run.h"
#include "sdif_fixture.h"

namespace {

using fixture::Bytes;

// A few frames, two streams, a 5-column matrix with padding, another type.
Bytes small_valid_input() {
    fixture::Frame wide;
    wide.time = 0.0;
    fixture::Matrix matrix;
    matrix.columns = 5;
    matrix.values = {1, 440, 0.5f, 0, 9, 2, 880, 0.25f, 0, 9, 3, 1320, 0.125f, 0, 9};
    wide.matrices.push_back(matrix);
    return fixture::sdif_file({wide, fixture::other_frame("1FQ0", 0.1, 0),
                               fixture::track_frame(0.2, {{1, 441, 0.5f, 0}}, 1),
                               fixture::track_frame(0.5, {{1, 442, 0.4f, 0}, {2, 882, 0.2f, 0}})});
}

// Runs trackmill on input in folder and checks the promises above; returns
// a description of the first broken one, or "".
std::string check_run(const std::string &folder, const Bytes &input) {
    std::filesystem::remove(folder + "/out.kvb");
    if (!fixture::write_file(folder + "/in.sdif", input))
        return "cannot write the input";
    const program::Outcome outcome = program::run_trackmill(folder, {"in.sdif", "out.kvb"}, 1);
    if (outcome.signal != 0)
        return "ended by signal " + std::to_string(outcome.signal);
    if (outcome.status != 0 && outcome.status != 1)
        return "status " + std::to_string(outcome.status);
    std::string rest;
    if (!owned_texts::only_owned(outcome.out, true, &rest))
        return "foreign standard output: " + rest;
    if (!owned_texts::only_owned(outcome.err, false, &rest))
        return "foreign standard error: " + rest;
    if (outcome.status == 1 && program::file_exists(folder + "/out.kvb"))
        return "an output file after a failure";
    return "";
}

// A companion program on a damaged input: its command line, and its output.
struct Companion {
    const char *name;
    std::vector<std::string> args;
    const char *output;
};

void PrintTo(const Companion &c, std::ostream *os) {
    *os << c.name;
}

std::string check_companion(const Companion &c, const std::string &folder, const Bytes &input) {
    std::filesystem::remove(folder + "/" + c.output);
    if (!fixture::write_file(folder + "/in.sdif", input))
        return "cannot write the input";
    const program::Outcome outcome =
        program::run_program(program::program_path(c.name).c_str(), c.name, folder, c.args, 2);
    if (outcome.signal != 0)
        return "ended by signal " + std::to_string(outcome.signal);
    if (outcome.status != 0 && outcome.status != 1)
        return "status " + std::to_string(outcome.status);
    if (outcome.status == 1 && outcome.err.empty())
        return "a failure without a word";
    if (outcome.status == 1 && program::file_exists(folder + "/" + c.output))
        return "an output file after a failure";
    return "";
}

class CompanionSweep : public ::testing::TestWithParam<Companion> {};

TEST_P(CompanionSweep, EveryCutAndEveryByteReplaced) {
    const Companion &c = GetParam();
    if (!program::is_built(c.name))
        GTEST_SKIP() << c.name << " is not built";
    const std::string folder = program::make_folder();
    const Bytes valid = small_valid_input();
    ASSERT_EQ(check_companion(c, folder, valid), "");
    for (std::size_t length = 0; length < valid.size(); length++) {
        const Bytes cut(valid.begin(), valid.begin() + length);
        ASSERT_EQ(check_companion(c, folder, cut), "") << "cut to " << length << " bytes";
    }
    for (std::size_t at = 0; at < valid.size(); at++) {
        Bytes damaged = valid;
        damaged[at] ^= 0xFF;
        ASSERT_EQ(check_companion(c, folder, damaged), "") << "byte " << at << " inverted";
    }
    program::remove_folder(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CompanionSweep,
    ::testing::Values(Companion{"trackmill-inspect", {"--svg", "out.svg", "in.sdif"}, "out.svg"},
                      Companion{"trackmill-prepare", {"--salvage", "in.sdif", "out.sdif"}, "out.sdif"},
                      Companion{"trackmill-render", {"in.sdif", "out.wav"}, "out.wav"}),
    [](const ::testing::TestParamInfo<Companion> &info) {
        return std::string(info.param.name).substr(10);
    });

TEST(Sweep, EveryCutAndEveryByteReplaced) {
    const std::string folder = program::make_folder();
    const Bytes valid = small_valid_input();
    ASSERT_EQ(check_run(folder, valid), "");
    for (std::size_t length = 0; length < valid.size(); length++) {
        const Bytes cut(valid.begin(), valid.begin() + length);
        ASSERT_EQ(check_run(folder, cut), "") << "cut to " << length << " bytes";
    }
    for (std::size_t at = 0; at < valid.size(); at++) {
        for (unsigned char value : {0x00, 0xFF, 0x80}) {
            Bytes damaged = valid;
            damaged[at] = value;
            ASSERT_EQ(check_run(folder, damaged), "")
                << "byte " << at << " set to " << static_cast<int>(value);
        }
    }
    program::remove_folder(folder);
}

TEST(Sweep, FuzzerFindingsStayMended) {
    const std::string folder = program::make_folder();
    for (const auto &entry : std::filesystem::directory_iterator(REGRESSIONS_DIR)) {
        if (entry.path().filename() == "README.md")
            continue;
        const std::string bytes = program::read_file(entry.path().string());
        EXPECT_EQ(check_run(folder, Bytes(bytes.begin(), bytes.end())), "") << entry.path();
    }
    program::remove_folder(folder);
}

} // namespace
