// scripts/trackmill-tree on a folder of good and bad analyses: the good ones
// mirrored as breakpoint files, the others listed with their first message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_run.h"
#include "sdif_fixture.h"
#include "wav_fixture.h"

using fixture::track_frame;

namespace {

struct TreeRun {
    // The script's exit status, or -1 when the shell did not exit normally.
    int status;
    std::string out;
};

// Runs the script through the shell with standard error merged into standard output, so that tests
// compare both as one text. args goes in unquoted, so callers put paths in single quotes, needed
// for names such as "a folder". The output lands in folder, which must exist, and each run
// replaces the last one's.
TreeRun run_tree(const std::string &folder, const std::string &args) {
    const std::string command = "TRACKMILL_BINDIR='" PROGRAM_DIR "' bash '" TREE_SCRIPT "' " +
                                args + " > '" + folder + "/tree.out' 2>&1";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, program::read_file(folder + "/tree.out")};
}

TEST(Tree, ConvertsTheGoodFilesAndListsTheOthers) {
    const std::string folder = program::make_folder();
    const std::string src = folder + "/in", dest = folder + "/out";
    // A subfolder with a space in its name tests both the mirroring of the tree and the script's
    // quoting.
    std::filesystem::create_directories(src + "/a folder");
    const fixture::Bytes good = fixture::sdif_file(
        {track_frame(0.0, {{1, 440, 0.5f, 0}}), track_frame(0.5, {{1, 442.5f, 0.25f, 0}})});
    ASSERT_TRUE(fixture::write_file(src + "/good.sdif", good));
    ASSERT_TRUE(fixture::write_file(src + "/a folder/good too.sdif", good));
    // A row with index 0 makes the conversion fail in frame 1, and the file below holds a global
    // header but no frame; the two give different first messages.
    ASSERT_TRUE(fixture::write_file(
        src + "/a folder/index0.sdif",
        fixture::sdif_file({track_frame(0.0, {{0, 440, 0.5f, 0}}), track_frame(0.5, {})})));
    ASSERT_TRUE(fixture::write_file(src + "/empty.sdif", fixture::sdif_file({})));
    ASSERT_TRUE(fixture::write_file(src + "/notes.txt", {'x'}));

    // Four files count, as notes.txt is no analysis. Two failures among them are enough for status
    // 1, although the other two were converted.
    const TreeRun converted = run_tree(folder, "convert '" + src + "' '" + dest + "'");
    EXPECT_EQ(converted.status, 1);
    EXPECT_EQ(converted.out, "2 of 4 files went through\nfailed:\n" + src +
                                 "/a folder/index0.sdif: Illegal partial index 0.00 found in "
                                 "frame 1.\n" +
                                 src + "/empty.sdif: No 1TRC frames found in this sdif file.\n");
    // A direct run of trackmill supplies the expected bytes. Both good files have the same
    // content, so one result serves for both.
    ASSERT_EQ(program::run_trackmill(folder, {src + "/good.sdif", "direct.kvb"}).status, 0);
    const std::string expected = program::read_file(folder + "/direct.kvb");
    EXPECT_EQ(program::read_file(dest + "/good.kvb"), expected);
    EXPECT_EQ(program::read_file(dest + "/a folder/good too.kvb"), expected);
    EXPECT_FALSE(program::file_exists(dest + "/a folder/index0.kvb"));
    EXPECT_FALSE(program::file_exists(dest + "/empty.kvb"));

    // Checking the output folder finds two files, which shows that the failed conversions left
    // nothing there that would be counted.
    const TreeRun checked = run_tree(folder, "check '" + dest + "'");
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "2 of 2 files went through\n");
    program::remove_folder(folder);
}

// With --prepare: a clean file is converted, one the census sends to
// trackmill-prepare is prepared (in a scratch file) and converted, a
// damaged one and a residual analysis are refused with their first
// message, each path once.
TEST(Tree, PreparesTheFilesTheCensusSendsToTrackmillPrepare) {
    const std::string folder = program::make_folder();
    const std::string src = folder + "/in", dest = folder + "/out";
    std::filesystem::create_directories(src);
    ASSERT_TRUE(fixture::write_file(
        src + "/clean.sdif", fixture::sdif_file({track_frame(0.0, {{1, 440, 0.5f, 0}}),
                                                 track_frame(0.5, {{1, 442, 0.25f, 0}})})));
    ASSERT_TRUE(fixture::write_file(
        src + "/index0.sdif", fixture::sdif_file({track_frame(0.0, {{0, 440, 0.5f, 0}}),
                                                  track_frame(0.5, {{0, 441, 0.5f, 0}})})));
    // Three frames of 56 bytes after the 16-byte header make 184. Cut by 8, the file has 176 bytes
    // and its last frame, at 128, has 48 left, as the refusal says.
    const fixture::Bytes intact =
        fixture::sdif_file({track_frame(0.0, {{0, 440, 0.5f, 0}}), track_frame(0.1, {{0, 441, 0.5f, 0}}),
                            track_frame(0.2, {{0, 442, 0.5f, 0}})});
    ASSERT_TRUE(fixture::write_file(src + "/damaged.sdif", fixture::cut(intact, 8)));
    ASSERT_TRUE(fixture::write_file(src + "/residual.sdif",
                                    fixture::sdif_file({fixture::other_frame("1FQ0", 0, 0),
                                                        fixture::other_frame("1FQ0", 0.1, 0)})));

    const TreeRun run = run_tree(folder, "convert --prepare '" + src + "' '" + dest + "'");
    EXPECT_EQ(run.status, 1);
    // The whole output is compared, so the order counts too: files are listed by path, not in the
    // order they were written above. The refusal of damaged.sdif also names the option that would
    // help.
    EXPECT_EQ(run.out, "2 of 4 files went through\n" + src + "/clean.sdif: converted\n" + src +
                           "/damaged.sdif: refused: damaged in the frame at byte 128: 1TRC frame "
                           "of 56 bytes runs past the end of the file (48 bytes left) (--salvage "
                           "converts the frames before it)\n" +
                           src + "/index0.sdif: prepared and converted\n" + src +
                           "/residual.sdif: refused: No 1TRC frames found in this sdif file.\n");
    EXPECT_TRUE(program::file_exists(dest + "/index0.kvb"));
    EXPECT_FALSE(program::file_exists(dest + "/damaged.kvb"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(src),
                            std::filesystem::directory_iterator()),
              4); // nothing left beside the inputs

    // Runs again over the same output folder. The damaged file now goes through with its first two
    // frames: 128 of 176 bytes is 72.7 %. Only its own line is looked for, so the others may
    // change without failing this.
    const TreeRun salvaged =
        run_tree(folder, "convert --prepare --salvage '" + src + "' '" + dest + "'");
    EXPECT_NE(salvaged.out.find(src + "/damaged.sdif: prepared and converted; salvaged: the frames "
                                      "before byte 128 of 176 (72.7 % of the file), 0.000 to 0.105 "
                                      "s\n"),
              std::string::npos)
        << salvaged.out;
    // The file mode takes the source and output roots as well as the file, since the output path
    // mirrors the file's place below the source. The folder "one" is made by the script.
    const TreeRun one = run_tree(folder, "file --prepare '" + src + "' '" + folder + "/one' '" +
                                             src + "/index0.sdif'");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, src + "/index0.sdif: prepared and converted\n");
    EXPECT_TRUE(program::file_exists(folder + "/one/index0.kvb"));
    EXPECT_EQ(run_tree(folder, "--help").status, 0);
    program::remove_folder(folder);
}

// Options before the folders or after them; a folder that is not there,
// and a program that cannot be found, said once at the start.
TEST(Tree, AnalysesEveryRecordingAndConvertsItOn) {
    // Skips before the folder is made, so nothing is left to remove.
    if (!program::is_built("trackmill-analyze"))
        GTEST_SKIP() << "trackmill-analyze is not built";
    const std::string folder = program::make_folder();
    const std::string src = folder + "/in", dest = folder + "/out";
    std::filesystem::create_directories(src + "/a folder");
    ASSERT_TRUE(
        fixture::write_file(src + "/a folder/tone.WAV", fixture::wav_file(1, 8000, [](double t) {
                                // A 440 Hz sine at half of full scale, with t in seconds. The
                                // capital extension of tone.WAV checks that the search for
                                // recordings ignores case.
                                return 0.5 * std::sin(2 * 3.14159265358979 * 440 * t);
                            })));
    ASSERT_TRUE(fixture::write_file(src + "/bad.wav", {'x'}));
    ASSERT_TRUE(fixture::write_file(src + "/notes.txt", {'x'}));

    // With --convert a recording goes through all the steps, and the files between them are kept:
    // the analysis, the prepared copy and the breakpoint file. bad.wav is one byte long, and
    // libsndfile's message is passed on.
    const TreeRun analysed = run_tree(folder, "analyze --convert '" + src + "' '" + dest + "'");
    EXPECT_EQ(analysed.status, 1);
    EXPECT_EQ(analysed.out, "1 of 2 files went through\n" + src +
                                "/a folder/tone.WAV: analysed, prepared and converted\n" + src +
                                "/bad.wav: refused: libsndfile cannot read it: Format not "
                                "recognised.\n");
    for (const char *made : {"/a folder/tone.sdif", "/a folder/tone-prepared.sdif", "/a folder/tone.kvb"})
        EXPECT_TRUE(program::file_exists(dest + made)) << made;
    EXPECT_FALSE(program::file_exists(dest + "/bad.sdif"));

    // Without --convert only the analysis is made. Its bytes must equal those of the folder run,
    // so the analysis has to give the same result each time.
    const TreeRun one =
        run_tree(folder, "analyze-file '" + src + "' '" + folder + "/one' '" + src + "/a folder/tone.WAV'");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, src + "/a folder/tone.WAV: analysed\n");
    EXPECT_EQ(program::read_file(folder + "/one/a folder/tone.sdif"),
              program::read_file(dest + "/a folder/tone.sdif"));
    program::remove_folder(folder);
}

TEST(Tree, TakesOptionsAnywhereAndSaysWhatIsMissingOnce) {
    const std::string folder = program::make_folder();
    const std::string src = folder + "/in", dest = folder + "/out";
    std::filesystem::create_directories(src);
    for (const char *name : {"index0.sdif", "again.sdif"})
        ASSERT_TRUE(fixture::write_file(
            src + "/" + name, fixture::sdif_file({track_frame(0.0, {{0, 440, 0.5f, 0}}),
                                                  track_frame(0.5, {{0, 441, 0.5f, 0}})})));
    // The rows have index 0, which a plain conversion refuses, so status 0 shows that --prepare
    // was taken although it follows the folders.
    const TreeRun after = run_tree(folder, "convert '" + src + "' '" + dest + "' --prepare");
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_NE(after.out.find(src + "/index0.sdif: prepared and converted\n"), std::string::npos)
        << after.out;
    const TreeRun missing = run_tree(folder, "convert '" + folder + "/none' '" + dest + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "trackmill-tree: " + folder + "/none: no such folder\n");
    // Built by hand because run_tree fixes the program folder. Here it points to the test's own
    // folder, which holds no programs, while src exists, so the missing program is the only thing
    // to report.
    const std::string command = "TRACKMILL_BINDIR='" + folder + "' bash '" TREE_SCRIPT "' check '" +
                                src + "' > '" + folder + "/tree.out' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(program::read_file(folder + "/tree.out"),
              "trackmill-tree: trackmill-inspect not found in " + folder + "/\n");
    program::remove_folder(folder);
}

} // namespace
