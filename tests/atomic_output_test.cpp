// Output files that appear only when complete: a named temporary file (as
// where the file system makes no unnamed one) is removed when a signal ends
// the program, on whichever thread it arrives, and a signal that comes while
// the output is put in place waits for it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "atomic_output.h"
#include "parallel.h"
#include "program_run.h"

namespace {

// In a child: opens folder/out with a named temporary file, writes to it,
// then lets signal end it, sent by the child itself from a worker thread
// or from the main thread. Returns how the child ended.
int end_by_signal(const std::string &folder, int signal, bool fromWorker) {
    const pid_t pid = fork();
    if (pid == 0) {
        ::signal(signal, SIG_DFL); // as a shell may have left it ignored
        AtomicOutput output;
        if (!open_atomic_output((folder + "/out").c_str(), &output, {.namedTemporary = true}) ||
            output.temporaryPath.empty() || std::fputs("partial", output.file) < 0 ||
            std::fflush(output.file) != 0)
            _exit(100);
        if (fromWorker)
            share_out(2, [&](unsigned worker) {
                if (worker == 1)
                    kill(getpid(), signal);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            });
        else
            kill(getpid(), signal);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        _exit(101);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(AtomicOutput, ASignalRemovesTheNamedTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool fromWorker : {false, true}) {
            const std::string folder = program::make_folder();
            const int status = end_by_signal(folder, signal, fromWorker);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(program::entries_in(folder), 0)
                << signal << (fromWorker ? " from a worker" : "");
            program::remove_folder(folder);
        }
    }
}

// Put in place and abandoned: the named temporary file is gone either way.
TEST(AtomicOutput, ANamedTemporaryFileLeavesNothingBehind) {
    const std::string folder = program::make_folder();
    AtomicOutput output;
    ASSERT_TRUE(open_atomic_output((folder + "/out").c_str(), &output, {.namedTemporary = true}));
    ASSERT_FALSE(output.temporaryPath.empty());
    std::fputs("whole", output.file);
    ASSERT_TRUE(commit_atomic_output(&output));
    EXPECT_EQ(program::read_file(folder + "/out"), "whole");
    ASSERT_TRUE(open_atomic_output((folder + "/out").c_str(), &output, {.namedTemporary = true}));
    std::fputs("partial", output.file);
    abandon_atomic_output(&output);
    EXPECT_EQ(program::read_file(folder + "/out"), "whole");
    EXPECT_EQ(program::entries_in(folder), 1);
    program::remove_folder(folder);
}

} // namespace
