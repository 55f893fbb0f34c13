// trackmill's output file: written through a temporary file and put in
// place only when the run succeeds, so that a failure leaves an existing
// output as it was and nothing beside it; outputs that cannot be replaced
// are written in place.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "address_sanitizer.h"
#include "end_to_end.h"
#include "expected_text.h"
#include "program_run.h"
#include "sdif_fixture.h"
#include "wav_fixture.h"

namespace {

using fixture::Bytes;
using fixture::track_frame;

const Bytes kExample = fixture::sdif_file(
    {track_frame(0.0, {{1, 440.0f, 0.5f, 0}}), track_frame(0.5, {{1, 442.5f, 0.25f, 0}})});
const std::string kExampleOutput =
    conversion::kvb({1, -1, 0, 16383, 500, 8191, 32767, -2, 0, 440, 500, 442, 32767});

program::Outcome trackmill(const std::string &folder, const std::vector<std::string> &args) {
    return program::run_trackmill(folder, args);
}

struct FailureCase {
    const char *what;
    Bytes input;
    std::string err;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.what;
}

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, LeavesTheOutputAsItWas) {
    const FailureCase &c = GetParam();
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", c.input));
    const program::OverExisting run =
        program::run_over_existing(trackmill, folder, {"in.sdif", "out.kvb"}, "out.kvb");
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.outcome.err, c.err);
    EXPECT_TRUE(run.untouched);
    EXPECT_TRUE(run.nothingBeside);
    program::remove_folder(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failure,
    ::testing::Values(FailureCase{"a refused index",
                                  fixture::sdif_file({track_frame(0, {{0, 440, 0.5f, 0}}),
                                                      track_frame(1, {})}),
                                  "Illegal partial index 0.00 found in frame 1.\n"},
                      FailureCase{"a file cut inside a row", fixture::cut(kExample, 6),
                                  "\nerror reading tracks"}));

// A successful run replaces the file, keeps its permission bits, and
// writes through a symbolic link to its target; an input with no frames to
// convert still leaves an empty file.
TEST(Output, ReplacesTheFileKeepingItsModeAndLinks) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kExample));
    ASSERT_TRUE(fixture::write_file(folder + "/none.sdif", fixture::sdif_file({})));
    std::filesystem::create_directory(folder + "/elsewhere");
    ASSERT_TRUE(fixture::write_file(folder + "/elsewhere/target.kvb", {'o', 'l', 'd'}));
    ASSERT_EQ(chmod((folder + "/elsewhere/target.kvb").c_str(), 0600), 0);
    std::filesystem::create_symlink("elsewhere/target.kvb", folder + "/link.kvb");

    const program::Outcome run = trackmill(folder, {"in.sdif", "link.kvb"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.kvb"));
    EXPECT_EQ(program::read_file(folder + "/elsewhere/target.kvb"), kExampleOutput);
    struct stat info;
    ASSERT_EQ(stat((folder + "/elsewhere/target.kvb").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(program::entries_in(folder + "/elsewhere"), 1);

    ASSERT_TRUE(fixture::write_file(folder + "/empty.kvb", {'o', 'l', 'd'}));
    EXPECT_EQ(trackmill(folder, {"none.sdif", "empty.kvb"}).status, 0);
    EXPECT_EQ(program::read_file(folder + "/empty.kvb"), "");
    EXPECT_EQ(program::entries_in(folder), 5);
    program::remove_folder(folder);
}

// A file with another hard link is written in place, so that both names
// keep showing one file.
TEST(Output, AFileWithOtherLinksIsWrittenInPlace) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kExample));
    ASSERT_TRUE(fixture::write_file(folder + "/out.kvb", {'o', 'l', 'd'}));
    std::filesystem::create_hard_link(folder + "/out.kvb", folder + "/also.kvb");
    EXPECT_EQ(trackmill(folder, {"in.sdif", "out.kvb"}).status, 0);
    EXPECT_EQ(program::read_file(folder + "/also.kvb"), kExampleOutput);
    program::remove_folder(folder);
}

// A folder that takes no new file: an existing, writable output in it is
// written in place. (Root may make files anywhere, so this needs a user.)
TEST(Output, AFolderWithoutRoomForANewFileGetsTheOutputInPlace) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kExample));
    std::filesystem::create_directory(folder + "/closed");
    ASSERT_TRUE(fixture::write_file(folder + "/closed/out.kvb", {'o', 'l', 'd'}));
    ASSERT_EQ(chmod((folder + "/closed").c_str(), 0555), 0);
    EXPECT_EQ(trackmill(folder, {"in.sdif", "closed/out.kvb"}).status, 0);
    EXPECT_EQ(program::read_file(folder + "/closed/out.kvb"), kExampleOutput);
    const program::Outcome none = trackmill(folder, {"in.sdif", "closed/new.kvb"});
    EXPECT_EQ(none.err, "\nunable to open outfile closed/new.kvb");
    chmod((folder + "/closed").c_str(), 0755);
    program::remove_folder(folder);
}

// A write that fails at the close changes no message before it: the
// warning of clipped values still comes, then the write error.
TEST(Output, AFullDiskFailsAfterTheRunsMessages) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(
        folder + "/in.sdif",
        fixture::sdif_file({track_frame(0, {{1, 40000, 0.5f, 0}}), track_frame(1, {})})));
    const program::Outcome run = trackmill(folder, {"in.sdif", "/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Warning: 1 values clipped to the 16-bit range.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "Error writing to outfile.\n");
    program::remove_folder(folder);
}

// The companion programs' outputs: each run writes in.x to out.x.
struct Companion {
    const char *program;
    std::vector<std::string> options; // before the files
    const char *output;               // the output's name; "--svg NAME" for inspect
};

void PrintTo(const Companion &c, std::ostream *os) {
    *os << c.program;
}

// The arguments of a run of c on in.sdif into output.
bool analyses(const Companion &c) {
    return std::string(c.program) == "trackmill-analyze";
}

std::vector<std::string> arguments(const Companion &c, const std::string &output) {
    std::vector<std::string> args = c.options;
    if (std::string(c.program) == "trackmill-inspect")
        args.insert(args.end(), {"--svg", output, "in.sdif"});
    else
        args.insert(args.end(), {analyses(c) ? "in.wav" : "in.sdif", output});
    return args;
}

// The input of a run: the analysis, or for trackmill-analyze a recording,
// two seconds of a tone of many harmonics.
bool write_input(const Companion &c, const std::string &folder, const Bytes &analysis) {
    if (!analyses(c))
        return fixture::write_file(folder + "/in.sdif", analysis);
    return fixture::write_file(folder + "/in.wav", fixture::wav_file(2, 44100, [](double t) {
                                   double sum = 0;
                                   for (int h = 1; h <= 40; ++h)
                                       sum +=
                                           0.5 / h * std::sin(2 * 3.14159265358979 * 110 * h * t);
                                   return sum / 2;
                               }));
}

std::string shell_words(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words)
        line += " '" + word + "'";
    return line;
}

Bytes many_short_partials();

class CompanionOutput : public ::testing::TestWithParam<Companion> {};

// Through a symbolic link the target is written, its mode kept; the link
// stays a link.
TEST_P(CompanionOutput, WritesThroughALinkKeepingTheMode) {
    const Companion &c = GetParam();
    if (!program::is_built(c.program))
        GTEST_SKIP() << c.program << " is not built";
    const std::string folder = program::make_folder();
    ASSERT_TRUE(write_input(c, folder, kExample));
    std::filesystem::create_directory(folder + "/elsewhere");
    ASSERT_TRUE(fixture::write_file(folder + "/elsewhere/target", {'o', 'l', 'd'}));
    ASSERT_EQ(chmod((folder + "/elsewhere/target").c_str(), 0600), 0);
    std::filesystem::create_symlink(std::string("elsewhere/target"), folder + "/" + c.output);
    const std::string command = "cd '" + folder + "' && '" + program::program_path(c.program) +
                                "'" + shell_words(arguments(c, c.output)) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + c.output));
    EXPECT_NE(program::read_file(folder + "/elsewhere/target"), "old");
    struct stat info;
    ASSERT_EQ(stat((folder + "/elsewhere/target").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(program::entries_in(folder + "/elsewhere"), 1);
    program::remove_folder(folder);
}

// A report that cannot reach standard output fails the run, and its output
// is not put in place.
TEST_P(CompanionOutput, NothingIsWrittenWhenTheReportIsLost) {
    const Companion &c = GetParam();
    if (!program::is_built(c.program))
        GTEST_SKIP() << c.program << " is not built";
    const std::string folder = program::make_folder();
    ASSERT_TRUE(write_input(c, folder, kExample));
    const std::string errors = program::make_folder();
    const std::string command = "cd '" + folder + "' && '" + program::program_path(c.program) +
                                "'" + shell_words(arguments(c, c.output)) + " >/dev/full 2>'" +
                                errors + "/err'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(program::entries_in(folder), 1);
    const std::string err = program::read_file(errors + "/err");
    EXPECT_NE(err.find(": No space left on device\n"), std::string::npos) << err;
    program::remove_folder(errors);
    program::remove_folder(folder);
}

// A write the file system refuses names the system's reason, whichever
// thread wrote (here under a file size limit of nothing).
TEST_P(CompanionOutput, AFailedWriteNamesItsReason) {
    const Companion &c = GetParam();
    if (!program::is_built(c.program))
        GTEST_SKIP() << c.program << " is not built";
    const std::string folder = program::make_folder();
    ASSERT_TRUE(write_input(c, folder, many_short_partials()));
    const std::string errors = program::make_folder();
    // Standard error and the status through a pipe, which the limit spares.
    const std::string command = "cd '" + folder + "' && (trap '' XFSZ; ulimit -f 0; '" +
                                program::program_path(c.program) + "'" +
                                shell_words(arguments(c, c.output)) +
                                " 2>&1 >/dev/null; echo \"status $?\") | cat >'" + errors + "/err'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string err = program::read_file(errors + "/err");
    const std::size_t statusAt = err.rfind("status ");
    ASSERT_NE(statusAt, std::string::npos) << err;
    EXPECT_EQ(err.substr(statusAt), "status 1\n");
    err.erase(statusAt);
    EXPECT_EQ(program::entries_in(folder), 1);
    EXPECT_NE(err.find(": File too large"), std::string::npos) << err;
    program::remove_folder(errors);
    program::remove_folder(folder);
}

INSTANTIATE_TEST_SUITE_P(Programs, CompanionOutput,
                         ::testing::Values(Companion{"trackmill-prepare", {}, "out.sdif"},
                                           Companion{"trackmill-render", {}, "out.wav"},
                                           Companion{"trackmill-inspect", {}, "out.svg"},
                                           Companion{"trackmill-analyze", {}, "out.sdif"}),
                         [](const ::testing::TestParamInfo<Companion> &info) {
                             return std::string(info.param.program).substr(10);
                         });

// An analysis of many short partials, numbered anew for each one, so that
// trackmill-prepare shares its passes out on threads: 40,000 partials of
// two rows over 401 frames.
Bytes many_short_partials() {
    std::vector<fixture::Frame> frames;
    for (int f = 0; f <= 400; f++) {
        std::vector<fixture::Row> rows;
        for (int i = std::max(0, f - 1) * 100; i < std::min(f, 400) * 100 + 100; i++)
            rows.push_back({static_cast<float>(i + 1), 200.0f + i % 1000, 0.1f, 0});
        frames.push_back(track_frame(f * 0.01, rows));
    }
    return fixture::sdif_file(frames);
}

// Memory that runs out at any point of a run, on any thread, ends it with
// status 1 and a message that says so, and leaves nothing beside the output.
TEST(CompanionOutput, RunningOutOfMemoryEndsTheRunCleanly) {
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << kNoRoomForTheSanitizer;
    for (const Companion &c :
         {Companion{"trackmill", {}, "out.kvb"}, Companion{"trackmill-prepare", {}, "out.sdif"},
          Companion{"trackmill-render", {}, "out.wav"},
          Companion{"trackmill-report", {}, "out.html"},
          Companion{"trackmill-inspect", {}, "out.svg"},
          Companion{"trackmill-analyze", {}, "out.sdif"}}) {
        if (!program::is_built(c.program))
            continue;
        const std::string folder = program::make_folder();
        ASSERT_TRUE(write_input(c, folder, many_short_partials()));
        int failed = 0;
        for (const int megabytes : {12, 14, 16, 20, 30, 40, 60, 80, 100, 150, 200, 300, 400}) {
            const std::string command = "cd '" + folder + "' && ulimit -v " +
                                        std::to_string(megabytes * 1024) + " && '" +
                                        program::program_path(c.program) + "'" +
                                        shell_words(arguments(c, c.output)) + " >out 2>err";
            const int status = std::system(command.c_str());
            const std::string out = program::read_file(folder + "/out");
            const std::string err = program::read_file(folder + "/err");
            std::filesystem::remove(folder + "/out");
            std::filesystem::remove(folder + "/err");
            ASSERT_TRUE(WIFEXITED(status)) << c.program << " at " << megabytes << " MB: " << err;
            // The loader that could not map the program's libraries says
            // nothing of the program.
            if (WEXITSTATUS(status) == 127 &&
                err.find("error while loading shared libraries") != std::string::npos)
                continue;
            const bool written = WEXITSTATUS(status) == 0;
            if (!written) {
                EXPECT_EQ(WEXITSTATUS(status), 1) << c.program << " at " << megabytes << " MB";
                // Its own want of memory, or a system call's that it names;
                // trackmill's is its own line on standard output.
                const bool ownForm =
                    std::string(c.program) == "trackmill"
                        ? err.empty() && out.ends_with("No memory for partial data!\n\n")
                        : err == std::string(c.program) + ": out of memory\n" ||
                              (err.rfind(std::string(c.program) + ": ", 0) == 0 &&
                               err.find(": Cannot allocate memory") != std::string::npos);
                EXPECT_TRUE(ownForm) << c.program << " at " << megabytes << " MB: " << err;
                failed++;
            }
            EXPECT_EQ(program::entries_in(folder), written ? 2 : 1)
                << c.program << " at " << megabytes << " MB";
            std::filesystem::remove(folder + "/" + c.output);
        }
        EXPECT_GT(failed, 0) << c.program << " never ran out of memory";
        program::remove_folder(folder);
    }
}

// "-" is standard input as the input and standard output as the output;
// the output then holds the file alone, and the report goes to standard
// error.
TEST(CompanionOutput, ADashIsTheStandardStreams) {
    const std::string folder = program::make_folder();
    const std::string example(kExample.begin(), kExample.end());
    struct DashCase {
        const char *program;
        std::vector<std::string> args;
        std::string starts; // the output's first bytes
        std::string reportStarts;
    };
    for (const DashCase &c :
         {DashCase{"trackmill-prepare", {"-", "-"}, "SDIF", "read: 1TRC stream 0"},
          DashCase{"trackmill-render", {"-", "-"}, "RIFF", "rendered: 1 partial"},
          DashCase{"trackmill-report", {"-", "-"}, "<!DOCTYPE html>", "/dev/stdout: 1 partial"},
          DashCase{"trackmill-inspect", {"--svg", "-", "-"}, "<?xml", "/dev/stdin: SDIF"}}) {
        if (!program::is_built(c.program))
            continue;
        const program::Outcome run = program::run_program(program::program_path(c.program).c_str(),
                                                          c.program, folder, c.args, 10, &example);
        EXPECT_EQ(run.status, 0) << c.program << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << c.program;
        EXPECT_EQ(run.err.rfind(c.reportStarts, 0), 0u) << c.program << ": " << run.err;
        EXPECT_EQ(program::entries_in(folder), 0) << c.program;
    }
    // The census of "-" gives trackmill's verdict on the same bytes.
    const program::Outcome census =
        program::run_program(program::program_path("trackmill-inspect").c_str(),
                             "trackmill-inspect", folder, {"-"}, 10, &example);
    EXPECT_NE(census.out.find("\ntrackmill would exit 0: stream 0, 2 frames, 1 partial written"),
              std::string::npos)
        << census.out;
    program::remove_folder(folder);
}

// A gzip-compressed analysis is read as the file it holds, known by its
// first bytes, from a file or a pipe; trackmill's verdict is of the
// compressed bytes, with the command that converts what they hold.
TEST(CompanionOutput, ACompressedAnalysisReadsAsTheFileItHolds) {
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kExample));
    ASSERT_EQ(std::system(("cd '" + folder + "' && gzip -c in.sdif > in.gz").c_str()), 0);
    const std::string compressed = program::read_file(folder + "/in.gz");
    if (program::is_built("trackmill-render")) {
        ASSERT_EQ(program::run_render(folder, {"in.sdif", "plain.wav"}).status, 0);
        ASSERT_EQ(program::run_render(folder, {"in.gz", "file.wav"}).status, 0);
        ASSERT_EQ(program::run_render(folder, {"-", "pipe.wav"}, &compressed).status, 0);
        EXPECT_TRUE(program::read_file(folder + "/file.wav") ==
                    program::read_file(folder + "/plain.wav"));
        EXPECT_TRUE(program::read_file(folder + "/pipe.wav") ==
                    program::read_file(folder + "/plain.wav"));
    }
    const program::Outcome plain = program::run_prepare(folder, {"in.sdif", "a.sdif"});
    const program::Outcome unpacked = program::run_prepare(folder, {"in.gz", "b.sdif"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out.substr(0, unpacked.out.find('\n')),
              plain.out.substr(0, plain.out.find('\n')));
    const program::Outcome census = program::run_inspect(folder, {"in.gz"});
    EXPECT_EQ(census.status, 0);
    EXPECT_NE(census.out.find("  1TRC stream 0: float32, 2 rows, indices 1 to 1"),
              std::string::npos)
        << census.out;
    EXPECT_NE(census.out.find("trackmill would exit 1: Couldn't open in.gz: Bad SDIF header\n"
                              "advice: the file is gzip-compressed, which trackmill does not read; "
                              "what it holds converts with: zcat in.gz | trackmill /dev/stdin "
                              "in.kvb\n"),
              std::string::npos)
        << census.out;
    // Bytes that begin as gzip and are none: a reason, status 1, nothing left.
    ASSERT_TRUE(fixture::write_file(folder + "/bad.gz", {0x1F, 0x8B, 'n', 'o', 'n', 'e'}));
    const program::Outcome bad = program::run_prepare(folder, {"bad.gz", "c.sdif"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("trackmill-prepare: bad.gz: gzip data: ", 0), 0u) << bad.err;
    EXPECT_FALSE(program::file_exists(folder + "/c.sdif"));
    program::remove_folder(folder);
}

// A render ended by a signal, at any moment, leaves nothing beside its
// output and ends with the signal's status.
TEST(CompanionOutput, ASignalLeavesNothing) {
    if (!program::is_built("trackmill-render"))
        GTEST_SKIP() << "trackmill-render is not built";
    const std::string folder = program::make_folder();
    ASSERT_TRUE(fixture::write_file(folder + "/in.sdif", kExample));
    for (int delay : {20, 60, 120, 200, 300, 450}) {
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string binary = program::program_path("trackmill-render");
            if (chdir(folder.c_str()) != 0 || !freopen("/dev/null", "w", stdout))
                _exit(127);
            execl(binary.c_str(), "trackmill-render", "--rate", "8000", "--tail", "3600000",
                  "in.sdif", "out.wav", static_cast<char *>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            EXPECT_EQ(program::entries_in(folder), 1) << delay << " ms";
        }
        std::filesystem::remove(folder + "/out.wav");
    }
    program::remove_folder(folder);
}

} // namespace
