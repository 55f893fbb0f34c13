// Work shared out on threads, and on a crew kept from pass to pass: every
// share runs once whatever threads start, and work asked of a crew that is
// at work already runs on threads of its own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <thread>
#include <vector>

#include "address_sanitizer.h"
#include "parallel.h"

namespace {

// Runs share_indices over count items on threads of crew (or fresh ones)
// and says whether each item ran once, every worker below threads.
bool each_once(std::size_t count, unsigned threads, Crew *crew) {
    std::vector<std::atomic<int>> runs(count);
    std::atomic<bool> workersBelow{true};
    share_indices(
        count, threads, 7,
        [&](std::size_t i, unsigned worker) {
            runs[i]++;
            if (worker >= threads)
                workersBelow = false;
        },
        crew);
    for (const std::atomic<int> &n : runs) {
        if (n != 1)
            return false;
    }
    return workersBelow;
}

TEST(Crew, RunsEachShareOnceFromPassToPass) {
    Crew crew;
    for (const unsigned threads : {4u, 2u, 8u, 1u, 3u, 8u})
        EXPECT_TRUE(each_once(1000, threads, &crew)) << threads << " threads";
    EXPECT_TRUE(each_once(0, 4, &crew));
    EXPECT_TRUE(each_once(1000, 4, nullptr));
}

// A crew's workers, moved apart from their creator's core as they start,
// may then run on every core the process may.
TEST(Crew, WorkersMayRunOnEveryAllowedCore) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    Crew crew;
    std::vector<int> cores(4, -1);
    share_out(
        4,
        [&](unsigned worker) {
            cpu_set_t mine;
            if (sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_EQUAL(&mine, &allowed))
                cores[worker] = CPU_COUNT(&mine);
        },
        &crew);
    for (const int count : cores)
        EXPECT_EQ(count, CPU_COUNT(&allowed));
}

TEST(Crew, WorkAskedOfABusyCrewRunsOnThreadsOfItsOwn) {
    Crew crew;
    std::atomic<int> inner{0};
    share_out(
        3,
        [&](unsigned) {
            if (each_once(100, 3, &crew)) // from within the crew's own work
                inner++;
        },
        &crew);
    EXPECT_EQ(inner, 3);
    std::atomic<int> both{0};
    std::thread other([&] { both += each_once(5000, 4, &crew); });
    both += each_once(5000, 4, &crew); // at once from two threads
    other.join();
    EXPECT_EQ(both, 2);
}

// An allocation that fails on any worker, the calling one among them,
// comes back to the caller once every worker is done, on a crew or on
// threads of its own, and the crew serves the next round.
TEST(Crew, AWorkersFailureReachesTheCaller) {
    Crew crew;
    for (Crew *on : {&crew, static_cast<Crew *>(nullptr)}) {
        for (unsigned failing : {0u, 2u}) {
            std::atomic<int> ran{0};
            EXPECT_THROW(share_out(
                             4,
                             [&](unsigned worker) {
                                 ran++;
                                 if (worker == failing)
                                     throw std::bad_alloc();
                             },
                             on),
                         std::bad_alloc);
            EXPECT_EQ(ran, 4);
        }
    }
    EXPECT_TRUE(each_once(1000, 4, &crew));
    EXPECT_THROW(run_along([] { throw std::bad_alloc(); }, [] {}), std::bad_alloc);
}

// A step on the calling thread beside work on the crew's workers 1 and on:
// every item runs once, on a free crew, on a busy one (then after the
// step) and on one thread, and a failure on either side reaches the
// caller.
TEST(Crew, AStepRunsBesideTheCrewsWork) {
    Crew crew;
    const auto beside = [&](unsigned threads) {
        std::vector<std::atomic<int>> runs(500);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> workersAbove{true};
        const std::thread::id caller = std::this_thread::get_id();
        bool stepHere = false;
        run_beside_crew(
            &crew, threads,
            [&](unsigned worker) {
                if (worker < 1 || worker >= std::max(threads, 2u))
                    workersAbove = false;
                for (std::size_t i; (i = next++) < runs.size();)
                    runs[i]++;
            },
            [&] { stepHere = std::this_thread::get_id() == caller; });
        return stepHere && workersAbove &&
               std::all_of(runs.begin(), runs.end(), [](const auto &n) { return n == 1; });
    };
    for (const unsigned threads : {4u, 2u, 1u})
        EXPECT_TRUE(beside(threads)) << threads << " threads";
    std::atomic<int> inner{0};
    share_out(
        2, [&](unsigned) { inner += beside(3); }, &crew); // the crew busy
    EXPECT_EQ(inner, 2);
    EXPECT_THROW(run_beside_crew(
                     &crew, 3, [](unsigned) { throw std::bad_alloc(); }, [] {}),
                 std::bad_alloc);
    EXPECT_THROW(run_beside_crew(
                     &crew, 3, [](unsigned) {}, [] { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_TRUE(beside(4));
}

// Under a limit on address space that leaves less room than a thread and
// its work take, no thread starts, and the work runs on the calling one.
TEST(Crew, NoThreadStartsWhereItsStackWouldTakeTheWorksRoom) {
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << kNoRoomForTheSanitizer;
    EXPECT_TRUE(room_for_another_thread());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's address space as it is, and 16 MB more.
        long pages = 0;
        std::FILE *statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
            _exit(2);
        std::fclose(statm);
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (16 << 20);
        const rlimit tight{limit, limit};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            _exit(2);
        Crew crew;
        const bool ran = !room_for_another_thread() && each_once(1000, 8, &crew) &&
                         each_once(1000, 8, nullptr) && crew.threads.empty();
        _exit(ran ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Steps that wait for turns: a step that fails skips the steps after it on
// every thread, their turns still passed, and the failure reaches the caller.
TEST(Turns, AFailedStepPassesItsTurnsOn) {
    std::atomic<std::int64_t> turn{0};
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<int> ran{0};
    EXPECT_THROW(share_out(3,
                           [&](unsigned) {
                               std::exception_ptr mine;
                               for (std::int64_t step; (step = next.fetch_add(1)) < 50;) {
                                   run_step(
                                       [&] {
                                           ran++;
                                           if (step == 10)
                                               throw std::bad_alloc();
                                       },
                                       &failed, &mine);
                                   wait_for_turn(turn, step);
                                   pass_turn(&turn, step + 1);
                               }
                               raise_kept(mine);
                           }),
                 std::bad_alloc);
    EXPECT_EQ(turn, 50);
    EXPECT_LT(ran, 50);
}

} // namespace
